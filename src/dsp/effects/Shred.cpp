/*
 * Turns the tempo, division and length controls into millisecond settings for the shredder and
 * runs it on each block. Parameter callbacks and the block loop meet in UpdateTiming, which pushes
 * capture length, repeat cycle and shred settings whenever the working tempo moved or a caller
 * forces it. UpdateShred comes last in each chain because it reads the repeat region back from the
 * shredder. Processing also sets the start delay once after construction or a reset, using the
 * host's distance to the next beat.
 */
#include "dsp/effects/Shred.h"

#include "dsp/effects/NoteLengths.h"
#include "dsp/effects/shred/RepeatShredder.h"
#include "dsp/framework/ElementHost.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DSP {

namespace {
/// Capture division option to note-length entry.
constexpr std::array<unsigned, 16> kCaptureEntries = {25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 40, 43, 46};
// Parallel to kCaptureEntries by index, so both must change together: the default option 8 shows
// "1/2T" and selects entry 33.
constexpr const char* kCaptureLabels[]
    = {"1/16", "1/16.", "1/8T", "1/8", "1/8.", "1/4T", "1/4", "1/4.", "1/2T", "1/2", "1/2.", "1T", "1", "2", "4", "8"};
constexpr const char* kRepeatLabels[] = {"None", "1/2", "1/4", "1/8", "1/16"};
constexpr double kBarBeats = 4.0;
} // namespace

// The base is built before the shredder, which takes its channel count and block size from it.
// Registration follows both, as the callbacks dereference shredder_.
Shred::Shred(ElementHost* host, ChannelConfig config, std::shared_ptr<ElementDispatcher> global, float sampleRate)
    : LoomcraftElement(host, String("Shred"), sampleRate, config, std::move(global), false)
    , shredder_(std::make_unique<RepeatShredder::RepeatShredder>(
          GetNumChannels(), GetMaxBlockSize(), kMaxCaptureMs, sampleRate))
{
    lastTempo_ = 0.0f;
    tempoKnown_ = false;
    shredder_->setMode(1);
    started_ = false;
    registerParams();
    CompleteParamRegistration();
    EnableBypassFade(true);
    IdlesWhileBypassed();
    ReserveScratchWithHost();
}

Shred::~Shred() = default;

void Shred::registerParams()
{
    RegisterFloatParamFn(kWetDry, String("Wet/Dry"), {0.0f, 100.0f}, 50.0f, &wetDry_, [this](float v) {
        shredder_->setDryLevel(100.0f - v);
        shredder_->setWetLevel(v);
    });
    // Switching between host and manual tempo changes the capture length even when both tempos agree.
    RegisterBoolParamFn(
        kUseHostTempo, String("Use Host Tempo"), false, &useHostTempo_, [this](bool) { UpdateTiming(true); });
    // Unforced, so moving this knob while the host tempo is in use leaves the working tempo equal
    // and changes nothing.
    RegisterFloatParamFn(kManualTempo, String("Manual Tempo"), {10.0f, 600.0f}, 305.0f, &manualTempo_,
        [this](float) { UpdateTiming(false); });
    RegisterFloatParamFn(
        kShredLength, String("Shred Length"), {0.0f, 100.0f}, 50.0f, &shredLength_, [this](float) { UpdateShred(); });
    // Forced, because a new division leaves the tempo as it was and the unforced path would return
    // early.
    RegisterEnumParamFn(kCaptureDivision, String("Capture Division (only valid when using host tempo)"), {0, 15}, 8,
        kCaptureLabels, &captureDivision_, [this](unsigned) { UpdateTiming(true); });
    RegisterEnumParamFn(kRepeatDivision, String("Repeat Division"), {0, 4}, 1, kRepeatLabels, &repeatDivision_,
        [this](unsigned) { UpdateRepeat(); });
}

float Shred::HostTempo() const
{
    const checked_value<double> tempo = GetHost()->GetTempo();
    return tempo.IsValid() ? static_cast<float>(tempo.Value()) : kDefaultTempo;
}

float Shred::WorkingTempo() const { return useHostTempo_ ? HostTempo() : manualTempo_; }

float Shred::CaptureMs() const
{
    float ms = 0.0f;
    if (useHostTempo_) {
        const auto beats = static_cast<float>(NoteLengths::Beats(kCaptureEntries[std::min(captureDivision_, 15u)]));
        ms = 1000.0f / (HostTempo() / 60.0f / beats);
    } else {
        // Manual mode captures four beats whatever the division: 305 BPM gives about 787 ms, and
        // anything below 60 BPM hits the 4000 ms cap.
        ms = 1000.0f / (manualTempo_ / 60.0f * 0.25f);
    }
    return std::clamp(ms, 0.0f, kMaxCaptureMs);
}

double Shred::CycleMs() const
{
    const float tempo = useHostTempo_ ? HostTempo() : manualTempo_;
    return 1000.0 / (tempo / 60.0 / kBarBeats);
}

// Maps lengths 1 to 100 logarithmically from a quarter beat to a sixtieth of one. At 120 BPM a
// beat is 500 ms, so 1 gives 125 ms, 50 about 32.7 ms and 100 about 8.3 ms.
double Shred::ShredMs() const
{
    if (shredLength_ < 1.0f)
        return 0.0;
    const double beatMs = 1000.0 / (WorkingTempo() / 60.0);
    const double quarter = std::log10(0.25);
    const double sixtieth = std::log10(1.0 / 60.0);
    return beatMs * std::pow(10.0, quarter + (sixtieth - quarter) * (shredLength_ - 1.0) / 99.0);
}

float Shred::UpdateTiming(bool forced)
{
    const float tempo = WorkingTempo();
    if (!forced && tempoKnown_ && tempo == lastTempo_)
        return tempo;
    shredder_->setCaptureLength(CaptureMs());
    shredder_->setRepeatCycle(repeatDivision_, CycleMs());
    UpdateShred();
    // Every update records its tempo, so the next block does not repeat or skip it.
    lastTempo_ = tempo;
    tempoKnown_ = true;
    return tempo;
}

void Shred::UpdateRepeat()
{
    // The capture length does not depend on the repeat division, but the longest allowed shred
    // does, hence the second call.
    shredder_->setRepeatCycle(repeatDivision_, CycleMs());
    UpdateShred();
}

void Shred::UpdateShred()
{
    if (shredLength_ < 1.0f) {
        shredder_->setShredActive(false);
        return;
    }
    const double beatMs = 1000.0 / (WorkingTempo() / 60.0);
    const double shredMs = ShredMs();
    const auto limit = static_cast<float>(
        RepeatShredder::RepeatShredderExtractor::DivisionFraction(repeatDivision_) * shredder_->getRepeatRegionMs());
    // A shred longer than its division's share of the repeat region switches shredding off instead
    // of being shortened.
    if (shredMs > limit) {
        shredder_->setShredActive(false);
        return;
    }
    shredder_->setShredActive(true);
    shredder_->setShred(beatMs * 0.125, shredMs);
}

void Shred::OnReset()
{
    shredder_->resetToDry();
    shredder_->stop();
    started_ = false;
}

void Shred::processInPlace(unsigned int frames, float* const* channels)
{
    if (IsFullyBypassed(false))
        return;
    if (!started_) {
        const ElementHost& host = *GetHost();
        const checked_value<double> toBeat = host.GetSamplesToNextBeat();
        // An unknown beat position means no delay, and a negative one is raised to zero before the
        // unsigned cast.
        const unsigned samples = toBeat.IsValid() ? static_cast<unsigned>(std::max(0.0, toBeat.Value())) : 0;
        const unsigned state = host.GetTransportState();
        // In other transport states started_ stays false, so the next processed block asks the
        // host again.
        if (state == 2 || state == 0) {
            shredder_->setStartDelay(samples);
            started_ = true;
        }
    }
    // Polled every block, since a host tempo change triggers no parameter callback.
    lastTempo_ = UpdateTiming(false);
    tempoKnown_ = true;
    shredder_->process(frames, channels);
}

} // namespace DSP
