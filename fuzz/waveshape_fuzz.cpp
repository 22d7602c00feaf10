// Waveshapes as a saved state carries them: read into a waveshaper element, whose curve table is rebuilt
// from them, then a block processed through it.

#include "dsp/effects/waveshaper/Waveshaper.h"
#include "support/TestElementHost.h"

#include <array>
#include <span>

namespace {
constexpr unsigned kFrames = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TestSupport::TestElementHost host;
    DSP::Waveshaper::Waveshaper shaper(&host, 1, 48000.0f);
    shaper.ReadExtraBytes(std::span<const uint8_t>(data, size));
    std::array<float, kFrames> left{};
    std::array<float, kFrames> right{};
    for (unsigned i = 0; i < kFrames; ++i)
        left[i] = right[i] = float(int(i) - 32) / 16.0f;
    float* channels[] = {left.data(), right.data()};
    shaper.ProcessBlock(kFrames, channels);
    return 0;
}
