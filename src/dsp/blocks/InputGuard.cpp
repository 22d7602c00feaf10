#include "dsp/blocks/InputGuard.h"

#include "base/TargetClones.h"

namespace DSP::InputGuard {

TESSALY_AVX2_CLONES void Silence(std::uint32_t frames, const float* input, float* output) noexcept
{
    using Lanes = float __attribute__((vector_size(32)));
    using LooseLanes = float __attribute__((vector_size(32), aligned(4)));
    // Eight at a time: the two comparisons give a mask of all ones where a sample is playable and none
    // where it is not (a NaN fails both), and the mask keeps the sample or leaves +0, as the loop below.
    // Every block of every input channel passes here, so the AVX2 copy's wider step pays.
    const Lanes lowest = Lanes{} - kLoudestSample, loudest = Lanes{} + kLoudestSample;
    std::uint32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const Lanes x = *reinterpret_cast<const LooseLanes*>(input + i);
        *reinterpret_cast<LooseLanes*>(output + i) = ((x >= lowest) & (x <= loudest)) ? x : Lanes{};
    }
    for (; i < frames; ++i)
        output[i] = IsPlayable(input[i]) ? input[i] : 0.0f;
}

} // namespace DSP::InputGuard
