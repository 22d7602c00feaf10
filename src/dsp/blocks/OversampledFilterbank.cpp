/*
 * Turns blocks of sound into windowed, overlapping FFT frames and back. Init fixes the sizes,
 * builds the scaled window pair and aims the working pointers at the bank's own buffers; Borrow
 * can then redirect them to another bank's. The per-channel buffers need both a channel count and
 * an FFT size, so whichever of Configure and Init comes second sizes them. Analyze carries the
 * last window-minus-hop input samples into the next call, and synthesize carries the part of its
 * frames that runs past the block.
 */
#include "dsp/blocks/OversampledFilterbank.h"

#include "dsp/blocks/KaiserWindow.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace DSP {

namespace {

// Compares bits, not values, so reading the mirrored half in place of the real one changes no
// result. The middle sample of an odd length is its own mirror and needs no test.
bool IsSymmetric(const std::vector<float>& window) noexcept
{
    const size_t n = window.size();
    for (size_t j = 0; j < n / 2; ++j)
        if (std::memcmp(&window[j], &window[n - 1 - j], sizeof(float)) != 0)
            return false;
    return true;
}

/// dst[i] = src[i] * window[at + i] (or, with Add, srcDst[i] = src[i] * window[at + i] + srcDst[i]) for
/// i below n, a window of `length`; a symmetric window's second half is read back from its first.
template <bool Add>
__attribute__((always_inline)) inline void ApplyWindow(uint32_t n, const float* src, const float* window,
    uint32_t length, bool symmetric, uint32_t at, float* dst) noexcept
{
    // With length 8, at 2 and n 6, half is 4: window[2] and window[3] are read forwards, and the
    // other four samples take window[3] down to window[0]. Needs at + n no greater than length, or
    // the mirror offset wraps.
    const uint32_t half = (length + 1) / 2;
    const uint32_t direct = !symmetric ? n : at >= half ? 0 : std::min(n, half - at);
    const uint32_t back = n - direct;
    // window[at + direct + i] is window[length - 1 - at - direct - i]: the rest runs down to
    // window[length - at - n].
    const float* mirror = window + (length - at - n);
    if constexpr (Add) {
        IPP::AddProduct(direct, src, window + at, dst);
        if (back > 0)
            IPP::AddProductReversed(back, src + direct, mirror, dst + direct);
    } else {
        IPP::Multiply(direct, src, window + at, dst);
        if (back > 0)
            IPP::MultiplyReversed(back, src + direct, mirror, dst + direct);
    }
}

} // namespace

void OversampledFilterbank::Configure(int32_t channelCount, int32_t sampleRate, uint32_t maxBlockSize)
{
    channelCount_ = channelCount;
    sampleRate_ = sampleRate;
    maxBlockSize_ = maxBlockSize;
    // Before the first Init there is no FFT size, and Init does the sizing. A new sample rate
    // moves the bin edges here but leaves the FFT size until SetResolution runs again.
    if (fftSize_ > 0)
        sizeForChannels();
    Reset();
}

void OversampledFilterbank::Reset()
{
    inputHistory_.Reset(0.0f);
    outputTail_.Reset(0.0f);
}

int32_t OversampledFilterbank::FFTSizeFor(int32_t sampleRate, float seconds) noexcept
{
    const double span = 0.7 * double(seconds) * double(sampleRate);
    // At 48000 Hz and 0.02 seconds the span is 672, which gives 1024. The cap stops the doubling
    // before it overflows; a zero or negative span gives 8.
    int32_t size = 8;
    while (size < span && size < (1 << 30))
        size *= 2;
    return size;
}

int32_t OversampledFilterbank::LatencyFor(
    int32_t overlap, int32_t windowLength, int32_t sampleRate, float seconds) noexcept
{
    const int32_t length = windowLength == -1 ? FFTSizeFor(sampleRate, seconds) : windowLength;
    return length - length / overlap;
}

int32_t OversampledFilterbank::HopFor(int32_t overlap, int32_t sampleRate, float seconds) noexcept
{
    return FFTSizeFor(sampleRate, seconds) / overlap;
}

void OversampledFilterbank::SetResolution(int32_t overlap, int32_t windowLength, float seconds, float window)
{
    // Reads the configured rate, so Configure has to come first.
    const int32_t size = FFTSizeFor(sampleRate_, seconds);
    Init(size, size / overlap, windowLength, window);
}

void OversampledFilterbank::Init(int32_t fftSize, int32_t hop, int32_t windowLength, float window)
{
    fftSize_ = fftSize;
    hop_ = hop;
    windowLength_ = windowLength == -1 ? fftSize : windowLength;
    historyLength_ = windowLength_ - hop_;
    latency_ = windowLength_ - hop_;
    fft_.Resize(uint32_t(fftSize_));
    time_.assign(size_t(fftSize_), 0.0f);
    makeWindows(window);
    // Set after the buffers are built, since resizing may move them; this is also what ends a
    // Borrow.
    transform_ = &fft_;
    frame_ = time_.data();
    analysis_ = analysisWindow_.data();
    synthesis_ = synthesisWindow_.data();
    // Tested on the scaled values, which are what the calls read. The Blackman halves are computed
    // separately and may differ in the last bit, so symmetry is not assumed.
    analysisSymmetric_ = IsSymmetric(analysisWindow_);
    synthesisSymmetric_ = IsSymmetric(synthesisWindow_);
    if (channelCount_ > 0)
        sizeForChannels();
}

void OversampledFilterbank::makeWindows(float window)
{
    const int32_t n = windowLength_;
    analysisWindow_.assign(size_t(n), 0.0f);
    if (window >= 0.0f) {
        // Kaiser-Bessel-derived: the running sum of a Kaiser kernel, so that the squares of two halves
        // that overlap by half a window add up to 1.
        const double alpha = window;
        std::vector<double> runningSum(size_t(n / 2));
        double sum = 0.0;
        for (int32_t j = 0; j < n / 2; ++j) {
            const double t = 4.0 * j / n - 1.0;
            sum += BesselI0(M_PI * alpha * std::sqrt(std::max(0.0, 1.0 - t * t)));
            runningSum[size_t(j)] = sum;
        }
        // For n = 8 the loop covers t = -1, -0.5, 0 and 0.5; the 1.0 is the kernel's closing point
        // t = 1, where the Bessel function of 0 is 1.
        const double total = sum + 1.0;
        for (int32_t j = 0; j < n / 2; ++j) {
            const float w = float(std::sqrt(runningSum[size_t(j)] / total));
            analysisWindow_[size_t(j)] = w;
            analysisWindow_[size_t(n - 1 - j)] = w;
        }
    } else {
        for (int32_t j = 0; j < n; ++j) {
            const double phase = 2.0 * M_PI * (j + 0.5) / n;
            analysisWindow_[size_t(j)] = float(0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase));
        }
    }
    synthesisWindow_ = analysisWindow_;

    // Scaled so that the window products sum to the hop: frames a hop apart then add up to the input.
    double products = 0.0;
    for (int32_t j = 0; j < n; ++j)
        products += double(analysisWindow_[size_t(j)]) * synthesisWindow_[size_t(j)];
    // The two scales multiply to hop / products. The Kaiser-derived squares of an even n already
    // sum to n / 2, so there the analysis scale is 1 up to rounding; n = 1024 with hop 256 gives a
    // synthesis scale of 0.5.
    const float analysisScale = float((n / 2.0) / products);
    const float synthesisScale = float(hop_ / (n / 2.0));
    IPP::ScaleInPlace(uint32_t(n), analysisWindow_.data(), analysisScale);
    IPP::ScaleInPlace(uint32_t(n), synthesisWindow_.data(), synthesisScale);
}

void OversampledFilterbank::Borrow(OversampledFilterbank& lender) noexcept
{
    if (&lender == this || lender.fftSize_ != fftSize_ || fftSize_ <= 0)
        return;
    // Takes what the lender is using, which may itself be borrowed; the bank it came from must
    // then outlive this one too.
    transform_ = lender.transform_;
    frame_ = lender.frame_;
    auto same = [](const std::vector<float>& mine, const std::vector<float>& theirs) {
        return mine.size() == theirs.size()
            && std::memcmp(mine.data(), theirs.data(), sizeof(float) * mine.size()) == 0;
    };
    // Equal bits also keep this bank's symmetry flag true of the window it now reads.
    if (same(analysisWindow_, lender.analysisWindow_))
        analysis_ = lender.analysis_;
    if (same(synthesisWindow_, lender.synthesisWindow_))
        synthesis_ = lender.synthesis_;
}

void OversampledFilterbank::sizeForChannels()
{
    inputHistory_.Configure(channelCount_, 0, historyLength_, 0, true);
    outputTail_.Configure(channelCount_, 0, historyLength_, 0, true);
    const int32_t bins = fftSize_ / 2 + 1;
    binLowHz_.resize(size_t(bins));
    binHighHz_.resize(size_t(bins));
    const float binHz = float(sampleRate_) / float(fftSize_);
    for (int32_t k = 0; k < bins; ++k) {
        // At 48000 Hz and 1024 points a bin is 46.875 Hz wide, so bin 1 runs from 23.4375 to
        // 70.3125. The first and last bins are cut at 0 and half the rate.
        binLowHz_[size_t(k)] = k == 0 ? 0.0f : (float(k) - 0.5f) * binHz;
        binHighHz_[size_t(k)] = k == bins - 1 ? float(sampleRate_) / 2.0f : (float(k) + 0.5f) * binHz;
    }
}

void OversampledFilterbank::Analyze(const float* const* inputs, uint32_t frames, float* const* spectra,
    uint32_t inputOffset, uint32_t spectrumOffset, int32_t channels, float* frame) noexcept
{
    // The hop is 0 until Init, and the frame count below divides by it.
    if (hop_ <= 0)
        return;
    float* const built = frame ? frame : frame_;
    const int32_t run = channels < 0 ? channelCount_ : std::min(channels, channelCount_);
    const uint32_t count = frames / uint32_t(hop_);
    const uint32_t history = uint32_t(historyLength_);
    const uint32_t window = uint32_t(windowLength_);
    const uint32_t frameFloats = uint32_t(fftSize_) + 2;
    for (int32_t c = 0; c < run; ++c) {
        const float* input = inputs[c] + inputOffset;
        float* past = inputHistory_.GetChannel(c);
        for (uint32_t f = 0; f < count; ++f) {
            // The frame ends at sample (f + 1) x hop of this call; what lies before the call comes from
            // the end of the history.
            const int64_t start = int64_t(f + 1) * hop_ - int64_t(window);
            // With window 8 and hop 2, frame 0 starts at -6 and takes 6 samples from the history
            // and 2 from the input; frame 3 starts at 0 and lies wholly in the input.
            const uint32_t fromHistory = start < 0 ? uint32_t(std::min<int64_t>(-start, window)) : 0;
            if (fromHistory > 0)
                ApplyWindow<false>(
                    fromHistory, past + (history - uint32_t(-start)), analysis_, window, analysisSymmetric_, 0, built);
            const uint32_t fromInput = window - fromHistory;
            ApplyWindow<false>(fromInput, input + (start < 0 ? 0 : start), analysis_, window, analysisSymmetric_,
                fromHistory, built + fromHistory);
            // Pads a window shorter than the FFT, for each frame anew because the scratch may hold
            // leftovers. A window longer than the FFT would wrap the count.
            IPP::Zero32(uint32_t(fftSize_) - window, built + window);
            transform_->Forward(built, spectra[c] + spectrumOffset + size_t(f) * frameFloats);
        }
        // The history becomes the last samples of history and input together.
        if (frames >= history) {
            IPP::Copy32(history, input + (frames - history), past);
        } else if (frames > 0) {
            // Shifts before appending, once every frame has read the old history. With history 6
            // and 2 new samples, the last 4 move to the front and the 2 go behind them.
            IPP::Move32(history - frames, past + frames, past);
            IPP::Copy32(frames, input, past + (history - frames));
        }
    }
}

void OversampledFilterbank::Synthesize(float* const* outputs, uint32_t frames, const float* const* spectra,
    uint32_t outputOffset, uint32_t spectrumOffset, int32_t channels, float* frame) noexcept
{
    synthesize(outputs, frames, spectra, outputOffset, spectrumOffset, channels, frame);
}

void OversampledFilterbank::SynthesizeConsuming(float* const* outputs, uint32_t frames, float* const* spectra,
    uint32_t outputOffset, uint32_t spectrumOffset, int32_t channels, float* frame) noexcept
{
    synthesize(outputs, frames, spectra, outputOffset, spectrumOffset, channels, frame);
}

template <typename Spectra>
void OversampledFilterbank::synthesize(float* const* outputs, uint32_t frames, Spectra spectra, uint32_t outputOffset,
    uint32_t spectrumOffset, int32_t channels, float* frame) noexcept
{
    if (fftSize_ <= 0)
        return;
    float* const built = frame ? frame : frame_;
    const int32_t run = channels < 0 ? channelCount_ : std::min(channels, channelCount_);
    const uint32_t history = uint32_t(std::max(0, historyLength_));
    const uint32_t count = hop_ > 0 ? frames / uint32_t(hop_) : 0;
    const uint32_t window = uint32_t(windowLength_);
    const uint32_t frameFloats = uint32_t(fftSize_) + 2;
    for (int32_t c = 0; c < run; ++c) {
        float* output = outputs[c] + outputOffset;
        float* tail = outputTail_.GetChannel(c);
        const uint32_t carried = std::min(frames, history);
        // The tail goes out before it is shifted. With history 6 and 2 samples wanted, tail[0] and
        // tail[1] are written, the other 4 move to the front and the last 2 places are zeroed,
        // ready for this call's frames to add into.
        IPP::Copy32(carried, tail, output);
        IPP::Zero32(frames - carried, output + carried);
        if (frames < history)
            IPP::Move32(history - frames, tail + frames, tail);
        IPP::Zero32(carried, tail + (history - carried));

        for (uint32_t j = 0; j < count; ++j) {
            // The pointer type alone picks the transform: only spectra passed as non-const may be
            // overwritten.
            if constexpr (std::is_same_v<Spectra, float* const*>)
                transform_->InverseOverwriting(spectra[c] + spectrumOffset + size_t(j) * frameFloats, built);
            else
                transform_->Inverse(spectra[c] + spectrumOffset + size_t(j) * frameFloats, built);
            const uint32_t at = j * uint32_t(hop_);
            const uint32_t inBlock = std::min(window, frames - at);
            ApplyWindow<true>(inBlock, built, synthesis_, window, synthesisSymmetric_, 0, output + at);
            // A frame that runs past the block reaches its end, so the rest starts at the tail's
            // front. With window 8, hop 2 and 4 samples, frame 0 leaves 4 and frame 1 leaves 6,
            // which is window minus hop and just fills the tail.
            ApplyWindow<true>(
                window - inBlock, built + inBlock, synthesis_, window, synthesisSymmetric_, inBlock, tail);
        }
    }
}

bool OversampledFilterbank::ChannelStateEquals(int32_t channel, int32_t other) const noexcept
{
    const auto bytes = size_t(std::max(0, historyLength_)) * sizeof(float);
    return std::memcmp(inputHistory_.GetChannel(channel), inputHistory_.GetChannel(other), bytes) == 0
        && std::memcmp(outputTail_.GetChannel(channel), outputTail_.GetChannel(other), bytes) == 0;
}

// Calls limited by `channels` leave the later channels' state untouched; this brings such a
// channel level with one that was run.
void OversampledFilterbank::CopyChannelState(int32_t from, int32_t to) noexcept
{
    const auto history = uint32_t(std::max(0, historyLength_));
    IPP::Copy32(history, inputHistory_.GetChannel(from), inputHistory_.GetChannel(to));
    IPP::Copy32(history, outputTail_.GetChannel(from), outputTail_.GetChannel(to));
}

} // namespace DSP
