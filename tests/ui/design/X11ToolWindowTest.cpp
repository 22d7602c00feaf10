// The designer's tool windows on a real X server: ctest runs this program under tests/support/with-xvfb.

#include "support/CommandOutput.h"
#include "support/TestHome.h"
#include "support/X11EditorTest.h"
#include "ui/core/Window.h"
#include "ui/design/ToolWindow.h"

#include <string>

namespace {

using TestSupport::commandOutput;

/// What xwininfo and xprop say of an X window: its parent, and the two properties a manager reads.
struct XWindowFacts {
    unsigned long parent = 0;
    std::string title;
    unsigned long transientFor = 0;
};

unsigned long numberAfter(const std::string& text, const std::string& label)
{
    const auto at = text.find(label);
    return at == std::string::npos ? 0 : std::stoul(text.substr(at + label.size()), nullptr, 0);
}

XWindowFacts factsOf(std::uintptr_t window)
{
    const std::string id = std::to_string(window);
    XWindowFacts facts;
    facts.parent = numberAfter(commandOutput("xwininfo -children -id " + id), "Parent window id: ");
    const std::string name = commandOutput("xprop -id " + id + " WM_NAME");
    if (const auto open = name.find('"'); open != std::string::npos)
        facts.title = name.substr(open + 1, name.rfind('"') - open - 1);
    facts.transientFor = numberAfter(commandOutput("xprop -id " + id + " WM_TRANSIENT_FOR"), "window id # ");
    return facts;
}

class X11ToolWindow : public TestSupport::X11EditorTest {
protected:
    void SetUp() override
    {
        if (!openWindowSystem())
            return;
        ASSERT_TRUE(openEditor(canvas, settings, {200, 150, 500, 400}, UI::Rect(0, 399, 0, 299)));
        canvas.mainFrame = editor->getFrame();
    }
    void TearDown() override
    {
        tool.reset();
        closeWindowSystem(kSettleTurns);
    }

    static constexpr int kSettleTurns = 10;
    TestSupport::TestHome home;
    UI::Canvas canvas{String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{}};
    Util::ConfigFile settings{String("com.halvorn.test")};
    std::unique_ptr<UI::Native::SystemHostWindow> tool;
};

TEST_F(X11ToolWindow, OpensAsATitledTopLevelKeptOverTheWindowThatHoldsTheEditor)
{
    // The property editor, the window maker and the window tree all open through here. Each is a window
    // of its own on the root, titled, and transient for the host's window (the editor's view inside it is
    // no window a manager looks after), never a child drawn inside the editor.
    tool = std::make_unique<UI::Native::SystemHostWindow>(&canvas, String("Window Tree"), nullptr, &settings);
    auto* content = new UI::Window(tool->getFrame(), nullptr, String("Tool Root"));
    UI::openToolWindow(*tool->getFrame(), *content,
        UI::ToolWindowSpec{String("Window Tree"), UI::Rect(750, 949, 150, 449), UI::Size(150, 200), 0});
    tool->show(true);
    Platform::NativeWindow* native = tool->getNativeWindow();
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(serveUntil([&] { return native->isViewable(); }, std::chrono::seconds(5), kSettleTurnMs));

    EXPECT_EQ(native->getKind(), Platform::NativeWindow::Kind::Panel);
    const XWindowFacts facts = factsOf(native->getHandle());
    const unsigned long root = numberAfter(commandOutput("xwininfo -root"), "Window id: ");
    EXPECT_EQ(facts.parent, root) << "a child of window " << facts.parent;
    EXPECT_EQ(facts.title, "Window Tree");
    EXPECT_EQ(facts.transientFor, hostParent->getHandle());
    EXPECT_EQ(native->getScreenOrigin(), (Platform::WindowPoint{750, 150}));
}

} // namespace
