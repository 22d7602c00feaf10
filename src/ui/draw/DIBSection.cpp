#include "ui/draw/DIBSection.h"

#include <cstdlib>
#include <new>

namespace UI::Native {

DIBSection::DIBSection(Size sizePx, float scale) : size_(sizePx), scaleFactor_(scale) {
    if (sizePx.width < 0 || sizePx.height < 0)
        return;
    stride_ = (sizePx.width + kRowAlignmentWords - 1) / kRowAlignmentWords * kRowAlignmentWords;
    const std::size_t words = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(sizePx.height);
    pixels_ = static_cast<std::uint32_t*>(std::calloc(words > 0 ? words : 1, sizeof(std::uint32_t)));
    if (!pixels_)
        throw std::bad_alloc();
}

DIBSection::~DIBSection() {
    std::free(pixels_);
}

} // namespace UI::Native
