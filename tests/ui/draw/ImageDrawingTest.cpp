/*
 * Draws images into an in-memory context and compares device pixels with the functions the artwork
 * was generated from. The fixture writes one picture in two densities and another in a single
 * density to a scratch resource folder, so a test can tell which file was used. Positions and part
 * rectangles are logical and get multiplied by the context's scale, while the pixel checks are in
 * device units.
 */
#include "ImageResources.h"
#include "PictureContext.h"
#include "ui/draw/Image.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using UI::Point;
using UI::Rect;

using ImageTestSupport::PictureContext;

// Opaque and different at every pixel, and different between the two densities.
std::uint32_t once(std::uint32_t x, std::uint32_t y)
{
    // Each channel must stay within its byte: for the 4 x 3 picture red reaches 130 and green 105.
    return 0xFF000000u | (x * 40 + 10) << 16 | (y * 50 + 5) << 8 | 0x11;
}
std::uint32_t twice(std::uint32_t x, std::uint32_t y)
{
    // Here y moves blue and green is fixed, so a pixel from the wrong density cannot match. Blue
    // reaches 153 in the 8 x 6 picture.
    return 0xFF000000u | (x * 20 + 7) << 16 | 0x22 << 8 | (y * 30 + 3);
}

class ImageDrawing : public ImageTestSupport::ImageResources {
protected:
    void SetUp() override
    {
        // The base has to run first, as it sets the folder that put() writes to.
        ImageResources::SetUp();
        put("UI/png/drawn.png", ImageTestSupport::pngOf(4, 3, once));
        put("UI/png/drawn@2x.png", ImageTestSupport::pngOf(8, 6, twice));
        put("UI/png/single.png", ImageTestSupport::pngOf(3, 2, [](auto, auto) { return 0xFF3366CCu; }));
    }
};

} // namespace

TEST_F(ImageDrawing, EachScaleDrawsItsOwnDensityPixelForPixel)
{
    const auto image = UI::Image::create("UI/png/drawn.png");
    for (float scale : {1.0f, 2.0f}) {
        PictureContext c;
        c.resize({20, 20}, scale);
        c.setOrigin({1, 1});
        c.drawImage(image, {2, 3}, 255);
        const int s = static_cast<int>(scale);
        const int w = 4 * s, h = 3 * s;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t expected = scale == 1.0f ? once(x, y) : twice(x, y);
                // Origin (1, 1) plus position (2, 3) is logical (3, 4), which is device (6, 8) at
                // scale 2.
                ASSERT_EQ(c.at(3 * s + x, 4 * s + y), expected) << scale << ": " << x << "," << y;
            }
        EXPECT_EQ(c.changed(), w * h) << scale;
    }
}

TEST_F(ImageDrawing, PartsAreCutInLogicalUnits)
{
    const auto image = UI::Image::create("UI/png/drawn.png");
    PictureContext c;
    c.resize({20, 20}, 2.0f);
    // The inclusive part 1..2 is two logical units, so at scale 2 it is the 4 x 4 block starting
    // at (2, 2) of the denser file, placed at device (10, 10).
    c.drawImagePart(image, Rect(1, 2, 1, 2), {5, 5}, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(c.at(10 + x, 10 + y), twice(2 + x, 2 + y)) << x << "," << y;
    EXPECT_EQ(c.changed(), 16);

    PictureContext flat;
    flat.resize({20, 20}, 1.0f);
    flat.drawImagePart(image, Rect(1, 2, 1, 2), {5, 5}, 255);
    EXPECT_EQ(flat.at(5, 5), once(1, 1));
    EXPECT_EQ(flat.at(6, 6), once(2, 2));
    EXPECT_EQ(flat.changed(), 4);
}

TEST_F(ImageDrawing, AMissingDensityIsStretchedFromScaleOne)
{
    const auto image = UI::Image::create("UI/png/single.png");
    PictureContext c;
    c.resize({20, 20}, 2.0f);
    c.drawImage(image, {1, 1}, 255);
    // Twice the logical size in device pixels, uniform colour all over.
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 8; ++x)
            ASSERT_EQ(c.at(x, y) & 0xFFFFFFu, 0x3366CCu) << x << "," << y;
    EXPECT_EQ(c.changed(), 6 * 4);
}

TEST_F(ImageDrawing, MissingArtworkAndPartialAlphaBehave)
{
    PictureContext c;
    c.resize({10, 10}, 2.0f);
    // create() still returns an object for an absent file; drawing it, a part of it or a null
    // pointer must change no pixel.
    const auto missing = UI::Image::create("UI/png/nothing-here.png");
    c.drawImage(missing, {0, 0}, 255);
    c.drawImagePart(missing, Rect(0, 3, 0, 3), {0, 0}, 255);
    c.drawImage(std::shared_ptr<UI::Image>(), {0, 0}, 255);
    EXPECT_EQ(c.changed(), 0);

    // Half alpha over black: each channel halves, rounded as the blits round.
    const auto image = UI::Image::create("UI/png/single.png");
    PictureContext flat;
    flat.resize({10, 10}, 1.0f);
    flat.drawImage(image, {0, 0}, 128);
    const std::uint32_t p = flat.at(1, 1);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x33 / 2, 1);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x66 / 2, 1);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xCC / 2, 1);
}
