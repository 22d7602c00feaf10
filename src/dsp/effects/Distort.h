#pragma once

#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/effects/LoomcraftElement.h"
#include "dsp/framework/PendingLoadCommand.h"

#include <memory>
#include <vector>

namespace DSP::Filter {
class ToneControl;
}

namespace DSP {

namespace Waveshaper {
class Waveshaper;
}

/// The distortion effect: a log-mode waveshaper with one of four built-in waveshapes, a tone filter per
/// channel, and a wet/dry mix. "Drive" sets the shaper's input gain and a per-waveshape make-up gain. A
/// new waveshape is decoded and built on the UI thread (a command that shuttles between the threads
/// for the element's life carries the request up) while the wet path is faded out, and the make-up gain
/// changes together with the curve.
///
/// Threads: setters, processing, reset and the commands' audio parts on the audio thread;
/// `setWaveshapeUIThread` and the waveshaper's UI side on the UI thread.
class Distort final : public LoomcraftElement {
public:
    static constexpr unsigned kWaveshape = 4;
    static constexpr unsigned kWetDry = 5;
    static constexpr unsigned kDrive = 6;
    static constexpr unsigned kTone = 7;
    static constexpr unsigned kWaveshapeCount = 4;
    static constexpr float kFadeSeconds = 0.1f;

    Distort(ElementHost* host, ChannelConfig config, std::shared_ptr<ElementDispatcher> global, float sampleRate);
    ~Distort() override;

    /// UI thread: loads built-in waveshape `index` into the waveshaper and, behind it, its make-up gain.
    void setWaveshapeUIThread(unsigned index);

    /// The waveshape format bytes of a built-in waveshape; none for an unknown index.
    static std::vector<std::uint8_t> BuiltInWaveshape(unsigned index);
    /// The make-up gain in dB at a drive for a waveshape.
    static float PostGainDb(float driveDb, unsigned waveshape);

    Waveshaper::Waveshaper& GetWaveshaper() { return *waveshaper_; }
    unsigned GetActiveWaveshape() const { return activeWaveshape_; }

    void ProcessUICommands() override;
    void UpdateParamsUIThread() override;

protected:
    void processInPlace(unsigned int frames, float* const* channels) override;
    void OnReset() override;
    unsigned GetOwnScratchBytes() const override;

private:
    class LoadFromDSPThreadPingPongCommand;

    void registerParams();
    void SetWaveshape(unsigned index);
    void SetDrive(float driveDb);

    unsigned waveshape_ = 3;
    unsigned activeWaveshape_ = 3;
    /// The waveshape the audio thread asked for, built on the UI thread by a PendingLoadCommand.
    PendingLoad waveshapeLoad_;
    float wetDry_ = 50.0f;
    float drive_ = 6.0f;
    float tone_ = 50.0f;
    std::shared_ptr<Waveshaper::Waveshaper> waveshaper_;
    std::vector<std::shared_ptr<Filter::ToneControl>> toneControls_;
    CrossfadeBypass crossfader_;
};

} // namespace DSP
