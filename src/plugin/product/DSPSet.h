#pragma once

#include "base/String.h"
#include "base/Trackable.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/product/SynthPatch.h"
#include "plugin/product/BoxModelsLoader.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class Plugin;

namespace Instrument {
class WavetableManager;
}
namespace Preset {
class LCPresetMetadata;
class PresetDSPSetInterface;
} // namespace Preset

namespace DSP {

class Convolve;
class Distort;
class IIRDesignSet;
class LCFilter;
class LoomcraftDSP;
class LoomcraftElement;
class Shred;
namespace LoomcraftElements {
class Global;
class LCDelay;
class OutputGain;
} // namespace LoomcraftElements
namespace Meter::Level {
class Level;
}
namespace Meter::SpectrumMeter {
class Spectrum;
}
namespace PresetState {
class PresetState;
}

/// The product's elements for one instance, under fixed names, with direct references in the roles
/// the transform needs and the objects several elements share (wavetables, filter designs, the
/// impulse loader, the synthesizer patch folders). `SetAudioConfiguration` rebuilds every element
/// except the preset state, which is only reconfigured so that the current preset survives a change of
/// rate or layout. The preset metadata and binding are made once and outlive every rebuild.
///
/// The impulse loaders reach the user through the set: their alerts go to the open editor, and stay silent
/// without one, off the main thread, or while the elements are being built.
///
/// Threads: construction and `SetAudioConfiguration` with both of the instance's sections held (or
/// inside its constructor); the bypass switch and its query on the UI side; the element getters from
/// the transform's block processing, which only reads them.
class DSPSet final : public DSPSetImpl, public Trackable, private ImpulseAlertSource {
public:
    /// Synthesizer mode indices of the patch folders, as the vocal element numbers them.
    static constexpr unsigned kVocoderMode = 1;
    static constexpr unsigned kTalkboxMode = 2;
    static constexpr unsigned kCompuSpeakMode = 3;
    /// Voices of each synthesizer mode.
    static constexpr unsigned kVoicesPerMode = 6;
    /// How often the spectrum meter delivers an analysis: every second one.
    static constexpr unsigned kSpectrumResultInterval = 2;

    explicit DSPSet(Plugin* plugin);
    ~DSPSet() override;

    void SetAudioConfiguration(float sampleRate, ChannelConfig config) override;
    Preset::PresetDSPSetInterface* GetPresetDSPInterface() override;

    /// Holds, or releases, every product element in its preset-change bypass (UI side).
    void setPresetChangingBypass(bool bypass);
    /// Every product element reports that it is processing (UI-side copy); true for none.
    bool allElementsProcessing() const;
    /// Every product element has faded fully out under its bypass (UI-side copy); true for none.
    bool allElementsFullyBypassed() const;

    /// The content folders in the user's data folder, each ending in a separator.
    static String getWavetablesFolder();
    static String getImpulsesFolder();
    /// The patch folder of a synthesizer mode (0 harmonizer, 1 vocoder, 2 talkbox, 3 computer voice).
    static String getPatchFolder(unsigned mode);

    LoomcraftElements::Global* getGlobal() const { return global_.get(); }
    LoomcraftDSP* getVocal() const { return vocal_.get(); }
    /// A share of the vocal element, for editor work that must not lose it halfway through a rebuild.
    std::shared_ptr<LoomcraftDSP> getVocalShared() const { return vocal_; }
    PresetState::PresetState* getPresetState() const { return presetState_.get(); }
    Meter::SpectrumMeter::Spectrum* getSpectrum() const { return spectrum_.get(); }
    LoomcraftElements::OutputGain* getOutputGain() const { return outputGain_.get(); }
    Meter::Level::Level* getOutputLevel() const { return outputLevel_.get(); }
    Convolve* getConvolve() const { return convolve_.get(); }
    LoomcraftElements::LCDelay* getDelay() const { return delay_.get(); }
    Shred* getShred() const { return shred_.get(); }
    Distort* getDistort() const { return distort_.get(); }
    LCFilter* getFilter() const { return filter_.get(); }
    /// In build order: vocal, convolution, delay, shred, distortion, filter.
    const std::vector<std::shared_ptr<LoomcraftElement>>& getProductElements() const { return productElements_; }
    const std::map<unsigned, SynthPatch::PatchFolder>& getPatchFolders() const { return patchFolders_; }
    Preset::LCPresetMetadata* getPresetMetadata() const { return presetMetadata_.get(); }

private:
    /// Shows a loader's alert over the instance's editor.
    class EditorAlerts final : public ImpulseAlertTarget {
    public:
        explicit EditorAlerts(Plugin* plugin)
            : plugin_(plugin)
        {
        }
        void ShowMessage(const String& title, const String& message) override;

    private:
        Plugin* plugin_;
    };

    ImpulseAlertTarget* GetAlertTarget() override;

    /// Builds the element of `key` into `member`, or only reconfigures the one there when it allows
    /// that. True when a new element was built.
    template <class E>
    bool buildElement(const String& key, std::shared_ptr<E>& member, float sampleRate, ChannelConfig config,
        const std::function<std::shared_ptr<E>()>& make);
    void configureSpectrum();
    void configureOutputLevel();

    Plugin* plugin_;
    EditorAlerts alerts_;
    /// Set while `SetAudioConfiguration` builds the elements, which may happen off the main thread.
    std::atomic<bool> configuring_{false};
    std::shared_ptr<Instrument::WavetableManager> wavetables_;
    std::shared_ptr<IIRDesignSet> filterDesigns_;
    std::shared_ptr<LoomcraftElements::Global> global_;
    std::shared_ptr<Meter::SpectrumMeter::Spectrum> spectrum_;
    std::shared_ptr<LoomcraftElements::OutputGain> outputGain_;
    std::shared_ptr<Meter::Level::Level> outputLevel_;
    std::shared_ptr<LoomcraftDSP> vocal_;
    std::vector<std::shared_ptr<LoomcraftElement>> productElements_;
    std::shared_ptr<PresetState::PresetState> presetState_;
    std::shared_ptr<BoxModelsLoader::BoxModelsLoader> boxModels_;
    std::shared_ptr<Convolve> convolve_;
    std::shared_ptr<Shred> shred_;
    std::shared_ptr<LoomcraftElements::LCDelay> delay_;
    std::shared_ptr<LCFilter> filter_;
    std::shared_ptr<Distort> distort_;
    std::unique_ptr<Preset::LCPresetMetadata> presetMetadata_;
    std::unique_ptr<Preset::PresetDSPSetInterface> presetBinding_;
    std::map<unsigned, SynthPatch::PatchFolder> patchFolders_;
};

} // namespace DSP
