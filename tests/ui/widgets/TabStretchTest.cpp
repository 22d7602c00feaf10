/*
 * Tests a clickable tab with a caption and a bitmap that stretches around fixed margins. The tab
 * tests read results from the caption, a child text window, and count emitted clicks. The bitmap
 * tests first write PNG files into a scratch folder, which the fixture makes the resource folder,
 * then load them by relative names and inspect size or pixels. That folder is a setting of a
 * shared object, so the fixture puts the old one back.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "base/Resources.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/PNGEncoder.h"
#include "ui/draw/StretchableBits.h"
#include "ui/widgets/display/StretchableBitmap.h"
#include "ui/widgets/display/Tab.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using UI::Rect;

class TabTest : public WidgetTest::WidgetHost {
protected:
    UI::Tab* makeTab(const char* caption = "Pitch")
    {
        auto* tab = new UI::Tab(frame.get(), nullptr, String("Tab"), String(caption), {});
        tab->setRect(10, 10, 80, 20);
        return tab;
    }
    static std::uint32_t captionColour(UI::Tab& tab) { return tab.getCaptionText()->getColorProperty(); }
};

TEST_F(TabTest, ShowsItsCaptionInAChildTextThatFollowsTheProperty)
{
    UI::Tab* tab = makeTab();
    ASSERT_NE(tab->getCaptionText(), nullptr);
    EXPECT_EQ(tab->getCaptionText()->getName(), String("Tab Text"));
    EXPECT_EQ(tab->getCaption(), String("Pitch"));
    EXPECT_EQ(tab->getCaptionText()->getText(), String("Pitch"));
    EXPECT_EQ(tab->getDynamicLayout(), UI::Window::DynamicLayout::Full);

    int changes = 0;
    // Counts calls of the hook. `count` must be set before a caption changes, as the hook follows
    // it unchecked; while the `Tab` base is being constructed the override is not yet in effect.
    struct Counting : UI::Tab {
        using UI::Tab::Tab;
        void captionChanged() override { ++*count; }
        int* count = nullptr;
    };
    auto* counted = new Counting(frame.get(), nullptr, String("Counted"), String("A"), {});
    counted->count = &changes;
    counted->SetValue<String>(UI::Tab::kCaptionProperty, String("Harmony"));
    EXPECT_EQ(counted->getCaptionText()->getText(), String("Harmony"));
    EXPECT_EQ(changes, 1);
}

TEST_F(TabTest, OffsetsMoveTheCaptionAlongTheirOwnAxis)
{
    UI::Tab* tab = makeTab();
    UI::Text* caption = tab->getCaptionText();
    EXPECT_EQ(caption->getRect().left, 0);
    EXPECT_EQ(caption->getRect().top, 0);
    const int width = caption->getWidth();
    // The two offsets are set one after the other, so the second must keep the first; the width
    // check shows that the text is moved and not resized.
    tab->SetValue<int>(UI::Tab::kCaptionYOffsetProperty, 3);
    tab->SetValue<int>(UI::Tab::kCaptionXOffsetProperty, 6);
    EXPECT_EQ(caption->getRect().left, 6);
    EXPECT_EQ(caption->getRect().top, 3);
    EXPECT_EQ(caption->getWidth(), width);
}

TEST_F(TabTest, CaptionIsWhiteOnlyWhileSelectedAndEnabled)
{
    UI::Tab* tab = makeTab();
    // The rows run on one tab, so each later row also tests the change from the row above. The
    // last repeats the second to show that the selected colour returns after disabling.
    const struct {
        bool selected;
        bool enabled;
        std::uint32_t colour;
    } cases[] = {
        {false, true, UI::Tab::kPlainCaptionColour},
        {true, true, UI::Tab::kSelectedCaptionColour},
        {true, false, UI::Tab::kPlainCaptionColour},
        {false, false, UI::Tab::kPlainCaptionColour},
        {true, true, UI::Tab::kSelectedCaptionColour},
    };
    for (const auto& c : cases) {
        tab->setSelected(c.selected);
        tab->setEnabled(c.enabled);
        EXPECT_EQ(captionColour(*tab), c.colour) << c.selected << c.enabled;
        // Disabling shows in the colour and leaves the caption fully opaque.
        EXPECT_EQ(tab->getCaptionText()->getLocalAlpha(), 255);
    }
}

TEST_F(TabTest, ClicksEnterAndCodePressesEmitOnceEachAndOtherKeysPassOn)
{
    UI::Tab* tab = makeTab();
    int clicks = 0;
    tab->clickedSignal().connect(tab, [&] { ++clicks; });
    EXPECT_TRUE(press(UI::Point(20, 15)));
    release(UI::Point(20, 15));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(tab->keyDown(UI::Tab::kEnterKey, 0, false));
    EXPECT_EQ(clicks, 2);
    // Code 13 is refused here, so `kEnterKey` is a different code; the two cannot be exchanged.
    EXPECT_FALSE(tab->keyDown(13, 0, false));
    EXPECT_FALSE(tab->keyDown(39, 0, false));
    EXPECT_EQ(clicks, 2);
    tab->click();
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(tab->isSelected()) << "the owner selects, not the tab";

    // An owner that deletes the tab on its click is safe.
    UI::Tab* doomed = makeTab("Gone");
    doomed->clickedSignal().connect(doomed, [doomed] { delete doomed; });
    // The tab dies while `click` is still running, so `click` must not touch its members after
    // sending the signal.
    doomed->click();
}

/// Serves pictures from a scratch resource folder.
class StretchableBitmapTest : public WidgetTest::WidgetHost {
protected:
    StretchableBitmapTest()
    {
        previous = Util::Resources::Instance().GetOverrideFolder();
        folder = home.root() + "resources/";
        std::filesystem::create_directories(folder + "UI/png");
        Util::Resources::Instance().SetOverrideFolder({String(folder.c_str()), true});
    }
    // The resource object outlives the test; without this, later tests would look in the scratch
    // folder.
    ~StretchableBitmapTest() override { Util::Resources::Instance().SetOverrideFolder(previous); }

    // Writes a PNG whose pixels come from `pixel(x, y)` as 0xAARRGGBB: 0xFF336699 becomes alpha
    // 255, red 51, green 102, blue 153. It returns nothing because `ASSERT_EQ` needs a void
    // function, and a failure there leaves this helper but not the calling test.
    void writePicture(const std::string& name, unsigned width, unsigned height,
        const std::function<std::uint32_t(unsigned, unsigned)>& pixel)
    {
        UI::Bmp::Bitmap picture(width, height);
        picture.resize(width, height, true);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const std::uint32_t p = pixel(x, y);
                picture.redRows[y][x] = static_cast<float>((p >> 16) & 0xFF);
                picture.greenRows[y][x] = static_cast<float>((p >> 8) & 0xFF);
                picture.blueRows[y][x] = static_cast<float>(p & 0xFF);
                picture.alphaRows[y][x] = static_cast<float>(p >> 24);
            }
        ASSERT_EQ(UI::encodePNG(String((folder + name).c_str()), picture, false, false, nullptr, nullptr, {}),
            UI::kPNGWritten);
    }

    std::string folder;
    Util::Resources::OverrideFolder previous;
};

TEST_F(StretchableBitmapTest, StartsAtTheImageSizeAndKeepsTheLastPictureWhenTooSmall)
{
    writePicture("UI/png/Panel 120x200.png", 120, 200, [](unsigned, unsigned) { return 0xFF336699u; });
    auto* panel = new UI::StretchableBitmap(frame.get(), nullptr, String("Panel"), String("UI/png/Panel 120x200.png"),
        0, 20, 29, 100, UI::Window::DynamicLayout::Full);
    panel->setRect(5, 7, panel->getWidth(), panel->getHeight());
    EXPECT_EQ(panel->getWidth(), 120);
    EXPECT_EQ(panel->getHeight(), 200);
    EXPECT_FALSE(panel->hasFixedWidth()) << "a layout must still be able to size the panel";

    panel->setRect(5, 7, 60, 50); // 50 is less than 29 + 100
    // The picture keeps its old size: margins of 129 do not fit into a height of 50, though the
    // side margins of 20 fit into 60. At a height of 150 both fit and the picture is made anew.
    EXPECT_EQ(panel->getStretchableBits().getSize(), UI::Size(120, 200));
    panel->setRect(5, 7, 60, 150);
    EXPECT_EQ(panel->getStretchableBits().getSize(), UI::Size(60, 150));

    auto* missing = new UI::StretchableBitmap(
        frame.get(), nullptr, String("None"), String("UI/png/Absent.png"), 2, 2, 2, 2, UI::Window::DynamicLayout::Full);
    EXPECT_EQ(missing->getWidth(), 1);
    drawWindow(*missing); // draws nothing and does not fail
}

TEST_F(StretchableBitmapTest, KeepsCornersWhileStretchingAndLeavesAHollowCentreEmpty)
{
    // A 12 x 12 frame: a 3-pixel border of white around a blue centre, with red top-left corner pixels.
    writePicture("UI/png/Frame.png", 12, 12, [](unsigned x, unsigned y) {
        // The corner has to be tested first, since the border condition below it also holds there.
        if (x < 3 && y < 3)
            return 0xFFFF0000u;
        return (x < 3 || y < 3 || x > 8 || y > 8) ? 0xFFFFFFFFu : 0xFF2040A0u;
    });
    for (const bool hollow : {false, true}) {
        auto* panel = new UI::StretchableBitmap(frame.get(), nullptr, String("Frame"), String("UI/png/Frame.png"), 3, 3,
            3, 3, UI::Window::DynamicLayout::Full);
        panel->getStretchableBits().setHollow(hollow);
        panel->setRect(0, 0, 40, 30);
        for (const float scale : {1.0f, 2.0f}) {
            UI::MemoryDrawContext context(String("stretch sheet"));
            context.resize(UI::Size(40, 30), scale);
            panel->draw(context);
            const auto bits = context.copyToBitmap();
            const auto at
                = [&](int x, int y) { return bits->row(static_cast<int>(y * scale))[static_cast<int>(x * scale)]; };
            EXPECT_EQ(at(1, 1), 0xFFFF0000u) << hollow << " " << scale;
            // If the corner were stretched with the rest, 3 of 12 pixels would become 10 of 40 and
            // this pixel would be red.
            EXPECT_EQ(at(3, 1), 0xFFFFFFFFu) << hollow << " " << scale;
            EXPECT_EQ(at(38, 28), 0xFFFFFFFFu) << hollow << " " << scale;
            // A hollow panel draws no centre, so the context's opaque black shows through.
            EXPECT_EQ(at(20, 15), hollow ? 0xFF000000u : 0xFF2040A0u) << hollow << " " << scale;
            WidgetTest::savePicture(*bits,
                std::string("stretchable-") + (hollow ? "hollow-" : "full-") + std::to_string(static_cast<int>(scale)));
        }
        delete panel;
    }
}

} // namespace
