#include "dsp/meter/SpectrumMeterResult.h"

namespace DSP::Meter::SpectrumMeter {

SpectrumMeterResult& SpectrumMeterResult::operator=(SpectrumMeterResult&& other) noexcept
{
    if (this == &other)
        return *this;
    ResultBase::operator=(other);
    for (std::size_t i = 0; i < kArrayCount; ++i) {
        spectra[i] = std::move(other.spectra[i]);
        other.spectra[i].clear();
    }
    binCount = other.binCount;
    sequence = other.sequence;
    fftSize = other.fftSize;
    return *this;
}

std::uint32_t SpectrumMeterResult::getByteSize() const
{
    std::uint32_t values = 0;
    for (const auto& spectrum : spectra)
        values += static_cast<std::uint32_t>(spectrum.size());
    return kFixedBytes + 4u * values;
}

} // namespace DSP::Meter::SpectrumMeter
