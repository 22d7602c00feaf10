/*
 * Tests a magnifier that shows part of another window's pixels as enlarged squares. The fixture
 * paints a source window with a colour pattern that encodes each pixel's position, moves the mouse
 * over it with sent events, and draws the magnifier into a memory context, so a test can read a
 * square's colour and tell which source pixel it shows. Most tests follow the order fill, point,
 * paint, then query, because the areas they ask about are worked out while painting. Freezing,
 * zooming, the disc display and the clipboard copy build on that sequence.
 */
#include "DesignFixture.h"

#include "controller/FloatParamConfigFile.h"
#include "ui/design/PixelZoom.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/ImageClipboard.h"
#include "ui/draw/MemoryDrawContext.h"

#include <cstdint>
#include <optional>
#include <vector>

using namespace DesignTest;
using UI::PixelZoom;

namespace {

/// A recognisable colour for every source pixel, so a magnified square names the pixel it came from.
std::uint32_t patternAt(int x, int y)
{
    // y takes the low twelve bits and x the bits above, so no two pixels of an 800 x 600 picture
    // share a colour: (400, 300) gives 0xFF19012C.
    return 0xFF000000u | (static_cast<std::uint32_t>(x) << 12) | static_cast<std::uint32_t>(y);
}

/// A 400 x 300 magnifier in the editor frame over an 800 x 600 source window filled with the pattern.
class PixelZoomTest : public DesignFixture {
protected:
    PixelZoomTest()
    {
        // Stored values would change the zoom factor and the layout, so they are removed before
        // the magnifier is built on these settings. The tests rely on squares of 8 pixels.
        for (const String& key :
            {PixelZoom::kFactorKey, PixelZoom::kRulerSizeKey, PixelZoom::kShowGridKey, PixelZoom::kShowRulerKey})
            settings.RemoveKey(key);
        source = std::make_unique<UI::Native::SystemHostWindow>(canvas.get(), String("Source"), nullptr, &settings);
        // Rect takes left, right, top, bottom with both edges included, so 0 to 799 is 800 pixels
        // wide.
        source->open(nullptr, nullptr, String("Source"), Rect(0, 799, 0, 599), false, true,
            UI::Native::HostWindowStyle(), false, false);
        pump();
        sourceContext = dynamic_cast<UI::MemoryDrawContext*>(source->getFrame()->getDrawContext());
        zoom = new PixelZoom(frame, &settings);
        zoom->setRect(0, 0, 400, 300);
        zoom->setSourceFrame(source->getFrame());
    }
    // The source window was built on the base fixture's canvas and settings, so it has to close
    // while both still exist.
    ~PixelZoomTest() override { source.reset(); }

    void fillSource()
    {
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(sourceContext, nullptr);
        // The back buffer gets its size with the frame's first paint; this test paints it itself.
        sourceContext->resize(UI::Size(800, 600), 1.0f);
        const std::shared_ptr<UI::DIBits> bits = sourceContext->copyToBitmap();
        ASSERT_NE(bits, nullptr);
        ASSERT_EQ(bits->width, 800);
        for (int y = 0; y < bits->height; ++y)
            for (int x = 0; x < bits->width; ++x)
                bits->row(y)[x] = patternAt(x, y);
        // The pattern was written into a copy of the buffer, so it reaches the source window only
        // through this draw.
        sourceContext->drawBitmapPixels(*bits, bits->getBounds(), Point(0, 0), 255);
    }
    void pointAt(int x, int y)
    {
        WindowEvent move;
        move.type = WindowEvent::Type::Motion;
        move.x = x;
        move.y = y;
        system.send(*source->getNativeWindow(), move);
        pump();
    }
    // Draws the magnifier at scale 1 into a context as large as its rectangle. Tests also call it
    // just to refresh the layout, and then drop the picture.
    std::shared_ptr<UI::DIBits> paint()
    {
        UI::MemoryDrawContext context(String("zoom test"));
        context.resize(UI::Size(400, 300), 1.0f);
        zoom->draw(context);
        return context.copyToBitmap();
    }

    std::unique_ptr<UI::Native::SystemHostWindow> source;
    UI::MemoryDrawContext* sourceContext = nullptr;
    PixelZoom* zoom = nullptr;
};

TEST_F(PixelZoomTest, FactorEightShowsFortyNineByTwentyTwoSourcePixelsExactly)
{
    fillSource();
    pointAt(400, 300);
    const std::shared_ptr<UI::DIBits> shown = paint();
    const Rect area = zoom->getSourceArea();
    // The zoom rectangle is 392 x 176 pixels, which makes 49 x 22 squares of 8. The mouse's pixel
    // is column 24 and row 11 counted from 0, so the area starts at (376, 289).
    EXPECT_EQ(area.width(), 49);
    EXPECT_EQ(area.height(), 22);
    EXPECT_EQ(area.left, 400 - 24);
    EXPECT_EQ(area.top, 300 - 11);
    EXPECT_EQ(zoom->getZoomRect(), Rect(4, 395, 4, 179));
    int wrong = 0;
    // Offset 3 samples the inside of each square, away from its edges, where a grid line could
    // hide the colour.
    for (int j = 0; j < 22; ++j)
        for (int i = 0; i < 49; ++i)
            wrong += shown->row(4 + j * 8 + 3)[4 + i * 8 + 3] != patternAt(area.left + i, area.top + j);
    EXPECT_EQ(wrong, 0) << "every magnified square holds its own source pixel";
    EXPECT_EQ(zoom->getReadoutColor(), patternAt(400, 300));
}

TEST_F(PixelZoomTest, TheAreaStaysInsideTheBufferWhileTheCentreFollowsTheMouse)
{
    fillSource();
    pointAt(0, 599);
    paint();
    // Centred on (0, 599) the area would stick out at the left and the bottom. It is pushed back
    // to columns 0 to 48 and rows 578 to 599, while the centre keeps the mouse's true position.
    EXPECT_EQ(zoom->getSourceArea(), Rect(0, 48, 600 - 22, 599));
    EXPECT_EQ(zoom->getCentre(), Point(0, 599));
}

TEST_F(PixelZoomTest, TheWheelZoomsByAFortiethPerStepWithinFourToThirtyTwo)
{
    fillSource();
    paint();
    const UI::Point inside(100, 100);
    // A delta of 120 divided by 40 changes the factor by 3: 8 becomes 11, 31 would become 34 but
    // stops at 32, and 5 would become 2 but stops at 4.
    for (auto [start, wanted] : {std::pair{8.0f, 11.0f}, {31.0f, 32.0f}, {5.0f, 4.0f}}) {
        zoom->getFactorParam().Set(start);
        const int delta = wanted < start ? -120 : 120;
        EXPECT_TRUE(zoom->mouseWheel(inside, delta, 0));
        EXPECT_FLOAT_EQ(zoom->getFactorParam().Get(), wanted) << start;
        paint();
    }
    // The parameter keeps fractions, but squares are whole pixels, so the factor in use is
    // rounded: 8.5 gives 9 and 8.4 gives 8.
    for (auto [factor, magnifies] : {std::pair{8.5f, 9}, {8.4f, 8}}) {
        zoom->getFactorParam().Set(factor);
        EXPECT_EQ(zoom->zoomFactor(), magnifies) << factor;
    }
    EXPECT_FALSE(zoom->mouseWheel(UI::Point(399, 299), 120, 0)) << "outside the magnified pixels";
}

TEST_F(PixelZoomTest, AFrozenDragMeasuresABlockAndANewSourceWaitsForTheThaw)
{
    fillSource();
    pointAt(400, 300);
    paint();
    zoom->toggleFreeze();
    ASSERT_TRUE(zoom->isFrozen());
    const Rect area = zoom->getSourceArea();
    // Turns a source pixel into a point 2 pixels inside its magnified square: 4 is the margin and
    // 8 the square's size. Column area.left + 10 lands at x = 86.
    auto screenOf = [&](int x, int y) { return Point(4 + (x - area.left) * 8 + 2, 4 + (y - area.top) * 8 + 2); };
    zoom->mouseDown(screenOf(area.left + 10, area.top + 10), 0);
    zoom->mouseMove(screenOf(area.left + 12, area.top + 11), 0);
    zoom->mouseUp(screenOf(area.left + 12, area.top + 11), 0);
    paint();
    EXPECT_EQ(zoom->getCurrentPoint(), Point(area.left + 10, area.top + 10));
    EXPECT_EQ(zoom->getDragPoint(), Point(area.left + 12, area.top + 11));
    EXPECT_EQ(zoom->getReadoutColor(), patternAt(area.left + 10, area.top + 10));
    EXPECT_EQ(zoom->getSourceArea(), area) << "frozen, the mouse elsewhere does not move the view";

    UI::Native::SystemHostWindow other(canvas.get(), String("Other"), nullptr, &settings);
    other.open(nullptr, nullptr, String("Other"), Rect(0, 99, 0, 99), false, true, UI::Native::HostWindowStyle(), false,
        false);
    pump();
    // While frozen, a new source is only remembered; the shown frame changes at the thaw.
    zoom->setSourceFrame(other.getFrame());
    EXPECT_EQ(zoom->getSourceFrame(), source->getFrame());
    zoom->toggleFreeze();
    EXPECT_EQ(zoom->getSourceFrame(), other.getFrame());
    // The other window is a local that is destroyed when the test returns, so the magnifier lets
    // go of its frame first.
    zoom->setSourceFrame(nullptr);
}

TEST_F(PixelZoomTest, AFrameThatClosesBeforeTheThawIsNeverTakenUp)
{
    fillSource();
    zoom->toggleFreeze();
    {
        UI::Native::SystemHostWindow passing(canvas.get(), String("Passing"), nullptr, &settings);
        passing.open(nullptr, nullptr, String("Passing"), Rect(0, 99, 0, 99), false, true,
            UI::Native::HostWindowStyle(), false, false);
        pump();
        zoom->setSourceFrame(passing.getFrame()); // the pointer crossed it while frozen
        ASSERT_EQ(zoom->getPendingSourceFrame(), passing.getFrame());
    }
    // The passing window was destroyed at the brace above, so the remembered frame must be
    // forgotten by now, or the thaw would switch to a frame that no longer exists.
    pump();
    EXPECT_EQ(zoom->getPendingSourceFrame(), nullptr);
    zoom->toggleFreeze();
    EXPECT_EQ(zoom->getSourceFrame(), source->getFrame()) << "the frame it showed stays";
    pointAt(200, 100);
    paint();
    EXPECT_EQ(zoom->getReadoutColor(), patternAt(200, 100));
}

TEST_F(PixelZoomTest, CopyingTheZoomAreaPutsThatAreaOnTheClipboard)
{
    fillSource();
    pointAt(400, 300);
    paint();
    const Rect zoomed = zoom->getZoomRect();
    ASSERT_GT(zoomed.width(), 0);
    Platform::ModalAnswer answer;
    answer.cancelled = false;
    answer.choice = 0; // "Copy zoom area to clipboard"
    // The menu takes its answer from the script, so the answer has to be queued before the menu
    // opens.
    system.scriptAnswer(answer);
    zoom->executeZoomAreaContextMenu();
    pump();
    EXPECT_EQ(session().getCaptureRect(), zoomed);
    const std::optional<std::vector<std::uint8_t>> png = UI::ImageClipboard::system().getImagePNG();
    ASSERT_TRUE(png.has_value());
    // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte
    // type. Width therefore sits at byte 16 and height at byte 20, both big-endian, and 24 bytes
    // are the least that hold them.
    ASSERT_GE(png->size(), 24u);
    const auto bigEndian = [&](std::size_t at) {
        return (static_cast<int>((*png)[at]) << 24) | (static_cast<int>((*png)[at + 1]) << 16)
            | (static_cast<int>((*png)[at + 2]) << 8) | static_cast<int>((*png)[at + 3]);
    };
    EXPECT_EQ(bigEndian(16), zoomed.width()) << "the picture's header gives its width";
    EXPECT_EQ(bigEndian(20), zoomed.height());
}

TEST_F(PixelZoomTest, TheCornerSwitchesToDiscsAndIsPassedOn)
{
    fillSource();
    paint();
    // A false return passes the click on, even though it has already switched the display to
    // discs.
    EXPECT_FALSE(zoom->rightMouseDown(Point(397, 2), 0));
    EXPECT_TRUE(zoom->isCircleMode());
    const std::shared_ptr<UI::DIBits> discs = paint();
    const Rect z = zoom->getZoomRect();
    // Square (5, 5): its corner lies outside the disc, its middle inside.
    EXPECT_EQ(discs->row(z.top + 41)[z.left + 40], 0xFFEEEEEEu) << "the corner of a disc's square is background";
    // The disc is anti-aliased, so its middle may round a channel by one.
    const std::uint32_t middle = discs->row(z.top + 44)[z.left + 44];
    const std::uint32_t wanted = patternAt(zoom->getSourceArea().left + 5, zoom->getSourceArea().top + 5);
    // The shifts pick blue, green and red; alpha is not compared.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((middle >> shift) & 0xFFu), static_cast<int>((wanted >> shift) & 0xFFu), 1)
            << shift;
}

TEST_F(PixelZoomTest, ColourTextsForTheClipboard)
{
    EXPECT_EQ(PixelZoom::colorTexts(0xFFFF800Au),
        (std::vector<String>{String("FF800A"), String("0xFF, 0x80, 0x0A"), String("255, 128, 10"),
            String("MakePixel(0xFF, 0x80, 0x0A)"), String("MakePixel(255, 128, 10)")}));
}

TEST_F(PixelZoomTest, TooSmallAWindowShowsOnlyTheNotice)
{
    fillSource();
    // With a margin of 4 on both sides, a width of 15 leaves 7 pixels, less than one square of 8.
    // A width of 16 leaves exactly one, hence the source area one pixel wide below.
    zoom->setRect(0, 0, 15, 126);
    zoom->getFactorParam().Set(8.0f);
    paint();
    EXPECT_EQ(zoom->getPixelSize(), 0) << "nothing was laid out";
    zoom->setRect(0, 0, 16, 127);
    paint();
    EXPECT_EQ(zoom->getSourceArea().width(), 1);
}

} // namespace
