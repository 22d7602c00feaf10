#include "PictureContext.h"
#include "platform/X11PixelWindow.h"
#include "support/CommandOutput.h"
#include "ui/draw/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ImageTestSupport::PictureContext;
using UI::Point;
using UI::Rect;

constexpr std::uint32_t kOpaque = 0xFF000000u;

/// A cleared buffer with shapes blended into it, so some pixels carry partial alpha and some none.
void paintTranslucent(PictureContext& c, UI::Size logical, float scale)
{
    c.resize(logical, scale);
    c.clear();
    c.drawRect(Rect(1, 10, 1, 8), 1, 0x2060A0, 255);
    c.drawRoundedRect(Rect(6, 25, 5, 20), 5, 1, 0xC08020, 0x80);
    c.drawLine(Point(0, 23), Point(31, 0), 0x40E040, true, 255);
    c.plot(Point(30, 1), 0xFF00FF, 255);
}

int countPartialAlpha(const PictureContext& c, int width, int height)
{
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            n += (c.at(x, y) >> 24) != 0xFFu;
    return n;
}

} // namespace

TEST(NativePresent, ShowsTheScaledRectangleMovedByTheViewOffset)
{
    PictureContext c;
    paintTranslucent(c, {40, 30}, 2.0f);
    c.setViewOffset({3, 2});
    Platform::MemoryPixelSurface view(100, 80);
    c.present({Rect(5, 14, 4, 9)}, &view, nullptr);
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(view.readPixels(0, 0, 100, 80, shown));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            // Device rectangle (10..29, 8..19) of the buffer, placed 6 and 4 device pixels further on.
            const int bx = x - 6, by = y - 4;
            const bool inside = bx >= 10 && bx <= 29 && by >= 8 && by <= 19;
            const std::uint32_t expected = inside ? c.at(bx, by) | kOpaque : kOpaque;
            ASSERT_EQ(shown[static_cast<std::size_t>(y * 100 + x)], expected) << x << "," << y;
        }
    // A null view only ends the pass.
    c.resize({40, 30}, 2.0f);
    c.present({Rect(0, 39, 0, 29)}, nullptr, nullptr);
}

// Needs an X server: ctest runs this program under tests/support/with-xvfb.
TEST(NativePresent, PutsTheBackBufferOnAnX11WindowOpaque)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
    constexpr int kX = 40, kY = 30, kWidth = 64, kHeight = 48;
    auto window = Platform::X11PixelWindow::create(kX, kY, kWidth, kHeight, "Tessaly present test");
    ASSERT_TRUE(window) << "the display has no usable 24-bit window";
    PictureContext c;
    paintTranslucent(c, {32, 24}, 2.0f);
    ASSERT_GT(countPartialAlpha(c, kWidth, kHeight), 100);
    c.present({Rect(0, 31, 0, 23)}, window.get(), nullptr);

    // Read back by the server itself: every pixel as drawn, alpha or not.
    std::vector<std::uint32_t> shown;
    ASSERT_TRUE(window->readPixels(0, 0, kWidth, kHeight, shown));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(shown[static_cast<std::size_t>(y * kWidth + x)], c.at(x, y) | kOpaque) << x << "," << y;

    // And by an outside tool, which sees red, green and blue bytes in order.
    const std::string rgb = TestSupport::commandOutput(
        "import -window " + std::to_string(window->getWindowId()) + " -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const std::uint32_t p = c.at(i % kWidth, i / kWidth);
        const std::uint32_t seen = static_cast<std::uint32_t>(static_cast<std::uint8_t>(rgb[3 * i])) << 16
            | static_cast<std::uint32_t>(static_cast<std::uint8_t>(rgb[3 * i + 1])) << 8
            | static_cast<std::uint8_t>(rgb[3 * i + 2]);
        ASSERT_EQ(seen, p & 0xFFFFFFu) << i % kWidth << "," << i / kWidth;
    }

    // The colour picker reads the same pixels through the whole screen.
    for (auto [x, y] : {std::pair{0, 0}, {5, 5}, {30, 20}, {60, 2}, {63, 47}})
        EXPECT_EQ(UI::getScreenPixelColor({kX + x, kY + y}), c.at(x, y) | kOpaque) << x << "," << y;
    std::uint32_t outside = 0;
    EXPECT_FALSE(Platform::readScreenPixel(-1, 5, outside));

    // Presenting one rectangle changes only its pixels.
    c.drawRect(Rect(0, 31, 0, 23), 1, 0x102030, 255);
    c.present({Rect(4, 7, 2, 3)}, window.get(), nullptr);
    ASSERT_TRUE(window->readPixels(0, 0, kWidth, kHeight, shown));
    EXPECT_EQ(shown[static_cast<std::size_t>(4 * kWidth + 8)], 0xFF102030u);
    EXPECT_EQ(shown[static_cast<std::size_t>(7 * kWidth + 15)], 0xFF102030u);
    EXPECT_NE(shown[static_cast<std::size_t>(8 * kWidth + 8)], 0xFF102030u);
}
