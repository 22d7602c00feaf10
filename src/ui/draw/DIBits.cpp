/*
 * Manages a bitmap that owns its pixel array, and recolours it. Assignment, clone and tintedCopy
 * all rest on the copy constructor, which duplicates the whole array. Arrays must come from new[],
 * because setPixels and the destructor release them with delete[].
 */
#include "ui/draw/DIBits.h"

#include <algorithm>
#include <cstring>

namespace UI {

namespace {

std::size_t wordCount(int height, int stride)
{
    // An empty buffer has height -1, so the sides are tested before the casts, which would turn -1
    // into a huge count.
    return height > 0 && stride > 0 ? static_cast<std::size_t>(height) * static_cast<std::size_t>(stride) : 0;
}

} // namespace

DIBits::DIBits(const DIBits& other)
    : stride(other.stride)
    , width(other.width)
    , height(other.height)
    , hasAlpha(other.hasAlpha)
    , scaleFactor(other.scaleFactor)
{
    const std::size_t n = wordCount(height, stride);
    pixels = new std::uint32_t[n > 0 ? n : 1];
    if (other.pixels && n > 0)
        std::memcpy(pixels, other.pixels, n * sizeof(std::uint32_t));
}

DIBits& DIBits::operator=(const DIBits& other)
{
    if (this != &other) {
        // Copying first means a failed allocation leaves this bitmap as it was. After the swap,
        // copy holds the old array and frees it at the end of the block.
        DIBits copy(other);
        std::swap(pixels, copy.pixels);
        stride = copy.stride;
        width = copy.width;
        height = copy.height;
        hasAlpha = copy.hasAlpha;
        scaleFactor = copy.scaleFactor;
    }
    return *this;
}

DIBits::~DIBits() { delete[] pixels; }

std::shared_ptr<DIBits> DIBits::create(Size size, checked_value<unsigned> fill)
{
    auto bits = std::make_shared<DIBits>();
    if (size.width < 0 || size.height < 0) {
        bits->width = bits->height = bits->stride = -1;
        return bits;
    }
    bits->width = size.width;
    bits->height = size.height;
    bits->stride = size.width;
    const std::size_t n = wordCount(bits->height, bits->stride);
    bits->setPixels(new std::uint32_t[n > 0 ? n : 1]);
    if (fill.IsValid())
        std::fill_n(bits->pixels, n, fill.Value());
    return bits;
}

std::shared_ptr<DIBits> DIBits::clone() const { return std::make_shared<DIBits>(*this); }

void DIBits::setPixels(std::uint32_t* newPixels)
{
    // Without this test, passing the current array would delete it and keep a dangling pointer.
    if (newPixels == pixels)
        return;
    delete[] pixels;
    pixels = newPixels;
}

Rect DIBits::getScaledBounds() const
{
    const float inverse = 1.0f / scaleFactor;
    // 101 pixels at scale 2 give 50.5, so 51 units and an inclusive right edge of 50.
    const int w = roundHalfAway(static_cast<float>(width) * inverse);
    const int h = roundHalfAway(static_cast<float>(height) * inverse);
    return {0, w - 1, 0, h - 1};
}

void DIBits::tint(std::uint32_t colour, bool useColourAlpha)
{
    // 1/255 as the single-precision constant the artwork was tuned with.
    constexpr float kInverse255 = 0.003921569f;
    const float factor = useColourAlpha ? kInverse255 * static_cast<float>(colour >> 24) : 1.0f;
    if (width < 0 || height < 0 || width * height == 0 || !pixels)
        return;
    const std::uint32_t rgb = colour & 0xFFFFFFu;
    // The words are walked as one run, which needs rows without padding: stride equal to width, as
    // create lays them out.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < n; ++i) {
        const float alpha = static_cast<float>(pixels[i] >> 24);
        // The cast truncates: pixel alpha 200 with colour alpha 128 gives about 100.39, stored as
        // 100.
        pixels[i] = rgb | (static_cast<std::uint32_t>(alpha * factor) << 24);
    }
}

DIBits DIBits::tintedCopy(std::uint32_t colour, bool useColourAlpha) const
{
    DIBits copy(*this);
    copy.tint(colour, useColourAlpha);
    return copy;
}

} // namespace UI
