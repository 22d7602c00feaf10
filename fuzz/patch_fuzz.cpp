// Synthesizer patch files. What is accepted must survive being written and read again unchanged, since
// the designer saves every patch it loaded.

#include "dsp/product/SynthPatch.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > SynthPatch::Patch::kMaxFileBytes)
        return 0;
    const auto patch = SynthPatch::Patch::Read(std::string(reinterpret_cast<const char*>(data), size));
    if (!patch)
        return 0;
    const String written = SynthPatch::Patch::Write(*patch);
    const auto again = SynthPatch::Patch::Read(written.ToStdString());
    if (!again || !(*again == *patch))
        std::abort();
    return 0;
}
