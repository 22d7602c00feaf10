#pragma once

#include "dsp/blocks/DataTail.h"
#include "dsp/blocks/FFTSetup.h"

#include <cstdint>
#include <vector>

namespace DSP {

/// Short-time Fourier analysis and overlap-add synthesis with a hop of a fraction of the FFT size.
/// Analysis followed by synthesis of unchanged spectra returns the input delayed by window length
/// minus hop. A spectrum frame is fftSize + 2 floats (fftSize/2 + 1 interleaved bins); the frames of one
/// call lie one after another. Callers pass frame counts that are multiples of the hop.
///
/// Configure, SetResolution and Init allocate; Analyze and Synthesize do not. One thread at a time.
class OversampledFilterbank {
public:
    /// Window kinds besides a Kaiser-Bessel-derived alpha of 0 or more.
    static constexpr float kBlackman = -2.0f;

    OversampledFilterbank() = default;
    virtual ~OversampledFilterbank() = default;

    virtual void Configure(int32_t channelCount, int32_t sampleRate, uint32_t maxBlockSize);
    virtual void Reset();

    /// The FFT is the smallest power of two from 8 up that spans 0.7 x seconds at the configured rate,
    /// and the hop that divided by overlap. windowLength -1 means the FFT size.
    void SetResolution(int32_t overlap, int32_t windowLength, float seconds, float window);
    void Init(int32_t fftSize, int32_t hop, int32_t windowLength, float window);

    /// frames / hop spectrum frames per channel, written at spectra[channel] + spectrumOffset. With
    /// `channels` at or above zero only that many channels from the first are analysed; the others keep
    /// their history. `frame`, when given, is where the frames are built in place of `FrameScratch()`:
    /// the FFT size's floats on a boundary of kFrameAlignmentBytes, which the call leaves nothing in.
    void Analyze(const float* const* inputs, uint32_t frames, float* const* spectra, uint32_t inputOffset,
        uint32_t spectrumOffset, int32_t channels = -1, float* frame = nullptr) noexcept;
    /// Overlap-adds frames / hop spectrum frames per channel, writing exactly frames samples; `channels`
    /// and `frame` as for Analyze.
    void Synthesize(float* const* outputs, uint32_t frames, const float* const* spectra, uint32_t outputOffset,
        uint32_t spectrumOffset, int32_t channels = -1, float* frame = nullptr) noexcept;
    /// Synthesize for a caller done with the spectra: each inverse transform runs on its spectrum, which
    /// it overwrites, and writes into the bank's frame, rather than through the transform's arrays.
    /// The output is the same bit for bit.
    void SynthesizeConsuming(float* const* outputs, uint32_t frames, float* const* spectra, uint32_t outputOffset,
        uint32_t spectrumOffset, int32_t channels = -1, float* frame = nullptr) noexcept;
    /// Where a frame lent to the calls above must start, as the transform's own arrays do.
    static constexpr uint32_t kFrameAlignmentBytes = 64;

    /// Whether channel `channel` keeps the same history and overlap tail as `other`, bit for bit: then
    /// the same input and spectra give both the same spectra and output.
    bool ChannelStateEquals(int32_t channel, int32_t other) const noexcept;
    /// Gives channel `to` the history and tail of `from`, as if it had been fed what `from` was.
    void CopyChannelState(int32_t from, int32_t to) noexcept;

    static int32_t FFTSizeFor(int32_t sampleRate, float seconds) noexcept;
    static int32_t LatencyFor(int32_t overlap, int32_t windowLength, int32_t sampleRate, float seconds) noexcept;
    static int32_t HopFor(int32_t overlap, int32_t sampleRate, float seconds) noexcept;

    /// The FFT size's floats in which the bank builds each frame: it keeps nothing there between calls,
    /// so a caller may use them as work space in between.
    float* FrameScratch() noexcept { return frame_; }

    /// Builds its frames in `lender`'s frame and runs `lender`'s transform, and reads `lender`'s windows
    /// wherever they hold the same values as its own, for two banks of one FFT size that run one after the other on one
    /// thread: the second then finds in cache what the first has just been through, rather than fetching its own
    /// copies. The output is the same bit for bit. Init undoes it. `lender` must outlive this bank and
    /// keep its set-up while this one borrows; not on the audio thread.
    void Borrow(OversampledFilterbank& lender) noexcept;

    int32_t GetFFTSize() const noexcept { return fftSize_; }
    int32_t GetHop() const noexcept { return hop_; }
    int32_t GetWindowLength() const noexcept { return windowLength_; }
    int32_t GetLatency() const noexcept { return latency_; }
    const std::vector<float>& GetBinLowEdges() const noexcept { return binLowHz_; }
    const std::vector<float>& GetBinHighEdges() const noexcept { return binHighHz_; }

private:
    void sizeForChannels();
    void makeWindows(float window);
    template <typename Spectra>
    void synthesize(float* const* outputs, uint32_t frames, Spectra spectra, uint32_t outputOffset,
        uint32_t spectrumOffset, int32_t channels, float* frame) noexcept;

    std::vector<float> binLowHz_;
    std::vector<float> binHighHz_;
    uint32_t maxBlockSize_ = 0;
    int32_t channelCount_ = 0;
    int32_t sampleRate_ = 0;
    int32_t latency_ = 0;
    int32_t fftSize_ = 0;
    int32_t windowLength_ = 0;
    int32_t hop_ = 0;
    int32_t historyLength_ = 0;
    FFTSetup fft_;
    std::vector<float> time_;
    std::vector<float> analysisWindow_;
    std::vector<float> synthesisWindow_;
    /// What the calls work on: the bank's own transform, frame and windows, or a lender's.
    FFTSetup* transform_ = &fft_;
    float* frame_ = nullptr;
    const float* analysis_ = nullptr;
    const float* synthesis_ = nullptr;
    /// Whether each window is the same read from either end, to the bit: then only its first half is
    /// read, forwards and back, and a frame touches half the window's lines.
    bool analysisSymmetric_ = false;
    bool synthesisSymmetric_ = false;
    DataTailCirc inputHistory_;
    DataTailCirc outputTail_;
};

} // namespace DSP
