#include "ui/draw/PNGImage.h"

#include "PNGTestFile.h"
#include "base/Resources.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using PNGTestFile::Bytes;
using PNGTestFile::Image;

namespace {

std::shared_ptr<UI::DIBits> decode(const Bytes& bytes)
{
    return UI::decodePNG(static_cast<int>(bytes.size()), bytes.data());
}

std::vector<std::uint32_t> pixelsOf(const UI::DIBits& bits)
{
    std::vector<std::uint32_t> words;
    for (int y = 0; y < bits.height; ++y)
        words.insert(words.end(), bits.row(y), bits.row(y) + bits.width);
    return words;
}

// A 2 x 1 palette image: entry 0 red, entry 1 green.
Image paletteImage()
{
    Image image;
    image.width = 2;
    image.colourType = 3;
    image.palette = {255, 0, 0, 0, 255, 0};
    image.rows = {{0, 1}};
    return image;
}

} // namespace

TEST(PNGDecode, ConvertsEveryColourTypeToStraightAlphaWords)
{
    struct Case {
        const char* name;
        Image image;
        std::vector<std::uint32_t> expected;
        bool hasAlpha;
    };
    Image palette = paletteImage();
    Image paletteWithTransparency = paletteImage();
    paletteWithTransparency.transparency = {0}; // entry 0 fully transparent, entry 1 opaque by omission
    Image rgb{2, 1, 8, 2, {{10, 20, 30, 40, 50, 60}}, {}, {}};
    Image opaqueRGBA{1, 1, 8, 6, {{1, 2, 3, 255}}, {}, {}};
    Image halfRGBA{1, 1, 8, 6, {{1, 2, 3, 128}}, {}, {}};
    Image greyAlpha{1, 1, 8, 4, {{0x40, 0x80}}, {}, {}};
    Image grey{1, 1, 8, 0, {{0x7F}}, {}, {}};
    Image oneBitGrey{2, 1, 1, 0, {{0x40}}, {}, {}}; // 0b01: black then white
    // 16-bit samples keep their high byte.
    Image deepRGB{1, 1, 16, 2, {{0x12, 0xFF, 0x34, 0x00, 0x56, 0x80}}, {}, {}};
    Image deepRGBA{1, 1, 16, 6, {{0x12, 0x00, 0x34, 0x00, 0x56, 0x00, 0x80, 0x01}}, {}, {}};
    const Case cases[] = {
        {"palette", palette, {0xFFFF0000, 0xFF00FF00}, false},
        {"palette with tRNS", paletteWithTransparency, {0x00FF0000, 0xFF00FF00}, true},
        {"rgb", rgb, {0xFF0A141E, 0xFF28323C}, false},
        {"opaque rgba", opaqueRGBA, {0xFF010203}, false},
        {"translucent rgba", halfRGBA, {0x80010203}, true},
        {"grey with alpha", greyAlpha, {0x80404040}, true},
        {"grey", grey, {0xFF7F7F7F}, false},
        {"1-bit grey", oneBitGrey, {0xFF000000, 0xFFFFFFFF}, false},
        {"16-bit rgb", deepRGB, {0xFF123456}, false},
        {"16-bit rgba", deepRGBA, {0x80123456}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bits = decode(PNGTestFile::encode(c.image));
        ASSERT_TRUE(bits);
        EXPECT_EQ(bits->width, static_cast<int>(c.image.width));
        EXPECT_EQ(bits->height, 1);
        EXPECT_EQ(bits->stride, bits->width);
        EXPECT_EQ(bits->getScaleFactor(), 1.0f);
        EXPECT_EQ(pixelsOf(*bits), c.expected);
        EXPECT_EQ(bits->hasAlpha, c.hasAlpha);
    }
}

TEST(PNGDecode, RejectsDamagedTruncatedAndOversizedInputWithNull)
{
    const Bytes good = PNGTestFile::encode(paletteImage());
    ASSERT_TRUE(decode(good));

    // Every cut, including those inside the image data, must fail cleanly rather than read past the end.
    for (std::size_t cut = 0; cut < good.size() - 12; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(UI::decodePNG(static_cast<int>(cut), good.data()));
    }
    Bytes corrupt = good;
    corrupt[20] ^= 0x01; // the header's checksum no longer matches
    EXPECT_FALSE(decode(corrupt));
    EXPECT_FALSE(decode(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}));
    // Any damaged byte gives null or a complete bitmap, never a read outside the input (run under ASan).
    for (std::size_t at = 8; at < good.size(); ++at) {
        Bytes damaged = good;
        damaged[at] ^= 0xA5;
        if (const auto bits = decode(damaged)) {
            EXPECT_EQ(pixelsOf(*bits).size(), static_cast<std::size_t>(bits->width) * bits->height);
        }
    }
    EXPECT_FALSE(UI::decodePNG(0, nullptr));

    // A forged header claiming a huge image must not make the decoder reserve memory for it.
    Image huge{100000, 100000, 8, 2, {{0, 0, 0}}, {}, {}};
    EXPECT_FALSE(decode(PNGTestFile::encode(huge)));
    Image wide{16384, 16384, 8, 0, {{0}}, {}, {}}; // within the side limit, past the pixel limit
    EXPECT_FALSE(decode(PNGTestFile::encode(wide)));
}

TEST(EmbeddedImage, SharesLiveBitmapsAndDecodesAgainOnceReleased)
{
    TestSupport::TestHome home;
    const std::string folder = home.root() + "resources/";
    const Bytes png = PNGTestFile::encode(paletteImage());
    ASSERT_TRUE(TestSupport::writeFile(folder + "UI/png/knob.png", std::string(png.begin(), png.end())));
    ASSERT_TRUE(TestSupport::writeFile(folder + "UI/png/broken.png", "garbage"));
    auto& resources = Util::Resources::Instance();
    const auto previous = resources.GetOverrideFolder();
    resources.SetOverrideFolder({String(folder.c_str()), true});

    auto first = UI::loadEmbeddedImage("UI/png/knob.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(UI::loadEmbeddedImage("UI/png/knob.png"), first);

    const std::vector<std::uint32_t> pixels = pixelsOf(*first);
    first.reset();
    auto again = UI::loadEmbeddedImage("UI/png/knob.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(pixelsOf(*again), pixels);
    // The last holder let go, so this is a fresh decode; its address may be reused, so compare content.

    EXPECT_FALSE(UI::loadEmbeddedImage("UI/png/missing.png"));
    EXPECT_FALSE(UI::loadEmbeddedImage("UI/png/broken.png"));

    // A failure is not remembered: once the artwork appears it loads.
    ASSERT_TRUE(TestSupport::writeFile(folder + "UI/png/missing.png", std::string(png.begin(), png.end())));
    EXPECT_TRUE(UI::loadEmbeddedImage("UI/png/missing.png"));
    resources.SetOverrideFolder(previous);
}
