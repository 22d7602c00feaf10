#include "dsp/voice/modes/CompuSpeakModeProcessor.h"
#include "dsp/voice/modes/SynthBank.h"
#include "dsp/voice/modes/TalkboxModeProcessor.h"
#include "dsp/voice/modes/VocoderModeProcessor.h"

#include "ModeTestTables.h"
#include "VoiceModeSignals.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace DSP;

namespace {

constexpr float kRate = 44100.0f;
constexpr uint32_t kVoices = 2;
constexpr uint32_t kChannels = 2;

/// One block of a voice mode, whichever mode it is.
using ModeBlock = std::function<void(const MultichannelBufferView<float>& bus, ModeVoiceBlock& block,
    const float* level, const float* voice, uint32_t frames, const MultichannelBufferView<const float>* sidechain,
    ProcessingMemoryPool& pool)>;

struct ModeCase {
    const char* name;
    /// A mode for blocks of up to 512 frames whose carrier stage holds work memory for blocks of up to
    /// `stageFrames`, heard at unity gain.
    std::function<ModeBlock(TestSupport::TestElementHost& host, uint32_t stageFrames)> make;
};

constexpr uint32_t kMaxBlock = 512;

template <typename Mode> void Prepare(Mode& mode, uint32_t stageFrames)
{
    mode.GetCarrierStage().Init(kVoices, kChannels, kRate, stageFrames);
    mode.GetLatencyCompensation().SetOutputGain(1.0f);
    SynthBank& synth = mode.GetCarrierStage().GetSynth();
    std::shared_ptr<const WavetableSet> set
        = std::make_shared<WavetableSet>(WavetableSet{{0.0f, ModeTest::MakeTable(kRate, 40)}});
    synth.SetOscillatorSet(0, set);
    synth.Settings().oscillators[0].gain = 1.0f;
}

const ModeCase kModes[] = {
    {"vocoder",
        [](TestSupport::TestElementHost& host, uint32_t stageFrames) -> ModeBlock {
            auto mode = std::make_shared<VocoderModeProcessor>(host, kVoices, kChannels, kMaxBlock, kRate);
            host.ReserveScratch(mode->GetScratchSize());
            Prepare(*mode, stageFrames);
            return [mode](auto& bus, auto& block, auto* level, auto* voice, uint32_t n, auto* side, auto& pool) {
                mode->Process(bus, block, level, n, level, n, voice, n, side, pool, 0);
            };
        }},
    {"talkbox",
        [](TestSupport::TestElementHost& host, uint32_t stageFrames) -> ModeBlock {
            auto mode = std::make_shared<TalkboxModeProcessor>(
                &host, kVoices, kChannels, nullptr, String(), kRate, kMaxBlock);
            host.ReserveScratch(mode->GetScratchSize(kMaxBlock));
            Prepare(*mode, stageFrames);
            return [mode](auto& bus, auto& block, auto* level, auto* voice, uint32_t n, auto* side, auto& pool) {
                mode->Process(bus, block, level, n, level, n, voice, n, side, pool, 0, false);
            };
        }},
    {"computer voice",
        [](TestSupport::TestElementHost& host, uint32_t stageFrames) -> ModeBlock {
            auto mode = std::make_shared<CompuSpeakModeProcessor>(kVoices, kChannels, kMaxBlock, kRate);
            host.ReserveScratch(mode->GetScratchSize());
            Prepare(*mode, stageFrames);
            return [mode](auto& bus, auto& block, auto* level, auto* voice, uint32_t n, auto* side, auto& pool) {
                mode->Process(bus, block, level, n, level, n, voice, n, side, pool, 0);
            };
        }},
};

} // namespace

TEST(ModeCarrierStage, AModeWorkingInItsOwnMemorySoundsAsOneThatTakesScratchForEveryBlock)
{
    // A mode keeps views of its stage's work memory and of the voice from block to block while they stay.
    // Held against the same mode whose stage has no work memory, so that it takes scratch and builds its
    // work views afresh every block, and whose voice lies somewhere new every block, it must give the same
    // samples through blocks that change their length, a voice that moves between two buffers (the
    // element hands a mode its voice from its own memory) independently of the length, and a sidechain
    // now and then in place of the synthesizer, of the mode's channels or of one, which is mixed down.
    const uint32_t blocks[] = {32, 32, 17, 64, 64, 1, 100, 32, 256, 77, 32, 32, 5, 512, 31, 32};
    constexpr uint32_t kRounds = 6;
    uint32_t total = 0;
    for (uint32_t frames : blocks)
        total += frames;
    total *= kRounds;
    const std::vector<float> voice = VoiceModeSignals::resonantNoise(total, 900.0, kRate, 7);
    const std::vector<float> carrier = VoiceModeSignals::sawtooth(total, 130.0, kRate);
    const std::vector<float> level(total, 0.5f);
    std::vector<float> pitch[kVoices] = {std::vector<float>(kMaxBlock, 220.0f), std::vector<float>(kMaxBlock, 330.0f)};
    const float gains[kVoices] = {1.0f, 0.5f};

    for (const ModeCase& mode : kModes) {
        TestSupport::TestElementHost ownHost, scratchHost;
        // Scratch comes filled with NaN, so that a run read before it is written shows.
        scratchHost.SetPoisonScratch(true);
        const ModeBlock modes[2] = {mode.make(ownHost, kMaxBlock), mode.make(scratchHost, 0)};
        TestSupport::TestElementHost* hosts[2] = {&ownHost, &scratchHost};
        std::vector<float> heldVoice[2] = {std::vector<float>(kMaxBlock), std::vector<float>(kMaxBlock)};
        std::vector<float> outputs[2][kChannels];
        for (auto& run : outputs)
            for (auto& channel : run)
                channel.assign(total, 0.0f);
        uint32_t at = 0;
        for (uint32_t k = 0; k < kRounds * std::size(blocks); ++k) {
            const uint32_t frames = blocks[k % std::size(blocks)];
            std::vector<float>& held = heldVoice[(k / 3) % 2];
            std::copy(voice.begin() + at, voice.begin() + at + frames, held.begin());
            const float* voices[2] = {held.data(), voice.data() + at};
            const float* side[kChannels] = {carrier.data() + at, carrier.data() + at};
            const MultichannelBufferView<const float> sidechain(k % 10 == 9 ? 1 : kChannels, frames, side);
            const bool sidechained = k % 5 == 4;
            for (uint32_t r = 0; r < 2; ++r) {
                float* pitchChannels[kVoices] = {pitch[0].data(), pitch[1].data()};
                ModeVoiceBlock block;
                block.pitch = MultichannelBufferView<float>(kVoices, frames, pitchChannels);
                block.level = level.data() + at;
                block.levelFrames = frames;
                block.voiceGains = gains;
                block.voiceCount = kVoices;
                float* bus[kChannels] = {outputs[r][0].data() + at, outputs[r][1].data() + at};
                modes[r](MultichannelBufferView<float>(kChannels, frames, bus), block, level.data() + at, voices[r],
                    frames, sidechained ? &sidechain : nullptr, *hosts[r]);
            }
            at += frames;
        }
        for (uint32_t c = 0; c < kChannels; ++c) {
            const auto differs = std::mismatch(outputs[0][c].begin(), outputs[0][c].end(), outputs[1][c].begin());
            EXPECT_EQ(differs.first, outputs[0][c].end())
                << mode.name << ", channel " << c << ": first differs at " << (differs.first - outputs[0][c].begin());
            EXPECT_GT(ModeTest::SineLevelDb(outputs[0][c].data(), total), -50.0) << mode.name << ", channel " << c;
        }
    }
}
