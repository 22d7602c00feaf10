// An OpenGL window in an editor embedded in another client's window, on the X11 window system of a
// private server (ctest runs this program under tests/support/with-xvfb). Without a display the tests
// are skipped.

#include "ui/native/NativeOpenGLWindow.h"
#include "support/CommandOutput.h"
#include "support/LibraryAllocations.h"
#include "support/TestHome.h"
#include "support/X11EditorTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

using TestSupport::commandOutput;
using UI::Rect;

/// Counts the surface's callbacks and draws with the pattern every derived window follows.
class CountingGLWindow final : public UI::NativeOpenGLWindow {
public:
    using NativeOpenGLWindow::NativeOpenGLWindow;
    ~CountingGLWindow() override { releaseView(); }

    int prepared = 0;
    int reshaped = 0;
    int cleared = 0;
    int drawn = 0;
    bool nestedCurrent = true;
    Rect lastDirty;

protected:
    void drawGL(const Rect& dirty) override
    {
        const bool current = makeContextCurrent();
        // The context is ours now: a second attempt says so rather than making it current again.
        nestedCurrent = current && makeContextCurrent();
        swapBuffers();
        if (current)
            doneCurrent();
        ++drawn;
        lastDirty = dirty;
    }
    void reshapeGL() override { ++reshaped; }
    void prepareGL() override { ++prepared; }
    void clearGL() override { ++cleared; }
};

/// The server's idea of one child window: its id and geometry ("200x100+10+20").
struct ChildWindow {
    std::string id;
    std::string geometry;
};

std::vector<ChildWindow> childrenOf(std::uintptr_t window)
{
    std::vector<ChildWindow> children;
    const std::string listing = commandOutput("xwininfo -children -id " + std::to_string(window));
    for (std::size_t at = listing.find("\n     0x"); at != std::string::npos; at = listing.find("\n     0x", at + 1)) {
        const std::size_t idEnd = listing.find(' ', at + 6);
        const std::size_t geometryStart = listing.find(")  ", idEnd) + 3;
        children.push_back({listing.substr(at + 6, idEnd - at - 6),
            listing.substr(geometryStart, listing.find(' ', geometryStart) - geometryStart)});
    }
    return children;
}

bool isMapped(const std::string& window)
{
    return commandOutput("xwininfo -id " + window).find("Map State: IsViewable") != std::string::npos;
}

class NativeOpenGLWindowTest : public TestSupport::X11EditorTest {
protected:
    void SetUp() override
    {
        if (!openWindowSystem())
            return;
        ASSERT_TRUE(openEditor(*canvas, settings, {200, 100, 600, 400}, Rect(10, 409, 20, 319)));
    }

    void TearDown() override { closeWindowSystem(20); }

    bool pumpUntil(const std::function<bool()>& done) { return serveUntil(done, std::chrono::seconds(5), 20); }
    std::unique_ptr<CountingGLWindow> paintedWindow()
    {
        auto window = std::make_unique<CountingGLWindow>(editor->getFrame(), nullptr, String("Wave"));
        window->setRect(10, 20, 200, 100);
        window->show();
        editor->getFrame()->invalidate(Rect(0, 399, 0, 299), false);
        CountingGLWindow* painted = window.get();
        EXPECT_TRUE(pumpUntil([&] { return painted->drawn > 0; }));
        return window;
    }
    std::uintptr_t editorHandle() const { return editor->getNativeWindow()->getHandle(); }

    // First made, last gone: the OpenGL driver keeps some memory of its own until the process ends.
    TestSupport::IgnoredLibraryAllocations driver;
    TestSupport::TestHome home;
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    Util::ConfigFile settings{String("com.halvorn.test")};
};

TEST_F(NativeOpenGLWindowTest, TheFirstPaintPutsASurfaceOverTheWindowThatFollowsIt)
{
    auto window = paintedWindow();
    if (!window->hasView())
        GTEST_SKIP() << "the server offers no OpenGL";
    EXPECT_EQ(window->prepared, 1);
    EXPECT_GE(window->reshaped, 1);
    EXPECT_FALSE(window->nestedCurrent);
    EXPECT_EQ(window->lastDirty, Rect(0, 199, 0, 99));
    auto children = childrenOf(editorHandle());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].geometry, "200x100+10+20");
    EXPECT_TRUE(isMapped(children[0].id));

    const int reshapes = window->reshaped;
    window->setRect(30, 40, 120, 60);
    EXPECT_EQ(childrenOf(editorHandle())[0].geometry, "120x60+30+40");
    EXPECT_EQ(window->reshaped, reshapes + 1);

    // Hidden, the surface leaves the screen; it would otherwise cover whatever the frame shows there.
    window->hide();
    EXPECT_FALSE(isMapped(children[0].id));
    window->show();
    EXPECT_TRUE(isMapped(children[0].id));

    // The same setting changes nothing; a new one replaces the surface at once.
    window->setMultisample(false);
    EXPECT_EQ(childrenOf(editorHandle())[0].id, children[0].id);
    window->setMultisample(true);
    children = childrenOf(editorHandle());
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(window->cleared, 1);
    EXPECT_EQ(window->prepared, 2);

    // The host window going away takes the surface with it, cleared first.
    editor->destroy(true);
    EXPECT_FALSE(window->hasView());
    EXPECT_EQ(window->cleared, 2);
    EXPECT_FALSE(window->makeContextCurrent());
    window->swapBuffers();
    window->releaseView();
}

TEST_F(NativeOpenGLWindowTest, AWindowDestroyedWithItsSurfaceLeavesNothingOnScreen)
{
    auto window = paintedWindow();
    if (!window->hasView())
        GTEST_SKIP() << "the server offers no OpenGL";
    ASSERT_EQ(childrenOf(editorHandle()).size(), 1u);
    window.reset();
    EXPECT_TRUE(childrenOf(editorHandle()).empty());
}

} // namespace
