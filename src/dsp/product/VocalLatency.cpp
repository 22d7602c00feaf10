/*
 * Derives one total latency from the switched-on modes and gives each path the delay that fills it
 * up to that total. MaybeUpdate records the wanted delays and total, then either moves the stages
 * at once or leaves them to applyTotalChange, which the output fader calls back. Between those two
 * calls pendingTotal_ may differ from total_, and both functions rely on that difference. The
 * callback holds a pointer to this object, which must therefore stay at its address while a change
 * is pending.
 */
#include "dsp/product/VocalLatency.h"

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"

#include <algorithm>

namespace DSP {

unsigned ModeLatencyTable::SlowestCompuSpeakMode() const noexcept
{
    // On a tie the first index wins: {5, 9, 9} gives 1.
    return static_cast<unsigned>(std::max_element(compuSpeak.begin(), compuSpeak.end()) - compuSpeak.begin());
}

uint32_t VocalLatency::ComputeLatency(const ModeLatencyTable& table, LatencySwitches switches, bool trueBypass) noexcept
{
    const unsigned slowest = table.SlowestCompuSpeakMode();
    if (!trueBypass) {
        // Without true bypass the host sees one fixed latency: whatever could ever be switched on.
        switches.harmonizer = switches.talkbox = switches.vocoder = switches.compuSpeak = true;
        switches.vocoderCounted = true;
        switches.talkboxLatencyMode = 0;
    }
    const uint32_t vocoder = switches.vocoder && switches.vocoderCounted ? table.vocoder : 0;
    const uint32_t talkbox = switches.talkbox ? table.talkbox[std::min<unsigned>(switches.talkboxLatencyMode, 1)] : 0;
    // Charged at the slowest mode, not the selected one, so changing the computer-voice mode
    // leaves the total alone.
    const uint32_t compuSpeak = switches.compuSpeak ? table.compuSpeak[slowest] : 0;
    // The largest value, not the sum: 512 for the talkbox and 300 for the computer voice give 512.
    // With nothing switched on the total is 0.
    return std::max({vocoder, talkbox, compuSpeak});
}

uint32_t VocalLatency::MaxLatency(const ModeLatencyTable& table) noexcept
{
    LatencySwitches all;
    all.harmonizer = all.vocoder = all.talkbox = all.compuSpeak = all.vocoderCounted = true;
    all.compuSpeakMode = table.SlowestCompuSpeakMode();
    // Passing true keeps the switches as set above. The talkbox latency mode stays at its default
    // 0, so the result equals the fixed latency used without true bypass.
    return ComputeLatency(table, all, true);
}

VocalLatency::VocalLatency(
    const ModeLatencyTable& table, const Stages& stages, CrossfadeBypass& output, std::function<void()> latencyChanged)
    : table_(table)
    , processors_(stages)
    , output_(&output)
    , latencyChanged_(std::move(latencyChanged))
{
}

void VocalLatency::MaybeUpdate(const LatencySwitches& requested, bool trueBypass)
{
    LatencySwitches switches = requested;
    // With true bypass the vocoder thus adds nothing to the total; without it, ComputeLatency sets
    // the flag again.
    switches.vocoderCounted = false;
    const uint32_t total = ComputeLatency(table_, switches, trueBypass);

    StageValues next;
    next.lead = next.harmony = next.vocoder = total;
    const uint32_t talkboxOwn = table_.talkbox[std::min<unsigned>(switches.talkboxLatencyMode, 1)];
    // A total of 512 and an own latency of 200 leave 312 to add. When the total is the smaller
    // one, as it can be with the talkbox off, the unsigned subtraction would wrap, so the old
    // delay stays.
    next.talkbox = total >= talkboxOwn ? total - talkboxOwn : stages_.talkbox;
    const uint32_t compuSpeakOwn = table_.compuSpeak[std::min<unsigned>(switches.compuSpeakMode, 2)];
    next.compuSpeak = total >= compuSpeakOwn ? total - compuSpeakOwn : stages_.compuSpeak;

    // A mode that is off is not heard, so its delay alone never starts an update.
    StageValues compared = next;
    if (!switches.harmonizer)
        compared.harmony = stages_.harmony;
    if (!switches.vocoder)
        compared.vocoder = stages_.vocoder;
    if (!switches.talkbox)
        compared.talkbox = stages_.talkbox;
    if (!switches.compuSpeak)
        compared.compuSpeak = stages_.compuSpeak;
    // The pending total is compared too: going back to the current total during a fade must still
    // replace the pending one.
    if (compared == stages_ && total == total_ && total == pendingTotal_)
        return;

    // Stores the full set, not the masked one, so an update also moves the stages of modes that
    // are off.
    stages_ = next;
    pendingTotal_ = total;
    if (total == total_) {
        processors_.lead->SetLatencyCompWithCrossfade(stages_.lead);
        processors_.dry->SetLatencyCompWithCrossfade(stages_.lead);
        processors_.harmony->SetLatencyCompWithCrossfade(stages_.harmony);
        processors_.vocoder->SetLatencyCompWithCrossfade(stages_.vocoder);
        processors_.talkbox->SetLatencyCompWithCrossfade(stages_.talkbox);
        processors_.compuSpeak->SetLatencyCompWithCrossfade(stages_.compuSpeak);
        return;
    }
    // Only `this` is captured, which keeps the function in its small buffer: no allocation here.
    output_->SetChangeFunction([this](CrossfadeBypass* fader) { applyTotalChange(fader); });
    output_->BeginChange();
}

void VocalLatency::applyTotalChange(CrossfadeBypass* fader)
{
    // No crossfade is needed for the paths heard through the output, which is silent now.
    processors_.lead->SetLatencyComp(stages_.lead);
    // The dry bus is added after the output crossfade, so it needs a fade of its own.
    processors_.dry->SetLatencyCompWithCrossfade(stages_.lead);
    processors_.harmony->SetLatencyComp(stages_.harmony);
    processors_.vocoder->SetLatencyComp(stages_.vocoder);
    processors_.talkbox->SetLatencyComp(stages_.talkbox);
    processors_.compuSpeak->SetLatencyComp(stages_.compuSpeak);
    // False if the switches returned to the old total during the fade: 0 to 512 and back to 0
    // reports nothing.
    const bool changed = pendingTotal_ != total_;
    total_ = pendingTotal_;
    // total_ is already updated here, so a handler that calls GetTotal reads the new value.
    if (changed && latencyChanged_)
        latencyChanged_();
    // Comes last, so the stages have their new delays before the change is declared over.
    fader->EndChange();
}

} // namespace DSP
