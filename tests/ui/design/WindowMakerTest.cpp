/*
 * Drives the designer's window-making tool through its own controls and the aid's signals, with no
 * user involved. The fixture registers two extra window kinds of very different sizes, then builds
 * the tool in a host window of its own, while the windows being edited stay under the fixture's
 * frame. Tests click example rows, change the aid's selection, commit names or emit signals by
 * hand, and read back the tool's state. Kinds have to be registered before the tool is made, and
 * the tool is deleted before its host.
 */
#include "DesignFixture.h"

#include "ui/design/WindowMaker.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/display/Text.h"

using namespace DesignTest;
using UI::WindowMaker;

namespace {

// Each registered kind needs a class of its own.
struct WideWindow final : Window {
    using Window::Window;
};
struct SmallWindow final : Window {
    using Window::Window;
};

// Larger both ways than the 100 by 25 its example ends up with, so the row has to shrink it.
Window* makeWide(UI::Frame* frame, Window* parent, const String& name)
{
    auto* made = new WideWindow(frame, parent, name);
    made->setRect(0, 0, 300, 40);
    return made;
}

// Only 6 pixels high, so its example row shows the least height a row takes.
Window* makeSmall(UI::Frame* frame, Window* parent, const String& name)
{
    auto* made = new SmallWindow(frame, parent, name);
    made->setRect(0, 0, 10, 6);
    return made;
}

class WindowMakerTest : public DesignFixture {
protected:
    WindowMakerTest()
    {
        canvas->windowFactory->registerType<WideWindow>(String("Wide"), &makeWide);
        canvas->windowFactory->registerType<SmallWindow>(String("Small"), &makeSmall);
        aid = canvas->showDesignAid();
        aid->setLiveFrame(frame);
        host = UI::Native::createHostWindow(canvas.get(), String("Window Maker Host Window"), nullptr, &settings);
        // release() leaves the tool to the test as a raw pointer, which the destructor deletes.
        maker
            = dynamic_cast<WindowMaker*>(UI::DesignAid::getTools().makeWindowMaker(*host->getFrame(), *aid).release());
        pump();
    }
    ~WindowMakerTest() override
    {
        delete maker;
        host.reset();
    }
    std::vector<std::string> exampleTypes() const
    {
        std::vector<std::string> types;
        for (const UI::ExampleWindowItem* item : maker->getExamples())
            types.push_back(item->getTypeName().ToStdString());
        return types;
    }
    const UI::ExampleWindowItem* example(const char* type) const
    {
        for (const UI::ExampleWindowItem* item : maker->getExamples())
            if (item->getTypeName() == String(type))
                return item;
        return nullptr;
    }
    // The text goes in first so that it is already there to be read when the entered signal fires.
    void commitName(const char* name)
    {
        maker->getNameEdit()->setText(String(name));
        maker->getNameEdit()->textEnteredSignal().emit();
    }

    std::shared_ptr<UI::DesignAid> aid;
    std::unique_ptr<UI::Native::HostWindow> host;
    WindowMaker* maker = nullptr;
};

TEST_F(WindowMakerTest, TypesInNameOrderWithTheFirstChosenAndExamplesShrunkToTheirRows)
{
    // Wide was registered before Small, so this order comes from the names and not from
    // registration.
    EXPECT_EQ(exampleTypes(), (std::vector<std::string>{"Panel", "Small", "Wide"}));
    EXPECT_EQ(maker->getSelectedType(), String("Panel"));
    EXPECT_TRUE(example("Panel")->isHighlighted());

    const UI::ExampleWindowItem* wide = example("Wide");
    ASSERT_NE(wide->getExample(), nullptr);
    // Each side of the 300 by 40 window is limited by itself; keeping its proportions would give
    // 100 by 13. The row is 10 pixels higher than the example: 25 + 10 = 35.
    EXPECT_EQ(wide->getExample()->getRect().size(), UI::Size(100, 25));
    EXPECT_EQ(wide->getHeight(), 35);
    EXPECT_EQ(wide->getExample()->getRect().right, wide->getWidth() - 1 - 5) << "right-aligned 5 pixels in";
    // 6 + 10 would give 16, so 20 is the floor for a row's height.
    EXPECT_EQ(example("Small")->getHeight(), 20);

    const_cast<UI::ExampleWindowItem*>(wide)->mouseDown(Point(1, 1), 0);
    EXPECT_EQ(maker->getSelectedType(), String("Wide"));
    EXPECT_TRUE(example("Wide")->isHighlighted());
    EXPECT_FALSE(example("Panel")->isHighlighted());
    EXPECT_EQ(maker->getTypeBox()->getSelectedText(), String("Wide"));
}

TEST_F(WindowMakerTest, TheParentIsTheOneSelectedWindow)
{
    Window* a = panel(root, "A", Rect(0, 9, 0, 9));
    Window* b = panel(root, "B", Rect(0, 9, 0, 9));
    struct Case {
        std::vector<Window*> selected;
        Window* parent;
        const char* text;
    };
    // The case with A alone comes last, so that A is still the parent when its removal is
    // signalled below.
    for (const Case& c : {Case{{a, b}, nullptr, "No parent (select one window to use it as a parent)"},
             Case{{}, nullptr, "No parent (select a window to use it as a parent)"}, Case{{a}, a, "Parent: A"}}) {
        aid->setSelectedWindows(c.selected);
        EXPECT_EQ(maker->getParentWindow(), c.parent) << c.text;
        EXPECT_EQ(maker->getParentText()->getText(), String(c.text));
    }
    // Only the signal is sent and A itself still exists, so the tool has to drop its pointer on
    // the signal alone.
    aid->windowRemoved.emit(a);
    EXPECT_EQ(maker->getParentWindow(), nullptr) << "a parent that went away receives nothing";
}

TEST_F(WindowMakerTest, CreateWaitsForANameAndAPlacementReturnsTheToolToIdle)
{
    UI::SimplePushButton* create = maker->getCreateButton();
    EXPECT_FALSE(create->isEnabled());
    commitName("Fresh");
    EXPECT_TRUE(create->isEnabled());
    commitName("");
    EXPECT_FALSE(create->isEnabled());
    commitName("Fresh");

    create->clickedSignal().emit();
    EXPECT_EQ(maker->getParentText()->getText(), String("Click to place the new Panel 'Fresh'"));
    EXPECT_FALSE(maker->getTypeBox()->isEnabled());
    EXPECT_FALSE(maker->getNameEdit()->isEnabled());
    EXPECT_FALSE(create->isEnabled());

    // Ends the placement by signal, with nothing placed. The name comes back empty, which is why
    // Create stays disabled while the other two controls open up again.
    aid->placementEnded.emit();
    EXPECT_TRUE(maker->getTypeBox()->isEnabled());
    EXPECT_TRUE(maker->getNameEdit()->isEnabled());
    EXPECT_EQ(maker->getNameEdit()->getText(), String(""));
    EXPECT_FALSE(create->isEnabled());
}

} // namespace
