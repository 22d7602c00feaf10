#pragma once

#include <cstdint>
#include <immintrin.h>

namespace DSP {

/// Adds a harmony voice into `sum` as weighting it by its envelope over the first `enveloped` frames
/// (at most `frames`; `envelope` may then be null), then scaling it by `gain` and adding it in, pass by
/// pass, would: every sample takes the same roundings in the same order, and the voice is left holding
/// its weighted samples. One pass, as the voices are short in small blocks and three calls a voice cost
/// more than their samples. Any thread; the three runs must not overlap.
inline void AddWeightedVoice(
    uint32_t frames, float* voice, const float* envelope, uint32_t enveloped, float gain, float* sum) noexcept
{
    const __m128 g = _mm_set1_ps(gain);
    uint32_t k = 0;
    if (envelope) {
        for (; k + 4 <= enveloped; k += 4) {
            const __m128 x = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(envelope + k), _mm_loadu_ps(voice + k)), g);
            _mm_storeu_ps(voice + k, x);
            _mm_storeu_ps(sum + k, _mm_add_ps(x, _mm_loadu_ps(sum + k)));
        }
        for (; k < enveloped; ++k) {
            const float x = envelope[k] * voice[k] * gain;
            voice[k] = x;
            sum[k] = x + sum[k];
        }
    }
    for (; k + 4 <= frames; k += 4) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(voice + k), g);
        _mm_storeu_ps(voice + k, x);
        _mm_storeu_ps(sum + k, _mm_add_ps(x, _mm_loadu_ps(sum + k)));
    }
    for (; k < frames; ++k) {
        const float x = voice[k] * gain;
        voice[k] = x;
        sum[k] = x + sum[k];
    }
}

} // namespace DSP
