/*
 * Checks what a Canvas adds to its frames: the list they register in, style defaults, focus
 * requests while the host window is not key, and the frame that gets unhandled keys. The fixture
 * builds the canvas, and the tests make their frames from it, attaching a FakeHostWindow where
 * focus or key state matters.
 */
#include "FakeHostWindow.h"

#include "base/Resources.h"
#include "base/StyleSheet.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using UI::Canvas;
using UI::Frame;
using UI::Point;
using UI::Rect;
using UI::Window;

class KeyWindow : public Window {
public:
    using Window::Window;
    // The comma counts the key before the comparison, so refused keys count too; only 65 is
    // reported as handled.
    bool keyDown(std::uint32_t key, std::uint32_t, bool) override { return ++keys, key == 65; }
    int keys = 0;
};

/// A canvas with empty preferences and two frames, the first of them the editor's main frame.
class FrameWithCanvas : public ::testing::Test {
protected:
    ~FrameWithCanvas() override { Util::Resources::Instance().SetOverrideFolder({}); }

    std::unique_ptr<Frame> makeFrame()
    {
        return std::make_unique<Frame>(canvas.get(), nullptr, nullptr, Point(), String("frame"), Rect(0, 99, 0, 99));
    }

    // Declared before canvas, so it is set up before the canvas is built and torn down after it.
    TestSupport::TestHome home;
    std::unique_ptr<Canvas> canvas = std::make_unique<Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), Canvas::WidthCacheOption{});
};

TEST_F(FrameWithCanvas, FramesRegisterThemselvesAndWindowsTakeStyleDefaults)
{
    canvas->styleSheet->Set(String("Window"), String("Color"), String("Color"), std::any(0xFF102030u));
    auto main = makeFrame();
    canvas->mainFrame = main.get();
    EXPECT_EQ(canvas->frames, std::vector<Frame*>{main.get()});
    EXPECT_NE(canvas->getFont(0u, true), nullptr); // the first frame gives a font-less canvas its font

    auto* window = new Window(main.get(), nullptr, String("styled"));
    EXPECT_EQ(window->getColor(), 0xFF102030u);
    main.reset();
    EXPECT_TRUE(canvas->frames.empty());
    EXPECT_EQ(canvas->mainFrame, nullptr);
}

TEST_F(FrameWithCanvas, AFocusRequestWhileTheHostIsNotKeyLeavesNothingFocused)
{
    auto frame = makeFrame();
    UITest::FakeHostWindow host(*frame);
    auto* first = new Window(frame.get(), nullptr, String("first"));
    auto* second = new Window(frame.get(), nullptr, String("second"));
    first->setFocus();
    EXPECT_EQ(frame->getFocusWindow(), first);

    host.key = false;
    // activateOnClick has not been touched yet: the request is parked as pending, and first loses
    // the focus although second does not have it.
    second->setFocus();
    EXPECT_EQ(frame->getFocusWindow(), nullptr);
    EXPECT_EQ(frame->getPendingFocusWindow(), second);
    EXPECT_FALSE(first->isFocused());

    canvas->activateOnClick = false;
    // With activateOnClick off the same request succeeds even though the host is still not key,
    // and it clears the pending entry.
    second->setFocus();
    EXPECT_EQ(frame->getFocusWindow(), second);
    EXPECT_EQ(frame->getPendingFocusWindow(), nullptr);
}

TEST_F(FrameWithCanvas, KeysNobodyHandlesGoToTheFallbackFrame)
{
    auto main = makeFrame();
    auto popup = makeFrame();
    UITest::FakeHostWindow mainHost(*main);
    UITest::FakeHostWindow popupHost(*popup);
    canvas->keyFallbackFrame = main.get();
    auto* mainRoot = new KeyWindow(main.get(), nullptr, String("main"));
    main->setRootWindow(mainRoot);

    // popup has no root window of its own, so both keys reach mainRoot: 65 is handled, 66 is
    // counted but refused, which makes 2.
    EXPECT_TRUE(popup->dispatchKeyEvent(Frame::KeyDown, 65, 0, 0, false));
    EXPECT_FALSE(popup->dispatchKeyEvent(Frame::KeyDown, 66, 0, 0, false));
    EXPECT_EQ(mainRoot->keys, 2);
    EXPECT_FALSE(main->dispatchKeyEvent(Frame::KeyDown, 66, 0, 0, false)); // never back to itself
}

} // namespace
