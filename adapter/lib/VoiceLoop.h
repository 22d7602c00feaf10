#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Adapter {

/// A voice file held whole in memory and played round and round, for a live host that has no singer.
/// A stereo file is folded to mono; a file at another rate is converted once, on loading, with a
/// windowed-sinc interpolator. Load on the main thread; `addTo` belongs to the audio thread afterwards.
class VoiceLoop {
public:
    /// Reads `path` for playing at `sampleRate`; throws AdapterError with a one-line message when the
    /// file cannot be read, is empty, or has more than two channels.
    VoiceLoop(const std::string& path, double sampleRate);

    /// Adds the next `frames` samples of the loop to `out`, wrapping at the end. Never allocates.
    void addTo(float* out, std::uint32_t frames) noexcept;

    std::size_t frames() const { return samples_.size(); }
    const std::vector<float>& samples() const { return samples_; }

    /// `input` at `fromRate` converted to `toRate`. A lower rate is low-passed at its Nyquist frequency first.
    static std::vector<float> Resample(const std::vector<float>& input, double fromRate, double toRate);

private:
    std::vector<float> samples_;
    std::size_t position_ = 0;
};

} // namespace Adapter
