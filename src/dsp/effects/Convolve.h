#pragma once

#include "base/String.h"
#include "dsp/blocks/PartConvNoLock.h"
#include "dsp/effects/LoomcraftElement.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace DSP {

/// An impulse response: one vector of samples per channel, all at one sample rate.
using Impulse = std::vector<std::vector<float>>;

/// The convolution effect: every channel convolved with one of eight impulse files, the stereo width of
/// the result narrowed by "Spread", and a wet/dry mix. A new impulse is read and converted on the UI
/// thread (a command that shuttles between the threads for the element's life carries the request up),
/// where its partitions are also transformed for the convolvers, and swapped in on the audio thread while
/// the output is crossfaded to the dry signal; the impulses it replaces go back to the UI thread to be
/// released.
///
/// The element reads no files itself: the reader it is built with decodes them (and tells the user what is
/// wrong with one), and the element only shares the decoded channels out to its convolvers.
///
/// Threads: setters, processing, reset and the commands' audio parts on the audio thread; the reader and
/// `setImpulseUIThread` on the UI thread; `SetImpulse` on the audio thread (or the thread building the talkbox).
class Convolve final : public LoomcraftElement {
public:
    static constexpr unsigned kImpulse = 4;
    static constexpr unsigned kWetDry = 5;
    static constexpr unsigned kSpread = 6;
    static constexpr unsigned kImpulseCount = 8;
    static constexpr std::uint32_t kMaxImpulseFrames = 288000;

    /// Decodes the impulse file at `path` at the sample rate, each channel cut to `maxFrames`; empty on any
    /// failure, which leaves the impulse in use as it is. UI thread.
    using ImpulseReader = std::function<Impulse(const String& path, std::uint32_t maxFrames, float sampleRate)>;

    /// Without a reader no impulse is ever loaded, and the signal stays unconvolved.
    Convolve(ElementHost* host, ChannelConfig config, ImpulseReader reader, String impulsesFolder,
        std::shared_ptr<ElementDispatcher> global, float sampleRate);
    ~Convolve() override;

    /// UI thread: loads impulse `index` from the folder and sends it to the audio thread.
    void setImpulseUIThread(unsigned index);
    /// The file that option `index` loads.
    static const char* ImpulseFileName(unsigned index);
    bool AreConvolversReady() const;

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
