// Box-model impulse files: the first and a later model, at the file's own rate and resampled.

#include "FuzzInput.h"
#include "plugin/product/BoxModelsLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const String path(FuzzInput::WriteFile("input.wrackbox", data, size).c_str());
    for (const unsigned model : {0u, 2u})
        (void)DSP::ImpulseFiles::LoadBoxModelFile(nullptr, path, model, model == 0 ? 44100.0f : 48000.0f);
    return 0;
}
