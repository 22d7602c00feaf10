/*
 * Encodes a picture as PNG bytes and moves such bytes to and from the clipboard. putImage encodes
 * first, then either offers the bytes through x11_ or keeps them in held_, and getImagePNG reads
 * from the same one of the two. Whether x11_ is null, settled at construction, decides which.
 */
#include "ui/draw/ImageClipboard.h"

#include "platform/RunLoop.h"
#include "platform/X11Clipboard.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/PNGEncoder.h"

namespace UI {

namespace {

// Another program's answer to a paste; a live owner answers at once.
constexpr int kFetchTimeoutMs = 2000;

} // namespace

std::vector<std::uint8_t> encodeImagePNG(const Native::DIBSection& image)
{
    const Size size = image.getSize();
    if (!image.getPixels() || size.width <= 0 || size.height <= 0)
        return {};
    // The scan stops at the first pixel whose top byte is not 0xFF. The alpha plane is filled
    // below only in that case.
    bool translucent = false;
    for (int y = 0; y < size.height && !translucent; ++y)
        for (int x = 0; x < size.width && !translucent; ++x)
            translucent = (image.getPixels()[static_cast<std::ptrdiff_t>(y) * image.getStride() + x] >> 24) != 0xFFu;
    const auto width = static_cast<unsigned>(size.width), height = static_cast<unsigned>(size.height);
    Bmp::Bitmap planes(width, height);
    planes.resize(width, height, translucent);
    for (unsigned y = 0; y < height; ++y) {
        const std::uint32_t* row = image.getPixels() + static_cast<std::ptrdiff_t>(y) * image.getStride();
        for (unsigned x = 0; x < width; ++x) {
            planes.redRows[y][x] = static_cast<float>((row[x] >> 16) & 0xFFu);
            planes.greenRows[y][x] = static_cast<float>((row[x] >> 8) & 0xFFu);
            planes.blueRows[y][x] = static_cast<float>(row[x] & 0xFFu);
            if (translucent)
                planes.alphaRows[y][x] = static_cast<float>(row[x] >> 24);
        }
    }
    std::vector<std::uint8_t> bytes;
    encodePNGBytes(planes, PNGEncodeOptions{}, bytes);
    return bytes;
}

ImageClipboard::ImageClipboard() = default;

ImageClipboard::ImageClipboard(std::unique_ptr<Platform::X11Clipboard> x11)
    : x11_(std::move(x11))
{
}

// Defined here because unique_ptr needs the complete X11Clipboard type to delete it.
ImageClipboard::~ImageClipboard() = default;

ImageClipboard& ImageClipboard::system()
{
    static ImageClipboard clipboard = [] {
        auto x11 = Platform::X11Clipboard::open();
        // Moving the unique_ptr afterwards leaves the attached object at the same address.
        if (x11)
            x11->attach(Platform::RunLoop::shared());
        return ImageClipboard(std::move(x11));
    }();
    return clipboard;
}

bool ImageClipboard::putImage(const Native::DIBSection& image)
{
    std::vector<std::uint8_t> bytes = encodeImagePNG(image);
    // Returning here leaves the previous clipboard contents in place.
    if (bytes.empty())
        return false;
    if (x11_)
        return x11_->offer(kImageType, std::move(bytes));
    held_ = std::move(bytes);
    return true;
}

std::optional<std::vector<std::uint8_t>> ImageClipboard::getImagePNG()
{
    if (x11_)
        return x11_->fetch(kImageType, kFetchTimeoutMs);
    // Holds no value until a putImage has succeeded.
    return held_;
}

} // namespace UI
