#pragma once

#include <algorithm>
#include <cstdint>

namespace DSP::Synapse {

/// Writes the voice element's output channels from its per-voice buffers at the end of each block, and
/// may silence voices before the correction is asked about them. Audio thread only.
class VoiceMixerDelegate {
public:
    struct Buffers {
        float* const* channels = nullptr;
        uint32_t count = 0;
    };

    virtual ~VoiceMixerDelegate() = default;

    virtual void mix(unsigned frames, Buffers voices, Buffers outputs) noexcept = 0;
    /// `mix` of a block in which only the voices marked in `written` were rendered; the others' buffers
    /// hold whatever they held before, and stand for silence. By default they are silenced first.
    virtual void mixWritten(unsigned frames, Buffers voices, const bool* written, Buffers outputs) noexcept
    {
        for (uint32_t v = 0; v < voices.count; ++v)
            if (!written[v])
                std::fill_n(voices.channels[v], frames, 0.0f);
        mix(frames, voices, outputs);
    }
    virtual void reset() noexcept = 0;
    /// False switches the voice off without asking the correction.
    virtual bool voiceAudible(unsigned voice) noexcept = 0;
    /// `voiceAudible` of the first `count` voices, into `audible`.
    virtual void voicesAudible(unsigned count, bool* audible) noexcept
    {
        for (unsigned k = 0; k < count; ++k)
            audible[k] = voiceAudible(k);
    }
    /// True when `voicesAudible` will give the same answers at every sample of the block about to be
    /// processed; the element then asks once, at the block's first sample. Asked before each block.
    virtual bool voicesAudibleHeldOverBlock() noexcept { return false; }
    /// Buffers for `count` voices of `frames` frames that the element may render straight into, so that
    /// `mix` then finds the voices where it would copy them; null (the default) keeps the element's own.
    /// Asked before each render; the pointers hold until `mix` is called.
    virtual float* const* voiceTargets(unsigned frames, unsigned count) noexcept { return nullptr; }
};

} // namespace DSP::Synapse
