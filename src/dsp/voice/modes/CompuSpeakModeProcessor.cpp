/*
 * Runs the computer voice as one mode of a larger bus: it obtains a carrier, lets the core impose
 * the voice on it and adds the result to the bus. The carrier is rendered by the carrier stage or
 * taken from a sidechain. Flags can leave out the core or replace the result with the plain voice.
 * When the carrier stage skips a block, the bus is left as it is.
 */
#include "dsp/voice/modes/CompuSpeakModeProcessor.h"

#include "dsp/blocks/Vector.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <algorithm>

namespace DSP {

CompuSpeakModeProcessor::CompuSpeakModeProcessor(
    uint32_t voices, uint32_t channels, uint32_t maxBlockFrames, float sampleRate)
    : core_(channels, maxBlockFrames, sampleRate)
    , maxBlockFrames_(maxBlockFrames)
    , channels_(channels)
{
    carrier_.Init(voices, channels, sampleRate, maxBlockFrames);
}

CompuSpeakModeProcessor::~CompuSpeakModeProcessor() = default;

void CompuSpeakModeProcessor::Reset()
{
    carrier_.Reset();
    clearHistory();
}

// Clears the core but not the carrier stage, so Process can call it when that stage has just
// resumed.
void CompuSpeakModeProcessor::clearHistory() { core_.Reset(); }

uint32_t CompuSpeakModeProcessor::GetScratchSize() const
{
    // The carrier block stays in use while the core runs, so the two needs add up.
    return carrier_.GetScratchSize(maxBlockFrames_) + core_.GetScratchSize();
}

void CompuSpeakModeProcessor::Process(const MultichannelBufferView<float>& modeBus, ModeVoiceBlock& voiceBlock,
    const float* levelReference, uint32_t levelFrames, const float* singer, uint32_t singerFrames, const float* voice,
    uint32_t voiceFrames, const MultichannelBufferView<const float>* sidechain, ProcessingMemoryPool& host,
    uint16_t flags)
{
    if (carrier_.SkipsBlock())
        return;
    // After a rest the core's delays and filters still hold sound from before it, which would
    // otherwise leak into the new block.
    if (carrier_.ResumesFromRest())
        clearHistory();
    const uint32_t frames = modeBus.GetNumFrames();
    const uint32_t channels = std::min(modeBus.GetNumChannels(), channels_);
    // Cleared only for a sidechain, which may be mixed down into it or leave it untouched: the
    // synthesizer overwrites the first channel and the others are copies of it.
    ModeWorkBlock carrier(carrier_, host, channels, frames, sidechain != nullptr);
    const MultichannelBufferView<float>& k = carrier.View();

    // A sidechain is used channel for channel only if its channel count matches; a mono one in a
    // stereo mode, for example, goes through the mix-down.
    const bool ownCarrier = !sidechain || sidechain->GetNumChannels() != channels;
    if (!sidechain) {
        carrier_.RenderCarrier(
            carrier.Channel(0), frames, voiceBlock, flags, levelReference, levelFrames, singer, singerFrames, host);
        for (uint32_t c = 1; c < channels; ++c)
            IPP::Copy32(frames, carrier.Channel(0), carrier.Channel(c));
    } else if (ownCarrier) {
        ModeCarrierStage::MixDownSidechain(*sidechain, k);
    }

    if ((flags & ModeSynthFlags::kKazoo) == 0) {
        // The copy needs equal frame counts; otherwise the block stays cleared and the core gets a
        // silent carrier.
        if (!ownCarrier && channels > 0 && sidechain->GetNumFrames() == frames)
            for (uint32_t c = 0; c < channels; ++c)
                IPP::Copy32(frames, sidechain->GetChannelPointers()[c], carrier.Channel(c));
        // A voice longer than the block is cut to it.
        core_.Process(carrier_.OneChannelView(voice, std::min(voiceFrames, frames)), k, carrier.ConstView(), host);
    }

    if ((flags & ModeSynthFlags::kSoloAnalysis) != 0)
        for (uint32_t c = 0; c < channels; ++c) {
            // Cleared first because the voice may be shorter than the block, and the carrier would
            // remain in the rest.
            IPP::Zero32(frames, carrier.Channel(c));
            IPP::Copy32(std::min(voiceFrames, frames), voice, carrier.Channel(c));
        }

    // Works on this mode's own block before the sum, so what the bus already holds is not
    // processed.
    carrier_.GetModeUtility().Process(k, host);
    for (uint32_t c = 0; c < channels; ++c)
        IPP::AddInPlace(frames, carrier.Channel(c), modeBus.GetChannelPointers()[c]);
}

} // namespace DSP
