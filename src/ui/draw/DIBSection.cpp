/*
 * Allocates the back buffer's padded pixel rows, releases them with it, and shows scaled parts of
 * it on a platform surface.
 */
#include "ui/draw/DIBSection.h"

#include "platform/PixelMemory.h"

namespace UI::Native {

DIBSection::DIBSection(Size sizePx, float scale)
    : size_(sizePx)
    , scaleFactor_(scale)
{
    if (sizePx.width < 0 || sizePx.height < 0)
        return;
    // Rounds the width up to a whole multiple: 100 becomes 112, and 112 stays 112.
    stride_ = (sizePx.width + kRowAlignmentWords - 1) / kRowAlignmentWords * kRowAlignmentWords;
    const std::size_t words = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(sizePx.height);
    // Shared with the display server where it can read our memory, so showing the buffer copies nothing.
    pixels_
        = static_cast<std::uint32_t*>(Platform::allocatePixelMemory((words > 0 ? words : 1) * sizeof(std::uint32_t)));
}

DIBSection::~DIBSection() { Platform::releasePixelMemory(pixels_); }

bool fillNativeRect(const DIBSection& buffer, void* nativeView, Point viewOffset, const Rect& rect)
{
    auto* surface = static_cast<Platform::PixelSurface*>(nativeView);
    // Having nothing to show counts as success when there is a view; at this point only a null
    // view reports failure.
    if (!surface || !buffer.getPixels() || rect.isEmpty())
        return surface != nullptr;
    const float scale = buffer.getScaleFactor();
    const Rect source = Rect::scaled(rect, scale);
    // Rounds half away from zero, so offsets behave alike on both sides: at scale 1.5, 3 gives 5
    // and -3 gives -5.
    const auto device = [scale](int logical) {
        const float v = static_cast<float>(logical) * scale;
        return static_cast<int>(v >= 0.0f ? v + 0.5f : v - 0.5f);
    };
    return surface->showPixels(buffer.getPixelBlock(), source.left, source.top, source.width(), source.height(),
        source.left + device(viewOffset.x), source.top + device(viewOffset.y));
}

} // namespace UI::Native
