#include "dsp/blocks/InputGuard.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DSP::InputGuard {

void Silence(std::uint32_t frames, const float* input, float* output) noexcept
{
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // Four at a time: the two comparisons give a mask of all ones where a sample is playable and none
    // where it is not (a NaN fails both), and the mask keeps the sample or leaves +0, as the loop below.
    const __m128 lowest = _mm_set1_ps(-kLoudestSample);
    const __m128 loudest = _mm_set1_ps(kLoudestSample);
    for (; i + 4 <= frames; i += 4) {
        const __m128 x = _mm_loadu_ps(input + i);
        const __m128 playable = _mm_and_ps(_mm_cmpge_ps(x, lowest), _mm_cmple_ps(x, loudest));
        _mm_storeu_ps(output + i, _mm_and_ps(playable, x));
    }
#endif
    for (; i < frames; ++i)
        output[i] = IsPlayable(input[i]) ? input[i] : 0.0f;
}

} // namespace DSP::InputGuard
