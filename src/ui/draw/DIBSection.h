#pragma once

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

private:
    Size size_;
    float scaleFactor_ = 1.0f;
    std::uint32_t* pixels_ = nullptr;
    int stride_ = 0;
};

} // namespace UI::Native
