#pragma once

// A software draw context whose pixels a test can read, with text left out (it has its own tests).

#include "ui/draw/DIBSection.h"
#include "ui/draw/MemoryDrawContext.h"

#include <cstdint>

namespace ImageTestSupport {

class PictureContext : public UI::MemoryDrawContext {
public:
    PictureContext()
        : MemoryDrawContext(String("Picture Memory DrawContext"))
    {
    }
    void drawText(UI::Font&, UI::Point, const String&, std::uint32_t, std::uint8_t) override { }
    void drawTextAligned(
        UI::Font&, const UI::Rect&, UI::Point, const String&, std::uint32_t, std::uint8_t, int, int) override
    {
    }

    std::uint32_t at(int x, int y) const
    {
        const auto& b = *getDIBSection();
        return b.getPixels()[y * b.getStride() + x];
    }
    /// Device pixels that differ from opaque black.
    int changed() const
    {
        int n = 0;
        const auto& b = *getDIBSection();
        for (int y = 0; y < b.getSize().height; ++y)
            for (int x = 0; x < b.getSize().width; ++x)
                n += at(x, y) != 0xFF000000u;
        return n;
    }
};

} // namespace ImageTestSupport
