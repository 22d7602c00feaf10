// Preset files read against a small element set (a waveshaper, whose waveshape travels as extra bytes,
// and a preset-state element); what reads is validated and applied as the preset browser does.

#include "FuzzInput.h"
#include "dsp/effects/waveshaper/Waveshaper.h"
#include "dsp/framework/DSPSetImpl.h"
#include "preset/PluginPresetFileBase.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetMetadataBase.h"
#include "preset/PresetState.h"
#include "support/TestElementHost.h"
#include "support/TestPresetAccess.h"

#include <memory>

namespace {

constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

class Set final : public DSP::DSPSetImpl {
public:
    explicit Set(DSP::ElementHost* host)
        : DSPSetImpl(host)
    {
    }
    // Adds an element only if its name is still absent. A repeated call therefore keeps the
    // existing elements, with the rate and channel setup they were first made with.
    void SetAudioConfiguration(float sampleRate, DSP::ChannelConfig config) override
    {
        if (!GetElement(String("Shaper")))
            AddElement(String("Shaper"), std::make_shared<DSP::Waveshaper::Waveshaper>(GetHost(), config, sampleRate));
        if (!GetElement(String("Notes")))
            AddElement(String("Notes"),
                std::make_shared<DSP::PresetState::PresetState>(GetHost(), config, 0, 16, 16, sampleRate, 16));
    }
};

// Wires elements, metadata, binding, access and factory together once. The elements have to be
// added first, because the metadata is given pointers obtained by looking them up in the set.
struct Rig {
    Rig()
    {
        set.SetAudioConfiguration(kRate, kStereo);
        metadata.addCategory(String("Tone"));
        metadata.addCategory(String("Level"));
        metadata.addElementCategory(set.GetElement(String("Shaper")).get(), String("Shaper"), String("Tone"));
        metadata.addElementCategory(set.GetElement(String("Notes")).get(), String("Notes"), String("Level"));
        // Both folders point to the process's scratch folder, so no real preset folder is named
        // here.
        access.dataFolder = access.folderTemplate = String(FuzzInput::Folder().c_str());
    }
    // Declaration order matters: each later member takes a pointer or reference to an earlier one,
    // and destruction runs in reverse.
    TestSupport::TestElementHost host;
    Set set{&host};
    Preset::PresetMetadataBase metadata;
    Preset::PresetDSPSetInterface binding{set, metadata};
    TestSupport::TestPresetAccess access{&binding, String("presetfuzz")};
    Preset::LCPluginPresetFileFactory factory{access};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One rig serves every input, so values applied from one preset are still in the elements when
    // the next is read.
    static Rig rig;
    const String path(FuzzInput::WriteFile("input.preset", data, size).c_str());
    // The file object, unlike the rig, is new each time and starts without values from an earlier
    // input.
    const std::shared_ptr<Preset::PresetFileBase> file = rig.factory.newPresetFile();
    if (!file->read(path))
        return 0;
    // Values reach the elements only after validation accepts them; a file that reads but fails
    // here changes nothing through the apply step.
    if (rig.binding.validateValues(file->getValues()))
        rig.binding.applyValues(file->getValues());
    return 0;
}
