/*
 * Checks that frame captures hold the right device pixels, with and without the design overlay.
 * The fixture installs a design factory, builds a 40 by 30 frame whose host draws at scale 2 and
 * paints once, which leaves an 80 by 60 back buffer filled by a panel and outlined in red. The
 * tests then capture, copy or save, and compare the pixels with that buffer or with the known
 * colours. The rectangle to capture is a static that outlives each test, so teardown puts it back.
 */
#include "ui/core/FrameScreenshot.h"

#include "FakeHostWindow.h"
#include "support/TestHome.h"
#include "ui/core/Design.h"
#include "ui/core/Window.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/ImageClipboard.h"
#include "ui/draw/PNGImage.h"

#include <gtest/gtest.h>

namespace {

using UI::Frame;
using UI::Rect;

constexpr std::uint32_t kPanel = 0xFF336699u;
constexpr std::uint32_t kOverlay = 0xFFFF0000u;

/// Design mode that is live unless runtime design is off, outlines the frame in red and captures a
/// chosen rectangle.
class OutliningDesign : public UI::Design {
public:
    using Design::Design;
    // Liveness depends on the runtime design switch alone: when that is set, this turns the design
    // off, and the outline with it.
    void updateActive() override { setLive(!isRuntimeDesignDisabled()); }
    void drawOverlay(UI::DrawContext& context) override
    {
        // Rect takes left, right, top and bottom, all inclusive, hence the minus one: a 40 by 30
        // frame gives Rect(0, 39, 0, 29).
        const UI::Size size = getFrame().getSize();
        context.drawRect(Rect(0, size.width - 1, 0, size.height - 1), 0, kOverlay, 255);
    }
    Rect getCaptureRect() const override { return capture; }
    static inline Rect capture{0, 39, 0, 29};
};

class Panel : public UI::Window {
public:
    Panel(Frame* frame)
        : Window(frame, nullptr, String("panel"))
    {
    }
    void draw(UI::DrawContext& context) override
    {
        context.drawRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), 1, kPanel, 255);
        context.drawRect(Rect(12, 15, 10, 11), 1, 0xFF00FF00u, 255);
    }
};

class FrameScreenshots : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory goes in before the frame exists, so that a design made for the frame is the
        // outlining one.
        UI::Design::setFactory([](Frame& f) { return std::make_unique<OutliningDesign>(f); });
        frame = std::make_unique<Frame>(nullptr, nullptr, nullptr, UI::Point(), String("shot"), Rect(0, 39, 0, 29));
        host = std::make_unique<UITest::FakeHostWindow>(*frame, 2.0f);
        frame->setRuntimeDesignDisabled(false);
        (new Panel(frame.get()))->setRect(0, 0, 40, 30);
        frame->invalidate(Rect(0, 39, 0, 29), false);
        frame->paint(true);
    }
    void TearDown() override
    {
        // The host was built on a reference to the frame, so it has to go first.
        host.reset();
        frame.reset();
        UI::Design::setFactory({});
        OutliningDesign::capture = Rect(0, 39, 0, 29);
    }
    std::uint32_t backBuffer(int x, int y)
    {
        // Coordinates are device pixels, not logical ones, and the stride counts pixels because it
        // indexes 32-bit values.
        const auto& buffer = *host->context().getDIBSection();
        return buffer.getPixels()[y * buffer.getStride() + x];
    }

    std::unique_ptr<Frame> frame;
    std::unique_ptr<UITest::FakeHostWindow> host;
};

struct ScriptedDialogs : UI::ScreenshotDialogs {
    String chooseSavePath(void*, const String&, const String&, const String&, const String&, const String&) override
    {
        return path;
    }
    bool askYesNo(void*, const String&, const String&) override { return true; }
    String path;
};

} // namespace

TEST_F(FrameScreenshots, CaptureTakesDevicePixelsAtTheFrameScale)
{
    ASSERT_EQ(backBuffer(0, 0), kOverlay); // design mode is live
    const auto bits = UI::captureFrameBitmap(*frame, Rect(10, 19, 10, 19));
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->getScaleFactor(), 2.0f);
    ASSERT_EQ(bits->width, 20);
    ASSERT_EQ(bits->height, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(bits->row(y)[x], backBuffer(20 + x, 20 + y)) << x << "," << y;
    EXPECT_EQ(bits->row(0)[4], 0xFF00FF00u); // the green mark at logical (12, 10)

    Frame bare(nullptr, nullptr, nullptr, UI::Point(), String("bare"), Rect(0, 9, 0, 9));
    EXPECT_FALSE(UI::captureFrameBitmap(bare, Rect(0, 9, 0, 9)));
}

TEST_F(FrameScreenshots, CopyLeavesTheOverlayOutAndRestoresIt)
{
    // This rectangle touches the top left corner, where the red outline runs, and stays clear of
    // the green mark. A copy in pure panel colour therefore proves that the overlay was left out.
    OutliningDesign::capture = Rect(0, 9, 0, 4);
    UI::ImageClipboard clipboard;
    UI::copyFrameScreenshot(*frame, clipboard);
    const auto png = clipboard.getImagePNG();
    ASSERT_TRUE(png);
    const auto copied = UI::decodePNG(static_cast<int>(png->size()), png->data());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->width, 20);
    ASSERT_EQ(copied->height, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(copied->row(y)[x], kPanel) << x << "," << y;
    EXPECT_FALSE(frame->isRuntimeDesignDisabled());
    EXPECT_EQ(backBuffer(0, 0), kOverlay);
}

TEST_F(FrameScreenshots, SaveWritesTheCaptureRectangleWithTheOverlayOfTheLastPaint)
{
    TestSupport::TestHome home;
    ScriptedDialogs dialogs;
    dialogs.path = String((home.root() + "frame").c_str());
    UI::saveFrameScreenshot(*frame, dialogs);
    const std::string bytes = TestSupport::readFile(home.root() + "frame.png");
    const auto saved = UI::decodePNG(static_cast<int>(bytes.size()), bytes.data());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->width, 80);
    ASSERT_EQ(saved->height, 60);
    EXPECT_EQ(saved->row(0)[0], kOverlay);
    // Device pixel (40, 30) is logical (20, 15): inside the outline and away from the green mark.
    EXPECT_EQ(saved->row(30)[40], kPanel);
}
