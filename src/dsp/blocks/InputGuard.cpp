#include "dsp/blocks/InputGuard.h"

namespace DSP::InputGuard {

void Silence(std::uint32_t frames, const float* input, float* output) noexcept
{
    for (std::uint32_t i = 0; i < frames; ++i)
        output[i] = IsPlayable(input[i]) ? input[i] : 0.0f;
}

} // namespace DSP::InputGuard
