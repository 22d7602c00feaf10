/*
 * Checks two simple widgets: a box that fills or outlines its area, and a bitmap that shows a
 * picture centred in its own rectangle. Drawing is checked through recorded calls, where position,
 * colour and alpha can be compared exactly. The bitmap tests write their own small PNG files into
 * a scratch folder and point the resource lookup there while a test runs. Mouse tests lay a bitmap
 * over a counting window to see which of the two receives a press.
 */
#include "WidgetTestHost.h"

#include "base/Resources.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/PNGEncoder.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/Bitmap.h"
#include "ui/widgets/Box.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using UI::Rect;
using UI::Window;

namespace {

class BoxTest : public WidgetTest::WidgetHost { };

/// Serves pictures written into a scratch resource folder.
class BitmapTest : public WidgetTest::WidgetHost {
protected:
    BitmapTest()
    {
        // The resource lookup is one object for the whole process, so the former folder is
        // remembered here and put back by the destructor; otherwise later tests would search the
        // scratch folder.
        previous = Util::Resources::Instance().GetOverrideFolder();
        // The trailing slash lets writePicture append a file name directly.
        folder = home.root() + "resources/";
        std::filesystem::create_directories(folder);
        Util::Resources::Instance().SetOverrideFolder({String(folder.c_str()), true});
    }
    ~BitmapTest() override { Util::Resources::Instance().SetOverrideFolder(previous); }

    void writePicture(const std::string& name, unsigned width, unsigned height)
    {
        UI::Bmp::Bitmap picture(width, height);
        picture.resize(width, height, true);
        std::fill(picture.red.begin(), picture.red.end(), 200.0f);
        std::fill(picture.alpha.begin(), picture.alpha.end(), 255.0f);
        // The macro can only be used in a function returning void, and a failure leaves this
        // helper, not the test that called it.
        ASSERT_EQ(UI::encodePNG(String((folder + name).c_str()), picture, false, false, nullptr, nullptr, {}),
            UI::kPNGWritten);
    }

    std::string folder;
    Util::Resources::OverrideFolder previous;
};

/// Counts presses that reach it.
class Beneath : public Window {
public:
    using Window::Window;
    // Returning true consumes the press, so the count holds exactly what got past the window
    // above.
    bool mouseDown(UI::Point, std::uint32_t) override
    {
        ++presses;
        return true;
    }
    int presses = 0;
};

} // namespace

TEST_F(BoxTest, FillsOrOutlinesItsAreaAndThenDrawsItsChildren)
{
    auto* filled = new UI::Box(frame.get(), nullptr, String("filled"), false, Window::DynamicLayout::Internal,
        checked_value<unsigned>(0xFF336699u), checked_value<Rect>(Rect(5, 24, 10, 19)));
    // The edges are inclusive: 5 to 24 and 10 to 19 make a box of 20 by 10.
    EXPECT_EQ(filled->getRect(), Rect(5, 24, 10, 19));
    auto* outlined = new UI::Box(frame.get(), nullptr, String("outlined"), true, Window::DynamicLayout::Internal,
        checked_value<unsigned>(0xFF102030u));
    auto* child = new UI::Box(frame.get(), outlined, String("child"), false, Window::DynamicLayout::Internal,
        checked_value<unsigned>(0xFFFFFFFFu), checked_value<Rect>(Rect(1, 2, 1, 2)));
    // Without a rectangle a box starts at 100 by 100, which is why its outline below ends at 99.
    EXPECT_EQ(outlined->getWidth(), 100);
    EXPECT_EQ(outlined->getHeight(), 100);
    EXPECT_EQ(filled->getDynamicLayout(), Window::DynamicLayout::Internal);
    filled->setAlpha(180);

    drawWindow(*filled);
    ASSERT_EQ(host->context.calls.size(), 1u);
    EXPECT_EQ(host->context.calls[0].what, "fill");
    EXPECT_EQ(host->context.calls[0].rect, Rect(5, 24, 10, 19));
    EXPECT_EQ(host->context.calls[0].colour, 0xFF336699u);
    EXPECT_EQ(host->context.calls[0].alpha, 180u);

    drawWindow(*outlined);
    // Two calls and not three: the fill from the first drawing is gone, so each drawing starts
    // with an empty record.
    ASSERT_EQ(host->context.calls.size(), 2u);
    EXPECT_EQ(host->context.calls[0].what, "rect");
    EXPECT_EQ(host->context.calls[0].rect, Rect(0, 99, 0, 99));
    // The box draws its own shape before its children, so that a child stays visible on top.
    EXPECT_EQ(host->context.calls[1].what, "fill"); // the child, at its place inside
    EXPECT_EQ(host->context.calls[1].rect, Rect(1, 2, 1, 2));
    EXPECT_EQ(child->getAbsolutePosition(), UI::Point(1, 1));
}

TEST_F(BoxTest, APaletteColourSetsTheTranslucencyButAGivenColourDoesNot)
{
    canvas->setPaletteColor(String("Swatch"), 0x80AABBCCu);
    auto* named = new UI::Box(frame.get(), nullptr, String("named"), false, Window::DynamicLayout::Internal, {}, {},
        checked_value<String>(String("Swatch")));
    EXPECT_EQ(named->getColorProperty(), 0x80AABBCCu);
    EXPECT_EQ(named->getLocalAlpha(), 0x80);
    // The palette colour's alpha becomes the alpha of the window and counts once. Applied twice,
    // 0x80 would come out near 0x40.
    EXPECT_EQ(named->getDrawAlpha(), 0x80);

    auto* direct = new UI::Box(frame.get(), nullptr, String("direct"), false, Window::DynamicLayout::Internal,
        checked_value<unsigned>(0x80AABBCCu));
    // The same colour value given directly leaves the window opaque, although its top byte is
    // 0x80.
    EXPECT_EQ(direct->getLocalAlpha(), 0xFF);

    // A palette change reaches the box when its style is reloaded.
    canvas->setPaletteColor(String("Swatch"), 0x40010203u);
    named->refreshStyle(false);
    EXPECT_EQ(named->getColorProperty(), 0x40010203u);
    EXPECT_EQ(named->getLocalAlpha(), 0x40);

    auto* missing = new UI::Box(frame.get(), nullptr, String("missing"), false, Window::DynamicLayout::Internal,
        checked_value<unsigned>(0xFF00FF00u), {}, checked_value<String>(String("Nope")));
    // An unknown name falls back to the colour passed beside it.
    EXPECT_EQ(missing->getColorProperty(), 0xFF00FF00u);
}

TEST_F(BitmapTest, ThePictureIsCentredWithTruncatingHalves)
{
    writePicture("Ten.png", 10, 10);
    writePicture("Odd.png", 7, 3);
    auto* bitmap = new UI::Bitmap(frame.get(), nullptr, String("bitmap"));
    // The offsets worked out below are added to this position: 30 + 7 = 37 and 40 + 7 = 47 for the
    // first picture, 30 + 9 = 39 and 40 + 11 = 51 for the second.
    bitmap->setRect(30, 40, 25, 25);
    struct Case {
        const char* name;
        UI::Point at;
    };
    // 25 / 2 - 10 / 2 = 7; 25 / 2 - 7 / 2 = 9 and 25 / 2 - 3 / 2 = 11.
    for (const Case& c : {Case{"Ten.png", {37, 47}}, Case{"Odd.png", {39, 51}}}) {
        ASSERT_TRUE(bitmap->SetValue<String>(String("Image"), String(c.name)));
        EXPECT_EQ(bitmap->getWidth(), 25) << "the bitmap keeps its size";
        drawWindow(*bitmap);
        ASSERT_EQ(host->context.calls.size(), 1u) << c.name;
        EXPECT_EQ(host->context.calls[0].rect.topLeft(), c.at) << c.name;
    }

    // The property accepts a name without a file, but the earlier picture must not linger: nothing
    // is drawn.
    ASSERT_TRUE(bitmap->SetValue<String>(String("Image"), String("NoSuchPicture.png")));
    drawWindow(*bitmap);
    EXPECT_TRUE(host->context.calls.empty());
}

TEST_F(BitmapTest, ClicksPassThroughUntilTheBitmapIsEnabled)
{
    auto* beneath = new Beneath(frame.get(), nullptr, String("beneath"));
    beneath->setRect(0, 0, 100, 100);
    auto* bitmap = new UI::Bitmap(frame.get(), nullptr, String("bitmap"));
    // The bitmap covers the top-left quarter of the window beneath, so a click at (10, 10) lies
    // within both.
    bitmap->setRect(0, 0, 50, 50);
    std::vector<std::string> heard;
    bitmap->clickedSignal().connect(nullptr, [&] { heard.push_back("clicked"); });
    bitmap->doubleClickedSignal().connect(nullptr, [&] { heard.push_back("double"); });
    bitmap->rightClickedSignal().connect(nullptr, [&] { heard.push_back("right"); });

    EXPECT_FALSE(bitmap->isEnabled());
    click({10, 10});
    EXPECT_EQ(beneath->presses, 1);
    EXPECT_TRUE(heard.empty());

    bitmap->setEnabled(true);
    EXPECT_TRUE(click({10, 10}));
    EXPECT_TRUE(frame->dispatchMouseEvent(UI::Frame::LeftDoubleClick, {10, 10}, 0, 0));
    EXPECT_TRUE(frame->dispatchMouseEvent(UI::Frame::RightDown, {10, 10}, 0, 0));
    // The first "clicked" belongs to the plain click. The double click adds a "clicked" of its own
    // before "double".
    EXPECT_EQ(heard, (std::vector<std::string>{"clicked", "clicked", "double", "right"}));
    // The count is still the one from before enabling, so the enabled bitmap kept the later
    // presses to itself.
    EXPECT_EQ(beneath->presses, 1);
}

TEST_F(BitmapTest, LayoutFilesCanNameBitmapsOnceTheWidgetsAreRegistered)
{
    UI::registerBasicWidgets();
    // The second call is deliberate: registering again must do no harm, since several users may
    // ask for the basic widgets.
    UI::registerBasicWidgets();
    UI::WindowFactory factory;
    UI::registerCanvasWindowTypes(&factory);
    Window* made = factory.create(String("Bitmap"), frame.get(), nullptr, String("decoration"));
    ASSERT_NE(dynamic_cast<UI::Bitmap*>(made), nullptr);
    EXPECT_EQ(factory.getTypeName(made).m_val, "Bitmap");
    EXPECT_FALSE(made->isEnabled());
}
