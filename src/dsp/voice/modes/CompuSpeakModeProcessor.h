#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/modes/CompuSpeak.h"
#include "dsp/voice/modes/ModeCarrierStage.h"

#include <cstdint>

namespace DSP {

class ProcessingMemoryPool;

/// The computer-voice mode: renders the mode's carrier (its synthesizer or a sidechain), turns it into
/// the computer voice with the core and adds it, through the mode's output stage, into the mode bus.
/// Built with the vocal element; Process, Reset and the setters on the audio thread.
class CompuSpeakModeProcessor {
public:
    CompuSpeakModeProcessor(uint32_t voices, uint32_t channels, uint32_t maxBlockFrames, float sampleRate);
    ~CompuSpeakModeProcessor();
    CompuSpeakModeProcessor(const CompuSpeakModeProcessor&) = delete;
    CompuSpeakModeProcessor& operator=(const CompuSpeakModeProcessor&) = delete;

    void Reset();
    /// One block added into modeBus. voice is the analysis signal; sidechain, when not null, replaces the
    /// synthesizer as the carrier. flags: ModeSynthFlags.
    void Process(const MultichannelBufferView<float>& modeBus, ModeVoiceBlock& voiceBlock, const float* levelReference,
        uint32_t levelFrames, const float* singer, uint32_t singerFrames, const float* voice, uint32_t voiceFrames,
        const MultichannelBufferView<const float>* sidechain, ProcessingMemoryPool& host, uint16_t flags);
    uint32_t GetScratchSize() const;

    ModeCarrierStage& GetCarrierStage() noexcept { return carrier_; }
    CompuSpeak& GetCompuSpeak() noexcept { return core_; }
    const CompuSpeak& GetCompuSpeak() const noexcept { return core_; }
    ModeUtilityProcessor& GetLatencyCompensation() noexcept { return carrier_.GetModeUtility(); }

private:
    /// What the signal path keeps between blocks, as a reset leaves it; the carrier stage aside.
    void clearHistory();
    ModeCarrierStage carrier_;
    CompuSpeak core_;
    uint32_t maxBlockFrames_ = 0;
    uint32_t channels_ = 0;
};

} // namespace DSP
