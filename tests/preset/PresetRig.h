#pragma once

#include "base/ConfigFile.h"
#include "base/File.h"
#include "dsp/framework/DSPSetImpl.h"
#include "preset/PluginPresetFileBase.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetMetadataBase.h"
#include "preset/PresetState.h"
#include "support/TempPath.h"
#include "support/TestElementHost.h"
#include "support/TestPresetAccess.h"
#include "support/TestPresetSet.h"
#include "support/TestTransform.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace PresetTest {

inline constexpr DSP::ChannelConfig kStereo = 1;

using RigSet = TestSupport::TestPresetSet;

/// The instance stand-in, with the preset tests' own settings.
struct RigAccess : TestSupport::TestPresetAccess {
    explicit RigAccess(Preset::PresetDSPInterfaceBase* binding)
        : TestPresetAccess(binding, String("presettest"))
    {
    }
};

/// The whole preset environment: element set, metadata ("Level" for Amp, "Tone" for Tone and Notes),
/// binding, instance access and file factory.
struct Rig {
    Rig()
    {
        // The set is configured before its elements are looked up, as their pointers go into the
        // metadata.
        set.SetAudioConfiguration(48000.0f, kStereo);
        metadata.addCategory(String("Tone"));
        metadata.addCategory(String("Level"));
        metadata.addElementCategory(set.GetElement(String("Amp")).get(), String("Amp"), String("Level"));
        metadata.addElementCategory(set.GetElement(String("Tone")).get(), String("Tone"), String("Tone"));
        metadata.addElementCategory(set.GetElement(String("Notes")).get(), String("Notes"), String("Tone"));
    }

    std::shared_ptr<Preset::PresetFileBase> newFile() { return factory.newPresetFile(); }

    // Declaration order matters: set is built from host, binding from set and metadata, access
    // from binding, and factory from access; destruction runs the other way. The constructor body
    // fills the metadata only after the binding has been built with it.
    TestSupport::TestElementHost host;
    RigSet set{&host};
    Preset::PresetMetadataBase metadata;
    Preset::PresetDSPSetInterface binding{set, metadata};
    RigAccess access{&binding};
    Preset::LCPluginPresetFileFactory factory{access};
};

// Reads the bytes without newline conversion, so texts can be compared exactly. A file that cannot
// be opened gives an empty string.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The folder must exist already, since opening the stream does not
// create it.
inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

} // namespace PresetTest
