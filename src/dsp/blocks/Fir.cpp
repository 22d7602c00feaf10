/*
 * Turns magnitude responses into filter taps using transforms kept in two maps by size. Design
 * builds a spectrum, transforms it back, centres the impulse and tapers it; DesignMinimumPhase
 * runs Design first and passes the result in double precision to ToMinimumPhase. The transforms of
 * each kind share one work buffer, grown to the largest need at registration, so two designs must
 * not run at once on the same object.
 */
#include "dsp/blocks/Fir.h"

#include "dsp/blocks/FFT.h"
#include "dsp/blocks/KaiserWindow.h"
#include "dsp/blocks/Vector.h"

#include <cmath>

namespace {

// Gives the smallest order whose power of two holds the size: 1000 and 1024 both give 10, while 0
// and 1 give 0. The bound of 31 keeps the shift within 32 bits.
uint32_t orderFor(uint32_t size) noexcept
{
    uint32_t order = 0;
    while (order < 31 && (1u << order) < size)
        ++order;
    return order;
}

} // namespace

Fir::Fir(const std::vector<uint32_t>& realSizes, const std::vector<uint32_t>& complexSizes)
{
    for (uint32_t size : realSizes)
        AddSize(size);
    for (uint32_t size : complexSizes)
        AddComplexTransform(size);
}

Fir::Fir(uint32_t realSize, uint32_t complexSize)
    : Fir(std::vector<uint32_t>{realSize}, std::vector<uint32_t>{complexSize})
{
}

Fir::~Fir() = default;

void Fir::AddSize(uint32_t size)
{
    AddRealTransform(size);
    AddRealTransform(2 * size);
}

void Fir::AddRealTransform(uint32_t size)
{
    if (realTransforms_.count(size))
        return;
    IPP::FFTState_Float* state = nullptr;
    IPP::FFTInitFloat(&state, orderFor(size));
    if (!state)
        return;
    // Ownership is taken at once, so the transform is freed even if growing the work buffer or the
    // map throws.
    RealTransform owner(state, IPP::FFTFreeFloat);
    int bytes = 0;
    IPP::FFTGetBufferSizeFloat(state, &bytes);
    if (static_cast<size_t>(bytes) > realWork_.size())
        realWork_.resize(static_cast<size_t>(bytes));
    realTransforms_.emplace(size, std::move(owner));
}

void Fir::AddComplexTransform(uint32_t size)
{
    if (complexTransforms_.count(size))
        return;
    IPP::FFTState_Complex_Double_Deinterleaved* state = nullptr;
    IPP::FFTInitComplexDouble(&state, orderFor(size));
    if (!state)
        return;
    ComplexTransform owner(state, IPP::FFTFreeComplexDouble);
    int bytes = 0;
    IPP::FFTGetBufferSizeComplexDouble(state, &bytes);
    if (static_cast<size_t>(bytes) > complexWork_.size())
        complexWork_.resize(static_cast<size_t>(bytes));
    complexTransforms_.emplace(size, std::move(owner));
}

void Fir::Design(const float* magnitudes, uint32_t size, float* out, const float* phases, uint32_t length, float beta)
{
    const auto found = realTransforms_.find(size);
    if (found == realTransforms_.end())
        return;
    const uint32_t bins = size / 2 + 1;
    // Holds size / 2 + 1 interleaved real and imaginary pairs. The vector starts zeroed, so
    // without phases the imaginary parts stay 0 and the impulse has zero phase.
    std::vector<float> spectrum(size_t{size} + 2);
    for (uint32_t k = 0; k < bins; ++k) {
        if (phases) {
            spectrum[2 * k] = magnitudes[k] * std::cos(phases[k]);
            spectrum[2 * k + 1] = magnitudes[k] * std::sin(phases[k]);
        } else {
            spectrum[2 * k] = magnitudes[k];
        }
    }
    std::vector<float> impulse(size);
    IPP::FFTInverseFloat(spectrum.data(), impulse.data(), found->second.get(), realWork_.data());

    // The zero-phase impulse sits around index 0 of the circular result; centre it in the taps.
    // Averaging both sides makes odd lengths exactly symmetric whatever the spectrum carried.
    uint32_t taps = length;
    if (length == 0 || length % 2 == 1) {
        // With size 8 and length 0 the centre is 3 and 7 taps are made: impulse[1] and impulse[7]
        // are averaged into out[2] and out[4], and out[7] is set to 0.
        const uint32_t centre = length == 0 ? (size - 1) / 2 : length / 2;
        taps = length == 0 ? size - 1 : length;
        out[centre] = impulse[0];
        for (uint32_t k = 1; k <= centre; ++k)
            out[centre + k] = out[centre - k] = (impulse[k] + impulse[size - k]) * 0.5f;
        if (length == 0)
            out[size - 1] = 0.0f;
    } else {
        // An even length has no middle tap, so index 0 lands just right of the middle. For size 8
        // and length 4 the taps are impulse[6], impulse[7], impulse[0] and impulse[1].
        const uint32_t centre = length / 2;
        for (uint32_t j = 0; j < centre; ++j) {
            out[j] = impulse[size - centre + j];
            out[centre + j] = impulse[j];
        }
    }
    if (taps >= 2)
        DSP::KaiserWindow(out, taps, DSP::KaiserNormalisation::None, beta);
}

void Fir::DesignMinimumPhase(const float* magnitudes, uint32_t size, float* out, uint32_t fftSize, float beta)
{
    // Design returns silently for an unregistered size; without this check the steps below would
    // convert whatever the caller's array held.
    if (!realTransforms_.count(size))
        return;
    Design(magnitudes, size, out, nullptr, 0, beta);
    // Leaves out the padding zero that Design writes last, so only the symmetric taps are
    // converted. If ToMinimumPhase declines the fftSize, these linear-phase taps remain as the
    // result.
    const uint32_t count = size - 1;
    std::vector<double> wide(count);
    IPP::ConvertFloatToDouble(count, out, wide.data());
    ToMinimumPhase(wide.data(), count, fftSize);
    IPP::ConvertDoubleToFloat(count, wide.data(), out);
    out[size - 1] = 0.0f;
}

void Fir::ToMinimumPhase(double* impulse, uint32_t count, uint32_t fftSize)
{
    const auto found = complexTransforms_.find(fftSize);
    if (found == complexTransforms_.end() || count > fftSize)
        return;
    auto* fft = found->second.get();
    uint8_t* work = complexWork_.data();
    const uint32_t n = fftSize;
    // The taps are padded with zeros to fftSize; a larger size samples the spectrum more finely
    // and reduces aliasing in the cepstrum.
    std::vector<double> re(n, 0.0), im(n, 0.0), specRe(n), specIm(n), magnitude(n);

    IPP::Copy64(count, impulse, re.data());
    IPP::FFTForwardComplexDouble(re.data(), im.data(), specRe.data(), specIm.data(), fft, work);
    IPP::MagnitudeDouble(n, specRe.data(), specIm.data(), magnitude.data());
    // The floor keeps the logarithm finite where the response has a zero.
    IPP::ThresholdLTInPlaceDouble(n, magnitude.data(), 1e-20);
    IPP::LnDouble(n, magnitude.data(), re.data());
    IPP::Zero64(n, im.data());

    // Real cepstrum; negating its upper half and transforming again gives the Hilbert pair of the
    // log magnitude, whose imaginary part is the minimum phase.
    IPP::FFTInverseComplexDouble(re.data(), im.data(), specRe.data(), specIm.data(), fft, work);
    for (uint32_t k = n / 2; k < n; ++k) {
        specRe[k] = -specRe[k];
        specIm[k] = -specIm[k];
    }
    IPP::FFTForwardComplexDouble(specRe.data(), specIm.data(), re.data(), im.data(), fft, work);
    for (uint32_t k = 0; k < n; ++k) {
        const double phase = im[k];
        // Joins the floored magnitude, untouched since before the logarithm, with the new phase.
        specRe[k] = magnitude[k] * std::cos(phase);
        specIm[k] = magnitude[k] * std::sin(phase);
    }
    IPP::FFTInverseComplexDouble(specRe.data(), specIm.data(), re.data(), im.data(), fft, work);
    // Only the first count of n samples are kept. A minimum-phase impulse gathers its energy at
    // the start, so the cut falls on its weakest part.
    IPP::Copy64(count, re.data(), impulse);
}
