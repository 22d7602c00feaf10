// Preset files read against a small element set (a waveshaper, whose waveshape travels as extra bytes,
// and a preset-state element); what reads is validated and applied as the preset browser does.

#include "FuzzInput.h"
#include "base/ConfigFile.h"
#include "dsp/effects/waveshaper/Waveshaper.h"
#include "dsp/framework/DSPSetImpl.h"
#include "preset/PluginPresetFileBase.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetMetadataBase.h"
#include "preset/PresetPluginAccess.h"
#include "preset/PresetState.h"
#include "support/TestElementHost.h"

#include <memory>

namespace {

constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

class Set final : public DSP::DSPSetImpl {
public:
    explicit Set(DSP::ElementHost* host) : DSPSetImpl(host) {}
    void SetAudioConfiguration(float sampleRate, DSP::ChannelConfig config) override
    {
        if (!GetElement(String("Shaper")))
            AddElement(String("Shaper"), std::make_shared<DSP::Waveshaper::Waveshaper>(GetHost(), config, sampleRate));
        if (!GetElement(String("Notes")))
            AddElement(String("Notes"),
                std::make_shared<DSP::PresetState::PresetState>(GetHost(), config, 0, 16, 16, sampleRate, 16));
    }
};

class Access final : public Preset::PresetPluginAccess {
public:
    explicit Access(Preset::PresetDSPInterfaceBase* binding) : binding_(binding) {}
    Preset::PresetDSPInterfaceBase* getPresetBinding() override { return binding_; }
    String getShortName() const override { return String("Tessaly"); }
    std::uint32_t getVersionNumber() const override { return 1000; }
    std::uint32_t getBuildNumber() const override { return 14; }
    std::uint32_t getPresetParamsVersion() const override { return 1; }
    Util::ConfigFile& getSettings() override { return settings_; }
    String getProductDataFolder() override { return String(FuzzInput::Folder().c_str()); }
    String getPresetFolderTemplate() const override { return String(FuzzInput::Folder().c_str()); }
    String getProductFolderName() const override { return String("Tessaly"); }
    bool isProcessingActive() const override { return false; }

private:
    Preset::PresetDSPInterfaceBase* binding_ = nullptr;
    Util::ConfigFile settings_{String("presetfuzz")};
};

struct Rig {
    Rig()
    {
        set.SetAudioConfiguration(kRate, kStereo);
        metadata.addCategory(String("Tone"));
        metadata.addCategory(String("Level"));
        metadata.addElementCategory(set.GetElement(String("Shaper")).get(), String("Shaper"), String("Tone"));
        metadata.addElementCategory(set.GetElement(String("Notes")).get(), String("Notes"), String("Level"));
    }
    TestSupport::TestElementHost host;
    Set set{&host};
    Preset::PresetMetadataBase metadata;
    Preset::PresetDSPSetInterface binding{set, metadata};
    Access access{&binding};
    Preset::LCPluginPresetFileFactory factory{access};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    const String path(FuzzInput::WriteFile("input.preset", data, size).c_str());
    const std::shared_ptr<Preset::PresetFileBase> file = rig.factory.newPresetFile();
    if (!file->read(path))
        return 0;
    if (rig.binding.validateValues(file->getValues()))
        rig.binding.applyValues(file->getValues());
    return 0;
}
