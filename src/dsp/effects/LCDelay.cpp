/*
 * Turns parameter changes into settings of a ping-pong delay, which does the audio work. Filter,
 * feedback, spread and modulation values go straight through, while time and mix are first
 * computed here from the stored values. The storage and the delay share one heap object, which
 * must exist before the parameters are registered. While synced, each block compares the host's
 * tempo with the one last used and recomputes the time before audio is processed.
 */
#include "dsp/effects/LCDelay.h"

#include "dsp/effects/NoteLengths.h"
#include "dsp/effects/PingPongDelay.h"
#include "dsp/framework/ElementHost.h"

#include <cmath>

namespace DSP::LoomcraftElements {

namespace {

// The options of "Delay Sync Rate" are this many entries into the note-length table.
constexpr unsigned kSyncRateTableOffset = 22;

// An option becomes beats by its position, not its label, so this order must follow the
// note-length table from entry 22 on.
const char* const kSyncRateLabels[] = {"1/32", "1/32.", "1/16T", "1/16", "1/16.", "1/8T", "1/8", "1/8.", "1/4T", "1/4",
    "1/4.", "1/2T", "1/2", "1/2.", "1T", "1", "2", "4"};
// Options count from 0, so 18 labels give 17; a label added above widens the parameter range with
// it.
constexpr unsigned kLastSyncRate = sizeof(kSyncRateLabels) / sizeof(kSyncRateLabels[0]) - 1;

} // namespace

// Parameter storage and the delay they control. Registration keeps pointers and references into
// this object, so it must stay at one address for as long as the parameters are in use.
struct LCDelay::Settings {
    Settings(unsigned channels, float rate)
        : sampleRate(rate)
        , delay(channels, false, rate)
    {
        delay.SetFixedRouting(true);
        delay.SetModulationEnabled(false);
    }

    float sampleRate = 48000.0f;
    float delayTime = 145.0f;
    unsigned int syncRate = 9;
    float feedbackAmount = 50.0f;
    float delaySpread = 100.0f;
    float delayWetDry = 50.0f;
    float modulationRate = 2.0f;
    float modulationDepth = 0.0f;
    float highpassCutoff = 80.0f;
    float lowpassCutoff = 20000.0f;
    bool bandpassEnable = false;
    float bandpassFrequency = 5000.0f;
    float bandpassQ = 1.0f;
    bool bandpassHardEnable = false;
    bool useHostSyncRate = false;
    // The tempo the time was last computed from (invalid: none), so a synced delay notices changes.
    checked_value<double> lastTempo;
    Delay::PingPongDelay delay;
};

LCDelay::LCDelay(ElementHost* host, ChannelConfig config, std::shared_ptr<ElementDispatcher> global, float sampleRate)
    : LoomcraftElement(host, String("LCDelay"), sampleRate, config, std::move(global), false)
{
    // Must come before registerParams, which dereferences settings_ and binds parameters to its
    // members.
    settings_ = std::make_unique<Settings>(GetNumChannels(), sampleRate);
    registerParams();
    CompleteParamRegistration();
    EnableBypassFade(true);
}

LCDelay::~LCDelay() = default;

// The default option 9 reads table entry 9 + 22 = 31.
double LCDelay::SyncRateBeats(unsigned option) { return NoteLengths::Beats(option + kSyncRateTableOffset); }

void LCDelay::WetDryGains(float mixPercent, float& wetPercent, float& dryPercent)
{
    // The angle runs from 0 to a quarter turn. Mix 0 gives dry 100 and wet 0; mix 50 gives dry
    // about 70.7 and wet (100 - 70.7) / 4, about 7.3; mix 100 gives dry about 0 and wet 25, the
    // highest the wet gain gets.
    const float x = 100.0f * std::cos(mixPercent / 100.0f * 6.2831855f * 0.25f);
    wetPercent = (100.0f - x) * 0.25f;
    dryPercent = x;
}

float LCDelay::GetRequestedDelayMs() const { return settings_->delay.GetRequestedTime(); }

void LCDelay::registerParams()
{
    Settings& s = *settings_;
    Delay::PingPongDelay& d = s.delay;
    // Shared by the three time parameters, whose values are float, unsigned and bool, hence the
    // generic argument. It ignores that argument and recomputes from the stored values, so the
    // storage must already hold the new value when it runs.
    auto time = [this](auto) { UpdateDelayTime(); };
    RegisterFloatParamFn(kDelayTime, String("Delay Time"), {0.1f, 1000.0f}, 145.0f, &s.delayTime, time)
        .Units(String("ms"));
    RegisterEnumParamFn(
        kDelaySyncRate, String("Delay Sync Rate"), {0, kLastSyncRate}, 9, kSyncRateLabels, &s.syncRate, time);
    RegisterBoolParamFn(kUseHostSyncRate, String("Use Host Sync Rate"), false, &s.useHostSyncRate, time);
    RegisterFloatParamFn(kFeedbackAmount, String("Feedback Amount"), {0.0f, 100.0f}, 50.0f, &s.feedbackAmount,
        [&d](float v) { d.SetFeedback(v); });
    RegisterFloatParamFn(kDelaySpread, String("Delay Spread"), {0.0f, 200.0f}, 100.0f, &s.delaySpread,
        [&d](float v) { d.SetSpread(v); });
    RegisterFloatParamFn(kDelayWetDry, String("Delay Wet Dry"), {0.0f, 100.0f}, 50.0f, &s.delayWetDry,
        [this](float) { UpdateWetDry(); });
    RegisterFloatParamFn(kModulationRate, String("Delay Modulation Rate"), {0.1f, 10.0f}, 2.0f, &s.modulationRate,
        [&d](float v) { d.SetModulationRate(v); })
        .Units(String("Hz"));
    RegisterFloatParamFn(kModulationDepth, String("Modulation Depth"), {0.0f, 100.0f}, 0.0f, &s.modulationDepth,
        [&d](float v) { d.SetModulationDepth(v); });
    RegisterFloatParamFn(kLowpassCutoff, String("Lowpass Cutoff"), {2000.0f, 20000.0f}, 20000.0f, &s.lowpassCutoff,
        [&d](float v) { d.SetLowpassCutoff(v); })
        .Units(String("Hz"));
    RegisterFloatParamFn(kHighpassCutoff, String("Highpass Cutoff"), {20.0f, 10000.0f}, 80.0f, &s.highpassCutoff,
        [&d](float v) { d.SetHighpassCutoff(v); })
        .Units(String("Hz"));
    // The delay takes a bypass flag, the opposite of this enable switch, so the value is inverted.
    RegisterBoolParamFn(kBandpassEnable, String("Bandpass Enable"), false, &s.bandpassEnable,
        [&d](bool v) { d.SetBandpassBypassed(!v); });
    RegisterFloatParamFn(kBandpassFrequency, String("Bandpass Frequency"), {90.0f, 12000.0f}, 5000.0f,
        &s.bandpassFrequency, [&d](float v) { d.SetBandpassFrequency(v); })
        .Units(String("Hz"));
    RegisterFloatParamFn(
        kBandpassQ, String("Bandpass Q"), {0.1f, 2.0f}, 1.0f, &s.bandpassQ, [&d](float v) { d.SetBandpassQ(v); });
    RegisterBoolParamFn(kBandpassHardEnable, String("Bandpass Hard Enable"), false, &s.bandpassHardEnable,
        [&d](bool v) { d.SetBandpassHard(v); });
}

void LCDelay::UpdateDelayTime()
{
    Settings& s = *settings_;
    // The free time applies unless sync is on, in which case both branches below replace it.
    float t = s.delayTime;
    if (s.useHostSyncRate) {
        const ElementHost* host = GetHost();
        const checked_value<double> tempo = host != nullptr ? host->GetTempo() : checked_value<double>();
        // Stored even when invalid, so processInPlace can notice a tempo that appears later.
        s.lastTempo = tempo;
        if (tempo.IsValid()) {
            const float beats = static_cast<float>(SyncRateBeats(s.syncRate));
            // Tempo / 60 is beats per second; dividing by the note's beats gives notes per second,
            // and 1000 over that is the time in ms. One beat at 120 BPM gives 1000 / (120 / 60 /
            // 1) = 500 ms, and half a beat gives 250 ms.
            t = 1000.0f / (static_cast<float>(tempo.Value()) / 60.0f / beats);
        } else {
            t = kUntimedDelayMs;
        }
    }
    s.delay.SetDelayTime(t);
}

void LCDelay::UpdateWetDry()
{
    float wet = 0.0f;
    float dry = 0.0f;
    WetDryGains(settings_->delayWetDry, wet, dry);
    settings_->delay.SetWetGain(wet);
    settings_->delay.SetDryGain(dry);
}

void LCDelay::OnReset() { settings_->delay.Reset(); }

void LCDelay::processInPlace(unsigned int frames, float* const* channels)
{
    Settings& s = *settings_;
    // A synced time must follow the host's tempo, which the setters alone would only read when a
    // time parameter moves (and a state restored before the first block would have no tempo yet).
    if (s.useHostSyncRate) {
        const ElementHost* host = GetHost();
        const checked_value<double> tempo = host != nullptr ? host->GetTempo() : checked_value<double>();
        // UpdateDelayTime records the tempo it used, so the time is not recomputed in each block
        // while the tempo holds steady.
        if (!(tempo == s.lastTempo))
            UpdateDelayTime();
    }
    // Comes after the tempo check, so a synced time keeps following the host during bypass and is
    // current when the effect returns.
    if (IsFullyBypassed(false))
        return;
    s.delay.Process(frames, channels);
}

} // namespace DSP::LoomcraftElements
