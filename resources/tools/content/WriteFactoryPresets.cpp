// Writes the factory presets with the product's own preset code: it makes one instance of the product,
// lets the preset writer fill each preset from that instance's defaults, and saves them into the folder
// given on the command line. The instance's settings and content folders are pointed at a scratch folder,
// so building never touches the builder's own home; the factory content is linked in there, so the
// presets carry the titles of the default synthesizer patches, as a user's saved preset would.

#include "TessalyPlugin.h"
#include "dsp/framework/DSPSetImpl.h"
#include "plugin/Plugin.h"
#include "plugin/PluginCore.h"
#include "plugin/TransformBase.h"
#include "preset/FactoryPresetWriter.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileFactoryBase.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::int32_t QuietHost(std::int32_t, std::int32_t operation, std::int32_t, void*, void*)
{
    return operation == TESSALY_HOST_CONFIG || operation == TESSALY_HOST_INFO ? 1 : 0;
}

std::int32_t Call(std::int32_t operation, std::uint32_t context, PluginCore* instance, void* block)
{
    return PluginCore::dispatch(TESSALY_INTERFACE_VERSION, operation, context, instance, block);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CONTENT_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path content = std::filesystem::absolute(argv[1]);
    const std::filesystem::path output = std::filesystem::absolute(argv[2]);
    // Outside the content folder, so that nothing of it could be shipped even when this tool fails.
    const std::filesystem::path scratch
        = std::filesystem::temp_directory_path() / ("tessaly-preset-writer-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch / "config");
    std::filesystem::create_directories(scratch / "data" / "Halvorn" / "Tessaly");
    for (const char* folder : {"Patches", "Wavetables", "Impulses"})
        std::filesystem::create_directory_symlink(content / folder, scratch / "data" / "Halvorn" / "Tessaly" / folder);
    std::filesystem::create_directories(output);
    ::setenv("HOME", scratch.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);

    PluginCore* core = nullptr;
    TessalyCreateBlock create{};
    create.hostCallback = &QuietHost;
    create.instance = reinterpret_cast<void**>(&core);
    create.sampleRate = 48000.0f;
    create.channelConfig = TESSALY_CHANNELS_STEREO;
    if (Call(TESSALY_OP_CREATE, 0, nullptr, &create) != TESSALY_OK || core == nullptr) {
        std::fprintf(stderr, "The product could not make an instance to write its presets from.\n");
        return 1;
    }

    int status = 0;
    {
        auto& plugin = *static_cast<Plugin*>(core);
        auto* transform = dynamic_cast<DSP::StudioTransformBase*>(plugin.getTransform());
        Preset::PresetFileFactoryBase* files = transform ? transform->getPresetFileFactory() : nullptr;
        Preset::PresetDSPInterfaceBase* binding
            = plugin.getDSPSet() ? plugin.getDSPSet()->GetPresetDSPInterface() : nullptr;
        if (files == nullptr || binding == nullptr) {
            std::fprintf(stderr, "The product's instance has no preset code to write with.\n");
            status = 1;
        } else {
            const auto presets = Preset::FactoryPresetWriter::productPresets();
            Preset::FactoryPresetWriter writer(*binding, *files);
            if (Preset::PresetResult result = writer.write(String(output.string().c_str()), presets); !result) {
                std::fprintf(stderr, "Writing the factory presets failed: %s\n", result.GetText().c_str());
                status = 1;
            }
        }
    }
    Call(TESSALY_OP_DESTROY, 0, core, nullptr);
    std::filesystem::remove_all(scratch);
    return status;
}
