#pragma once

#include "dsp/meter/ResultBase.h"

#include <array>
#include <vector>

namespace DSP::Meter::SpectrumMeter {

/// One spectrum snapshot. Arrays 0 to 3 carry the analysis streams (mid, side, left, right in the
/// four-stream mode; only stream 0, the channels' mean, otherwise); array 4 travels along unused.
/// The stream's configuration reserves the arrays before the record enters the pool, so the producer
/// only resizes them within their capacity.
class SpectrumMeterResult : public ResultBase {
public:
    static constexpr std::uint32_t kFixedBytes = 176;
    static constexpr std::size_t kArrayCount = 5;

    SpectrumMeterResult() = default;
    SpectrumMeterResult(const SpectrumMeterResult&) = default;
    SpectrumMeterResult& operator=(const SpectrumMeterResult&) = default;
    /// Takes the arrays over and leaves the source's empty.
    SpectrumMeterResult& operator=(SpectrumMeterResult&& other) noexcept;

    std::uint32_t getByteSize() const override;

    std::array<std::vector<float>, kArrayCount> spectra;
    /// Values carried in the spectrum of stream 0.
    std::uint32_t binCount = 0;
    std::uint32_t sequence = 0;
    std::uint32_t fftSize = 0;
};

} // namespace DSP::Meter::SpectrumMeter
