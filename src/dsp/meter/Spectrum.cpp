/*
 * Turns incoming audio blocks into magnitude spectra, in single bins or frequency bands, and hands
 * them to a result stream without altering the audio. The audio thread passes a block through the
 * pre-delay into overlapping frames, one per stream. A full frame is windowed, transformed,
 * reduced to values and averaged, then copied into a result record. Parameter callbacks store the
 * settings and rerun one configuration sequence that resizes and clears the streams within
 * capacity reserved beforehand. Subscription tokens raise a per-stream counter that decides which
 * streams are analysed, and drop their pointer when the element signals its destruction.
 */
#include "dsp/meter/Spectrum.h"

#include "dsp/blocks/FFT.h"
#include "dsp/blocks/FloatingPointGuard.h"
#include "dsp/blocks/Windows.h"
#include "dsp/framework/ElementHost.h"

#include <algorithm>
#include <cmath>

namespace DSP::Meter::SpectrumMeter {

namespace {

// The position of a label is the parameter value, so the order must follow Spectrum::Type: index 2
// is Critical and index 3 is Octave. The other label tables are tied to their index tables in the
// same way.
const char* const kTypeLabels[] = {"Linear", "1/3 Octave", "Critical", "Full Octave"};
const char* const kAverageLabels[] = {"Real Time", "1 sec", "3 secs", "5 secs", "10 secs", "Infinite"};
const char* const kWindowSizeLabels[] = {"512", "1024", "2048", "4096", "8192"};
const char* const kOverlapLabels[] = {"0%", "50%", "75%", "87.5%"};
const char* const kWindowTypeLabels[] = {"Hamming", "Blackman", "Bartlett", "Kaiser", "Hann"};
const char* const kPeakHoldLabels[] = {"5", "250", "500", "1000", "5000", "Infinite"};
const char* const kDisplayModeLabels[] = {"Follow Module", "Stereo Average (Mid)", "Stereo Difference (Side)",
    "Average/Diff (Mid/Side)", "Left/Right", "Stereo Maximum", "Hybrid Stereo Width"};

constexpr std::uint32_t kMaxFrame = 8192;
constexpr std::uint32_t kMaxValues = kMaxFrame / 2 + 1;
constexpr std::uint32_t kMaxBands = 32;
// Powers of two for the frame lengths: 2^9 = 512 up to 2^13 = 8192. A new entry in kWindowSizes
// outside this range would find no prepared transform.
constexpr std::uint32_t kFirstOrder = 9;
constexpr std::uint32_t kLastOrder = 13;
/// The smallest hop any setting gives: 512 samples at 87.5 % overlap.
constexpr std::uint32_t kSmallestHop = 64;
constexpr float kLongestAverageMs = 10000.0f;
constexpr float kDither = 1e-10f;

// Lower band edges in Hz, ascending. A band runs from its edge to the next one, and the last band
// is open at the top. Entries from count onwards stay zero and must not be read as edges.
struct BandTable {
    std::array<float, kMaxBands> edges{};
    std::uint32_t count = 0;
};

// Three steps double the frequency: edge 0 is 20 Hz, edge 3 is 40 Hz and edge 31 about 25803 Hz.
// The table is built on the first call and shared afterwards.
const BandTable& thirdOctaveBands()
{
    static const BandTable table = [] {
        BandTable t;
        t.count = 32;
        for (std::uint32_t i = 0; i < t.count; ++i)
            t.edges[i] = static_cast<float>(20.0 * std::exp2(i / 3.0));
        return t;
    }();
    return table;
}

// Each edge doubles the one before, from 20 Hz at index 0 to 20480 Hz at index 10.
const BandTable& octaveBands()
{
    static const BandTable table = [] {
        BandTable t;
        t.count = 11;
        for (std::uint32_t i = 0; i < t.count; ++i)
            t.edges[i] = static_cast<float>(20.0 * std::exp2(static_cast<double>(i)));
        return t;
    }();
    return table;
}

const BandTable& criticalBands()
{
    static const BandTable table = [] {
        BandTable t;
        const float edges[] = {20, 100, 200, 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320, 2700,
            3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500, 20000};
        // Must equal the number of edges listed above; a larger count would bring in the zero
        // entries behind them and break the ascending order.
        t.count = 26;
        std::copy(std::begin(edges), std::end(edges), t.edges.begin());
        return t;
    }();
    return table;
}

// Number of output values per frame. Band types depend on their table alone, while Linear gives
// one value per bin: 4096 samples make 2049 values.
std::uint32_t valueCountFor(unsigned type, std::uint32_t frameLength)
{
    switch (static_cast<Spectrum::Type>(type)) {
    case Spectrum::Type::ThirdOctave:
        return thirdOctaveBands().count;
    case Spectrum::Type::Critical:
        return criticalBands().count;
    case Spectrum::Type::Octave:
        return octaveBands().count;
    case Spectrum::Type::Linear:
        break;
    }
    return frameLength / 2 + 1;
}

// Adds a tiny square wave: 128 values up, 128 values down. The phase carries over between calls
// and wraps at 256, so a run of 4096 values leaves it unchanged while 4098 values move it on by 2.
void addDither(float* values, std::uint32_t count, std::uint8_t& phase)
{
    for (std::uint32_t i = 0; i < count; ++i)
        values[i] += static_cast<std::uint8_t>(phase + i) < 128 ? kDither : -kDither;
    phase = static_cast<std::uint8_t>(phase + count);
}

} // namespace

Spectrum::Spectrum(ElementHost* host, ChannelConfig config, const SpectrumOptions& options, float sampleRate)
    : ElementDispatcher(host, "Spectrum Meter", sampleRate, config)
    // One stream or four: any other value would leave streams unprepared, so it means one.
    , mode_(options.mode == 0 ? 0u : 1u)
{
    init(options);
}

// The signal goes out while the streams still exist, so tokens let go of the element before its
// counters vanish. The delegate follows because its callback captures this element.
Spectrum::~Spectrum()
{
    destroyedSignal_.emit();
    resultDelegate_.reset();
}

// The order matters: buffers are reserved first, then parameters registered, then the streams
// configured, and the delegate comes last because its callback reads the output sizes that
// reconfigure() sets.
void Spectrum::init(const SpectrumOptions& options)
{
    maxPreDelay_ = options.maxPreDelay;
    const unsigned channels = GetNumChannels();
    preDelayLines_.resize(channels);
    for (auto& line : preDelayLines_)
        line.samples.reserve(maxPreDelay_);
    // One buffer per channel, as long as the largest block. processInPlace() takes its frame limit
    // from this size.
    delayedInput_.assign(channels, std::vector<float>(GetMaxBlockSize(), 0.0f));
    channelScale_ = channels > 0 ? 1.0f / static_cast<float>(channels) : 1.0f;

    reserveStreams();
    // The transforms are prepared here for all frame lengths, so analyseStream() merely looks one
    // up.
    for (std::uint32_t order = kFirstOrder; order <= kLastOrder; ++order)
        GetHost()->PrepareFFT(order);

    // Any setting that changes the meaning or number of the values restarts the measurement, since
    // old averages could not be mixed with new ones.
    auto reconfigureOn = [this](unsigned) { reconfigure(); };
    auto windowChange = [this](unsigned) {
        updateEffectiveWindow();
        reconfigure();
    };
    RegisterBoolParam(kFill, "Spectrum Fill", false, &spectrumFill_).Config();
    RegisterBoolParam(kShowPeakHold, "Spectrum Show Peak Hold", false, &showPeakHold_);
    RegisterBoolParam(kFlipChannelPhase, "Spectrum Flip Channel Phase", false, &flipChannelPhase_).Internal();
    RegisterEnumParamFn(kType, "Spectrum Type", {0u, 3u}, 0u, kTypeLabels, &spectrumType_, windowChange);
    RegisterEnumParamFn(
        kAverageWindow, "Spectrum Average Window Size", {0u, 5u}, 0u, kAverageLabels, &averageWindow_, reconfigureOn);
    RegisterEnumParamFn(
        kWindowSize, "Spectrum Window Size", {0u, 4u}, 3u, kWindowSizeLabels, &windowSize_, windowChange);
    RegisterEnumParamFn(kOverlap, "Spectrum Overlap", {0u, 3u}, 1u, kOverlapLabels, &overlap_, reconfigureOn);
    RegisterEnumParamFn(
        kWindowType, "Spectrum Window Type", {0u, 4u}, 4u, kWindowTypeLabels, &windowType_, reconfigureOn);
    RegisterEnumParam(kPeakHoldTime, "Spectrum Peak Hold Time", {0u, 5u}, 2u, kPeakHoldLabels, &peakHoldTime_);
    // The delay is counted in samples, and its upper limit is the capacity reserved for the lines
    // above.
    RegisterFloatParamFn(kPreDelay, "Pre Spectrum Delay Time", {0.0f, static_cast<float>(maxPreDelay_)}, 0.0f,
        &preDelay_, [this](float samples) { setPreDelay(samples); })
        .Config();
    RegisterEnumParamFn(
        kDisplayMode, "Spectrum Display Mode", {0u, 6u}, 0u, kDisplayModeLabels, &displayMode_, reconfigureOn)
        .Config();
    CompleteParamRegistration();
    reconfigure();

    resultDelegate_ = std::make_unique<MeterResultDelegate<SpectrumMeterResult>>(this,
        options.streamName.value_or(String("Spectrum meter stream")),
        [this](SpectrumMeterResult& result) { ConfigureResult(result); });
}

// Reserves the worst case for the streams in use. Growing the history store may move it and leave
// the pointers in historySlots stale, so a caller must run reconfigure() afterwards, which
// rebuilds them.
void Spectrum::reserveStreams()
{
    // Enough for every setting at this sample rate: the 10-second average at the smallest hop of each
    // frame length, and a slot table for a hop of 64, the smallest any setting gives.
    std::size_t historyValues = 0;
    // Slots times values is compared for each length because rounding shifts the maximum. At 48
    // kHz, 8192 samples need 118 slots of 4097 values, 483446 in all, and 512 samples need 1875
    // slots of 257 values, 481875 in all.
    for (std::uint32_t n : kWindowSizes)
        historyValues = std::max<std::size_t>(historyValues,
            std::size_t(slotCount(n, static_cast<std::uint32_t>(kOverlapFractions.size() - 1), kLongestAverageMs))
                * (n / 2 + 1));
    const float rate = GetSampleRate();
    const std::size_t slots = static_cast<std::size_t>(
        std::max(0.0f, std::ceil(rate * (kLongestAverageMs * 0.001f) / kSmallestHop * 0.25f)));
    for (unsigned s = 0; s < kStreamCount; ++s) {
        if (!isUsed(s))
            continue;
        SpectrumStream& stream = streams_[s];
        // This value matches no window type, so the next applyWindow() builds the window afresh.
        stream.windowCacheType = SpectrumStream::kNoWindow;
        stream.frame.reserve(kMaxFrame);
        // A real transform of N samples yields N/2 + 1 complex bins, which take N + 2 floats.
        stream.spectrum.reserve(kMaxFrame + 2);
        stream.overlapStore.reserve(kMaxFrame);
        stream.output.reserve(kMaxValues);
        stream.accumulator.reserve(kMaxValues);
        stream.window.reserve(kMaxFrame);
        stream.bandPower.reserve(kMaxBands);
        stream.bandBins.reserve(kMaxBands);
        stream.historyStore.reserve(historyValues);
        stream.historySlots.reserve(slots);
    }
}

void Spectrum::OnAudioConfigurationChanged()
{
    // A new rate changes how many history slots the averages need; this runs on the UI thread.
    reserveStreams();
    reconfigure();
}

// Reads the parameters as seen by the given thread rather than the members the audio code uses.
// The defaults, 4096 samples at 50%, give 4096 - 2048 = 2048.
unsigned Spectrum::GetHopSize(ElementThreadID side) const
{
    const unsigned sizeIndex = std::min<unsigned>(GetEnumParamValue(side, kWindowSize), kWindowSizes.size() - 1);
    const unsigned overlapIndex = std::min<unsigned>(GetEnumParamValue(side, kOverlap), kOverlapFractions.size() - 1);
    const float n = static_cast<float>(kWindowSizes[sizeIndex]);
    return static_cast<unsigned>(std::round(n - kOverlapFractions[overlapIndex] * n));
}

// Sizing the arrays here gives them the capacity that publish() later fills without growing them.
void Spectrum::ConfigureResult(SpectrumMeterResult& result) const
{
    const unsigned used = mode_ == 1 ? 1 : kStreamCount;
    for (unsigned s = 0; s < used; ++s)
        result.spectra[s].assign(streams_[s].output.size(), 0.0f);
}

// Band types ignore the chosen window size and take the longest frame, because the low bands are
// narrow. At 48 kHz, 512 samples put bins about 93 Hz apart, while the first third-octave band is
// some 5 Hz wide.
void Spectrum::updateEffectiveWindow()
{
    effectiveWindowIndex_ = spectrumType_ == static_cast<unsigned>(Type::Linear)
        ? std::min<unsigned>(windowSize_, kWindowSizes.size() - 1)
        : static_cast<unsigned>(kWindowSizes.size() - 1);
}

// The frame length must be settled first, and configureStreams() must run before
// configureAveraging(), which lays out the history by valueCount. The call discards the output and
// averages gathered so far.
void Spectrum::reconfigure()
{
    updateEffectiveWindow();
    configureStreams();
    configureOverlap();
    configureAveraging();
}

void Spectrum::configureStreams()
{
    const std::uint32_t n = kWindowSizes[effectiveWindowIndex_];
    const std::uint32_t values = valueCountFor(spectrumType_, n);
    for (unsigned s = 0; s < kStreamCount; ++s) {
        if (!isUsed(s))
            continue;
        SpectrumStream& stream = streams_[s];
        stream.frame.resize(n);
        // Collection starts at the front again, so old samples in the frame are overwritten before
        // the next analysis and need no clearing.
        stream.writePosition = 0;
        stream.output.assign(values, 0.0f);
        stream.accumulator.assign(values, 0.0f);
        stream.valueCount = values;
        stream.framesInSlot = 0;
        // The zeroed output counts as new, so publish() may send it.
        stream.fresh = true;
        stream.infiniteFrames = 0.0f;
    }
}

void Spectrum::configureOverlap()
{
    const std::uint32_t n = kWindowSizes[effectiveWindowIndex_];
    const float fraction = kOverlapFractions[std::min<std::size_t>(overlap_, kOverlapFractions.size() - 1)];
    for (unsigned s = 0; s < kStreamCount; ++s) {
        if (!isUsed(s))
            continue;
        SpectrumStream& stream = streams_[s];
        // The fractions are exact in binary, so the product is a whole number: 4096 at 75% keeps
        // 3072 samples and takes in 1024 new ones. The result stays below N, which guarantees room
        // for input after each frame.
        stream.overlapSamples = static_cast<std::uint32_t>(static_cast<float>(n) * fraction);
        stream.overlapStore.resize(stream.overlapSamples);
    }
}

// Number of frames averaged into one history slot: 1 for 1 sec, 2 for 3 secs (1.2 rounded up), 2
// for 5 secs and 4 for 10 secs. It is at least 1, so subtracting one from it cannot wrap.
std::uint32_t Spectrum::slotFrames() const
{
    const float ms = kAverageWindowMs[std::min<std::size_t>(averageWindow_, kAverageWindowMs.size() - 1)];
    return static_cast<std::uint32_t>(std::max(1.0f, std::ceil(ms * 4.0f / 10000.0f)));
}

// Number of history slots for an averaging time. At 48 kHz, 4096 samples at 50% and 10 seconds:
// 480000 / 2048 * 0.25 = 58.6, rounded up to 59.
std::uint32_t Spectrum::slotCount(std::uint32_t frameLength, std::uint32_t overlapIndex, float averageMs) const
{
    const float fraction = kOverlapFractions[std::min<std::size_t>(overlapIndex, kOverlapFractions.size() - 1)];
    const float hop = std::trunc((1.0f - fraction) * static_cast<float>(frameLength));
    const float slots = std::ceil(GetSampleRate() * (averageMs * 0.001f) / hop * 0.25f);
    // A sample rate of zero gives no slots, and the averaging code must cope with that.
    return slots > 0.0f ? static_cast<std::uint32_t>(slots) : 0u;
}

// Expects valueCount to match the current type and frame length. Timed settings lay the history
// out as rows of valueCount floats, one row per slot.
void Spectrum::configureAveraging()
{
    const bool timed = averageWindow_ != kRealTime && averageWindow_ < kInfinite;
    const std::uint32_t n = kWindowSizes[effectiveWindowIndex_];
    for (unsigned s = 0; s < kStreamCount; ++s) {
        if (!isUsed(s))
            continue;
        SpectrumStream& stream = streams_[s];
        stream.historyWrite = 0;
        stream.historyFilled = 0;
        // Real Time and Infinite work from the output alone. Clearing keeps the reserved capacity
        // for a later switch to a timed setting.
        if (!timed) {
            stream.historyStore.clear();
            stream.historySlots.clear();
            continue;
        }
        std::uint32_t slots = slotCount(n, overlap_, kAverageWindowMs[averageWindow_]);
        // The capacities cover every setting at the element's rate; never grow on the audio thread.
        slots = std::min<std::uint32_t>(slots, static_cast<std::uint32_t>(stream.historySlots.capacity()));
        // Bounds the rows by what the store can hold, and the test avoids dividing by zero.
        if (stream.valueCount != 0)
            slots = std::min<std::uint32_t>(
                slots, static_cast<std::uint32_t>(stream.historyStore.capacity() / stream.valueCount));
        stream.historySlots.resize(slots);
        stream.historyStore.assign(std::size_t(slots) * stream.valueCount, 0.0f);
        for (std::uint32_t i = 0; i < slots; ++i)
            stream.historySlots[i] = stream.historyStore.data() + std::size_t(i) * stream.valueCount;
    }
}

// Truncates to whole samples, so 12.9 becomes 12, and negative input becomes 0. A change refills
// the lines with silence, which restarts the delay. Length 0 leaves the lines empty, which
// delayInput() takes as no delay.
void Spectrum::setPreDelay(float samples)
{
    const std::uint32_t length
        = std::min<std::uint32_t>(samples > 0.0f ? static_cast<std::uint32_t>(samples) : 0u, maxPreDelay_);
    for (auto& line : preDelayLines_) {
        line.samples.assign(length, 0.0f);
        line.position = 0;
    }
    preDelayed_ = length != 0 && !preDelayLines_.empty();
}

// Runs over all four streams without asking which are used, since the vectors of unused ones are
// empty. The closing reconfigure() then rewinds the write positions and history counters.
void Spectrum::OnReset()
{
    for (unsigned s = 0; s < kStreamCount; ++s) {
        SpectrumStream& stream = streams_[s];
        stream.infiniteFrames = 0.0f;
        std::fill(stream.frame.begin(), stream.frame.end(), 0.0f);
        std::fill(stream.historyStore.begin(), stream.historyStore.end(), 0.0f);
        std::fill(stream.output.begin(), stream.output.end(), 0.0f);
        std::fill(stream.accumulator.begin(), stream.accumulator.end(), 0.0f);
        stream.framesInSlot = 0;
    }
    reconfigure();
}

void Spectrum::delayInput(unsigned frames, float* const* channels, bool analysing)
{
    for (std::size_t c = 0; c < preDelayLines_.size(); ++c) {
        PreDelayLine& line = preDelayLines_[c];
        float* out = delayedInput_[c].data();
        const float* in = channels[c];
        if (line.samples.empty()) {
            // Without a line the delayed input is the block itself, which only the analysis reads.
            if (analysing)
                std::copy(in, in + frames, out);
            continue;
        }
        const std::uint32_t length = static_cast<std::uint32_t>(line.samples.size());
        // Reading before writing at the same position delays by exactly the line length: with
        // three samples, the input 1, 2, 3, 4 comes out as 0, 0, 0, 1.
        for (unsigned i = 0; i < frames; ++i) {
            out[i] = line.samples[line.position];
            line.samples[line.position] = in[i];
            if (++line.position == length)
                line.position = 0;
        }
    }
}

// Cuts the block wherever a frame fills up, so one block may finish several frames and one frame
// may span several blocks.
void Spectrum::processInPlace(unsigned int frames, float* const* channels)
{
    // Neither analysed nor delayed, a block leaves nothing behind.
    const bool analysing = analysisEnabled_.load(std::memory_order_relaxed);
    if (!analysing && !preDelayed_)
        return;
    // Limits the block to the prepared buffers. With no channels the limit is zero, so the code
    // below can rely on delayedInput_[0].
    frames = std::min<unsigned>(frames, static_cast<unsigned>(delayedInput_.empty() ? 0 : delayedInput_[0].size()));
    // The delay only moves samples, so it needs neither the guard nor the listeners below.
    delayInput(frames, channels, analysing);
    if (!analysing || frames == 0)
        return;

    // Averages and the falling display approach zero in silence; keep them out of denormals.
    Util::ScopedFloatingPointGuard denormals;
    // Read once per block, so analysis and publishing agree even if a token changes a counter on
    // the UI thread meanwhile.
    std::array<bool, kStreamCount> listened{};
    for (unsigned s = 0; s < kStreamCount; ++s)
        listened[s] = isUsed(s) && streams_[s].subscribers.load(std::memory_order_relaxed) != 0;

    const std::size_t channelCount = delayedInput_.size();
    unsigned done = 0;
    // With 4096 samples, 50% overlap and a write position of 3900, a block of 512 is split: 196
    // samples complete the frame, and the other 316 go in from position 2048.
    while (done < frames) {
        unsigned chunk = frames - done;
        for (unsigned s = 0; s < kStreamCount; ++s)
            if (isUsed(s))
                chunk = std::min<unsigned>(
                    chunk, static_cast<unsigned>(streams_[s].frame.size()) - streams_[s].writePosition);

        auto target = [&](unsigned s) { return streams_[s].frame.data() + streams_[s].writePosition; };
        if (channelCount < 2) {
            const float* source = delayedInput_[0].data() + done;
            for (unsigned s = 0; s < kStreamCount; ++s)
                if (isUsed(s))
                    std::copy(source, source + chunk, target(s));
        } else {
            // Stream 0 collects the sum of all channels in place and is then scaled, so left 1.0
            // and right 0.5 give 0.75.
            float* mean = target(0);
            std::fill(mean, mean + chunk, 0.0f);
            for (std::size_t c = 0; c < channelCount; ++c) {
                const float* source = delayedInput_[c].data() + done;
                for (unsigned i = 0; i < chunk; ++i)
                    mean[i] += source[i];
            }
            for (unsigned i = 0; i < chunk; ++i)
                mean[i] *= channelScale_;
            // Side, left and right come from the first two channels, whatever the channel count.
            // With two channels, 1.0 and 0.5 give a side value of (1.0 - 0.5) * 0.5 = 0.25.
            if (mode_ == 0) {
                const float* left = delayedInput_[0].data() + done;
                const float* right = delayedInput_[1].data() + done;
                float* side = target(1);
                for (unsigned i = 0; i < chunk; ++i)
                    side[i] = (left[i] - right[i]) * channelScale_;
                std::copy(left, left + chunk, target(2));
                std::copy(right, right + chunk, target(3));
            }
        }

        bool productive = false;
        for (unsigned s = 0; s < kStreamCount; ++s) {
            if (!isUsed(s))
                continue;
            SpectrumStream& stream = streams_[s];
            stream.writePosition += chunk;
            if (stream.writePosition < stream.frame.size())
                continue;
            if (listened[s]) {
                analyseStream(s);
                productive = true;
            } else {
                // Even without a listener the position must go back. A full frame would make the
                // next chunk zero samples long, and the loop would never end.
                stream.writePosition = stream.overlapSamples;
            }
        }
        if (productive)
            publish(listened);
        done += chunk;
    }
}

// Prefers overwriting the newest waiting record to queueing another. Otherwise a free record is
// taken when the delegate is publishing and its phase is due.
void Spectrum::publish(const std::array<bool, kStreamCount>& listened)
{
    MeterResultDelegate<SpectrumMeterResult>& delegate = *resultDelegate_;
    MeterResultManager<SpectrumMeterResult>& manager = *delegate.manager;
    SpectrumMeterResult* result = nullptr;
    if (!manager.filledList.empty()) {
        // The record still waiting for the shuttle takes the newer spectrum and keeps its time.
        result = manager.filledList.back();
        // Taken off the list first, because the record is handed in again through
        // addFilledResult() at the end.
        manager.filledList.pop_back();
    } else if (delegate.isPublishing(true) && delegate.advancePhase()) {
        result = manager.takeFreeResult();
    }
    // Without a record the fresh flags stay set, so the values are offered again after the next
    // analysed frame.
    if (result == nullptr)
        return;

    for (unsigned s = 0; s < kStreamCount; ++s) {
        SpectrumStream& stream = streams_[s];
        if (!listened[s] || !stream.fresh)
            continue;
        // A record prepared for a smaller analysis carries what fits; its arrays never grow here.
        std::vector<float>& values = result->spectra[s];
        const std::size_t count = std::min(stream.output.size(), values.capacity());
        values.resize(count);
        std::copy(stream.output.begin(), stream.output.begin() + static_cast<std::ptrdiff_t>(count), values.begin());
        stream.fresh = false;
        // The Real Time display may fall only once its peak has been sent, so short peaks between
        // two records are not lost.
        stream.decayPending = true;
    }
    result->binCount = static_cast<std::uint32_t>(result->spectra[0].size());
    result->fftSize = kWindowSizes[std::min<std::size_t>(windowSize_, kWindowSizes.size() - 1)];
    result->sequence = 0;
    manager.addFilledResult(result, {});
}

// Processes one full frame and leaves the stream ready for more input. The tail has to be saved
// before applyWindow(), which changes the frame in place; otherwise the overlap would be windowed
// twice.
void Spectrum::analyseStream(unsigned index)
{
    SpectrumStream& stream = streams_[index];
    const std::uint32_t n = static_cast<std::uint32_t>(stream.frame.size());
    const float rate = GetSampleRate();
    if (stream.decayPending) {
        // Lowers the held peaks by one hop's worth of fall. At 120 dB per second, a hop of 2048
        // and 48 kHz that is 5.12 dB, a factor of about 0.55.
        if (averageWindow_ == kRealTime) {
            const float fall
                = std::pow(10.0f, -0.05f * stream.decayRate * static_cast<float>(n - stream.overlapSamples) / rate);
            for (float& value : stream.output)
                value *= fall;
        }
        stream.decayPending = false;
    }
    if (stream.overlapSamples != 0)
        std::copy(stream.frame.end() - stream.overlapSamples, stream.frame.end(), stream.overlapStore.begin());

    applyWindow(stream);
    addDither(stream.frame.data(), n, timeDitherPhase_);

    if (stream.spectrum.size() < n + 2)
        stream.spectrum.resize(n + 2);
    // Finds the power of two for the frame length: 4096 gives 12.
    std::uint32_t order = 0;
    while ((1u << order) < kWindowSizes[effectiveWindowIndex_])
        ++order;
    ElementHost* host = GetHost();
    IPP::FFTState_Float* fft = host->GetFFT(order);
    // If no transform of the right size is available, the output stays as it was and is not marked
    // fresh, but the frame is still rewound below so that input can continue.
    if (fft != nullptr && fft->size == n) {
        IPP::FFTForwardFloat(stream.frame.data(), stream.spectrum.data(), fft, host->GetFFTWorkBuffer());
        addDither(stream.spectrum.data(), n + 2, spectrumDitherPhase_);
        switch (static_cast<Type>(spectrumType_)) {
        case Type::Linear:
            computeLinearSpectrum(stream);
            break;
        case Type::ThirdOctave:
            computeBandSpectrum(thirdOctaveBands().edges.data(), thirdOctaveBands().count, stream);
            break;
        case Type::Octave:
            computeBandSpectrum(octaveBands().edges.data(), octaveBands().count, stream);
            break;
        case Type::Critical:
            computeBandSpectrum(criticalBands().edges.data(), criticalBands().count, stream);
            break;
        }
        stream.fresh = true;
    }

    // The saved, unwindowed tail becomes the start of the next frame, and new samples are written
    // behind it.
    std::copy(stream.overlapStore.begin(), stream.overlapStore.end(), stream.frame.begin());
    stream.writePosition = stream.overlapSamples;
}

// The window is kept per stream and rebuilt when its type or length changes, so the usual frame
// costs one multiplication per sample.
void Spectrum::applyWindow(SpectrumStream& stream)
{
    const std::uint32_t n = static_cast<std::uint32_t>(stream.frame.size());
    if (stream.windowCacheType != windowType_ || stream.window.size() != n) {
        stream.window.assign(n, 1.0f);
        float* w = stream.window.data();
        switch (static_cast<WindowType>(windowType_)) {
        case WindowType::Hamming:
            IPP::WindowHamming(n, w);
            break;
        case WindowType::Blackman:
            // -0.16 gives the classic 0.42 / 0.5 / 0.08 window and its -58 dB side lobes.
            IPP::WindowBlackman(n, w, -0.16f);
            break;
        case WindowType::Bartlett:
            IPP::WindowBartlett(n, w);
            break;
        case WindowType::Kaiser:
            IPP::WindowKaiser(n, w, 24.0f / static_cast<float>(n));
            break;
        case WindowType::Hann:
            IPP::WindowHann(n, w);
            break;
        }
        // Unit mean square, so that the window keeps the signal's power.
        double energy = 0.0;
        for (float v : stream.window)
            energy += double(v) * double(v);
        // Scales by sqrt(N / energy). A Hann window has an energy of about 3N/8, which gives a
        // factor near 1.63.
        const float scale = static_cast<float>(std::sqrt(double(n)) / std::sqrt(energy));
        for (float& v : stream.window)
            v *= scale;
        stream.windowCacheType = windowType_;
    }
    for (std::uint32_t i = 0; i < n; ++i)
        stream.frame[i] *= stream.window[i];
}

// Called at most once per value and frame. It reads the frame and slot counters but leaves them
// alone, because all values of a frame must see the same ones; finishAveraging() moves them on.
void Spectrum::averageValue(SpectrumStream& stream, std::uint32_t index, float magnitude)
{
    float& out = stream.output[index];
    // Holds the maximum until analyseStream() lowers it after a publish.
    if (averageWindow_ == kRealTime) {
        if (magnitude > out)
            out = magnitude;
        return;
    }
    if (averageWindow_ >= kInfinite) {
        // Running mean over all frames since the last restart: with a mean of 2 after 3 frames, a
        // new 6 gives (2 * 3 + 6) / 4 = 3.
        const float n = stream.infiniteFrames;
        out = (out * n + magnitude) / (n + 1.0f);
        return;
    }
    const std::uint32_t slots = static_cast<std::uint32_t>(stream.historySlots.size());
    float& sum = stream.accumulator[index];
    sum += magnitude;
    // Until the last frame of a slot arrives, the magnitude is just summed and the output stays
    // put. At 10 secs that is when framesInSlot reaches 3.
    if (slots == 0 || stream.framesInSlot != slotFrames() - 1)
        return;
    sum /= static_cast<float>(slotFrames());
    const float c = static_cast<float>(stream.historyFilled);
    float* slot = stream.historySlots[stream.historyWrite];
    // In a full history the write slot is the oldest, so its value leaves the mean as the new one
    // enters: with 4 slots, mean 3, oldest 1 and new 5, (12 - 1 + 5) / 4 = 4. Before that the mean
    // grows: one slot at 2 and a new 4 give 3.
    if (stream.historyFilled == slots)
        out = (out * c - slot[index] + sum) / c;
    else
        out = (out * c + sum) / (c + 1.0f);
    slot[index] = sum;
}

// Must run once per frame, after the last averageValue() call. Moving on earlier would spread one
// frame's values over two history slots.
void Spectrum::finishAveraging(SpectrumStream& stream)
{
    if (averageWindow_ == kRealTime)
        return;
    if (averageWindow_ >= kInfinite) {
        stream.infiniteFrames += 1.0f;
        return;
    }
    const std::uint32_t slots = static_cast<std::uint32_t>(stream.historySlots.size());
    const std::uint32_t perSlot = slotFrames();
    if (slots != 0 && stream.framesInSlot == perSlot - 1) {
        stream.historyFilled = std::min(stream.historyFilled + 1, slots);
        // Wraps round to the first slot, which by then holds the oldest values.
        stream.historyWrite = stream.historyWrite + 1 == slots ? 0 : stream.historyWrite + 1;
    }
    // The slot is complete: the sums start from zero for the next group of frames. This also
    // happens when there are no history slots, so the sums cannot build up.
    if (++stream.framesInSlot >= perSlot) {
        std::fill(stream.accumulator.begin(), stream.accumulator.end(), 0.0f);
        stream.framesInSlot = 0;
    }
}

void Spectrum::computeLinearSpectrum(SpectrumStream& stream)
{
    const std::uint32_t n = static_cast<std::uint32_t>(stream.frame.size());
    // Turns bin magnitude into amplitude: 1024 at N = 4096 becomes 0.5.
    const float scale = 2.0f / static_cast<float>(n);
    const float* bins = stream.spectrum.data();
    const std::uint32_t count = std::min<std::uint32_t>(n / 2 + 1, stream.valueCount);
    for (std::uint32_t k = 0; k < count; ++k) {
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        averageValue(stream, k, std::sqrt(re * re + im * im) * scale);
    }
    finishAveraging(stream);
}

// Walks the bins upwards once, keeping a mean power per band, and passes the square root on to the
// averaging as soon as a band is complete. Bands starting above half the sample rate receive
// nothing: at 48 kHz, third-octave band 31 from 25803 Hz keeps its zero.
void Spectrum::computeBandSpectrum(const float* edges, std::uint32_t bands, SpectrumStream& stream)
{
    const std::uint32_t n = static_cast<std::uint32_t>(stream.frame.size());
    const std::uint32_t last = n / 2;
    const float rate = GetSampleRate();
    // Bins are spread over N/2 + 1 steps up to half the rate, not the transform's fs/N.
    const float spacing = (rate * 0.5f) / (static_cast<float>(n) * 0.5f + 1.0f);
    // The square of the 2/N amplitude scale, as the sums here are powers.
    const float powerScale = 4.0f / (static_cast<float>(n) * static_cast<float>(n));
    bands = std::min<std::uint32_t>(bands, stream.valueCount);
    stream.bandPower.assign(bands, 0.0f);
    stream.bandBins.assign(bands, 0u);
    const float* bins = stream.spectrum.data();
    const bool timed = averageWindow_ != kRealTime && averageWindow_ < kInfinite;

    bool counting = false;
    std::uint32_t b = 0;
    for (std::uint32_t k = 0; k <= last && bands != 0; ++k) {
        const float f = static_cast<float>(k) * spacing;
        if (!counting) {
            // Bins up to and including the first edge belong to no band and are skipped. At 48 kHz
            // and 8192 samples, bin 3 lies at 17.6 Hz and bin 4, at 23.4 Hz, is the first one
            // counted.
            if (!(f > edges[0]))
                continue;
            counting = true;
        }
        // A loop rather than a single step, because a bin may jump over a band narrower than the
        // bin spacing.
        while (b + 1 < bands && f > edges[b + 1])
            ++b;
        const float re = bins[2 * k];
        const float im = bins[2 * k + 1];
        // The bins at both ends have no mirror image, so they count with a quarter of the weight
        // and their real part alone.
        float p = (k == 0 || k == last) ? 0.25f * re * re : re * re + im * im;
        p *= powerScale;
        const float counted = static_cast<float>(stream.bandBins[b]);
        // Updates the mean without a separate sum: two bins with mean 3 and a new 6 give (6 + 2 *
        // 3) / 3 = 4.
        stream.bandPower[b] = (p + counted * stream.bandPower[b]) / (counted + 1.0f);
        stream.bandBins[b] += 1;

        bool filledGap = false;
        std::uint32_t source = b;
        // The band just below received no bin, so it borrows a neighbour's value. At 96 kHz bins
        // lie 11.7 Hz apart: 23.4 Hz falls in third-octave band 0 and 35.2 Hz in band 2, so band 1
        // copies band 0. An empty band 0 has nothing below and copies band 1.
        if (b > 0 && stream.bandBins[b - 1] == 0) {
            source = b >= 2 ? b - 2 : b;
            stream.bandPower[b - 1] = stream.bandPower[source];
            stream.bandBins[b - 1] = stream.bandBins[source];
            filledGap = true;
        }

        // The band holding the last bin completes there, whichever band of the table it is.
        const bool complete = k == last || (b + 1 < bands && edges[b + 1] <= f + spacing);
        if (!complete)
            continue;
        // From here the entry holds a root mean square magnitude instead of a power.
        stream.bandPower[b] = std::sqrt(stream.bandPower[b]);
        averageValue(stream, b, stream.bandPower[b]);
        if (filledGap) {
            stream.output[b - 1] = stream.output[source];
            // The history is copied along with the output, so the borrowed band averages over the
            // same values as its source.
            if (timed && !stream.historySlots.empty()) {
                float* slot = stream.historySlots[stream.historyWrite];
                slot[b - 1] = slot[source];
            }
        }
    }
    finishAveraging(stream);
}

// An index beyond the last stream makes an empty token that touches no counter. The relaxed
// increment is enough, since the counter guards no other data.
SpectrumSubscriptionToken::SpectrumSubscriptionToken(Spectrum* spectrum, unsigned streamIndex)
    : spectrum_(streamIndex < Spectrum::kStreamCount ? spectrum : nullptr)
    , streamIndex_(streamIndex)
{
    if (spectrum_ == nullptr)
        return;
    spectrum_->GetStream(streamIndex_).subscribers.fetch_add(1, std::memory_order_relaxed);
    connect();
}

// The subscription moves with the pointer, so the counter stays as it is. The old connection has
// to be cut because its callback refers to the other token, and a new one is made for this object.
SpectrumSubscriptionToken::SpectrumSubscriptionToken(SpectrumSubscriptionToken&& other) noexcept
    : spectrum_(std::exchange(other.spectrum_, nullptr))
    , streamIndex_(other.streamIndex_)
{
    other.connection_.Disconnect();
    if (spectrum_ != nullptr)
        connect();
}

SpectrumSubscriptionToken::~SpectrumSubscriptionToken()
{
    if (spectrum_ != nullptr) {
        auto& count = spectrum_->GetStream(streamIndex_).subscribers;
        // Keeps the unsigned counter from wrapping below zero, which would make the stream look
        // subscribed for good.
        if (count.load(std::memory_order_relaxed) != 0)
            count.fetch_sub(1, std::memory_order_relaxed);
    }
    connection_.Disconnect();
}

// Clearing the pointer when the element goes away stops the destructor from reaching into a stream
// that no longer exists.
void SpectrumSubscriptionToken::connect()
{
    connection_ = spectrum_->GetDestroyedSignal().connect(this, [this] { spectrum_ = nullptr; });
}

} // namespace DSP::Meter::SpectrumMeter
