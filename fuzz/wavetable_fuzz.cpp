// Wavetable files, parsed at two rates.

#include "dsp/voice/WavetableManager.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One const copy serves both parses, so the sample rate is all that differs between them.
    const std::vector<uint8_t> bytes(data, data + size);
    for (const float rate : {44100.0f, 96000.0f})
        (void)Instrument::WavetableManager::parseWavetables(bytes, rate);
    return 0;
}
