/*
 * Moves 32-bit pixel words between memory and X11 drawables. Writing wraps the caller's memory in
 * an XImage header and sends it unconverted, which gives right colours only on a visual that
 * findX11PixelVisual accepted. Reading fetches an image from the server and converts it pixel by
 * pixel through the image's own channel masks, so it also copes with other layouts. No state is
 * kept between calls.
 */
#include "platform/X11Pixels.h"

#include "platform/X11ErrorTrap.h"

#include <cstring>

namespace Platform {

namespace {

constexpr int kBitsPerPixel = 32;
constexpr unsigned long kRedMask = 0xFF0000ul, kGreenMask = 0x00FF00ul, kBlueMask = 0x0000FFul;

// Looks at the byte stored first in memory: for the value 1 it is 1 on a little-endian host and 0
// on a big-endian one.
bool hostIsLittleEndian()
{
    const std::uint32_t probe = 1;
    std::uint8_t first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

// The channel that `mask` selects, brought to 8 bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // Without a set bit the loop below would never find the channel's lowest bit, and the final
    // division would be by zero.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0)
        ++shift;
    const unsigned long maximum = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    // Scales to 0..255 with rounding. For mask 0xF800 the maximum is 31, so a value of 16 gives
    // (16 * 255 + 15) / 31 = 132.
    return static_cast<std::uint32_t>((value * 255ul + maximum / 2) / maximum);
}

std::uint32_t toRGB(const XImage& image, unsigned long pixel)
{
    return channel(pixel, image.red_mask) << 16 | channel(pixel, image.green_mask) << 8
        | channel(pixel, image.blue_mask);
}

} // namespace

bool findX11PixelVisual(Display* display, int screen, XVisualInfo& info)
{
    // Depth and class do not settle the order of the channels, so the masks are compared as well.
    return XMatchVisualInfo(display, screen, kX11PixelDepth, TrueColor, &info) && info.red_mask == kRedMask
        && info.green_mask == kGreenMask && info.blue_mask == kBlueMask;
}

bool describeX11Pixels(const PixelBlock& block, XImage& image)
{
    // The alpha byte falls outside the visual's depth, so the server never shows it.
    image = XImage{};
    image.width = block.width;
    image.height = block.height;
    image.format = ZPixmap;
    // The header borrows the block's memory. It must not outlive the block or be passed to
    // XDestroyImage, which would free the pixels.
    image.data = const_cast<char*>(reinterpret_cast<const char*>(block.pixels));
    // The words were written by this host, so its byte order is declared and Xlib or the server
    // swaps bytes if the display differs.
    image.byte_order = hostIsLittleEndian() ? LSBFirst : MSBFirst;
    image.bitmap_unit = kBitsPerPixel;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = kBitsPerPixel;
    image.depth = kX11PixelDepth;
    // The stride can exceed the width, so rows are stepped by the stride in bytes.
    image.bytes_per_line = block.strideWords * 4;
    image.bits_per_pixel = kBitsPerPixel;
    image.red_mask = kRedMask;
    image.green_mask = kGreenMask;
    image.blue_mask = kBlueMask;
    // XInitImage checks the layout and fills in the function pointers that Xlib needs to work with
    // a hand-made image.
    return XInitImage(&image) != 0;
}

bool putX11Pixels(Display* display, Drawable drawable, GC gc, const PixelBlock& block, const PixelSpan& span)
{
    // The block is handed to the server as it lies in memory: no conversion and no copy on our side.
    XImage image{};
    if (!describeX11Pixels(block, image))
        return false;
    XPutImage(display, drawable, gc, &image, span.srcX, span.srcY, span.dstX, span.dstY,
        static_cast<unsigned>(span.width), static_cast<unsigned>(span.height));
    return true;
}

bool readX11Pixels(
    Display* display, Drawable drawable, int x, int y, int width, int height, std::vector<std::uint32_t>& out)
{
    XImage* image = nullptr;
    {
        // Reading a window that is gone or partly off screen raises an X error, which the trap
        // turns into a failed read.
        X11ErrorTrap trap(display);
        image = XGetImage(
            display, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (trap.failed() && image) {
            XDestroyImage(image);
            image = nullptr;
        }
    }
    if (!image)
        return false;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            out[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column)]
                = 0xFF000000u | toRGB(*image, XGetPixel(image, column, row));
    // Here the image and its data came from Xlib, so both are freed together.
    XDestroyImage(image);
    return true;
}

} // namespace Platform
