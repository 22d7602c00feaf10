#pragma once

#include "dsp/framework/ElementDispatcher.h"

namespace DSP::LoomcraftElements {

/// The DSP set's holder of instance-wide settings (bypass, delay compensation, frozen state, history
/// depth, editor size and selectors). It does no audio work: it exists so that these values are saved,
/// restored and found by element and parameter name like any other element parameter.
///
/// Threads: parameter values arrive through the framework; `processInPlace` (audio thread) does nothing.
class Global final : public ElementDispatcher {
public:
    static constexpr unsigned kGlobalBypass = 0;
    static constexpr unsigned kDelayCompensation = 1;
    static constexpr unsigned kFrozen = 2;
    static constexpr unsigned kHistoryDepth = 3;
    static constexpr unsigned kTrueBypass = 4;
    static constexpr unsigned kMayHaveSideChain = 5;
    static constexpr unsigned kMainWindowWidth = 6;
    static constexpr unsigned kMainWindowHeight = 7;
    static constexpr unsigned kPitchOrOctaverSelector = 8;
    static constexpr unsigned kWaveOrXYSelector = 9;

    /// The editor's fixed size; both window-size parameters are pinned to it.
    static constexpr float kEditorWidthPixels = 821.0f;
    static constexpr float kEditorHeightPixels = 641.0f;

    Global(ElementHost* host, float sampleRate, ChannelConfig config);
    ~Global() override;

    /// The global bypass's registered storage, which is its value on the audio side: an effect reads it
    /// there every block without a parameter look-up.
    const bool& GetBypassStorage() const noexcept { return bypass_; }

protected:
    void processInPlace(unsigned int frames, float* const* channels) override { }

private:
    bool bypass_ = false;
    bool delayCompensation_ = true;
    bool frozen_ = false;
    unsigned int historyDepth_ = 1;
    float mainWindowWidth_ = kEditorWidthPixels;
    float mainWindowHeight_ = kEditorHeightPixels;
    bool trueBypass_ = true;
    bool mayHaveSideChain_ = true;
    unsigned int pitchOrOctaverSelector_ = 0;
    unsigned int waveOrXYSelector_ = 0;
};

} // namespace DSP::LoomcraftElements
