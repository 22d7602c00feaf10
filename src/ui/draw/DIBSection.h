#pragma once

#include "platform/PixelSurface.h"
#include "ui/draw/Geometry.h"

#include <cstdint>

namespace UI::Native {

/// A host window's back buffer: the pixels the window tree is drawn into and the view shows. Same pixel
/// words as `DIBits`; rows are padded to a multiple of 16 words so row starts stay aligned. A new buffer
/// is transparent black. Main thread; not copyable.
class DIBSection {
public:
    static constexpr int kRowAlignmentWords = 16;

    /// A negative side gives a buffer without pixels (stride 0).
    DIBSection(Size sizePx, float scale);
    ~DIBSection();
    DIBSection(const DIBSection&) = delete;
    DIBSection& operator=(const DIBSection&) = delete;

    Size getSize() const { return size_; }
    float getScaleFactor() const { return scaleFactor_; }
    std::uint32_t* getPixels() { return pixels_; }
    const std::uint32_t* getPixels() const { return pixels_; }
    int getStride() const { return stride_; }
    /// The pixels as the platform's surfaces take them; no copy, so valid while the buffer is unchanged.
    Platform::PixelBlock getPixelBlock() const { return {pixels_, stride_, size_.width, size_.height}; }

private:
    Size size_;
    float scaleFactor_ = 1.0f;
    std::uint32_t* pixels_ = nullptr;
    int stride_ = 0;
};

/// Shows the device pixels under the logical rectangle `rect` of the buffer on its view. On this platform a
/// native view is a `Platform::PixelSurface`; a null view shows nothing. The rectangle appears where it lies
/// in the frame, moved by the frame's offset in the view (logical units), and both are scaled by the
/// buffer's scale. Returns false when the view could not take the pixels.
bool fillNativeRect(const DIBSection& buffer, void* nativeView, Point viewOffset, const Rect& rect);

} // namespace UI::Native
