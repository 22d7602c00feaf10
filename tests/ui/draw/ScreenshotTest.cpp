/*
 * Checks screenshots from captured pixels to PNG file and clipboard. Scenes are painted into a
 * software context, a rectangle is cut out of it, and the result is compared pixel by pixel with
 * that same context, either directly or after being written to disk and decoded again. The save
 * and copy flows run against a fake host that paints, answers the panels from preset values and
 * records each call. Its fixture clears the remembered folder and name and paints once before each
 * test, so paint counts start at one.
 */
#include "ui/draw/Screenshot.h"

#include "ImageResources.h"
#include "PictureContext.h"
#include "base/ConfigFile.h"
#include "base/File.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/Image.h"
#include "ui/draw/PNGImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ImageTestSupport::PictureContext;
using UI::Point;
using UI::Rect;

std::shared_ptr<UI::DIBits> decodeFile(const std::string& path)
{
    const std::string bytes = TestSupport::readFile(path);
    return UI::decodePNG(static_cast<int>(bytes.size()), bytes.data());
}

using PNGTestFile::pngcheckAccepts;

/// Every device pixel of `device` in the context equals the bitmap's, made opaque.
void expectSamePixels(const PictureContext& context, const Rect& device, const UI::DIBits& bits)
{
    // The sizes must agree before the loops index either side. ASSERT leaves only this helper, so
    // a calling test carries on after a mismatch.
    ASSERT_EQ(bits.width, device.width());
    ASSERT_EQ(bits.height, device.height());
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x)
            ASSERT_EQ(bits.row(y)[x], context.at(device.left + x, device.top + y) | 0xFF000000u) << x << "," << y;
}

/// A scene with see-through pixels in it, so captures can be seen to make them opaque.
void paintScene(PictureContext& c, UI::Size logical, float scale)
{
    // The size is logical: 20 x 20 at scale 2 gives a buffer of 40 x 40 device pixels.
    c.resize(logical, scale);
    c.clear();
    c.drawRect(Rect(2, 12, 3, 9), 1, 0x3080C0, 255);
    c.drawLine(Point(0, 0), Point(logical.width - 1, logical.height - 1), 0xE0E020, true, 255);
    c.drawRoundedRect(Rect(8, 18, 8, 18), 4, 1, 0x20C040, 180);
}

} // namespace

TEST(ScreenshotCapture, CutsTheScaledRectangleToTheBufferAndMakesItOpaque)
{
    // Rectangles are left, right, top, bottom with both ends included. At scale 2, 10..19 becomes
    // 20..39, because the right edge is (19 + 1) * 2 - 1. 15..30 becomes 30..61 and is cut at the
    // last buffer pixel, 39. At scale 1, a left edge of -5 is cut to 0.
    struct Case {
        float scale;
        Rect logical;
        Rect device; // expected, from the scale and the 20 x 20 logical buffer
    } const cases[] = {
        {2.0f, {10, 19, 10, 19}, {20, 39, 20, 39}},
        {2.0f, {15, 30, 15, 30}, {30, 39, 30, 39}},
        {1.0f, {-5, 4, 3, 7}, {0, 4, 3, 7}},
        {1.0f, {0, 19, 0, 19}, {0, 19, 0, 19}},
    };
    for (const Case& k : cases) {
        PictureContext c;
        paintScene(c, {20, 20}, k.scale);
        const auto bits = UI::captureContextBitmap(&c, k.scale, k.logical);
        ASSERT_TRUE(bits);
        EXPECT_EQ(bits->getScaleFactor(), k.scale);
        expectSamePixels(c, k.device, *bits);
    }
    PictureContext c;
    paintScene(c, {20, 20}, 2.0f);
    // The right edge 4 lies before the left edge 5, so the width is 0 and the capture gives null.
    // That differs from a proper rectangle that misses the buffer, which gives a bitmap without
    // pixels.
    EXPECT_FALSE(UI::captureContextBitmap(&c, 2.0f, Rect(5, 4, 0, 10)));
    EXPECT_FALSE(UI::captureContextBitmap(nullptr, 2.0f, Rect(0, 4, 0, 4)));
    // Wholly outside: an empty picture, not a crash.
    const auto outside = UI::captureContextBitmap(&c, 2.0f, Rect(40, 50, 40, 50));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->width * outside->height, 0);
    // A bitmap without pixels is not null, so the writer has to turn it down itself and report
    // failure.
    EXPECT_EQ(UI::writeBitmapPNG(outside, "/tmp/never-written.png", nullptr, nullptr, false), UI::kPNGWriteFailed);
}

// Gives the shared image fixture a suite name of its own; the test home and put() come from the
// base.
class ScreenshotFiles : public ImageTestSupport::ImageResources { };

TEST_F(ScreenshotFiles, ImagesAtBothScalesSurviveARoundTripThroughPNG)
{
    // Multiplication binds tighter than the shifts, and those tighter than the ors. The largest
    // channels are 5 * 40 = 200 and 3 * 60 = 180, so no value spills into its neighbour.
    put("UI/png/shot.png",
        ImageTestSupport::pngOf(6, 4, [](auto x, auto y) { return 0xFF000000u | x * 40 << 16 | y * 60 << 8 | 0x90; }));
    put("UI/png/shot@2x.png",
        ImageTestSupport::pngOf(12, 8, [](auto x, auto y) { return 0xFF000000u | 0x50 << 16 | x * 20 << 8 | y * 30; }));
    const auto image = UI::Image::create("UI/png/shot.png");
    for (float scale : {1.0f, 2.0f}) {
        for (bool optimize : {false, true}) {
            PictureContext c;
            paintScene(c, {24, 16}, scale);
            c.drawImage(image, {3, 2}, 255);
            c.drawImagePart(image, Rect(2, 5, 1, 3), {15, 10}, 200);
            const auto bits = UI::captureContextBitmap(&c, scale, Rect(0, 23, 0, 15));
            // The name depends on the scale alone, so the optimized pass writes over the plain
            // file of the same scale and replacing an existing file is covered too.
            const std::string path = home.root() + "shot-" + std::to_string(static_cast<int>(scale)) + ".png";
            ASSERT_EQ(UI::writeBitmapPNG(bits, String(path.c_str()), nullptr, nullptr, optimize), UI::kPNGWritten);
            EXPECT_TRUE(pngcheckAccepts(path)) << path;
            const auto back = decodeFile(path);
            ASSERT_TRUE(back) << path;
            EXPECT_FALSE(back->hasAlpha);
            // The bitmap covers the whole buffer, 48 x 32 pixels at scale 2, so its own size gives
            // the device rectangle.
            expectSamePixels(c, Rect(0, bits->width - 1, 0, bits->height - 1), *back);
        }
    }
}

TEST(ScreenshotBitmap, ResizeKeepsWhatFitsAndEmptiesOnAZeroSide)
{
    UI::Bmp::Bitmap b(3, 2);
    EXPECT_FALSE(b.hasAlpha());
    ASSERT_EQ(b.red.size(), 6u);
    // Row 1, column 2 of a plane 3 wide is element 1 * 3 + 2 = 5, the one read through the flat
    // plane after the resize.
    b.redRows[1][2] = 7.0f;
    b.resize(3, 2, false);
    EXPECT_EQ(b.redRows[1][2], 7.0f);
    b.resize(3, 4, true);
    ASSERT_TRUE(b.hasAlpha());
    EXPECT_EQ(b.red[5], 7.0f);
    // Three rows of 3 floats lie between the pointers, so the row table must be rebuilt to match
    // the grown plane.
    EXPECT_EQ(b.redRows[3] - b.redRows[0], 9);
    EXPECT_EQ(b.alphaRows[3][2], 0.0f);
    EXPECT_EQ(b.green[11], 0.0f);
    b.resize(0, 4, true);
    for (const auto* plane : {&b.red, &b.green, &b.blue, &b.alpha})
        EXPECT_TRUE(plane->empty());
    for (const auto* rows : {&b.redRows, &b.greenRows, &b.blueRows, &b.alphaRows})
        EXPECT_TRUE(rows->empty());
}

namespace {

constexpr std::uint32_t kOverlay = 0xFF0000;

/// A frame of 30 x 20 logical units at scale 2 whose paint shows a red design overlay unless it is off.
class FakeFrame : public UI::ScreenshotHost {
public:
    UI::MemoryDrawContext* getDrawContext() override { return hasContext ? &context : nullptr; }
    float getScaleFactor() const override { return 2.0f; }
    Rect getCaptureRect() override { return capture; }
    bool isRuntimeDesignDisabled() const override { return designDisabled; }
    void setRuntimeDesignDisabled(bool disabled) override { designDisabled = disabled; }
    void repaintWholeFrame() override
    {
        // Recorded before painting, so the count below numbers this paint from 1. The first marker
        // colour is 0xFF + 1 = 0x100 and the second 0x101, which makes successive paints differ.
        paintsWithDesignOff.push_back(designDisabled);
        paintScene(context, {30, 20}, 2.0f);
        context.drawRect(
            Rect(20, 25, 0, 5), 1, 0x000000FFu + static_cast<std::uint32_t>(paintsWithDesignOff.size()), 255);
        // Painted last and opaque, so it covers what it touches, including the corner pixel the
        // tests read.
        if (!designDisabled)
            context.drawRect(Rect(0, 29, 0, 19), 0, kOverlay, 255);
    }
    String chooseSavePath(const String& title, const String& folder, const String& fileName, const String& description,
        const String& pattern) override
    {
        // A null folder and an empty one are recorded alike, as an empty string. The order here is
        // the one the tests index: title, folder, file name, description, pattern.
        panels.push_back({title.c_str(), folder.IsNull() ? "" : folder.c_str(), fileName.c_str(), description.c_str(),
            pattern.c_str()});
        // An empty path stands for a cancelled panel.
        return String(nextPath.c_str());
    }
    bool askYesNo(const String& title, const String& message) override
    {
        questions.push_back(std::string(title.c_str()) + "|" + message.c_str());
        return answerYes;
    }
    void putImageOnClipboard(const UI::Native::DIBSection& image) override
    {
        // Pixels are copied row by row through the stride, so the stored copy has no padding and
        // is indexed by y * width + x.
        clipboardSize = image.getSize();
        clipboard.clear();
        for (int y = 0; y < clipboardSize.height; ++y)
            for (int x = 0; x < clipboardSize.width; ++x)
                clipboard.push_back(image.getPixels()[y * image.getStride() + x]);
    }

    PictureContext context;
    bool hasContext = true;
    Rect capture{0, 29, 0, 19};
    bool designDisabled = false;
    std::vector<bool> paintsWithDesignOff;
    std::vector<std::vector<std::string>> panels;
    std::vector<std::string> questions;
    std::string nextPath;
    bool answerYes = true;
    // No image has a negative size, so an unchanged value proves that nothing reached the
    // clipboard.
    UI::Size clipboardSize{-1, -1};
    std::vector<std::uint32_t> clipboard;
};

class ScreenshotFlows : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::ConfigFile preferences(UI::kScreenshotPreferencesDomain);
        preferences.RemoveKey(UI::kLastScreenshotFolderKey);
        preferences.RemoveKey(UI::kLastScreenshotFilenameKey);
        // Saving does not repaint, so the context needs a picture beforehand. This is the first
        // entry in the paint record, with the overlay on.
        frame.repaintWholeFrame();
    }
    std::string remembered(const char* key) const
    {
        // A key that was never stored reads as an empty string.
        return Util::ConfigFile(UI::kScreenshotPreferencesDomain).GetString(key, String("")).c_str();
    }

    TestSupport::TestHome home;
    FakeFrame frame;
};

} // namespace

TEST_F(ScreenshotFlows, SavingAddsTheExtensionRemembersThePlaceAndAsksBeforeOverwriting)
{
    const std::string shots = home.root() + "shots/";
    ASSERT_TRUE(TestSupport::writeFile(shots + "keep.txt", "x"));
    frame.nextPath = shots + "first";
    UI::saveScreenshot(frame);
    ASSERT_EQ(frame.panels.size(), 1u);
    EXPECT_EQ(frame.panels[0], (std::vector<std::string>{"Save Screenshot", "", "", "Screenshots (*.png)", "*.png"}));
    const std::string first = shots + "first.png";
    ASSERT_TRUE(pngcheckAccepts(first));
    const auto written = decodeFile(first);
    ASSERT_TRUE(written);
    // The save flow does not repaint: the overlay of the last paint is in the file.
    EXPECT_EQ(frame.paintsWithDesignOff.size(), 1u);
    // 30 x 20 logical units at scale 2 make 60 x 40 device pixels.
    expectSamePixels(frame.context, Rect(0, 59, 0, 39), *written);
    EXPECT_EQ(written->row(0)[0], 0xFF000000u | kOverlay);
    EXPECT_EQ(remembered(UI::kLastScreenshotFolderKey), shots);
    EXPECT_EQ(remembered(UI::kLastScreenshotFilenameKey), "first.png");

    // The next panel opens where the last one ended; a name ending in ".PNG" stays as typed.
    frame.nextPath = shots + "Second.PNG";
    UI::saveScreenshot(frame);
    ASSERT_EQ(frame.panels.size(), 2u);
    EXPECT_EQ(frame.panels[1][1], shots);
    EXPECT_EQ(frame.panels[1][2], "first.png");
    EXPECT_TRUE(pngcheckAccepts(shots + "Second.PNG"));
    EXPECT_FALSE(Util::File::Exists(String((shots + "Second.PNG.png").c_str())));
    EXPECT_TRUE(frame.questions.empty());

    // Saving over a file asks; no leaves file and preferences as they were.
    const std::string before = TestSupport::readFile(first);
    frame.repaintWholeFrame(); // a different picture, so an unwanted write would show
    frame.nextPath = shots + "first";
    frame.answerYes = false;
    UI::saveScreenshot(frame);
    ASSERT_EQ(frame.questions.size(), 1u);
    // The path typed was "first", so the check for an existing file runs after the extension is
    // added.
    EXPECT_EQ(frame.questions[0],
        "Confirm Overwrite|The file first.png already exists, are you sure you want to overwrite it?");
    EXPECT_EQ(TestSupport::readFile(first), before);
    EXPECT_EQ(remembered(UI::kLastScreenshotFilenameKey), "Second.PNG");

    // The chosen path is still the same, so this save meets the same question and now goes
    // through.
    frame.answerYes = true;
    UI::saveScreenshot(frame);
    EXPECT_NE(TestSupport::readFile(first), before);
    EXPECT_EQ(remembered(UI::kLastScreenshotFilenameKey), "first.png");
}

TEST_F(ScreenshotFlows, CancelledPanelsAndEmptyCapturesWriteNothing)
{
    frame.nextPath = "";
    UI::saveScreenshot(frame);
    EXPECT_EQ(frame.panels.size(), 1u);
    EXPECT_EQ(remembered(UI::kLastScreenshotFilenameKey), "");

    // Both sides are -1 - 0 + 1 = 0 long, so there is nothing to capture.
    frame.capture = Rect(0, -1, 0, -1);
    frame.nextPath = home.root() + "empty";
    UI::saveScreenshot(frame);
    EXPECT_FALSE(Util::File::Exists(String((home.root() + "empty.png").c_str())));

    UI::copyScreenshot(frame);
    frame.hasContext = false;
    // The rectangle is valid again, so only the absent context can stop this copy.
    frame.capture = Rect(0, 9, 0, 9);
    UI::copyScreenshot(frame);
    EXPECT_EQ(frame.clipboardSize, UI::Size(-1, -1));
    // The one paint is from SetUp: both copies must give up before they switch the design off or
    // repaint.
    EXPECT_EQ(frame.paintsWithDesignOff.size(), 1u);
}

TEST_F(ScreenshotFlows, CopyingShootsBetweenTwoPaintsWithoutTheDesignOverlay)
{
    // At scale 2 this covers device columns 20..39 and rows 10..29, hence the 20 x 20 clipboard
    // and the offsets in the comparison below.
    frame.capture = Rect(10, 19, 5, 14);
    UI::copyScreenshot(frame);
    // The first entry is from SetUp. The copy adds one paint with the design off, which it
    // captures, and one with it on again to restore the frame.
    EXPECT_EQ(frame.paintsWithDesignOff, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(frame.designDisabled);
    ASSERT_EQ(frame.clipboardSize, UI::Size(20, 20));

    // The picture is the middle paint: no overlay, and the marker of the second paint.
    PictureContext middle;
    // The scene is rebuilt in a second context because the frame's own was painted over by the
    // restoring paint.
    paintScene(middle, {30, 20}, 2.0f);
    middle.drawRect(Rect(20, 25, 0, 5), 1, 0x000000FFu + 2u, 255);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(frame.clipboard[static_cast<std::size_t>(y * 20 + x)], middle.at(20 + x, 10 + y) | 0xFF000000u)
                << x << "," << y;
    // The frame is left as it was painted with the overlay.
    EXPECT_EQ(frame.context.at(0, 0), 0xFF000000u | kOverlay);
}
