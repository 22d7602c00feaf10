#include "EffectBlock.h"
#include "dsp/effects/Convolve.h"
#include "dsp/effects/Distort.h"
#include "dsp/effects/LCFilter.h"
#include "dsp/effects/Shred.h"
#include "dsp/effects/waveshaper/Waveshaper.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using EffectsTest::Block;

namespace {
constexpr DSP::ChannelConfig kStereo = 1;
constexpr float kRate = 48000.0f;

/// A mono 16-bit file of a decaying click, `frames` long.
void WriteImpulse(const std::string& path, std::uint32_t frames)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + frames * 2);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(48000);
    u32(96000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(frames * 2);
    for (std::uint32_t i = 0; i < frames; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(3000.0 * std::exp(-8.0 * i / frames))));
}
} // namespace

TEST(Effects, NothingAllocatesOnTheAudioThreadWithEverythingOnAndMoving)
{
    TestSupport::TestHome home;
    const std::string folder = home.dataFolder() + "Impulses/";
    std::filesystem::create_directories(folder + "Convolve");
    WriteImpulse(folder + "Convolve/Allston.wav", 4000);
    WriteImpulse(folder + "Convolve/Bass.wav", 9000);

    TestSupport::TestElementHost host;
    DSP::Distort distort(&host, kStereo, nullptr, kRate);
    DSP::LCFilter filter(&host, kStereo, nullptr, kRate);
    DSP::Convolve convolve(&host, kStereo, nullptr, String(folder), nullptr, kRate);
    DSP::Shred shred(&host, kStereo, nullptr, kRate);
    std::vector<DSP::LoomcraftElement*> elements = {&distort, &filter, &convolve, &shred};
    host.SetAudioRunning(true);
    for (DSP::LoomcraftElement* element : elements)
        element->SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);

    // Each block some parameter moves on the UI side; its command runs at the next block.
    const std::vector<std::function<void(unsigned)>> moves = {
        [&](unsigned b) { distort.SetFloatParamValue(DSP::kUIThread, DSP::Distort::kDrive, float(b % 12)); },
        [&](unsigned b) { distort.SetEnumParamValue(DSP::kUIThread, DSP::Distort::kWaveshape, b % 4); },
        [&](unsigned b) {
            distort.GetWaveshaper().SetFloatParamValue(
                DSP::kUIThread, DSP::Waveshaper::Waveshaper::kTensionScale, float(b % 50));
        },
        [&](unsigned b) { filter.SetFloatParamValue(DSP::kUIThread, DSP::LCFilter::kCutoff, 100.0f + 97.0f * b); },
        [&](unsigned b) { filter.SetEnumParamValue(DSP::kUIThread, DSP::LCFilter::kFilterType, b % 4); },
        [&](unsigned b) { convolve.SetEnumParamValue(DSP::kUIThread, DSP::Convolve::kImpulse, b % 2); },
        [&](unsigned b) { convolve.SetFloatParamValue(DSP::kUIThread, DSP::Convolve::kSpread, float(b % 100)); },
        [&](unsigned b) { shred.SetFloatParamValue(DSP::kUIThread, DSP::Shred::kManualTempo, 80.0f + 3.0f * b); },
        [&](unsigned b) { shred.SetFloatParamValue(DSP::kUIThread, DSP::Shred::kShredLength, float(b % 100)); },
        [&](unsigned b) { shred.SetEnumParamValue(DSP::kUIThread, DSP::Shred::kRepeatDivision, b % 5); },
        [&](unsigned b) { shred.SetBoolParamValue(DSP::kUIThread, DSP::Shred::kUseHostTempo, b % 2 == 0); },
    };

    std::size_t allocations = 0;
    std::size_t releases = 0;
    for (unsigned b = 0; b < 200; ++b) {
        moves[b % moves.size()](b);
        Block block(2, 512);
        for (unsigned i = 0; i < 512; ++i)
            block.samples[0][i] = block.samples[1][i] = 0.3f * std::sin(0.05f * (b * 512 + i));
        {
            TestSupport::AllocationCounter counter;
            for (DSP::LoomcraftElement* element : elements)
                element->ProcessBlock(512, block.data());
            allocations += counter.allocations();
            releases += counter.releases();
        }
        for (DSP::LoomcraftElement* element : elements)
            element->ProcessUICommands();
        for (float v : block.samples[0])
            ASSERT_TRUE(std::isfinite(v)) << b;
    }
    EXPECT_TRUE(convolve.AreConvolversReady());
    for (DSP::LoomcraftElement* element : elements)
        EXPECT_FALSE(element->IsFullyBypassed(false)) << element->GetName().c_str();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(releases, 0u) << "replaced impulses and buffers are released on the UI thread";
    {
        TestSupport::AllocationCounter counter;
        std::vector<int> probe(3);
        EXPECT_GT(counter.allocations(), 0u) << "the counter sees this thread's allocations";
    }
}
