#pragma once

#include <cstdint>

namespace IPP::detail {

/// Natural logarithms and exponentials of floats four at a time, each the bits that std::log and std::exp
/// give for it. They take the steps the C library takes on processors with FMA and AVX2 (a table of 16
/// reciprocals and logarithms with a cubic in double precision for the logarithm, a table of 32 powers of
/// two with a cubic for the exponential), fused where it fuses them. They run only where the library takes
/// that path and agreed with it on a set of probes when the library loaded; elsewhere they do nothing.
/// Each returns how many leading values it wrote; the caller works out the rest with the library.
/// Any thread.
uint32_t LnFused(uint32_t n, const float* src, float* dst) noexcept;
uint32_t ExpFused(uint32_t n, const float* src, float* dst) noexcept;
/// Whether the two above do their work here.
bool FusedInUse() noexcept;

} // namespace IPP::detail
