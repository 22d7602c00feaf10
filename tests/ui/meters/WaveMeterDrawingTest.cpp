// The waterfall drawn by OpenGL in an editor embedded in another client's window, on the X11 window
// system of a private server (ctest runs this program under tests/support/with-xvfb), checked by the
// pixels it leaves on the surface. Without a display or without OpenGL the tests are skipped.

#include "WaveMeterFixture.h"

#include "base/Resources.h"
#include "support/LibraryAllocations.h"
#include "support/SourceTree.h"
#include "support/X11EditorTest.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Image.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace WaveMeterTest;
using UI::Rect;

constexpr int kWidth = 300;
constexpr int kHeight = 150;

/// Counts its drawings and can read back what the last one left on the screen.
class CountingWaveMeter final : public UI::WaveMeter {
public:
    using WaveMeter::WaveMeter;
    int drawn = 0;

    /// Every frame costs `seconds` of processor time, whatever it really took: a frame reads the clock as it
    /// begins and as it ends, and each reading moves it on by `seconds`, so that the two lie that far apart.
    void chargePerFrame(double seconds)
    {
        processorSeconds_ = [this, seconds] { return charged_ += seconds; };
    }

    /// RGBA rows from the top, of the last drawing. The software driver keeps the back buffer as it
    /// was when the buffers were swapped, and reading the front one gives nothing there.
    std::vector<std::uint8_t> screenPixels()
    {
        std::vector<std::uint8_t> bottomUp(std::size_t(kWidth) * kHeight * 4);
        const bool current = makeContextCurrent();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        if (current)
            doneCurrent();
        std::vector<std::uint8_t> rows(bottomUp.size());
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(
                &bottomUp[std::size_t(kHeight - 1 - y) * kWidth * 4], kWidth * 4, &rows[std::size_t(y) * kWidth * 4]);
        return rows;
    }

private:
    double charged_ = 0.0;

protected:
    void drawGL(const Rect& dirty) override
    {
        WaveMeter::drawGL(dirty);
        ++drawn;
    }
};

/// A panel of the editor that counts the times the frame paints it.
class CountingPanel final : public UI::Window {
public:
    using Window::Window;
    int painted = 0;
    void draw(UI::DrawContext& context) override
    {
        Window::draw(context);
        ++painted;
    }
};

class WaveMeterDrawing : public TestSupport::X11EditorTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
        previousResources = Util::Resources::Instance().GetOverrideFolder();
        const auto resources = TestSupport::sourceTree() / "resources";
        Util::Resources::Instance().SetOverrideFolder({String((resources.string() + "/").c_str()), true});

        if (!openWindowSystem())
            return;
        ASSERT_TRUE(openEditor(*canvas, settings, {200, 100, 400, 250}, Rect(0, 319, 0, 169)));

        canvas->addKeyValue(String("meter"), std::any(static_cast<Controller::KeyValueCoding*>(&source.meters)));
        view = std::make_unique<CountingWaveMeter>(
            editor->getFrame(), nullptr, String("Spectrum"), source.spectrum.get(), false);
        view->setRect(10, 10, kWidth, kHeight);
        view->SetValue<String>(String(kProperty), String(kKeyPath));
        editor->getFrame()->invalidate(Rect(0, 319, 0, 169), false);
        ASSERT_TRUE(pumpUntil([&] { return view->drawn > 0; }));
        if (!view->hasView())
            GTEST_SKIP() << "the server offers no OpenGL";
    }

    void TearDown() override
    {
        view.reset();
        const bool opened = system != nullptr;
        closeWindowSystem(20);
        if (opened)
            Util::Resources::Instance().SetOverrideFolder(previousResources);
    }

    bool pumpUntil(const std::function<bool()>& done) { return serveUntil(done, std::chrono::seconds(10), 10); }
    /// Waits for the next drawing of the view.
    bool redrawn()
    {
        const int before = view->drawn;
        return pumpUntil([&] { return view->drawn > before; });
    }

    // First made, last gone: the OpenGL driver keeps some memory of its own until the process ends.
    TestSupport::IgnoredLibraryAllocations driver;
    TestSupport::TestHome home;
    Util::Resources::OverrideFolder previousResources;
    SpectrumSource source{44100.0f};
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    Util::ConfigFile settings{String("com.halvorn.test")};
    std::unique_ptr<CountingWaveMeter> view;
};

TEST_F(WaveMeterDrawing, TheBackgroundPictureFillsTheViewInItsOwnColours)
{
    auto image = UI::Image::create(String(UI::WaveMeter::kBackgroundImage));
    auto bits = image->getBitsForScale(1.0f);
    ASSERT_TRUE(bits);
    const std::uint32_t corner = bits->row(0)[0];
    ASSERT_NE(view->backgroundTexture(), 0u);

    // Made again, the surface loads the picture again: the shared picture keeps its byte order.
    view->createView();
    ASSERT_TRUE(view->hasView());
    EXPECT_EQ(bits->row(0)[0], corner);
    view->invalidate();
    ASSERT_TRUE(redrawn());

    const std::vector<std::uint8_t> pixels = view->screenPixels();
    // The picture's top-left texel sits in the view's top-left corner; no trace reaches up there.
    EXPECT_NEAR(pixels[0], int((corner >> 16) & 0xFF), 2);
    EXPECT_NEAR(pixels[1], int((corner >> 8) & 0xFF), 2);
    EXPECT_NEAR(pixels[2], int(corner & 0xFF), 2);
}

TEST_F(WaveMeterDrawing, ATraceRisingWithTheMusicChangesThePicture)
{
    view->invalidate();
    ASSERT_TRUE(redrawn());
    const std::vector<std::uint8_t> silent = view->screenPixels();

    // A loud tone: the front trace rises to its peak over the next second.
    const int peakVertex = view->target(0).vertexIndexOfBin(16);
    ASSERT_TRUE(pumpUntil([&] {
        source.playSine(512, 0.5f, 1000.0f);
        return view->trace(view->ringPosition()).vertexY(peakVertex) > 0.5f;
    }));
    ASSERT_TRUE(redrawn());
    const std::vector<std::uint8_t> playing = view->screenPixels();

    int changed = 0;
    for (std::size_t i = 0; i < silent.size(); i += 4)
        if (std::abs(int(silent[i]) - int(playing[i])) + std::abs(int(silent[i + 1]) - int(playing[i + 1])) > 30)
            ++changed;
    EXPECT_GT(changed, 200);

    // The front trace's peak is drawn where its vertex lies: the newest layer stands at (0.15, -0.95).
    const UI::WaveMeterVertexArray& front = view->trace(view->ringPosition());
    const float x = front.vertices()[3 * peakVertex] + 0.15f;
    const float y = front.vertexY(peakVertex) - 0.95f;
    const int column = int((x + 1.0f) / 2.0f * kWidth);
    const int row = int((1.0f - y) / 2.0f * kHeight);
    auto brightNear = [&](const std::vector<std::uint8_t>& pixels) {
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                if (pixels[(std::size_t(row + dy) * kWidth + column + dx) * 4 + 1] > 150)
                    return true;
        return false;
    };
    EXPECT_TRUE(brightNear(playing)) << column << ", " << row;
    EXPECT_FALSE(brightNear(silent)) << column << ", " << row;
}

// The surface lies over the frame's pixels, so a moving waterfall leaves the frame nothing to repaint or
// show: before, every frame of it repainted the panels around and beneath it and sent them to the server.
TEST_F(WaveMeterDrawing, AMovingWaterfallHasTheFrameRepaintNothingAroundIt)
{
    CountingPanel panel(editor->getFrame(), nullptr, String("Panel"));
    panel.setRect(0, 0, 320, 170);
    editor->getFrame()->invalidate(Rect(0, 319, 0, 169), false);
    ASSERT_TRUE(pumpUntil([&] { return panel.painted > 0; }));
    const int paintedBefore = panel.painted;
    const int drawnBefore = view->drawn;
    ASSERT_TRUE(pumpUntil([&] {
        source.playSine(512, 0.5f, 1000.0f);
        return view->drawn >= drawnBefore + 4;
    }));
    EXPECT_EQ(panel.painted, paintedBefore);
}

TEST_F(WaveMeterDrawing, OnASoftwareRendererTheFramesAreSpacedByWhatTheyCost)
{
    // The private server's OpenGL draws on the processor. With each frame costing 50 ms of processor
    // time, a fifth of a core allows one frame in 250 ms; unpaced, the timer would draw one every 32 ms.
    ASSERT_TRUE(view->isPaced()) << "the private server's renderer was not seen as software";
    view->chargePerFrame(0.05);
    const auto playFor = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        serveUntil(
            [&] {
                source.playSine(512, 0.5f, 1000.0f);
                return std::chrono::steady_clock::now() >= until;
            },
            span + std::chrono::seconds(1), 5);
    };
    // The mean moves from what the first frames really cost to the charged cost. On a busy machine those first
    // frames can cost seconds, and at four frames a second the mean takes a while to forget them.
    ASSERT_TRUE(serveUntil(
        [&] {
            source.playSine(512, 0.5f, 1000.0f);
            return std::abs(view->pacer().meanFrameSeconds() - 0.05) < 0.002;
        },
        std::chrono::seconds(90), 10));
    const int before = view->drawn;
    playFor(std::chrono::milliseconds(2000));
    const int frames = view->drawn - before;
    // A few frames more may come from the frame's own repaints; unpaced there would be some sixty. A busy
    // machine only delays the timer, so the lower bound asks no more than that the waterfall still moves.
    EXPECT_LE(frames, 2000 / 250 * 3 / 2);
    EXPECT_GE(frames, 1) << "the waterfall stopped moving";
}

} // namespace
