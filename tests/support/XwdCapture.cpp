#include "support/XwdCapture.h"

#include "support/CommandOutput.h"

#include <string>

namespace TestSupport {

std::vector<std::uint32_t> captureWithXwd(std::uintptr_t window, int& width, int& height)
{
    const std::string dump = commandOutput("xwd -silent -id " + std::to_string(window));
    std::vector<std::uint32_t> pixels;
    width = height = 0;
    constexpr std::size_t kHeaderWords = 25;
    if (dump.size() < kHeaderWords * 4)
        return pixels;
    const auto* bytes = reinterpret_cast<const unsigned char*>(dump.data());
    auto word = [&](std::size_t index) {
        const unsigned char* b = bytes + index * 4;
        return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    };
    // The header's fields, big-endian: size (0), width (4), height (5), byte order (7), bits per pixel
    // (11), bytes per line (12), colour-map entries (19) of 12 bytes each before the pixels.
    const std::size_t start = word(0) + word(19) * 12;
    width = static_cast<int>(word(4));
    height = static_cast<int>(word(5));
    const bool msbFirst = word(7) == 1;
    const std::size_t bytesPerLine = word(12);
    // Windows come as 32 bits a pixel; the root of a 24-bit screen may come packed, 3 bytes a pixel.
    const std::size_t bytesPerPixel = word(11) / 8;
    if ((bytesPerPixel != 4 && bytesPerPixel != 3)
        || dump.size() < start + bytesPerLine * static_cast<std::size_t>(height))
        return pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = bytes + start + y * bytesPerLine + x * bytesPerPixel;
            const unsigned char* q = bytesPerPixel == 4 ? p + 1 : p;
            const std::uint32_t value = msbFirst ? (std::uint32_t(q[0]) << 16 | q[1] << 8 | q[2])
                                                 : (std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0]);
            pixels.push_back(0xFF000000u | value);
        }
    return pixels;
}

} // namespace TestSupport
