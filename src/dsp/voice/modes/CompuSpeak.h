#pragma once

#include "dsp/blocks/MultichannelBufferView.h"

#include <cstdint>
#include <memory>

namespace DSP {

class ProcessingMemoryPool;

namespace LoomcraftConstants {
/// The computer voice's models, in the order of the mode parameter's values.
enum class CompuSpeakMode : uint32_t { Math = 0, Spell = 1, Read = 2 };
} // namespace LoomcraftConstants

/// The computer-voice core: linear-prediction analysis of the voice at a low rate imposed on a carrier,
/// with three voice models swapped at silence, a 60 Hz high-pass, a high shelf and a level matcher that
/// gives the output the voice's level. Construction allocates everything; the parameter operations,
/// Process and Reset run on the processing side and allocate nothing.
class CompuSpeak {
public:
    struct LpcSettings;
    struct LpcFrameResult;
    class OnePoleSmoother;
    class LpcLatticeState;
    class LpcAnalysisSetup;
    class LpcAnalyzer;

    CompuSpeak(uint32_t channels, uint32_t maxBlockFrames, float sampleRate);
    ~CompuSpeak();
    CompuSpeak(const CompuSpeak&) = delete;
    CompuSpeak& operator=(const CompuSpeak&) = delete;

    /// io holds the carrier on entry and the computer voice on return.
    void Process(const MultichannelBufferView<const float>& voice, const MultichannelBufferView<float>& io,
        ProcessingMemoryPool& host)
    {
        Process(voice, io, MultichannelBufferView<const float>(io), host);
    }
    /// The same, given `ioRead`, a read-only view of the channels of `io`.
    void Process(const MultichannelBufferView<const float>& voice, const MultichannelBufferView<float>& io,
        const MultichannelBufferView<const float>& ioRead, ProcessingMemoryPool& host);

    /// Swaps the model behind a fade; before the first block it applies at once.
    void SetMode(LoomcraftConstants::CompuSpeakMode mode);
    /// The three character controls, each 0 to 1.
    void SetBits(float x);
    void SetBytes(float x);
    void SetBats(float x);
    void Reset();

    uint32_t LatencyForMode(LoomcraftConstants::CompuSpeakMode mode) const;
    uint32_t MaxLatency() const;
    uint32_t GetScratchSize() const;

    LoomcraftConstants::CompuSpeakMode GetCurrentMode() const noexcept;
    LoomcraftConstants::CompuSpeakMode GetRequestedMode() const noexcept;
    /// The shelf's gain root: its gain above the corner is this to the fourth power.
    double GetShelfGainRoot() const noexcept;
    const LpcAnalyzer& GetAnalyzer(LoomcraftConstants::CompuSpeakMode mode) const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace DSP
