/*
 * Puts pictures on the clipboard as PNG and reads them back, first with a clipboard that lives in
 * memory and then through a real X server. The X11 test plays both sides: one connection belongs
 * to the clipboard under test, a second one acts as another program. A request is answered only
 * while the owning side handles its events, so whichever side waits for data does so on one thread
 * while the other side serves on another.
 */
#include "ui/draw/ImageClipboard.h"

#include "platform/RunLoop.h"
#include "platform/X11Clipboard.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/PNGImage.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

/// A 7 x 5 picture; with `translucent` its alpha runs down the rows.
std::unique_ptr<UI::Native::DIBSection> picture(bool translucent)
{
    auto image = std::make_unique<UI::Native::DIBSection>(UI::Size(7, 5), 1.0f);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            // Translucent rows get alpha 0, 60, 120, 180 and 240, so the top row is fully
            // transparent yet still has colour.
            const std::uint32_t alpha = translucent ? static_cast<std::uint32_t>(y * 60) : 0xFFu;
            image->getPixels()[y * image->getStride() + x] = alpha << 24 | static_cast<std::uint32_t>(x * 30) << 16
                | static_cast<std::uint32_t>(y * 40) << 8 | 0x55u;
        }
    return image;
}

void expectDecodesTo(const std::vector<std::uint8_t>& png, const UI::Native::DIBSection& image)
{
    const auto bits = UI::decodePNG(static_cast<int>(png.size()), png.data());
    ASSERT_TRUE(bits);
    ASSERT_EQ(bits->width, image.getSize().width);
    ASSERT_EQ(bits->height, image.getSize().height);
    // Whole words are compared, so the colour under alpha 0 must survive too. The source is
    // indexed by its stride, which may exceed the width.
    for (int y = 0; y < bits->height; ++y)
        for (int x = 0; x < bits->width; ++x)
            ASSERT_EQ(bits->row(y)[x], image.getPixels()[y * image.getStride() + x]) << x << "," << y;
}

} // namespace

TEST(ImageClipboard, KeepsPicturesAsPNGWithTheirAlphaInMemory)
{
    UI::ImageClipboard clipboard;
    EXPECT_FALSE(clipboard.isSystemClipboard());
    EXPECT_FALSE(clipboard.getImagePNG());
    for (bool translucent : {true, false}) {
        const auto image = picture(translucent);
        ASSERT_TRUE(clipboard.putImage(*image));
        const auto png = clipboard.getImagePNG();
        ASSERT_TRUE(png);
        expectDecodesTo(*png, *image);
        EXPECT_EQ(UI::decodePNG(static_cast<int>(png->size()), png->data())->hasAlpha, translucent);
    }
    // A picture without pixels is refused, not stored as an empty one.
    EXPECT_FALSE(clipboard.putImage(UI::Native::DIBSection(UI::Size(0, 0), 1.0f)));
}

// Needs an X server: ctest runs this program under tests/support/with-xvfb.
TEST(ImageClipboard, ServesThePictureToAnotherClientOverX11)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display; run under tests/support/with-xvfb";
    auto x11 = Platform::X11Clipboard::open();
    ASSERT_TRUE(x11);
    Platform::RunLoop loop;
    // Attach while x11 is still held here, since the clipboard takes ownership below. The loop is
    // declared before the clipboard and therefore outlives it.
    x11->attach(loop);
    const int served = loop.descriptor();
    UI::ImageClipboard clipboard(std::move(x11));
    ASSERT_TRUE(clipboard.isSystemClipboard());
    const auto image = picture(true);
    ASSERT_TRUE(clipboard.putImage(*image));

    // Another client pastes on its own connection while this thread keeps serving.
    auto other = Platform::X11Clipboard::open();
    ASSERT_TRUE(other);
    std::optional<std::vector<std::uint8_t>> pasted, wrongType;
    std::atomic<bool> done{false};
    std::thread paster([&] {
        pasted = other->fetch("image/png", 5000);
        // Only image/png was offered, so this request must come back empty.
        wrongType = other->fetch("text/plain", 5000);
        done = true;
    });
    while (!done) {
        pollfd ready{served, POLLIN, 0};
        // The 20 ms limit lets the loop notice `done` even when no further event arrives.
        poll(&ready, 1, 20);
        loop.pump();
    }
    paster.join();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(*pasted, UI::encodeImagePNG(*image));
    expectDecodesTo(*pasted, *image);
    EXPECT_FALSE(wrongType);

    // Once someone else copies, we no longer own the clipboard and paste what they offer.
    ASSERT_TRUE(other->offer("image/png", {1, 2, 3}));
    done = false;
    // The other client has to answer while getImagePNG waits on this thread, otherwise the request
    // would go unserved.
    std::thread owner([&] {
        while (!done) {
            pollfd ready{other->descriptor(), POLLIN, 0};
            poll(&ready, 1, 20);
            other->serve();
        }
    });
    const auto theirs = clipboard.getImagePNG();
    done = true;
    owner.join();
    // Three bytes that are no PNG come back as they are, so reading does not decode or check them.
    EXPECT_EQ(theirs, (std::vector<std::uint8_t>{1, 2, 3}));
}
