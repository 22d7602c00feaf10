/*
 * Filters audio in place with one of four selectable filters and mixes the result with a copy of
 * the input. Parameter callbacks write into `Impl`, and `processInPlace` reads it block by block:
 * it copies the dry signal, fills one cutoff and one resonance array, runs the selected filter on
 * each channel, fades and mixes. A requested type is heard only once the crossfader has run its
 * change function, so processing reads `appliedType`, not `filterType`. The registered parameters
 * point into `Impl`, so `Impl` has to exist before registration.
 */
#include "dsp/effects/LCFilter.h"

#include "base/ScratchAllocator.h"
#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/NonlinearLadder.h"
#include "dsp/blocks/NonlinearSVF.h"
#include "dsp/effects/ComboFilter.h"
#include "dsp/framework/ElementHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace DSP {

namespace {
/// A block's scratch memory is one piece: the dry copy (its channel pointers, then its samples), the
/// cutoffs and the resonances, each part starting on 16 bytes as a piece of its own would.
unsigned Rounded(unsigned bytes) { return Util::ScratchAllocator::BytesTaken(bytes); }
// Per channel, 8 bytes for its pointer and 4 for each sample: 2 channels of 64 frames take 2 *
// (256 + 8) = 528 bytes. `processInPlace` relies on the same 8 and 4 when it lays the block out.
unsigned DryBytes(unsigned channels, unsigned frames) { return channels * (4 * frames + 8); }
unsigned ArrayBytes(unsigned frames) { return frames * unsigned(sizeof(float)); }
unsigned BlockScratchBytes(unsigned channels, unsigned frames)
{
    return Rounded(DryBytes(channels, frames)) + Rounded(ArrayBytes(frames)) + Rounded(ArrayBytes(frames));
}

constexpr float kMinCutoffHz = 20.0f;
constexpr float kMaxCutoffHz = 18000.0f;
constexpr double kGlideSeconds = 0.02;
constexpr float kFadeSeconds = 0.1f;
constexpr float kLowPassMakeUp = 2.5118864f; // +8 dB
constexpr float kLadderResonance = 4.0f;
constexpr float kSvfResonance = 1.0f;
constexpr const char* kTypeLabels[] = {"new york lp", "new york hp", "scream", "combo"};

unsigned RoundedFrames(float seconds, float rate) { return static_cast<unsigned>(std::lround(seconds * rate)); }
} // namespace

// Each filter type has its own bank with one filter per channel. Only the selected bank runs; the
// others keep their state until `OnReset` clears all four.
struct LCFilter::Impl {
    // The coefficient is the share of the remaining distance that the cutoff covers per frame; at
    // 48 kHz it is 1 - exp(-1 / 960), about 0.00104.
    Impl(unsigned channels, float rate)
        : sampleRate(rate)
        , smoothingCoefficient(static_cast<float>(1.0 - std::exp(-1.0 / (kGlideSeconds * static_cast<double>(rate)))))
    {
        for (unsigned c = 0; c < channels; ++c) {
            lowpassLadders.push_back(std::make_unique<Filter::NonlinearLadder>(rate));
            highpassLadders.push_back(std::make_unique<Filter::NonlinearLadder>(rate));
            screamFilters.push_back(std::make_unique<Filter::NonlinearSVF>(rate));
            comboFilters.push_back(std::make_unique<Filter::ComboFilter>(rate));
        }
        // The fade lengths are in frames: 0.1 s at 48 kHz gives 4800.
        crossfader.Create(channels, RoundedFrames(kFadeSeconds, rate), 0, RoundedFrames(kFadeSeconds, rate));
    }

    /// The next frame's cutoff, limited to the range and to the sample rate.
    float NextCutoff()
    {
        jumpPending = false;
        if (targetCutoff != currentCutoff) {
            // Near the target the step can become too small to change the float; taking the target
            // then ends the glide, and the test above skips the work from there on.
            const float next = (targetCutoff - currentCutoff) * smoothingCoefficient + currentCutoff;
            currentCutoff = next == currentCutoff ? targetCutoff : next;
        }
        return std::clamp(std::clamp(currentCutoff, kMinCutoffHz, kMaxCutoffHz), kMinCutoffHz, sampleRate);
    }

    std::vector<std::unique_ptr<Filter::NonlinearLadder>> lowpassLadders;
    std::vector<std::unique_ptr<Filter::NonlinearLadder>> highpassLadders;
    std::vector<std::unique_ptr<Filter::NonlinearSVF>> screamFilters;
    std::vector<std::unique_ptr<Filter::ComboFilter>> comboFilters;
    float sampleRate;
    float cutoff = 2250.0f;
    float resonance = 50.0f;
    unsigned filterType = 0;
    unsigned appliedType = 0;
    float wetDry = 50.0f;
    float targetCutoff = 0.0f;
    float currentCutoff = 0.0f;
    float smoothingCoefficient;
    bool jumpPending = true;
    CrossfadeBypass crossfader;
};

LCFilter::LCFilter(ElementHost* host, ChannelConfig config, std::shared_ptr<ElementDispatcher> global, float sampleRate)
    : LoomcraftElement(host, String("Filter"), sampleRate, config, std::move(global), false)
    , impl_(std::make_unique<Impl>(GetNumChannels(), sampleRate))
{
    registerParams();
    CompleteParamRegistration();
    EnableBypassFade(true);
    IdlesWhileBypassed();
    ReserveScratchWithHost();
}

LCFilter::~LCFilter() = default;

void LCFilter::registerParams()
{
    Impl& d = *impl_;
    RegisterFloatParamFn(kCutoff, String("Cutoff Frequency"), {kMinCutoffHz, kMaxCutoffHz}, 2250.0f, &d.cutoff,
        [this](float hz) {
            impl_->targetCutoff = hz;
            // Until a frame has been processed after construction or a reset, the current value
            // follows at once, so the sound does not begin with a glide from an old cutoff.
            if (impl_->jumpPending)
                impl_->currentCutoff = hz;
        })
        .Units(String("Hz"));
    RegisterFloatParamFn(kResonance, String("Resonance"), {0.0f, 100.0f}, 50.0f, &d.resonance, {}).Units(String("%"));
    RegisterEnumParamFn(kFilterType, String("Filter Type"), {0, 3}, 0, kTypeLabels, &d.filterType, [this](unsigned) {
        // The function has to be in place before `BeginChange`. It reads `filterType` when it
        // runs, so after several requests the latest one is applied.
        impl_->crossfader.SetChangeFunction([this](CrossfadeBypass* crossfader) {
            impl_->appliedType = impl_->filterType;
            crossfader->EndChange();
        });
        impl_->crossfader.BeginChange();
    });
    RegisterFloatParamFn(kWetDry, String("Wet Dry Mix"), {0.0f, 100.0f}, 50.0f, &d.wetDry, {});
}

unsigned LCFilter::GetAppliedType() const { return impl_->appliedType; }
// The glide's own value, before the limits that `NextCutoff` puts on what the filters get.
float LCFilter::GetCurrentCutoff() const { return impl_->currentCutoff; }

// The dry copy, plus the per-frame cutoff and resonance arrays, which come from the pool as well.
unsigned LCFilter::GetOwnScratchBytes() const { return BlockScratchBytes(GetNumChannels(), GetMaxBlockSize()); }

void LCFilter::OnReset()
{
    Impl& d = *impl_;
    for (auto& f : d.lowpassLadders)
        f->Reset();
    for (auto& f : d.highpassLadders)
        f->Reset();
    for (auto& f : d.screamFilters)
        f->Reset();
    for (auto& f : d.comboFilters)
        f->Reset();
    d.crossfader.Reset();
    // The glide is dropped and jumping allowed again, so cutoffs set after the reset but before
    // the next processed block also take effect at once.
    d.currentCutoff = d.targetCutoff;
    d.jumpPending = true;
}

void LCFilter::processInPlace(unsigned int frames, float* const* channels)
{
    if (IsFullyBypassed(false))
        return;
    Impl& d = *impl_;
    const unsigned count = GetNumChannels();
    ElementHost& host = *GetHost();
    // `FreeScratch` gets the same byte count at the end, so an exit added after the allocation has
    // to free the memory too.
    const unsigned bytes = BlockScratchBytes(count, frames);
    auto* memory = static_cast<std::uint8_t*>(host.AllocateScratch(bytes));
    auto** dry = reinterpret_cast<float**>(memory);
    auto* drySamples = reinterpret_cast<float*>(memory + count * 8);
    for (unsigned c = 0; c < count; ++c) {
        dry[c] = drySamples + c * frames;
        std::memcpy(dry[c], channels[c], frames * sizeof(float));
    }
    auto* cutoffs = reinterpret_cast<float*>(memory + Rounded(DryBytes(count, frames)));
    auto* resonances = cutoffs + Rounded(ArrayBytes(frames)) / sizeof(float);

    // Read once per block: a switch made by the change function further down applies from the next
    // block.
    const auto type = static_cast<Type>(d.appliedType);
    const float resonanceHigh
        = (type == Type::NewYorkLowPass || type == Type::NewYorkHighPass) ? kLadderResonance : kSvfResonance;
    // Turns percent into the filter's own scale: 50 % gives 2.0 for the two ladders and 0.5 for
    // the other types.
    const float resonanceValue = (d.resonance - 0.0f) / (100.0f - 0.0f) * resonanceHigh;
    for (unsigned i = 0; i < frames; ++i) {
        cutoffs[i] = d.NextCutoff();
        resonances[i] = resonanceValue;
    }

    // Both ladders' cutoff and resonance come from the same arrays, so two channels run side by side.
    const auto runLadders
        = [&](std::vector<std::unique_ptr<Filter::NonlinearLadder>>& ladders, Filter::NonlinearLadder::Mode mode) {
              unsigned c = 0;
              // Comparing `c + 1` with the count avoids an unsigned underflow at 0 channels. With
              // 3 channels, 0 and 1 run as a pair and 2 runs alone below.
              for (; c + 1 < count; c += 2)
                  Filter::NonlinearLadder::ProcessPair(*ladders[c], *ladders[c + 1], frames, channels[c],
                      channels[c + 1], channels[c], channels[c + 1], cutoffs, resonances, mode);
              if (c < count)
                  ladders[c]->Process(frames, channels[c], channels[c], cutoffs, resonances, mode);
          };
    switch (type) {
    case Type::NewYorkLowPass:
        runLadders(d.lowpassLadders, Filter::NonlinearLadder::Mode::LowPass);
        // The make-up gain comes before the mix, so it raises the wet share only.
        for (unsigned c = 0; c < count; ++c)
            for (unsigned i = 0; i < frames; ++i)
                channels[c][i] *= kLowPassMakeUp;
        break;
    case Type::NewYorkHighPass:
        runLadders(d.highpassLadders, Filter::NonlinearLadder::Mode::HighPass);
        break;
    case Type::Scream:
        for (unsigned c = 0; c < count; ++c)
            d.screamFilters[c]->Process(frames, channels[c], channels[c], cutoffs, resonances);
        break;
    case Type::Combo:
        for (unsigned c = 0; c < count; ++c) {
            Filter::ComboFilter& combo = *d.comboFilters[c];
            for (unsigned i = 0; i < frames; ++i)
                channels[c][i] = combo.Process(channels[c][i], cutoffs[i], resonances[i]);
        }
        break;
    }
    d.crossfader.Process(frames, channels);
    // At 30 % wet the output is 0.3 of the filtered signal plus 0.7 of the dry copy.
    const float wet = d.wetDry / 100.0f;
    const float dryShare = (100.0f - d.wetDry) / 100.0f;
    for (unsigned c = 0; c < count; ++c)
        for (unsigned i = 0; i < frames; ++i)
            channels[c][i] = channels[c][i] * wet + dry[c][i] * dryShare;
    host.FreeScratch(memory, bytes);
}

} // namespace DSP
