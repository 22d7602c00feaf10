/*
 * Drives popup menus inside a headless frame and checks their row geometry, mouse handling,
 * drawing and use by a scrub text. A helper builds menus whose rows and close signal append to one
 * shared list, so a test can compare both what happened and in which order. Mouse events enter
 * through the frame rather than the menu, which exercises the frame's capture and its registered
 * menu as well. The clipboard is shared state, so the test that uses it clears it at both ends.
 */
#include "PictureFile.h"
#include "WidgetTestFixture.h"
#include "WidgetTestHost.h"

#include "base/Clipboard.h"
#include "ui/widgets/controls/ScrubText.h"
#include "ui/widgets/display/Menu.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class MenuTest : public WidgetTest::HeadlessWidgetHost {
protected:
    std::unique_ptr<UI::Menu> make(UI::MenuStyle style, const std::vector<const char*>& texts)
    {
        auto menu = std::make_unique<UI::Menu>(frame.get(), nullptr, String("Menu"), style);
        for (const char* text : texts) {
            // The lambda keeps its own copy of the text, so the record does not depend on the
            // caller's pointer. It also holds this, so the menu must not outlive the fixture; the
            // tests keep it as a local.
            const std::string name = text;
            menu->addTextItem(String(text)).connect(nullptr, [this, name] { chosen.push_back(name); });
        }
        menu->closedSignal().connect(nullptr, [this] { chosen.push_back("closed"); });
        return menu;
    }
    int width(const char* text) { return canvas->getFont(0u)->getTextWidth(String(text), 1.0f); }
    bool at(int kind, UI::Point p) { return frame->dispatchMouseEvent(kind, p, 0, 0); }

    std::vector<std::string> chosen;
};

TEST_F(MenuTest, PlainRowsStackByPitchAndCentreTheirTexts)
{
    auto menu = make(UI::MenuStyle::Plain, {"Copy", "Paste value", "Edit"});
    const int widest = std::max({width("Copy"), width("Paste value"), width("Edit")});
    EXPECT_EQ(menu->getWidth(), widest + 16);
    EXPECT_EQ(menu->getHeight(), 1 + 3 * 20);
    // Rect takes left, right, top, bottom with inclusive edges. Row 1 covers y 20 to 39 at a pitch
    // of 20, and its item rectangle is inset by one pixel on each side, hence 21 to 38.
    EXPECT_EQ(menu->getItemRect(1), UI::Rect(1, menu->getWidth() - 2, 21, 38));
    EXPECT_EQ(menu->getItemText(1)->getRect().left, (menu->getWidth() - width("Paste value")) / 2);
    EXPECT_EQ(menu->getItemText(2)->getName(), String("Text Item 2"));
    EXPECT_FALSE(menu->isVisible());

    struct Case {
        int y;
        int row; // -1: no row
    };
    // Both sides of the row borders are probed: 19 is the last line of row 0 and 20 the first of
    // row 1. Three rows end at 59, so y 60 hits no row although it still lies within the menu's
    // height of 61.
    for (const Case& c : {Case{0, 0}, Case{19, 0}, Case{20, 1}, Case{59, 2}, Case{60, -1}, Case{-1, -1}}) {
        const checked_value<unsigned> row = menu->itemAtPoint(UI::Point(5, c.y));
        EXPECT_EQ(row.m_bValid ? static_cast<int>(row.m_val) : -1, c.row) << c.y;
    }
    // Without rows the height formula 1 + n * 20 leaves 1, and no text remains to give a width.
    menu->clear();
    EXPECT_EQ(menu->getItemCount(), 0u);
    EXPECT_EQ(menu->getWidth(), 0);
    EXPECT_EQ(menu->getHeight(), 1);
}

TEST_F(MenuTest, TheOpeningReleaseKeepsItOpenAndALaterOneChooses)
{
    auto menu = make(UI::MenuStyle::Plain, {"Copy", "Paste"});
    menu->setRect(50, 50, menu->getWidth(), menu->getHeight());
    // The position is relative to the menu, so with the menu at (50, 50) the anchor lies at (60,
    // 60) in the frame. The releases below are measured from there: 3 pixels away counts as part
    // of the opening click, 5 pixels as a choice.
    menu->setPosition(checked_value<UI::Point>(UI::Point(10, 10)));
    menu->popUp();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(frame->getCaptureWindow(), menu.get());

    // Adding while popped does nothing; the signal handed out never fires.
    bool late = false;
    menu->addTextItem(String("Late")).connect(nullptr, [&late] { late = true; });
    EXPECT_EQ(menu->getItemCount(), 2u);

    at(UI::Frame::RightUp, UI::Point(63, 63)); // 3 from the anchor
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(chosen.empty());
    at(UI::Frame::RightUp, UI::Point(65, 60)); // 5 right of the anchor, over row 0
    EXPECT_EQ(chosen, (std::vector<std::string>{"Copy", "closed"}));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);

    // A left click outside closes without choosing; over a row it chooses.
    chosen.clear();
    menu->popUp();
    at(UI::Frame::LeftDown, UI::Point(10, 10));
    EXPECT_EQ(chosen, (std::vector<std::string>{"closed"}));
    chosen.clear();
    menu->popUp();
    // Frame y 75 is 25 inside the menu, which falls in row 1 (20 to 39).
    at(UI::Frame::MouseMove, UI::Point(55, 75));
    EXPECT_EQ(menu->getHighlight(), checked_value<unsigned>(1u));
    at(UI::Frame::LeftDown, UI::Point(55, 75));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Paste", "closed"}));
    EXPECT_FALSE(late);

    // An empty menu stays hidden.
    menu->clear();
    menu->popUp();
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(MenuTest, TheFramedLookHighlightsAndSeparatesRows)
{
    auto menu = make(UI::MenuStyle::Framed, {"Copy", "Paste"});
    menu->addDisabledItem(String("Edit"));
    EXPECT_EQ(menu->getHeight(), 1 + 3 * 22);
    menu->setRect(0, 0, menu->getWidth(), menu->getHeight());
    menu->show();
    menu->setHighlight(checked_value<unsigned>(1u));
    menu->setHighlight(checked_value<unsigned>(7u)); // ignored
    EXPECT_EQ(menu->getHighlight(), checked_value<unsigned>(1u));
    drawWindow(*menu);
    const auto& calls = host->context.calls;
    // Looks up the first recorded fill with exactly this rectangle. The colour is widened to long
    // so that -1 can mean that no such fill was drawn.
    const auto fillAt = [&calls](const UI::Rect& r) {
        for (const auto& call : calls)
            if (call.what == "fill" && call.rect == r)
                return static_cast<long>(call.colour);
        return -1L;
    };
    const int w = menu->getWidth();
    EXPECT_EQ(fillAt(UI::Rect(1, w - 2, 1, menu->getHeight() - 2)), 0xFF0A9678L);
    // Framed rows have a pitch of 22, so row 1 starts at y 22; its highlight runs from 22 + 3 to
    // 22 + 19.
    EXPECT_EQ(fillAt(UI::Rect(3, w - 4, 25, 41)), 0xFF0AFF64L); // row 1 highlighted
    EXPECT_EQ(fillAt(UI::Rect(2, w - 3, 46, 64)), 0xFF646464L); // row 2 disabled
    EXPECT_EQ(fillAt(UI::Rect(2, 2, 22, 22)), 0xFF0AC850L); // separator dots on row 1's top line
    EXPECT_EQ(fillAt(UI::Rect(3, 3, 22, 22)), -1L);
    EXPECT_EQ(fillAt(UI::Rect(2, 2, 0, 0)), -1L); // none above row 0
    EXPECT_EQ(menu->getItemText(2)->GetValue<unsigned>(String("Color")).m_val, 0xFFBEBEBEu);

    // The menu is painted again at single and double scale, and the corner pixel must be the
    // outline colour in both bitmaps.
    for (int scale : {1, 2}) {
        UI::MemoryDrawContext context(String("menu picture"));
        context.resize(UI::Size(menu->getWidth(), menu->getHeight()), static_cast<float>(scale));
        UI::Window::paintWindow(context, menu.get());
        const auto bits = context.copyToBitmap();
        ASSERT_TRUE(bits);
        EXPECT_EQ(bits->row(0)[0], 0xFF0A963Cu); // the outline
        WidgetTest::savePicture(*bits, "menu-framed@" + std::to_string(scale) + "x");
    }
}

TEST_F(MenuTest, AScrubTextOffersCopyAndPasteInTheFramesMenu)
{
    Util::Clipboard::Clear();
    WidgetTest::RecordingFloatParam param({0, 100}, 25);
    auto* scrub = new UI::ScrubText(frame.get(), nullptr, String("Amount"), &param);
    scrub->setRect(200, 100, 50, 14);
    EXPECT_FALSE(at(UI::Frame::RightDown, UI::Point(210, 105))); // no menu in this frame

    auto menu = std::make_unique<UI::Menu>(frame.get(), nullptr, String("Context"), UI::MenuStyle::Framed);
    frame->setMenuWindow(menu.get());
    EXPECT_TRUE(at(UI::Frame::RightDown, UI::Point(240, 105)));
    ASSERT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->getItemCount(), 1u); // nothing to paste yet
    // Near the right edge the menu moves left to end at the frame's edge.
    EXPECT_EQ(menu->getRect().right, 255);
    EXPECT_EQ(menu->getRect().top, 105);
    at(UI::Frame::RightUp, UI::Point(241, 106)); // the opening release
    ASSERT_TRUE(menu->isVisible());
    at(UI::Frame::LeftDown, UI::Point(menu->getRect().left + 5, 110));
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(Util::Clipboard::GetText(), String("25.00000"));

    // The parameter moves away from the copied 25, so that finding 25 again afterwards proves the
    // paste wrote it.
    param.setFromOutside(80);
    at(UI::Frame::RightDown, UI::Point(210, 105));
    ASSERT_EQ(menu->getItemCount(), 2u);
    // One framed pitch of 22 below the menu's top, plus 5, lands inside row 1.
    at(UI::Frame::LeftDown, UI::Point(menu->getRect().left + 5, 105 + 22 + 5)); // "Paste"
    EXPECT_FLOAT_EQ(param.Get(), 25.0f);

    // The frame forgets a menu that goes.
    menu.reset();
    EXPECT_EQ(frame->getMenuWindow(), nullptr);
    // The scrub text was given a pointer to the local param, so it is deleted while param still
    // exists.
    delete scrub;
    Util::Clipboard::Clear();
}

} // namespace
