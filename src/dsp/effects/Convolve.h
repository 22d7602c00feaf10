#pragma once

#include "dsp/blocks/PartConvNoLock.h"
#include "dsp/effects/BoxModelsLoader.h"
#include "dsp/effects/LoomcraftElement.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace DSP {

/// The convolution effect: every channel convolved with one of eight impulse files, the stereo width of
/// the result narrowed by "Spread", and a wet/dry mix. A new impulse is read and converted on the UI
/// thread (a command that shuttles between the threads for the element's life carries the request up),
/// where its partitions are also transformed for the convolvers, and swapped in on the audio thread while
/// the output is crossfaded to the dry signal; the impulses it replaces go back to the UI thread to be
/// released.
///
/// The static loaders read impulse files for this element and for the talkbox.
///
/// Threads: setters, processing, reset and the commands' audio parts on the audio thread; the loaders and
/// `setImpulseUIThread` on the UI thread (or the thread building the talkbox); `SetImpulse` on the audio thread.
class Convolve final : public LoomcraftElement {
public:
    static constexpr unsigned kImpulse = 4;
    static constexpr unsigned kWetDry = 5;
    static constexpr unsigned kSpread = 6;
    static constexpr unsigned kImpulseCount = 8;
    static constexpr std::uint32_t kMaxImpulseFrames = 288000;
    static constexpr std::uint32_t kMaxBoxModelSamples = 1000000;
    static constexpr float kBoxModelRate = 44100.0f;
    static constexpr std::uint32_t kBoxModelMagic = 7321432;

    Convolve(ElementHost* host, ChannelConfig config, std::shared_ptr<BoxModelsLoader::BoxModelsLoader> loader,
        String impulsesFolder, std::shared_ptr<ElementDispatcher> global, float sampleRate);
    ~Convolve() override;

    /// UI thread: loads impulse `index` from the folder and sends it to the audio thread.
    void setImpulseUIThread(unsigned index);
    /// The file that option `index` loads.
    static const char* ImpulseFileName(unsigned index);
    bool AreConvolversReady() const;

    /// Dispatches on the extension: box-model files, else audio files. Empty on any failure.
    static Impulse LoadImpulseFile(const BoxModelsLoader::BoxModelsLoader* loader, const String& path,
        std::uint32_t modelIndex, std::uint32_t maxFrames, float sampleRate);
    /// One model of a box-model file at the target rate; no samples on any failure.
    static std::vector<float> LoadBoxModelFile(
        const BoxModelsLoader::BoxModelsLoader* loader, const String& path, std::uint32_t modelIndex, float sampleRate);
    static Impulse LoadAudioFileImpulse(
        const BoxModelsLoader::BoxModelsLoader* loader, const String& path, std::uint32_t maxFrames, float sampleRate);
    /// Installs an impulse: one channel in every convolver, two channels in two, or their mean in one.
    /// Mixes down in place inside `impulse`.
    static void SetImpulse(std::span<PartConvNoLock* const> convolvers, Impulse& impulse);
    /// One prepared impulse per convolver, shared out as `SetImpulse` does; none when the counts do not pair.
    using PreparedImpulses = std::vector<std::unique_ptr<PartConvNoLock::PreparedImpulse>>;
    static PreparedImpulses PrepareImpulse(std::span<const PartConvNoLock* const> convolvers, Impulse& impulse);

protected:
    void processInPlace(unsigned int frames, float* const* channels) override;
    void OnReset() override;
    unsigned GetOwnScratchBytes() const override;

private:
    struct Impl;
    class LoadFromDSPThreadPingPongCommand;

    void registerParams();
    void Install(unsigned index);

    std::unique_ptr<Impl> impl_;
};

} // namespace DSP
