/*
 * Covers how an image finds its bitmap for a scale, from building the resource name through
 * loading and remembering each density to tinting, and how a picture's size is read from its
 * header alone. Most tests write PNG files into the scratch folder first and then ask for them by
 * resource name. Lookups are remembered per image, so the order of writing a file and asking for
 * it matters.
 */
#include "ui/draw/Image.h"

#include "ImageResources.h"
#include "PNGTestFile.h"
#include "support/CommaLocale.h"
#include "ui/draw/PNGImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

/// An RGBA picture whose alpha runs along each row, so tinting can be seen to keep it.
std::string rgbaPNG(std::uint32_t width, std::uint32_t height)
{
    // Eight bits per sample and colour type 6, which is RGBA. The alpha of x * 3 fits a byte up to
    // 85 columns; the widest picture made here has 80, ending at 237.
    PNGTestFile::Image image{width, height, 8, 6, {}, {}, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        PNGTestFile::Bytes row;
        for (std::uint32_t x = 0; x < width; ++x)
            row.insert(row.end(), {200, 100, 50, static_cast<std::uint8_t>(x * 3)});
        image.rows.push_back(row);
    }
    const PNGTestFile::Bytes bytes = PNGTestFile::encode(image);
    return std::string(bytes.begin(), bytes.end());
}

using ImageTestSupport::ImageResources;

} // namespace

TEST(ImageVariantName, PutsTheFactorBeforeTheExtensionWithAFullStop)
{
    // The user's number format must not leak into resource names.
    TestSupport::ScopedCommaLocale comma;
    // Without an active comma locale the 1.5 case would pass for the wrong reason.
    ASSERT_TRUE(comma.active());
    // Scale 1 returns the name untouched. For other scales the factor goes before the extension,
    // and a dot inside a folder name does not count as one; a name with no extension, or with
    // nothing before it, gives an empty result.
    struct Case {
        const char* name;
        float scale;
        const char* expected;
    } const cases[] = {
        {"UI/png/knob.png", 1.0f, "UI/png/knob.png"},
        {"UI/png/knob.png", 2.0f, "UI/png/knob@2x.png"},
        {"UI/png/knob.png", 1.5f, "UI/png/knob@1.5x.png"},
        {"UI/png/knob.png", 3.0f, "UI/png/knob@3x.png"},
        {"UI/png/v1.2/knob.png", 2.0f, "UI/png/v1.2/knob@2x.png"},
        {"Logo", 2.0f, ""},
        {"Logo", 1.0f, "Logo"},
        {".png", 2.0f, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(UI::Image::variantName(c.name, c.scale).c_str()), c.expected) << c.name << " " << c.scale;
}

TEST_F(ImageResources, LoadsEachDensityOnceAndReportsTheScaleOneSize)
{
    put("UI/png/panel.png", rgbaPNG(40, 20));
    put("UI/png/panel@2x.png", rgbaPNG(80, 40));
    put("UI/png/flat.png", rgbaPNG(4, 2));
    const auto image = UI::Image::create("UI/png/panel.png");
    EXPECT_EQ(image->getSize(), UI::Size(40, 20));
    EXPECT_EQ(image->getBounds(), UI::Rect(0, 39, 0, 19));
    const auto twice = image->getBitsForScale(2.0f);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->width, 80);
    EXPECT_EQ(twice->getScaleFactor(), 2.0f);
    // The second request must return the very same object, not an equal copy loaded again.
    EXPECT_EQ(image->getBitsForScale(2.0f), twice);
    const auto once = image->getBitsForScale(1.0f);
    ASSERT_TRUE(once);
    EXPECT_EQ(once->width, 40);
    // The two zeros differ in their bits but compare equal, so they have to lead to the same
    // entry.
    EXPECT_EQ(image->getBitsForScale(-0.0f), image->getBitsForScale(0.0f));

    // A missing density is remembered: adding the file later changes nothing for this image.
    const auto flat = UI::Image::create("UI/png/flat.png");
    EXPECT_FALSE(flat->getBitsForScale(2.0f));
    put("UI/png/flat@2x.png", rgbaPNG(8, 4));
    EXPECT_FALSE(flat->getBitsForScale(2.0f));
    // A new image starts with no remembered misses and so finds the file.
    EXPECT_TRUE(UI::Image::create("UI/png/flat.png")->getBitsForScale(2.0f));

    const auto missing = UI::Image::create("UI/png/none.png");
    EXPECT_EQ(missing->getSize(), UI::Size(-1, -1));
    // A size of -1 puts the inclusive right edge at 0 + -1 - 1 = -2.
    EXPECT_EQ(missing->getBounds(), UI::Rect(0, -2, 0, -2));
    EXPECT_FALSE(missing->getBitsForScale(1.0f));
    // NaN is unequal even to itself, so it can match no scale and must give nothing.
    EXPECT_FALSE(image->getBitsForScale(std::nanf("")));
}

TEST(Image, WrapsOneBitmapAtItsOwnScale)
{
    auto bitmap = UI::DIBits::create({100, 60}, 0xFF000000u);
    bitmap->setScaleFactor(2.0f);
    UI::Image image(bitmap);
    // The size is the bitmap's pixel size, not divided by its scale factor of 2.
    EXPECT_EQ(image.getSize(), UI::Size(100, 60));
    EXPECT_EQ(image.getBitsForScale(2.0f), bitmap);
    EXPECT_FALSE(image.getBitsForScale(1.0f));
    EXPECT_EQ(UI::Image(std::shared_ptr<UI::DIBits>()).getSize(), UI::Size(-1, -1));
}

TEST_F(ImageResources, TintingRecoloursOwnCopiesAndKeepsAlpha)
{
    put("UI/png/icon.png", rgbaPNG(10, 2));
    put("UI/png/icon@2x.png", rgbaPNG(20, 4));
    const auto image = UI::Image::create("UI/png/icon.png");
    const auto shared = UI::loadEmbeddedImage("UI/png/icon.png");
    // Loads the scale 1 bitmap before the tint, so that the loop below meets one bitmap already
    // held and one still to load.
    ASSERT_TRUE(image->getBitsForScale(1.0f));
    image->setTintColor(0x8000FF00u); // the colour's own alpha is not applied
    for (const float scale : {1.0f, 2.0f}) { // held before the tint, and loaded after it
        const auto bits = image->getBitsForScale(scale);
        ASSERT_TRUE(bits);
        for (int x = 0; x < bits->width; ++x)
            EXPECT_EQ(bits->row(1)[x], static_cast<std::uint32_t>(x * 3) << 24 | 0x00FF00u) << scale << " " << x;
    }
    // The separately loaded picture keeps its colour 200, 100, 50 (C86432) and its alpha 5 * 3 =
    // 15, which shows that the tint went into a private copy.
    EXPECT_EQ(shared->row(1)[5], 15u << 24 | 0xC86432u);
    EXPECT_EQ(UI::loadEmbeddedImage("UI/png/icon@2x.png")->row(0)[1], 3u << 24 | 0xC86432u);
}

TEST_F(ImageResources, SizeComesFromTheHeaderAndRefusesWhatTheDecoderWould)
{
    const std::string good = rgbaPNG(40, 20);
    // A PNG starts with an 8-byte signature, the first chunk's length at offset 8, its type at 12,
    // the width at 16 and the height at 20.
    std::string tooWide = good;
    // Width 20000, beyond the decoder's limit on a side.
    tooWide.replace(16, 4, std::string("\x00\x00\x4E\x20", 4));
    std::string notFirstChunk = good;
    notFirstChunk.replace(12, 4, "IDAT");
    struct Case {
        const char* name;
        // The short case keeps 20 bytes, which ends after the width and just before the height.
        std::string bytes;
        bool known;
    } const cases[] = {
        {"UI/png/good.png", good, true},
        {"UI/png/text.png", "not a picture at all, just words", false},
        {"UI/png/short.png", good.substr(0, 20), false},
        {"UI/png/wide.png", tooWide, false},
        {"UI/png/order.png", notFirstChunk, false},
    };
    for (const Case& c : cases) {
        put(c.name, c.bytes);
        int width = -1, height = -1;
        EXPECT_EQ(UI::embeddedImageSize(c.name, width, height), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(UI::Size(width, height), UI::Size(40, 20)) << c.name;
        }
    }
    int width = -1, height = -1;
    EXPECT_FALSE(UI::embeddedImageSize("UI/png/none.png", width, height));
    // The picture is still decoded, whole, once something draws it.
    const auto bits = UI::loadEmbeddedImage("UI/png/good.png");
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->width, 40);
}
