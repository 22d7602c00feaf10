#pragma once

#include <cstdint>
#include <vector>

namespace TestSupport {

/// What an `xwd` capture of an X window shows, as 0xFFRRGGBB words row by row, with the capture's size;
/// empty when the window cannot be read or the capture is neither 32 nor 24 bits a pixel. Needs a display.
std::vector<std::uint32_t> captureWithXwd(std::uintptr_t window, int& width, int& height);

} // namespace TestSupport
