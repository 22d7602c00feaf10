/*
 * Encodes float bitmaps to PNG files and checks the result from several sides: the chunks
 * themselves, pngcheck, and the project's own decoder. The encoder takes a path, a bitmap, a
 * 16-bit flag, an optimise flag, a progress callback with its data, and options. It returns 0 on
 * success and distinct codes for a file that cannot be opened, a failed encoding and a cancelled
 * run. Optimising tries many settings and keeps the smallest file, asking the callback between
 * steps whether to go on.
 */
#include "ui/draw/PNGEncoder.h"

#include "PNGTestFile.h"
#include "support/CommandOutput.h"
#include "support/InterruptedWrites.h"
#include "support/TestHome.h"
#include "ui/draw/PNGImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using PNGTestFile::Bytes;

namespace {

// Channels use the range 0 to 255, alpha included, although the type is float.
struct Pixel {
    float r, g, b, a;
};

/// A bitmap of `width` columns filled from `pixels` row by row; with alpha when any pixel asks for it.
std::unique_ptr<UI::Bmp::Bitmap> makeBitmap(unsigned width, const std::vector<Pixel>& pixels, bool withAlpha)
{
    // The division drops a remainder, so `pixels` must fill whole rows.
    const unsigned height = static_cast<unsigned>(pixels.size()) / width;
    auto bitmap = std::make_unique<UI::Bmp::Bitmap>(width, height);
    // The third argument decides whether an alpha plane exists; it is written below only in that
    // case.
    bitmap->resize(width, height, withAlpha);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        bitmap->red[i] = pixels[i].r;
        bitmap->green[i] = pixels[i].g;
        bitmap->blue[i] = pixels[i].b;
        if (withAlpha)
            bitmap->alpha[i] = pixels[i].a;
    }
    return bitmap;
}

// A file that cannot be opened gives an empty result, which is also what an empty file gives.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

using PNGTestFile::pngcheckAccepts;

UI::PNGEncodeOptions plainOptions(bool reduce, bool sort = true)
{
    UI::PNGEncodeOptions options;
    options.reduceColors = reduce;
    options.sortPalette = sort;
    return options;
}

/// The words the decoder must give back: transparent pixels only need alpha 0.
void expectDecodesTo(const std::string& path, unsigned width, const std::vector<Pixel>& pixels)
{
    const Bytes file = readFile(path);
    const auto bits = UI::decodePNG(static_cast<int>(file.size()), file.data());
    ASSERT_TRUE(bits);
    ASSERT_EQ(bits->width, static_cast<int>(width));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t word = bits->row(static_cast<int>(i / width))[i % width];
        const Pixel& p = pixels[i];
        // The casts cut off fractions, so this check suits whole values from 0 to 255 only.
        const std::uint32_t expected = static_cast<std::uint32_t>(p.a) << 24 | static_cast<std::uint32_t>(p.r) << 16
            | static_cast<std::uint32_t>(p.g) << 8 | static_cast<std::uint32_t>(p.b);
        if (p.a == 0)
            EXPECT_EQ(word >> 24, 0u) << i;
        else
            EXPECT_EQ(word, expected) << i;
    }
}

// Red counts up to 255 and green takes the carry, so every entry differs: colour 256 is (0, 1, 7).
// That gives exact counts on either side of the 256-entry palette limit.
std::vector<Pixel> gradient(int colours)
{
    std::vector<Pixel> pixels;
    for (int i = 0; i < colours; ++i)
        pixels.push_back({static_cast<float>(i % 256), static_cast<float>(i / 256), 7, 255});
    return pixels;
}

} // namespace

TEST(PNGEncode, ChoosesThePaletteOnlyWhenColoursAndTransparencyAllowIt)
{
    // Colour type 2 is RGB, 3 is palette and 6 is RGBA. A palette needs at most 256 colours and no
    // partly transparent pixel, and its bit depth is the smallest that can index the entries.
    struct Case {
        const char* name;
        unsigned width;
        std::vector<Pixel> pixels;
        bool withAlpha;
        bool reduce;
        int bitDepth;
        int colourType;
        Bytes palette; // empty: no PLTE chunk expected
        Bytes transparency; // empty: no tRNS chunk expected
    };
    const Pixel red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255};
    // In the key colour case the opaque pixels use reds 0 and 1 with no green or blue, so (2, 0,
    // 0) is the first free colour. It becomes entry 0, and the one-byte tRNS chunk makes that
    // entry transparent. An alpha plane that is opaque throughout produces no such chunk.
    const Case cases[] = {
        // Sorted by brightness: blue (22.8), red (59.8), green (117.4).
        {"three colours", 3, {red, green, blue}, false, true, 2, 3, {0, 0, 200, 200, 0, 0, 0, 200, 0}, {}},
        {"three colours, no reduction", 3, {red, green, blue}, false, false, 8, 2, {}, {}},
        {"257 colours", 257, gradient(257), false, true, 8, 2, {}, {}},
        {"256 colours", 256, gradient(256), false, true, 8, 3, {}, {}},
        {"key colour skips used reds", 3, {{0, 0, 0, 255}, {1, 0, 0, 255}, {9, 9, 9, 0}}, true, true, 2, 3,
            {2, 0, 0, 0, 0, 0, 1, 0, 0}, {0}},
        {"translucent pixel", 2, {red, {0, 0, 200, 128}}, true, true, 8, 6, {}, {}},
        {"opaque alpha plane", 2, {red, green}, true, true, 1, 3, {200, 0, 0, 0, 200, 0}, {}},
        {"single pixel", 1, {green}, false, true, 1, 3, {0, 200, 0}, {}},
        {"all transparent", 2, {{5, 5, 5, 0}, {6, 6, 6, 0}}, true, true, 1, 3, {0, 0, 0, 255, 255, 255}, {0}},
    };
    TestSupport::TestHome home;
    const std::string path = home.root() + "out.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bitmap = makeBitmap(c.width, c.pixels, c.withAlpha);
        ASSERT_EQ(
            UI::encodePNG(String(path.c_str()), *bitmap, false, false, nullptr, nullptr, plainOptions(c.reduce)), 0);
        EXPECT_TRUE(pngcheckAccepts(path));
        const auto chunks = PNGTestFile::chunks(readFile(path));
        const PNGTestFile::Chunk* header = PNGTestFile::find(chunks, "IHDR");
        ASSERT_TRUE(header);
        // IHDR holds width and height in four bytes each, then the bit depth at 8 and the colour
        // type at 9.
        EXPECT_EQ(header->data[8], c.bitDepth);
        EXPECT_EQ(header->data[9], c.colourType);
        const PNGTestFile::Chunk* palette = PNGTestFile::find(chunks, "PLTE");
        // The 256-colour case lists no palette bytes although it expects a palette, so its
        // contents are left to the decoding check.
        if (c.colourType == 3 && !c.palette.empty()) {
            ASSERT_TRUE(palette);
            EXPECT_EQ(palette->data, c.palette);
        } else if (c.colourType != 3) {
            EXPECT_FALSE(palette);
        }
        const PNGTestFile::Chunk* transparency = PNGTestFile::find(chunks, "tRNS");
        if (c.transparency.empty()) {
            EXPECT_FALSE(transparency);
        } else {
            ASSERT_TRUE(transparency);
            EXPECT_EQ(transparency->data, c.transparency);
        }
        expectDecodesTo(path, c.width, c.pixels);
    }
}

TEST(PNGEncode, SortsThePaletteByBrightnessAfterTheTransparentEntry)
{
    TestSupport::TestHome home;
    const std::string path = home.root() + "sorted.png";
    const std::vector<Pixel> pixels
        = {{255, 255, 255, 255}, {0, 0, 0, 0}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {50, 50, 50, 255}};
    auto bitmap = makeBitmap(3, pixels, true);
    ASSERT_EQ(UI::encodePNG(String(path.c_str()), *bitmap, false, false, nullptr, nullptr, plainOptions(true)), 0);
    const auto chunks = PNGTestFile::chunks(readFile(path));
    const PNGTestFile::Chunk* palette = PNGTestFile::find(chunks, "PLTE");
    ASSERT_TRUE(palette);
    // The transparent pixel borrows white, so black is free for the key; then blue 29.1, grey 50, red 76.2,
    // green 149.7 and white 255 in ascending brightness.
    const Bytes expected = {0, 0, 0, 0, 0, 255, 50, 50, 50, 255, 0, 0, 0, 255, 0, 255, 255, 255};
    EXPECT_EQ(palette->data, expected);
    // PNG allows palette indices of 1, 2, 4 or 8 bits; three bits would do for 6 entries, so 4 is
    // the next size up.
    EXPECT_EQ(PNGTestFile::find(chunks, "IHDR")->data[8], 4); // 6 entries
    expectDecodesTo(path, 3, pixels);
    // The transparent pixel took the first opaque pixel's colour in the caller's bitmap.
    EXPECT_EQ(bitmap->red[1], 255.0f);
}

TEST(PNGEncode, SixteenBitWritesPlaneValuesTimes256AsRGB)
{
    TestSupport::TestHome home;
    const std::string path = home.root() + "deep.png";
    // An alpha plane is supplied and colour reduction is on, yet 16-bit output is expected to be
    // plain RGB without either.
    auto bitmap = makeBitmap(2, {{255, 0.5f, 300, 0}, {-4, 100.25f, 1, 255}}, true);
    UI::PNGEncodeOptions options = plainOptions(true);
    options.filter = 0; // rows stay raw, so the samples can be read back directly
    ASSERT_EQ(UI::encodePNG(String(path.c_str()), *bitmap, true, false, nullptr, nullptr, options), 0);
    EXPECT_TRUE(pngcheckAccepts(path));
    const auto chunks = PNGTestFile::chunks(readFile(path));
    EXPECT_EQ(PNGTestFile::find(chunks, "IHDR")->data[8], 16);
    EXPECT_EQ(PNGTestFile::find(chunks, "IHDR")->data[9], 2);
    const Bytes& packed = PNGTestFile::find(chunks, "IDAT")->data;
    // One filter byte, then 2 pixels of 3 samples with 2 bytes each.
    Bytes raw(1 + 12);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // Z_OK also requires that the whole stream fits these 13 bytes, so surplus data fails here.
    ASSERT_EQ(uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
    // 255 -> 65280, 0.5 -> 128, 300 clamps to 65535, -4 to 0, 100.25 -> 25664, 1 -> 256.
    const Bytes expected = {0, 0xFF, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x64, 0x40, 0x01, 0x00};
    EXPECT_EQ(raw, expected);
}

TEST(PNGEncode, ReportsFilesThatCannotBeOpenedOrCompleted)
{
    auto bitmap = makeBitmap(1, {{1, 2, 3, 255}}, false);
    const UI::PNGEncodeOptions options = plainOptions(true);
    EXPECT_EQ(UI::encodePNG("/nonexistent-folder/x.png", *bitmap, false, false, nullptr, nullptr, options), 1);
    // The device takes the open but no byte, so the failure shows only when the buffered data is flushed.
    EXPECT_EQ(UI::encodePNG("/dev/full", *bitmap, false, false, nullptr, nullptr, options), 2);
    EXPECT_EQ(UI::encodePNG("/dev/full", *bitmap, false, true, nullptr, nullptr, options), 2);
    TestSupport::TestHome home;
    const std::string path = home.root() + "bad.png";
    UI::PNGEncodeOptions badLevel = options;
    // zlib accepts memory levels 1 to 9, so compression cannot even start with 0.
    badLevel.memLevel = 0;
    EXPECT_EQ(UI::encodePNG(String(path.c_str()), *bitmap, false, false, nullptr, nullptr, badLevel), 2);
    // PNG has no zero-sized pictures, so this must be reported as a failed encoding.
    UI::Bmp::Bitmap empty(0, 0);
    EXPECT_EQ(UI::encodePNG(String(path.c_str()), empty, false, false, nullptr, nullptr, options), 2);
}

namespace {

struct ProgressLog {
    std::vector<float> percents;
    int stopAfter = -1; // calls allowed before asking to stop; -1 never
};

// Returning true lets the encoder continue. With stopAfter 0 the very first call refuses; with 5,
// five calls pass and the sixth refuses.
bool logProgress(void* data, float percent)
{
    auto* log = static_cast<ProgressLog*>(data);
    log->percents.push_back(percent);
    return log->stopAfter < 0 || static_cast<int>(log->percents.size()) <= log->stopAfter;
}

std::vector<Pixel> noisyImage()
{
    std::vector<Pixel> pixels;
    // A fixed seed makes each call return the same picture, which later code relies on when it
    // calls this again for the expected pixels.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 32 * 32; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Noise of 0..63 on a ramp of 0..124 gives at most 187, so all channels stay within a
        // byte. One level decides the whole colour, which keeps the count below 256 and a palette
        // possible.
        const int level = static_cast<int>((seed >> 24) & 0x3F) + (i % 32) * 4;
        const float shade = static_cast<float>(level);
        pixels.push_back({shade, static_cast<float>(level / 2), 255 - shade, 255});
    }
    return pixels;
}

} // namespace

TEST(PNGOptimise, WritesTheSmallestVariantAndReportsEachStep)
{
    TestSupport::TestHome home;
    const std::string single = home.root() + "single.png";
    const std::string optimised = home.root() + "optimised.png";
    const std::vector<Pixel> pixels = noisyImage();
    UI::PNGEncodeOptions options = plainOptions(true);
    auto bitmap = makeBitmap(32, pixels, false);
    ASSERT_EQ(UI::encodePNG(String(single.c_str()), *bitmap, false, false, nullptr, nullptr, options), 0);
    ProgressLog log;
    ASSERT_EQ(UI::encodePNG(String(optimised.c_str()), *bitmap, false, true, logProgress, &log, options), 0);

    EXPECT_TRUE(pngcheckAccepts(optimised));
    expectDecodesTo(optimised, 32, pixels);
    // Equality is allowed, because the plain settings may already be the best ones.
    EXPECT_LE(readFile(optimised).size(), readFile(single).size());
    // Steps 0 to 35 and a last 35, as k x 100 / 37.
    ASSERT_EQ(log.percents.size(), 38u);
    EXPECT_FLOAT_EQ(log.percents.front(), 0.0f);
    EXPECT_FLOAT_EQ(log.percents[18], 1800.0f / 37.0f);
    EXPECT_FLOAT_EQ(log.percents.back(), 3500.0f / 37.0f);
    // Equal neighbours count as sorted, which the repeated last step needs.
    EXPECT_TRUE(std::is_sorted(log.percents.begin(), log.percents.end()));
}

TEST(PNGOptimise, StopsWhenAskedAndNeverKeepsAFailedTrial)
{
    TestSupport::TestHome home;
    const std::string path = home.root() + "cancel.png";
    auto bitmap = makeBitmap(2, {{1, 2, 3, 255}, {4, 5, 6, 255}}, false);
    ProgressLog refuse;
    refuse.stopAfter = 0;
    // Cancelling has its own code, 3, apart from the 1 and 2 used for failures.
    EXPECT_EQ(UI::encodePNG(String(path.c_str()), *bitmap, false, true, logProgress, &refuse, plainOptions(true)), 3);
    EXPECT_EQ(refuse.percents.size(), 1u);
    EXPECT_TRUE(readFile(path).empty()); // created, but no trial ran

    ProgressLog later;
    later.stopAfter = 5;
    EXPECT_EQ(UI::encodePNG(String(path.c_str()), *bitmap, false, true, logProgress, &later, plainOptions(true)), 3);
    EXPECT_TRUE(pngcheckAccepts(path)); // the best trial so far
    expectDecodesTo(path, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}});

    // With an invalid memory level every trial until the level sweep fails, leaving short files; those must
    // not be taken for the best, or the final encoding would repeat the failure.
    UI::PNGEncodeOptions badLevel = plainOptions(true);
    badLevel.memLevel = 0;
    // The same options fail with 2 when not optimising; here the sweep replaces the bad level with
    // valid ones, so the run must succeed.
    EXPECT_EQ(UI::encodePNG(String(path.c_str()), *bitmap, false, true, nullptr, nullptr, badLevel), 0);
    EXPECT_TRUE(pngcheckAccepts(path));
    expectDecodesTo(path, 2, {{1, 2, 3, 255}, {4, 5, 6, 255}});
}

TEST(PNGEncode, AWriteThatCannotBeCompletedLeavesTheEarlierPictureWhole)
{
    TestSupport::TestHome home;
    const std::string path = home.root() + "shot.png";
    auto small = makeBitmap(2, {{1, 2, 3, 255}, {4, 5, 6, 255}}, false);
    ASSERT_EQ(UI::encodePNG(String(path.c_str()), *small, false, false, nullptr, nullptr, plainOptions(true)), 0);
    // The bytes of the finished small picture serve as the reference that failed saves must not
    // alter.
    const Bytes before = readFile(path);
    auto large = makeBitmap(32, noisyImage(), false);
    // Both ways of saving are tried, since each has to protect the existing file.
    for (const bool optimize : {false, true}) {
        // As on a full disk: no file may grow past a few bytes fewer than the new picture needs.
        const int result = TestSupport::runWithFileSizeLimit(before.size() + 16, [&] {
            return UI::encodePNG(String(path.c_str()), *large, false, optimize, nullptr, nullptr, plainOptions(true));
        });
        EXPECT_EQ(result, UI::kPNGWriteFailed) << optimize;
        EXPECT_EQ(readFile(path), before) << optimize;
        // The new picture is built under a temporary name beside the target, and a failed save
        // must remove that file as well.
        EXPECT_FALSE(std::filesystem::exists(home.root() + ".shot.png.saving")) << optimize;
    }
    // With the limit gone the same save must work and replace the small picture, so nothing left
    // from the failures stands in its way.
    ASSERT_EQ(UI::encodePNG(String(path.c_str()), *large, false, true, nullptr, nullptr, plainOptions(true)), 0);
    expectDecodesTo(path, 32, noisyImage());
}
