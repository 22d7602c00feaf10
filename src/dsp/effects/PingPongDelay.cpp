/*
 * Runs an echo whose repeats change sides: each channel has a ring buffer, the input enters the
 * even ones, and in stereo each line is fed from its partner's filtered output. Setters store
 * targets, and smoothers move towards them as frames run. `Process` splits a block into stretches
 * where the time and filter settings rest, done in passes by `ProcessSettled`, and single frames,
 * done by `ProcessFrame`. Both paths share the lines, heads, smoothers and filter states, so a
 * change to one has to be matched in the other.
 */
#include "dsp/effects/PingPongDelay.h"

#include "dsp/blocks/BiquadDesign.h"
#include "dsp/blocks/IIRFilter.h"

#include <algorithm>
#include <cmath>

namespace DSP::Delay {

namespace {
constexpr float kControlSeconds = 0.05f;
constexpr float kBandpassSeconds = 0.01f;
constexpr float kLoopQ = 0.707f;
constexpr float kLineSeconds = 7.0000005f; // just above 7 s, so a 3.5 s time never reaches the write head
// Added to the loop signal with a sign that alternates, so that the recursive filters do not decay
// into denormal floats, which are slow on many processors.
constexpr float kAntiDenormal = 1e-10f;
constexpr float kInitialLowpassHz = 20000.0f;
constexpr float kInitialHighpassHz = 20.0f;
constexpr float kInitialBandpassHz = 5000.0f;
constexpr float kInitialBandpassQ = 1.0f;
constexpr unsigned kStretchFrames = 256;

std::unique_ptr<IIRFilter> MakeSection()
{
    return std::make_unique<IIRFilter>(2, nullptr, 1, 1, IIRFilter::Precision::Single);
}
} // namespace

// Grows linearly with both settings: 90 Hz at Q 0.1 gives 1, 12000 Hz at Q 2 gives 3 * 3.5 = 10.5,
// and the initial 5000 Hz at Q 1 gives about 3.99.
float PingPongDelay::MakeupGain(float frequencyHz, float q)
{
    return (1.0f + 2.0f * (frequencyHz - 90.0f) / 11910.0f) * (1.0f + 2.5f * (q - 0.1f) / 1.9f);
}

PingPongDelay::PingPongDelay(unsigned channelCount, bool resetOnTimeChange, float sampleRate)
    : channelCount_(channelCount)
    , sampleRate_(sampleRate)
    , resetOnTimeChange_(resetOnTimeChange)
    , wet_(channelCount, 0.0f)
    , readSamples_(channelCount, 0.0f)
    , feedbackSamples_(channelCount, 0.0f)
    , stretch_(channelCount, std::vector<float>(kStretchFrames, 0.0f))
    , feedbackGains_(channelCount)
    , route_(channelCount, 0.0f)
{
    const float control = SmoothedControl::Coefficient(sampleRate, kControlSeconds);
    const float bandpass = SmoothedControl::Coefficient(sampleRate, kBandpassSeconds);
    for (SmoothedControl* s : {&wetGain_, &dryGain_, &lowpassCutoff_, &highpassCutoff_, &spread_})
        s->coefficient = control;
    for (SmoothedControl& g : feedbackGains_) {
        g.coefficient = control;
        g.target = feedbackPercent_ * 0.01f;
    }
    for (SmoothedControl* s : {&bandpassFrequency_, &bandpassQ_, &makeupGain_})
        s->coefficient = bandpass;
    // Only targets are set here; the `Reset` at the end brings the current values to them.
    wetGain_.target = 0.0f;
    dryGain_.target = 1.0f;
    lowpassCutoff_.target = kInitialLowpassHz;
    highpassCutoff_.target = kInitialHighpassHz;
    spread_.target = 1.0f;
    bandpassFrequency_.target = kInitialBandpassHz;
    bandpassQ_.target = kInitialBandpassQ;
    makeupGain_.target = MakeupGain(kInitialBandpassHz, kInitialBandpassQ);

    lineLength_ = static_cast<std::uint32_t>(std::lround(kLineSeconds * sampleRate)) + 1;
    lines_.assign(channelCount, std::vector<float>(lineLength_, 0.0f));
    for (unsigned c = 0; c < channelCount; ++c) {
        feedbackLowpass_.push_back(MakeSection());
        feedbackHighpass_.push_back(MakeSection());
        bandpass1_.push_back(MakeSection());
        bandpass2_.push_back(MakeSection());
    }
    currentTime_ = targetTime_ = requestedTime_ = std::min(requestedTime_, kMaxDelayMs);
    // This call and `Reset` index the sections or lines of every channel, so they come after those
    // are filled.
    LoadBandpass(kInitialBandpassHz, kInitialBandpassQ);
    Reset();
}

PingPongDelay::~PingPongDelay() = default;

unsigned PingPongDelay::DelaySamples(float ms) const
{
    // 500 ms at 48 kHz gives 24000. The time is rounded to whole samples, so the read head needs
    // no interpolation.
    return static_cast<unsigned>(std::lround(0.001f * ms * sampleRate_));
}

void PingPongDelay::LoadLoopFilters()
{
    const BiquadCoefficients low = BiquadDesign::LowPass(sampleRate_, lowpassCutoff_.current, kLoopQ);
    const BiquadCoefficients high = BiquadDesign::HighPass(sampleRate_, highpassCutoff_.current, kLoopQ);
    for (unsigned c = 0; c < channelCount_; ++c) {
        feedbackLowpass_[c]->SetCoefficients(low.data(), true);
        feedbackHighpass_[c]->SetCoefficients(high.data(), true);
    }
}

void PingPongDelay::LoadBandpass(float frequencyHz, float q)
{
    // The settings are re-applied every frame; designing the section is the costly part, so it is
    // only redone when the smoothed values actually moved.
    if (frequencyHz == loadedBandpassFrequency_ && q == loadedBandpassQ_)
        return;
    loadedBandpassFrequency_ = frequencyHz;
    loadedBandpassQ_ = q;
    ++bandpassDesigns_;
    const BiquadCoefficients design = BiquadDesign::BandPass(sampleRate_, frequencyHz, q);
    for (unsigned c = 0; c < channelCount_; ++c) {
        bandpass1_[c]->SetCoefficients(design.data(), true);
        // Loaded even when the second section is not in use, so turning on `bandpassHard_` needs
        // no new design.
        bandpass2_[c]->SetCoefficients(design.data(), true);
    }
}

void PingPongDelay::Reset()
{
    // The smoothers jump before the filters are loaded, since both designs read the current
    // values.
    for (SmoothedControl* s : {&wetGain_, &dryGain_, &lowpassCutoff_, &highpassCutoff_, &spread_, &makeupGain_,
             &bandpassFrequency_, &bandpassQ_})
        s->jump();
    LoadLoopFilters();
    for (unsigned c = 0; c < channelCount_; ++c) {
        std::fill(lines_[c].begin(), lines_[c].end(), 0.0f);
        feedbackLowpass_[c]->Reset();
        feedbackHighpass_[c]->Reset();
        feedbackGains_[c].jump();
    }
    currentTime_ = targetTime_ = requestedTime_;
    glideStep_ = 0.0f;
    readPosition_ = 0.0f;
    // The write head leads the read head by the delay plus one: 500 ms at 48 kHz starts them at
    // 24001 and 0.
    writeIndex_ = (DelaySamples(requestedTime_) + 1) % lineLength_;
    denormalCounter_ = 0;
    LoadBandpass(bandpassFrequency_.current, bandpassQ_.current);
    for (unsigned c = 0; c < channelCount_; ++c) {
        bandpass1_[c]->Reset();
        bandpass2_[c]->Reset();
        // The input enters the even channels only; an odd one first sounds through its partner,
        // which makes the echo alternate.
        route_[c] = c % 2 == 0 ? 1.0f : 0.0f;
    }
}

void PingPongDelay::UpdateModulation()
{
    // Modulation stays off in this product; the figure is kept so that switching it on has a depth.
    modulationDepthMs_ = modulationDepth_ * 0.01f * 0.01f * requestedTime_;
    // Reached from the delay time, modulation rate and modulation depth setters alike: with the
    // flag set, each of the three empties the lines and ends the glides.
    if (resetOnTimeChange_)
        Reset();
}

void PingPongDelay::SetDelayTime(float ms)
{
    const float t = ms > kMaxDelayMs ? kMaxDelayMs : ms;
    // Without a reset only the target moves here; `currentTime_` follows in `Advance`, frame by
    // frame.
    requestedTime_ = targetTime_ = t;
    UpdateModulation();
}

void PingPongDelay::SetFeedback(float percent)
{
    feedbackPercent_ = percent;
    ApplyFeedback();
}

void PingPongDelay::ApplyFeedback()
{
    for (SmoothedControl& g : feedbackGains_) {
        g.step();
        g.target = feedbackPercent_ * 0.01f;
    }
}

void PingPongDelay::SetSpread(float percent)
{
    if (channelCount_ == 0)
        return;
    // Maps 0 to 200 % onto 0 to 2.
    spread_.set(percent / 200.0f * 2.0f);
}

void PingPongDelay::SetModulationRate(float hz)
{
    modulationRate_ = hz;
    UpdateModulation();
}

void PingPongDelay::SetModulationDepth(float percent)
{
    modulationDepth_ = percent;
    UpdateModulation();
}

void PingPongDelay::SetLowpassCutoff(float hz) { lowpassCutoff_.set(hz); }
void PingPongDelay::SetHighpassCutoff(float hz) { highpassCutoff_.set(hz); }
void PingPongDelay::SetWetGain(float percent) { wetGain_.set(percent * 0.01f); }
void PingPongDelay::SetDryGain(float percent) { dryGain_.set(percent * 0.01f); }

void PingPongDelay::SetBandpassFrequency(float hz)
{
    bandpassFrequency_.set(hz);
    LoadBandpass(bandpassFrequency_.current, bandpassQ_.current);
    // Uses the targets, not the gliding values, so the gain heads straight for its final level.
    makeupGain_.set(MakeupGain(bandpassFrequency_.target, bandpassQ_.target));
}

void PingPongDelay::SetBandpassQ(float q)
{
    bandpassQ_.set(q);
    LoadBandpass(bandpassFrequency_.current, bandpassQ_.current);
    makeupGain_.set(MakeupGain(bandpassFrequency_.target, bandpassQ_.target));
}

void PingPongDelay::FilterFeedback()
{
    for (unsigned c = 0; c < channelCount_; ++c) {
        float x = Shape(readSamples_[c]);
        // The cutoffs glide once per channel per frame, and the loop filters follow whenever they move.
        const float low = lowpassCutoff_.current;
        lowpassCutoff_.snapStep();
        const float high = highpassCutoff_.current;
        highpassCutoff_.snapStep();
        if (low != lowpassCutoff_.current || high != highpassCutoff_.current)
            LoadLoopFilters();
        x += denormalCounter_ < 128 ? kAntiDenormal : -kAntiDenormal;
        ++denormalCounter_;
        x = feedbackLowpass_[c]->ProcessSample(x);
        x = feedbackHighpass_[c]->ProcessSample(x);
        feedbackSamples_[c] = x;
    }
}

// In stereo the lines feed each other, while a single channel feeds itself. With 50 % feedback,
// and shaping and filters left out, the fixed routing gives echoes of 1, 1, 0.5 and 0.5 on
// alternating sides; without it they are 1, 0.5, 0.25 and 0.125.
float PingPongDelay::LineInput(unsigned channel, unsigned frame, float* const* channels, float feedbackGain)
{
    float input = 0.0f;
    unsigned partner = channel;
    if (channelCount_ >= 2) {
        input = 0.5f * (channels[0][frame] + channels[1][frame]);
        partner = channel == 0 ? 1 : 0;
    } else {
        input = channels[channel][frame];
    }
    // With the fixed routing the second line takes the first at full level, so the feedback applies
    // once per round trip.
    const float returned
        = fixedRouting_ && channel == 1 ? feedbackSamples_[partner] : feedbackSamples_[partner] * feedbackGain;
    return returned + input * route_[channel];
}

void PingPongDelay::ApplyBandPass()
{
    // The settings keep gliding and loading while the band-pass is bypassed, so its coefficients
    // are current when it is switched in. It filters the wet signal only, outside the feedback
    // loop.
    bandpassFrequency_.snapStep();
    bandpassQ_.snapStep();
    makeupGain_.snapStep();
    LoadBandpass(bandpassFrequency_.current, bandpassQ_.current);
    if (bandpassBypassed_)
        return;
    for (unsigned c = 0; c < channelCount_; ++c) {
        wet_[c] = bandpass1_[c]->ProcessSample(wet_[c]);
        if (bandpassHard_)
            wet_[c] = bandpass2_[c]->ProcessSample(wet_[c]);
    }
}

void PingPongDelay::Advance()
{
    if (currentTime_ != targetTime_) {
        const float remaining = targetTime_ - currentTime_;
        // The last step lands on the target exactly, which the comparison above needs to end the
        // glide.
        currentTime_ = std::fabs(glideStep_) < std::fabs(remaining) ? currentTime_ + glideStep_ : targetTime_;
        // Places the read head anew behind the write head. At 48 kHz a line has 336001 slots, so
        // write index 100 and 500 ms give 100 - 24001 = -23901, wrapped to 312100.
        float position = static_cast<float>(writeIndex_) - static_cast<float>(DelaySamples(currentTime_) + 1);
        if (position < 0.0f)
            position += static_cast<float>(lineLength_);
        readPosition_ = position;
    }
    readPosition_ += 1.0f;
    // The position may rest on `lineLength_` itself; the readers take that as slot 0, and the next
    // step wraps it to 1.
    if (readPosition_ > static_cast<float>(lineLength_))
        readPosition_ -= static_cast<float>(lineLength_);
    writeIndex_ = (writeIndex_ + 1) % lineLength_;
}

void PingPongDelay::Process(unsigned frames, float* const* channels)
{
    // The step comes from the distance left at the start of each block. A glide time that rounds
    // to 0 samples makes it the whole distance, covered in one frame.
    const unsigned glideSamples = static_cast<unsigned>(std::lround(glideTime_ * 0.001f * sampleRate_));
    glideStep_ = glideSamples == 0 ? targetTime_ - currentTime_
                                   : (targetTime_ - currentTime_) / static_cast<float>(glideSamples);
    unsigned frame = 0;
    while (frame < frames) {
        const unsigned settled = SettledFrames(frames - frame);
        if (settled == 0) {
            ProcessFrame(frame, channels);
            ++frame;
        } else {
            ProcessSettled(frame, settled, channels);
            frame += settled;
        }
    }
}

// Returns how many frames can run in passes, or 0 while something that the passes hold constant
// still moves. Spread, wet, dry and feedback gains may move, since `ProcessSettled` steps them
// inside its loops.
unsigned PingPongDelay::SettledFrames(unsigned frames) const
{
    const auto still = [](const SmoothedControl& s) { return s.current == s.target; };
    if (frameByFrame_ || currentTime_ != targetTime_ || !still(lowpassCutoff_) || !still(highpassCutoff_)
        || !still(makeupGain_) || !still(bandpassFrequency_) || !still(bandpassQ_)
        || loadedBandpassFrequency_ != bandpassFrequency_.current || loadedBandpassQ_ != bandpassQ_.current)
        return 0;
    // The read and write heads both move one place a frame, so a read meets a write of the same
    // stretch only when the write head is fewer places ahead than the stretch is long.
    std::uint32_t read = static_cast<std::uint32_t>(readPosition_);
    if (read >= lineLength_)
        read = 0;
    const std::uint32_t ahead = (writeIndex_ + lineLength_ - read) % lineLength_;
    unsigned count = std::min(frames, kStretchFrames);
    // A 1 ms delay at 48 kHz puts the write head 49 places ahead, so a stretch has at most 49
    // frames. At 0 the heads share a slot, which is read before it is written, so this limit does
    // not apply.
    if (ahead > 0)
        count = static_cast<unsigned>(std::min<std::uint32_t>(count, ahead));
    return count;
}

void PingPongDelay::ProcessSettled(unsigned first, unsigned count, float* const* channels)
{
    // The same steps as frame by frame, in passes: with the time and the filter settings still, the
    // loop filters see the same samples and coefficients either way.
    const std::uint32_t length = lineLength_;
    const float lengthF = static_cast<float>(length);
    float position = readPosition_;
    // All reads come first; the length from `SettledFrames` ensures that none of them needs a
    // sample this stretch has yet to write.
    for (unsigned i = 0; i < count; ++i) {
        std::uint32_t index = static_cast<std::uint32_t>(position);
        if (index >= length)
            index = 0;
        for (unsigned c = 0; c < channelCount_; ++c)
            stretch_[c][i] = lines_[c][index];
        position += 1.0f;
        if (position > lengthF)
            position -= lengthF;
    }
    readPosition_ = position;

    for (unsigned c = 0; c < channelCount_; ++c) {
        float* x = stretch_[c].data();
        // Repeats the order of the single-frame path, where the counter passes through the
        // channels in turn: from 254 with two channels, channel 0 sees 254, 0, 2 and channel 1
        // sees 255, 1, 3.
        std::uint8_t counter = static_cast<std::uint8_t>(denormalCounter_ + c);
        for (unsigned i = 0; i < count; ++i) {
            x[i] = Shape(x[i]) + (counter < 128 ? kAntiDenormal : -kAntiDenormal);
            counter = static_cast<std::uint8_t>(counter + channelCount_);
        }
        feedbackLowpass_[c]->ProcessBlock(count, x, x);
        feedbackHighpass_[c]->ProcessBlock(count, x, x);
    }
    denormalCounter_ = static_cast<std::uint8_t>(denormalCounter_ + count * channelCount_);

    std::uint32_t write = writeIndex_;
    const bool stereo = channelCount_ >= 2;
    // The lines take the filtered signal before the band-pass below overwrites `stretch_`, which
    // keeps band-pass, spread and make-up gain out of the loop.
    for (unsigned i = 0; i < count; ++i) {
        const unsigned frame = first + i;
        const float mono = stereo ? 0.5f * (channels[0][frame] + channels[1][frame]) : 0.0f;
        for (unsigned c = 0; c < channelCount_; ++c) {
            SmoothedControl& gain = feedbackGains_[c];
            gain.step();
            const unsigned partner = stereo ? (c == 0 ? 1 : 0) : c;
            const float input = stereo ? mono : channels[c][frame];
            const float fed = stretch_[partner][i];
            const float returned = fixedRouting_ && c == 1 ? fed : fed * gain.current;
            lines_[c][write] = returned + input * route_[c];
        }
        write = (write + 1) % length;
    }
    writeIndex_ = write;
    for (unsigned c = 0; c < channelCount_; ++c)
        feedbackSamples_[c] = stretch_[c][count - 1];

    if (!bandpassBypassed_) {
        for (unsigned c = 0; c < channelCount_; ++c) {
            bandpass1_[c]->ProcessBlock(count, stretch_[c].data(), stretch_[c].data());
            if (bandpassHard_)
                bandpass2_[c]->ProcessBlock(count, stretch_[c].data(), stretch_[c].data());
        }
    }

    SmoothedControl spread = spread_;
    SmoothedControl wetGain = wetGain_;
    SmoothedControl dryGain = dryGain_;
    // `SettledFrames` lets a stretch through only with this gain on its target, so one value
    // serves all its frames.
    const float makeup = makeupGain_.current;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned frame = first + i;
        spread.step();
        if (channelCount_ == 2) {
            const float w = spread.current;
            const float w0 = stretch_[0][i];
            const float w1 = stretch_[1][i];
            const float d = (w0 - w1) * w;
            // Spread 0 gives both sides the average, 1 gives each its own signal, and 2 turns the
            // first into (3 * w0 - w1) / 2; meanwhile `k` falls from 1.009 through 1.0045 to 1.
            const float k = (2.0f - w) / 200.0f * 0.9f + 1.0f;
            stretch_[0][i] = (w0 + w1 + d) * 0.5f * k;
            stretch_[1][i] = (w0 + w1 - d) * 0.5f * k;
        }
        for (unsigned c = 0; c < channelCount_; ++c) {
            // Both gains step once per channel, as in `ProcessFrame`; stepping once per frame here
            // would make their glides differ between the two paths.
            wetGain.step();
            dryGain.step();
            const float wet = stretch_[c][i] * makeup;
            channels[c][frame] = wetGain.current * wet + dryGain.current * channels[c][frame];
        }
    }
    spread_ = spread;
    wetGain_ = wetGain;
    dryGain_ = dryGain;
    for (unsigned c = 0; c < channelCount_; ++c)
        wet_[c] = stretch_[c][count - 1] * makeup;
}

void PingPongDelay::ProcessFrame(unsigned frame, float* const* channels)
{
    std::uint32_t index = static_cast<std::uint32_t>(readPosition_);
    if (index >= lineLength_)
        index = 0;
    for (unsigned c = 0; c < channelCount_; ++c)
        readSamples_[c] = lines_[c][index];

    // All channels are filtered before a line is written, since each line may take its partner's
    // sample.
    FilterFeedback();

    for (unsigned c = 0; c < channelCount_; ++c) {
        feedbackGains_[c].step();
        lines_[c][writeIndex_] = LineInput(c, frame, channels, feedbackGains_[c].current);
        wet_[c] = feedbackSamples_[c];
    }

    ApplyBandPass();

    spread_.step();
    if (channelCount_ == 2) {
        const float w = spread_.current;
        const float w0 = wet_[0];
        const float w1 = wet_[1];
        const float d = (w0 - w1) * w;
        const float k = (2.0f - w) / 200.0f * 0.9f + 1.0f;
        wet_[0] = (w0 + w1 + d) * 0.5f * k;
        wet_[1] = (w0 + w1 - d) * 0.5f * k;
    }

    for (unsigned c = 0; c < channelCount_; ++c) {
        makeupGain_.step();
        wet_[c] *= makeupGain_.current;
    }
    // Runs after every line has taken its input, since it overwrites the samples that `LineInput`
    // reads.
    for (unsigned c = 0; c < channelCount_; ++c) {
        wetGain_.step();
        dryGain_.step();
        channels[c][frame] = wetGain_.current * wet_[c] + dryGain_.current * channels[c][frame];
    }

    Advance();
}

} // namespace DSP::Delay
