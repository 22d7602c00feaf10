#pragma once

#include "base/String.h"
#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/voice/modes/ModeCarrierStage.h"
#include "dsp/voice/modes/TalkboxDctProcessor.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace DSP {

class CrossfadeBypass;
class ElementHost;
class PartConvNoLock;
class ProcessingMemoryPool;

/// How the talkbox gets its speaker impulse: the effects layer reads impulse files and installs them in
/// convolvers, and the element that builds the talkbox binds these to it. Called only while building.
struct TalkboxImpulseSource {
    using Impulse = std::vector<std::vector<float>>;
    /// Reads an impulse file at the sample rate, each channel cut to maxFrames; empty on any failure.
    std::function<Impulse(const String& path, uint32_t maxFrames, float sampleRate)> load;
    /// Puts the impulse's channels into the convolvers.
    std::function<void(std::span<PartConvNoLock* const> convolvers, Impulse& impulse)> install;
};

/// The talkbox's "speaker": a drive into a quadratic soft clipper, then a blend between the clipped
/// signal and the clipped signal through a speaker impulse. Built with the talkbox; Process, Reset and
/// the setters on the audio thread.
class TalkboxSpeakerStage {
public:
    static constexpr uint32_t kImpulseCapacity = 288000;
    static constexpr uint32_t kSmallestPartitionOrder = 7;
    static constexpr uint32_t kLargestPartitionOrder = 9;
    static inline const float kPreGain = float(std::exp(-1.1512926)); // -10 dB
    static inline const float kPostGain = float(std::exp(-0.8059048)); // -7 dB

    /// Blocks of up to `maxBlockFrames` keep their clipped signal in the stage's own memory; longer
    /// ones in scratch.
    static void Create(std::unique_ptr<TalkboxSpeakerStage>& holder, uint32_t channels, ElementHost* host,
        std::shared_ptr<const TalkboxImpulseSource> impulses, const String& impulseFolder, float sampleRate,
        uint32_t maxBlockFrames = 0);
    static void Destroy(std::unique_ptr<TalkboxSpeakerStage>& holder) noexcept;

    TalkboxSpeakerStage();
    ~TalkboxSpeakerStage();
    TalkboxSpeakerStage(const TalkboxSpeakerStage&) = delete;
    TalkboxSpeakerStage& operator=(const TalkboxSpeakerStage&) = delete;

    /// Drive position 0..1: 0 to +40 dB.
    void setDrive(float position) noexcept;
    /// Speaker position 0..1: the share of the convolved signal.
    void setSpeaker(float position) noexcept;
    /// input and output have the same shape and may be the same block.
    void Process(const MultichannelBufferView<const float>& input, const MultichannelBufferView<float>& output,
        ProcessingMemoryPool& scratch) noexcept;
    void Reset() noexcept;

    /// On (the default), the convolvers rest while the share stands at 0, where nobody hears them, and
    /// catch up on what they missed when it leaves 0, so that the output is the same bit for bit as
    /// theirs had they run throughout. Off, they run throughout.
    void setRestsWhileDry(bool rests) noexcept { restsWhileDry_ = rests; }
    bool IsResting() const noexcept { return resting_; }

    bool IsImpulseInstalled() const noexcept { return impulseInstalled_; }
    float GetDriveGain() const noexcept { return driveGain_; }
    uint32_t GetScratchSize(uint32_t frames) const noexcept;

private:
    void Init(uint32_t channels, ElementHost* host, std::shared_ptr<const TalkboxImpulseSource> impulses,
        const String& impulseFolder, float sampleRate, uint32_t maxBlockFrames);

    bool restsNow(uint32_t channels) const noexcept;
    /// Keeps a resting block's clipped signal, and where its call began, for the convolvers to catch up on.
    void keepWhileResting(const MultichannelBufferView<float>& clipped, uint32_t frames) noexcept;
    /// Gives the convolvers the part of what they missed that the output from now on depends on, cut into
    /// calls as it came, unheard.
    void catchUp() noexcept;
    /// The offset, from `from` up to `frames`, of the first kept sample that began a call; `frames` if none.
    uint32_t nextCallStart(uint32_t start, uint32_t from, uint32_t frames) const noexcept;

    float speakerTarget_ = 0.0f;
    float speakerCurrent_ = 0.0f;
    float speakerCoefficient_ = 1.0f;
    bool snap_ = true;
    float driveGain_ = 1.0f;
    std::vector<std::unique_ptr<PartConvNoLock>> convolvers_;
    TalkboxImpulseSource::Impulse impulse_;
    bool impulseInstalled_ = false;
    // The clipped signal before the speaker, for the blend: a scratch take a block cost more than the copy.
    std::vector<float> dry_;
    float* dryChannels_[MultichannelBufferView<float>::kMaxChannels] = {};

    bool restsWhileDry_ = true;
    /// An impulse whose convolved signal stays finite, so that it adds a zero to the dry signal at share 0.
    bool impulseBounded_ = false;
    bool resting_ = false;
    /// Samples since the rest began (or the stage was reset during it).
    uint64_t restFrames_ = 0;
    /// A ring of the latest clipped samples of each convolver's channel, a power of two long, and a bit for
    /// each sample that began a call.
    uint32_t restRingFrames_ = 0;
    uint32_t restEnd_ = 0;
    std::vector<float> restRing_;
    std::vector<uint64_t> restCallStarts_;
};

/// The talkbox voice mode: the mode's carrier (its synthesizer or a sidechain) driven into the speaker,
/// shaped by the voice's spectral envelope, then through the mode's output stage into the mode bus.
/// Latency-mode changes fade the output out, reconfigure the envelope stage at silence and fade back.
/// Built with the vocal element; Process, Reset and the setters on the audio thread.
class TalkboxModeProcessor {
public:
    using SpeakerStage = TalkboxSpeakerStage;
    using DctProcessor = TalkboxDctProcessor;

    enum class LatencyMode : uint32_t { Normal = 0, Minimal = 1 };
    enum class SibilanceMode : uint32_t { Bright = 0, Classic = 1, Dark = 2 };

    TalkboxModeProcessor(ElementHost* host, uint32_t voices, uint32_t channels,
        std::shared_ptr<const TalkboxImpulseSource> impulses, const String& impulseFolder, float sampleRate,
        uint32_t maxBlockFrames);
    ~TalkboxModeProcessor();
    TalkboxModeProcessor(const TalkboxModeProcessor&) = delete;
    TalkboxModeProcessor& operator=(const TalkboxModeProcessor&) = delete;

    void Reset();
    uint32_t GetScratchSize(uint32_t frames) const noexcept;

    ModeCarrierStage& GetCarrierStage() noexcept { return carrier_; }
    ModeUtilityProcessor& GetLatencyCompensation() noexcept { return carrier_.GetModeUtility(); }
    DctProcessor& GetDctProcessor() noexcept { return dct_; }
    SpeakerStage& GetSpeakerStage() noexcept { return *speaker_; }

    void SetSibilanceMode(uint32_t mode) noexcept;
    /// "normal" (0) or "minimal" (1); applied at silence behind a fade.
    void SetLatencyMode(uint32_t mode);
    uint32_t LatencyForMode(uint32_t mode) const noexcept;
    uint32_t GetAppliedLatencyMode() const noexcept { return appliedLatencyMode_; }
    uint32_t GetRequestedLatencyMode() const noexcept { return requestedLatencyMode_; }

    /// One block added into modeBus. analysis is the voice imposed on the carrier; sidechain, when not
    /// null, replaces the synthesizer as the carrier. flags: ModeSynthFlags.
    void Process(const MultichannelBufferView<float>& modeBus, ModeVoiceBlock& voiceBlock, const float* levelReference,
        uint32_t levelFrames, const float* singer, uint32_t singerFrames, const float* analysis,
        uint32_t analysisFrames, const MultichannelBufferView<const float>* sidechain, ProcessingMemoryPool& scratch,
        uint16_t flags, bool soloCarrier);

    static constexpr float kCrossfadeSeconds = 0.1f;
    static inline const float kLimitGain = float(std::exp(2.763102)); // +24 dB

private:
    /// What the signal path keeps between blocks, as a reset leaves it; the carrier stage aside.
    void clearHistory();
    static int32_t shiftFor(uint32_t mode) noexcept { return mode == 1 ? 2 : 0; }

    ModeCarrierStage carrier_;
    std::unique_ptr<SpeakerStage> speaker_;
    DctProcessor dct_;
    std::unique_ptr<CrossfadeBypass> latencyFader_;
    uint32_t appliedLatencyMode_ = 0;
    uint32_t requestedLatencyMode_ = 0;
    uint32_t channels_ = 0;
};

} // namespace DSP
