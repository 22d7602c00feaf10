#include "dsp/product/LoomcraftCorrectionDelegate.h"
#include "dsp/product/LoomcraftMixerDelegate.h"
#include "dsp/voice/HarmonyDelegate.h"

#include "base/Exception.h"
#include "dsp/blocks/MusicalScale.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasures.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

using DSP::LoomcraftCorrectionDelegate;

namespace {

constexpr unsigned kVoices = 6;
constexpr unsigned kFrames = 64;
constexpr unsigned kVocoder = 2, kTalkbox = 3, kCompuSpeak = 4;

struct DelegateRig {
    TestSupport::TestElementHost host;
    MIDI::MusicalScalePtr scale = MIDI::MusicalScale::Create(1, 0, nullptr, nullptr, 440.0f);
    LoomcraftCorrectionDelegate delegate{kVoices, 44100.0f};
    const DSP::MultichannelBufferView<float> noGate;

    DelegateRig()
    {
        host.ReserveScratch(delegate.BlockScratchBytes(kFrames) + 256);
        delegate.SetScale(scale.get());
        for (unsigned mode = 0; mode < LoomcraftCorrectionDelegate::kModeCount; ++mode) {
            delegate.SetCorrectionAmount(mode, 1.0f);
            delegate.SetCorrectionSpeed(mode, 1.0f);
        }
    }
    void sing(float hz, unsigned samples)
    {
        for (unsigned k = 0; k < samples; ++k)
            delegate.computeCorrection(hz, 0.5f);
    }
};

/// One block of a note voice's four pitch channels (one per mode), all at `hz`.
struct NotePitches {
    explicit NotePitches(float hz)
        : storage(4 * kFrames, hz)
    {
        for (unsigned c = 0; c < 4; ++c)
            channels.push_back(storage.data() + c * kFrames);
    }
    DSP::MultichannelBufferView<float> View()
    {
        return DSP::MultichannelBufferView<float>(4, kFrames, channels.data());
    }
    std::vector<float> storage;
    std::vector<float*> channels;
};

} // namespace

TEST(VoiceDelegates, ScratchSizesFollowTheVoiceAndFrameCounts)
{
    LoomcraftCorrectionDelegate correction(6, 44100.0f);
    EXPECT_EQ(correction.BlockScratchBytes(512), 39080u);
    EXPECT_EQ(DSP::LoomcraftMixerDelegate(7).VoiceBlockBytes(512), 14392u);
    struct Case {
        unsigned mode, voice, harmonyVoice;
    };
    for (auto [mode, voice, harmonyVoice] :
        {Case{0, 0, 0}, Case{1, 0, 1}, Case{1, 5, 6}, Case{2, 0, 7}, Case{3, 2, 15}, Case{4, 5, 24}, Case{9, 3, 0}})
        EXPECT_EQ(correction.HarmonyVoice(mode, voice), harmonyVoice) << mode << "/" << voice;
}

TEST(VoiceDelegates, CarriersFollowTheHarmonyOfEachSynthesizerMode)
{
    DelegateRig rig;
    rig.delegate.SetVoiceInterval(0, 9); // two scale steps up: A4 -> C5
    rig.delegate.SetDetuneSpread(kVocoder, 30.0f);
    rig.delegate.SetModeEnabled(kTalkbox, false);
    {
        auto scope = rig.delegate.PrepareBlock(rig.host, kFrames);
        rig.sing(440.0f, kFrames);
        const auto& scratch = *rig.delegate.GetBlockScratch();
        ASSERT_EQ(scratch.frameIndex, kFrames);
        // The level history and the carriers share one piece of memory: neither may run into the other.
        for (unsigned k = 0; k < kFrames; ++k)
            EXPECT_EQ(scratch.levelHistory[k], 0.5f) << k;
        // Voice 0 of the computer voice and of the harmonizer sit on C5.
        EXPECT_NEAR(TestSupport::cents(scratch.carrierHz[kCompuSpeak - 2][0][kFrames - 1], 523.25), 0.0, 2.0);
        EXPECT_NEAR(TestSupport::cents(440.0 * rig.delegate.voicePitchRatio(1), 523.25), 0.0, 2.0);
        // The vocoder's voices 1..5 are unison, detuned evenly from +30 to -30 cents.
        const double wanted[] = {30.0, 18.0, 6.0, -6.0, -18.0, -30.0};
        for (unsigned i = 1; i < kVoices; ++i)
            EXPECT_NEAR(TestSupport::cents(scratch.carrierHz[kVocoder - 2][i][kFrames - 1], 440.0), wanted[i], 2.0)
                << i;
    }
    EXPECT_FALSE(rig.delegate.GetBlockScratch().has_value());
    EXPECT_EQ(rig.host.GetScratchBytesInUse(), 0u);
}

// Each carrier is, sample by sample, its voice's delayed ratio times the pitch, whether the mode's
// voices read the newest ratio (no time LFO, a follow delay that rounds to none) or one from the past.
TEST(VoiceDelegates, EachCarrierIsItsVoicesDelayedRatioTimesThePitchWhateverTheDelays)
{
    struct Case {
        const char* what;
        float followDelay, timeLfoAmount;
    };
    const Case cases[] = {
        {"no delay", 0.0f, 0.0f},
        {"a delay that rounds to none", 0.49f, 0.0f},
        {"half a sample", 0.5f, 0.0f},
        {"a delay that rounds to one", 0.6f, 0.0f},
        {"three samples", 3.0f, 0.0f},
        {"a time LFO", 0.0f, 12.0f},
        {"both", 2.0f, 7.0f},
    };
    for (const Case& c : cases) {
        DelegateRig rig;
        rig.delegate.SetVoiceInterval(0, 9);
        rig.delegate.SetVoiceInterval(3, 5);
        rig.delegate.SetDetuneSpread(kTalkbox, 20.0f);
        for (unsigned mode : {kVocoder, kTalkbox, kCompuSpeak}) {
            rig.delegate.ResizeDelayLines(mode, 4.0f, 16.0f);
            // The talkbox keeps the plain settings, so that one mode of the block reads the newest ratio.
            rig.delegate.SetFollowDelay(mode, mode == kTalkbox ? 0.0f : c.followDelay);
            rig.delegate.SetTimeLfoAmount(mode, mode == kTalkbox ? 0.0f : c.timeLfoAmount);
            rig.delegate.SetTimeLfoRate(mode, 30.0f);
        }
        std::size_t differing = 0, compared = 0;
        for (unsigned block = 0; block < 3; ++block) {
            auto scope = rig.delegate.PrepareBlock(rig.host, kFrames);
            const auto& scratch = *rig.delegate.GetBlockScratch();
            for (unsigned k = 0; k < kFrames; ++k) {
                // A glide, so that the ratios move from sample to sample.
                const float hz = 300.0f + 2.5f * float(block * kFrames + k);
                rig.delegate.computeCorrection(hz, 0.5f);
                for (unsigned mode : {kVocoder, kTalkbox, kCompuSpeak})
                    for (unsigned i = 0; i < kVoices; ++i) {
                        const float wanted = rig.delegate.voicePitchRatio(rig.delegate.HarmonyVoice(mode, i)) * hz;
                        differing += scratch.carrierHz[mode - 2][i][k] != wanted;
                        ++compared;
                    }
            }
        }
        EXPECT_EQ(differing, 0u) << c.what << " (of " << compared << ")";
    }
}

// A block read before all its samples are corrected gives zero carriers past them, never the last block's.
TEST(VoiceDelegates, CarriersPastTheSamplesCorrectedSoFarReadZero)
{
    DelegateRig rig;
    for (unsigned corrected : {kFrames, kFrames / 2, 0u, kFrames - 1}) {
        auto scope = rig.delegate.PrepareBlock(rig.host, kFrames);
        rig.sing(440.0f, corrected);
        const auto& scratch = *rig.delegate.GetBlockScratch();
        for (unsigned mode : {kVocoder, kTalkbox, kCompuSpeak})
            for (unsigned i = 0; i < kVoices; ++i)
                for (unsigned k = 0; k < kFrames; ++k) {
                    const float carrier = scratch.carrierHz[mode - 2][i][k];
                    if (k < corrected)
                        ASSERT_GT(carrier, 400.0f) << corrected << " corrected, mode " << mode << ", sample " << k;
                    else
                        ASSERT_EQ(carrier, 0.0f) << corrected << " corrected, mode " << mode << ", sample " << k;
                }
    }
}

// The note gates give one verdict for a whole block only where every gate holds its value over it; the
// verdicts asked sample by sample are then each the same as the first.
TEST(VoiceDelegates, GatesThatHoldOverABlockGiveItOneVerdict)
{
    struct Case {
        const char* what;
        float level; // every gate's value
        unsigned movesAt; // the sample at which the third gate takes `movedTo` (kFrames: never)
        float movedTo;
        unsigned gateFrames; // the gates' length
        bool held;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"held notes", 0.7f, kFrames, 0.0f, kFrames, true},
        {"no notes", 0.0f, kFrames, 0.0f, kFrames, true},
        {"a note ending within the block", 0.7f, 40, 0.0f, kFrames, false},
        {"a note starting on the last sample", 0.0f, kFrames - 1, 0.5f, kFrames, false},
        {"a level that moves but stays heard", 0.7f, 10, 0.6f, kFrames, false},
        {"a gate that is not a number", 0.7f, 10, nan, kFrames, false},
        {"gates shorter than the block", 0.7f, kFrames, 0.0f, kFrames - 8, false},
    };
    for (const Case& c : cases) {
        DelegateRig rig;
        std::vector<float> storage(kVoices * kFrames, c.level);
        for (unsigned k = c.movesAt; k < kFrames; ++k)
            storage[2 * kFrames + k] = c.movedTo;
        std::vector<float*> channels(kVoices);
        for (unsigned v = 0; v < kVoices; ++v)
            channels[v] = storage.data() + v * kFrames;
        const DSP::MultichannelBufferView<float> gate(kVoices, c.gateFrames, channels.data());
        for (unsigned from : {0u, 20u}) {
            auto scope = rig.delegate.PrepareBlock(rig.host, kFrames);
            rig.delegate.SetMidiVoiceInputs(nullptr, 0, gate);
            rig.sing(440.0f, from);
            const bool held = rig.delegate.voicesActiveHeldOverBlock();
            // Past the move the rest holds, unless it holds a value that is not a number, which never equals itself.
            EXPECT_EQ(held, c.held || (from > c.movesAt && c.gateFrames == kFrames && !std::isnan(c.movedTo)))
                << c.what << " from " << from;
            bool first[kVoices + 1] = {};
            for (unsigned k = from; k < kFrames; ++k) {
                rig.sing(440.0f, 1);
                bool active[kVoices + 1];
                std::fill(std::begin(active), std::end(active), true);
                rig.delegate.voicesActive(kVoices + 1, active);
                if (k == from)
                    std::copy(std::begin(active), std::end(active), first);
                if (held) {
                    ASSERT_TRUE(std::equal(std::begin(active), std::end(active), first)) << c.what << ", sample " << k;
                }
            }
        }
    }
}

TEST(VoiceDelegates, MidiNotesOverrideTheIntervalSampleBySample)
{
    DelegateRig rig;
    // Voice 0 plays 220 Hz for the first half of the block and nothing after it.
    NotePitches notes(0.0f);
    std::fill_n(notes.channels[kVocoder - 1], kFrames / 2, 220.0f);
    std::vector<DSP::MultichannelBufferView<float>> pitch(kVoices);
    pitch[0] = notes.View();
    auto scope = rig.delegate.PrepareBlock(rig.host, kFrames);
    rig.delegate.SetMidiVoiceInputs(pitch.data(), kVoices, rig.noGate);
    rig.sing(440.0f, kFrames);
    const auto& carriers = rig.delegate.GetBlockScratch()->carrierHz[kVocoder - 2];
    EXPECT_NEAR(carriers[0][kFrames / 2 - 1], 220.0f, 0.5f);
    EXPECT_NEAR(carriers[0][kFrames - 1], 440.0f, 0.5f);
}

// Notes set the voices' pitches for their own block only: a block without them sings the intervals again,
// in every mode.
TEST(VoiceDelegates, NoteOverridesEndWithTheirBlock)
{
    DelegateRig rig;
    NotePitches held(300.0f);
    const std::vector<DSP::MultichannelBufferView<float>> pitch(kVoices, held.View());
    for (const bool notes : {true, false}) {
        auto scope = rig.delegate.PrepareBlock(rig.host, kFrames);
        if (notes)
            rig.delegate.SetMidiVoiceInputs(pitch.data(), kVoices, rig.noGate);
        rig.sing(440.0f, kFrames);
        const float wanted = notes ? 300.0f : 440.0f;
        const auto& scratch = *rig.delegate.GetBlockScratch();
        for (unsigned s = 0; s < 3; ++s)
            for (unsigned i = 0; i < kVoices; ++i)
                EXPECT_NEAR(scratch.carrierHz[s][i][kFrames - 1], wanted, 0.5f) << "mode " << s + 2 << " voice " << i;
        for (unsigned v = 1; v <= kVoices; ++v)
            EXPECT_NEAR(440.0f * rig.delegate.voicePitchRatio(v), wanted, 0.5f) << "harmonizer voice " << v;
    }
}

// A block whose note pitches hold still sets the overrides once; the carriers come out exactly as when
// every sample is a block of its own, whether the notes hold, glide, jump at one sample (also the last of
// a block whose length is no multiple of the vector widths, or of a block shorter than four) or end early,
// and also when the caller says which voices' pitches hold over the block.
TEST(VoiceDelegates, HeldNotePitchesGiveTheCarriersOfASampleBySampleRun)
{
    constexpr unsigned kBlocks = 4;
    struct Case {
        const char* what;
        float (*hz)(unsigned voice, unsigned mode, unsigned frame);
        unsigned viewFrames;
        unsigned blockFrames = kFrames;
    };
    const Case cases[] = {
        {"held", [](unsigned v, unsigned m, unsigned) { return 200.0f + 30.0f * float(v) + 7.0f * float(m); }, kFrames},
        {"gliding", [](unsigned v, unsigned, unsigned k) { return 220.0f + 0.5f * float(k) + float(v); }, kFrames},
        {"one sample moves",
            [](unsigned v, unsigned m, unsigned k) { return k % kFrames == 37 && v == 2 && m == 1 ? 330.0f : 262.0f; },
            kFrames},
        {"note ends in block three",
            [](unsigned, unsigned, unsigned k) { return k < 2 * kFrames + 20 ? 294.0f : 0.0f; }, kFrames},
        {"view shorter than the block", [](unsigned, unsigned, unsigned) { return 247.0f; }, kFrames - 9},
        {"last of 62 moves",
            [](unsigned v, unsigned m, unsigned k) { return k % 62 == 61 && v == 5 && m == 2 ? 330.0f : 262.0f; },
            kFrames, 62},
        {"last of 6 moves",
            [](unsigned v, unsigned m, unsigned k) { return k % 6 == 5 && v == 3 && m == 1 ? 330.0f : 262.0f; },
            kFrames, 6},
        {"last of 3 moves",
            [](unsigned v, unsigned m, unsigned k) { return k % 3 == 2 && v == 1 && m == 1 ? 330.0f : 262.0f; },
            kFrames, 3},
    };
    for (const Case& c : cases) {
        // pitch[frame][mode][voice] over all blocks.
        std::vector<float> storage(kBlocks * kFrames * 3 * kVoices);
        auto at = [&](unsigned k, unsigned m, unsigned v) -> float& { return storage[(k * 3 + m) * kVoices + v]; };
        for (unsigned k = 0; k < kBlocks * kFrames; ++k)
            for (unsigned m = 0; m < 3; ++m)
                for (unsigned v = 0; v < kVoices; ++v)
                    at(k, m, v) = c.hz(v, m, k);
        auto run = [&](unsigned blockFrames, bool saysWhichHold) {
            DelegateRig rig;
            std::vector<float> carriers;
            for (unsigned start = 0; start < kBlocks * kFrames; start += blockFrames) {
                blockFrames = std::min(blockFrames, kBlocks * kFrames - start);
                const unsigned frames = std::min(c.viewFrames, blockFrames);
                std::vector<float> channels(kVoices * 3 * blockFrames, 0.0f);
                std::vector<float*> pointers(kVoices * 3);
                std::vector<DSP::MultichannelBufferView<float>> pitch(kVoices);
                for (unsigned v = 0; v < kVoices; ++v) {
                    for (unsigned m = 0; m < 3; ++m) {
                        pointers[v * 3 + m] = channels.data() + (v * 3 + m) * blockFrames;
                        // Memory past a short view holds the note too: only the view's length ends it.
                        for (unsigned k = 0; k < blockFrames; ++k)
                            pointers[v * 3 + m][k] = at(start + k, m, v);
                    }
                    pitch[v] = DSP::MultichannelBufferView<float>(3, frames, pointers.data() + v * 3);
                }
                // Bit v: every channel of voice v holds its first value over the view's frames.
                uint32_t held = 0;
                for (unsigned v = 0; v < kVoices && saysWhichHold; ++v) {
                    bool holds = true;
                    for (unsigned m = 0; m < 3; ++m)
                        for (unsigned k = 0; k < frames; ++k)
                            holds = holds && pointers[v * 3 + m][k] == pointers[v * 3 + m][0];
                    held |= holds ? 1u << v : 0u;
                }
                auto scope = rig.delegate.PrepareBlock(rig.host, blockFrames);
                rig.delegate.SetMidiVoiceInputs(pitch.data(), kVoices, rig.noGate, false, held);
                rig.sing(440.0f, blockFrames);
                const auto& scratch = *rig.delegate.GetBlockScratch();
                for (unsigned k = 0; k < blockFrames; ++k)
                    for (unsigned s = 0; s < 3; ++s)
                        for (unsigned v = 0; v < kVoices; ++v)
                            carriers.push_back(scratch.carrierHz[s][v][k]);
            }
            return carriers;
        };
        const auto blocks = run(c.blockFrames, false);
        const auto samples = c.viewFrames == kFrames ? run(1, false) : std::vector<float>{};
        if (c.viewFrames == kFrames) {
            const auto told = run(c.blockFrames, true);
            ASSERT_EQ(blocks.size(), samples.size());
            ASSERT_EQ(told.size(), samples.size());
            for (size_t i = 0; i < blocks.size(); ++i) {
                ASSERT_EQ(blocks[i], samples[i]) << c.what << " at " << i;
                ASSERT_EQ(told[i], samples[i]) << c.what << " at " << i << ", told which voices hold";
            }
        } else {
            // Past the end of the view a voice has no note, and sings its interval again.
            const float inside = blocks[(kFrames - 10) * 3 * kVoices];
            const float past = blocks[(kFrames - 5) * 3 * kVoices];
            EXPECT_NEAR(inside, 247.0f, 0.5f) << c.what;
            EXPECT_NEAR(past, 440.0f, 0.5f) << c.what;
        }
    }
}

// Overrides that come out the same in the next block stay set, so the harmony keeps the targets it has
// worked out. Every sample must still sound as when each block starts from released overrides, while the
// notes hold, change at a block's edge, thin out, stop and come back, at any block length. A caller that
// says when its views are those of its last call (the same memory and length), letting the first sample
// read them through what it worked out then, must sound the same, also when fewer voices read the same
// views, when the views move to other memory and back, and when they move in a block that ends before
// its first sample is corrected.
TEST(VoiceDelegates, NoteOverridesKeptAcrossBlocksSoundAsIfEachBlockSetThemAnew)
{
    struct Block {
        unsigned frames;
        unsigned noteVoices; // 0: the block has no note inputs
        float noteHz; // voice v of mode m plays noteHz + 25 v + 3 m
        unsigned movedVoice; // this voice plays 40 Hz higher (kVoices: none)
        float sungHz;
        unsigned viewShortBy = 0; // the views end this many frames before the block
        bool sung = true; // false: no sample of the block is corrected
    };
    const Block blocks[] = {
        {32, kVoices, 262.0f, kVoices, 440.0f},
        {32, kVoices, 262.0f, kVoices, 440.0f},
        {32, kVoices, 294.0f, kVoices, 440.0f},
        {7, kVoices, 294.0f, kVoices, 440.0f},
        {1, kVoices, 294.0f, kVoices, 440.0f},
        {1, kVoices, 294.0f, 4, 440.0f},
        {32, kVoices, 294.0f, kVoices, 440.0f},
        {32, 3, 294.0f, kVoices, 440.0f},
        {32, kVoices, 294.0f, kVoices, 440.0f},
        {32, 0, 0.0f, kVoices, 440.0f},
        {32, kVoices, 294.0f, kVoices, 440.0f},
        {64, kVoices, 294.0f, kVoices, 330.0f},
        {16, kVoices, 294.0f, kVoices, 330.0f},
        {16, kVoices, 0.0f, kVoices, 330.0f},
        {16, kVoices, 294.0f, kVoices, 330.0f},
        {16, kVoices, 262.0f, kVoices, 330.0f},
        {32, kVoices, 294.0f, kVoices, 440.0f, 5},
        {32, kVoices, 294.0f, kVoices, 440.0f, 5},
        {32, kVoices, 262.0f, kVoices, 440.0f},
        {32, kVoices, 330.0f, kVoices, 440.0f, 0, false},
        {32, kVoices, 349.0f, kVoices, 440.0f},
    };
    // Blocks whose notes lie in other memory.
    auto elsewhere = [](std::size_t block) { return block == 4 || block == 13 || block == 14 || block >= 19; };
    // Carriers of every mode and the harmonizer voices' ratios, sample by sample.
    // `ownFrames`: the delegate's own memory holds blocks of up to this many frames (0: none).
    auto run = [&](bool releaseEachBlock, bool saysViewsAsBefore, unsigned ownFrames = 0) {
        DelegateRig rig;
        if (ownFrames != 0)
            rig.delegate.ReserveBlocks(ownFrames);
        std::vector<float> heard;
        std::vector<float> storage[2]
            = {std::vector<float>(kVoices * 4 * kFrames), std::vector<float>(kVoices * 4 * kFrames)};
        std::vector<float*> pointers(kVoices * 4);
        std::vector<DSP::MultichannelBufferView<float>> pitch(kVoices);
        const float* lastMemory = nullptr;
        unsigned lastFrames = 0;
        for (std::size_t i = 0; i < std::size(blocks); ++i) {
            const Block& b = blocks[i];
            float* memory = storage[elsewhere(i) ? 1 : 0].data();
            for (unsigned v = 0; v < kVoices; ++v) {
                for (unsigned m = 0; m < 4; ++m) {
                    pointers[v * 4 + m] = memory + (v * 4 + m) * kFrames;
                    const float hz = b.noteHz == 0.0f
                        ? 0.0f
                        : b.noteHz + 25.0f * float(v) + 3.0f * float(m) + (v == b.movedVoice ? 40.0f : 0.0f);
                    std::fill_n(pointers[v * 4 + m], b.frames, hz);
                }
                pitch[v] = DSP::MultichannelBufferView<float>(4, b.frames - b.viewShortBy, pointers.data() + v * 4);
            }
            auto scope = rig.delegate.PrepareBlock(rig.host, b.frames);
            if (releaseEachBlock)
                rig.delegate.GetHarmony().releaseVoicePitchOverrides(rig.delegate.HarmonyVoice(1, 0), 4 * kVoices);
            if (b.noteVoices > 0) {
                const unsigned viewFrames = b.frames - b.viewShortBy;
                const bool asBefore = saysViewsAsBefore && memory == lastMemory && viewFrames == lastFrames;
                rig.delegate.SetMidiVoiceInputs(pitch.data(), b.noteVoices, rig.noGate, asBefore);
                lastMemory = memory;
                lastFrames = viewFrames;
            }
            for (unsigned k = 0; k < (b.sung ? b.frames : 0u); ++k) {
                rig.sing(b.sungHz, 1);
                for (unsigned v = 1; v <= kVoices; ++v)
                    heard.push_back(rig.delegate.voicePitchRatio(v));
            }
            const auto& scratch = *rig.delegate.GetBlockScratch();
            for (unsigned s = 0; s < 3; ++s)
                for (unsigned v = 0; v < kVoices; ++v)
                    heard.insert(heard.end(), scratch.carrierHz[s][v], scratch.carrierHz[s][v] + b.frames);
        }
        return heard;
    };
    const auto setAnew = run(true, false);
    // In own memory for blocks of up to 16 frames, in scratch for longer ones.
    for (auto [saysViewsAsBefore, ownFrames] : {std::pair{false, 0u}, {true, 0u}, {true, 16u}}) {
        const auto kept = run(false, saysViewsAsBefore, ownFrames);
        ASSERT_EQ(kept.size(), setAnew.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(kept[i], setAnew[i]) << "value " << i << (saysViewsAsBefore ? ", views said as before" : "")
                                           << (ownFrames != 0 ? ", short blocks in own memory" : "");
    }
}

TEST(VoiceDelegates, VoiceActivityFollowsModeFlagsGatesAndVoiceSwitches)
{
    std::vector<float> gateSamples(2 * kFrames, 0.0f);
    float* gateChannels[] = {gateSamples.data(), gateSamples.data() + kFrames};
    std::fill_n(gateChannels[1], kFrames, 0.8f); // harmonizer voice 2 gated, voice 1 not
    const DSP::MultichannelBufferView<float> gate(2, kFrames, gateChannels);
    struct Case {
        bool leadOn, harmonizerOn, withGate;
        unsigned voice;
        bool wanted;
    };
    for (auto c : {Case{true, true, false, 0, true}, Case{false, true, false, 0, false},
             Case{true, true, false, 1, true}, Case{true, true, false, 3, false}, Case{true, true, true, 1, false},
             Case{true, true, true, 2, true}, Case{true, false, true, 2, false}, Case{true, false, false, 1, false},
             Case{false, false, false, 0, false}}) {
        DelegateRig rig;
        rig.delegate.SetModeEnabled(0, c.leadOn);
        rig.delegate.SetModeEnabled(1, c.harmonizerOn);
        rig.delegate.SetVoiceEnabled(2, false); // harmonizer voice 3
        auto scope = rig.delegate.PrepareBlock(rig.host, kFrames);
        if (c.withGate)
            rig.delegate.SetMidiVoiceInputs(nullptr, 0, gate);
        rig.sing(440.0f, 1);
        EXPECT_EQ(rig.delegate.voiceActive(c.voice), c.wanted)
            << "lead " << c.leadOn << " harmonizer " << c.harmonizerOn << " gate " << c.withGate << " voice "
            << c.voice;
        // Only gates that move can switch a voice within the block, and these hold (moving ones are
        // GatesThatHoldOverABlockGiveItOneVerdict's).
        EXPECT_TRUE(rig.delegate.voicesActiveHeldOverBlock())
            << "harmonizer " << c.harmonizerOn << " gate " << c.withGate;
        // All voices at once: the same answers, and a voice the mixer has silenced stays silent.
        if (c.voice < 3) {
            bool asked[3] = {true, true, true}, silenced[3] = {false, false, false};
            rig.delegate.voicesActive(3, asked);
            rig.delegate.voicesActive(3, silenced);
            EXPECT_EQ(asked[c.voice], c.wanted) << "all voices, voice " << c.voice;
            EXPECT_FALSE(silenced[c.voice]) << "silenced voice " << c.voice;
        }
    }
}

TEST(VoiceDelegates, BlocksTakeTheirMemoryFromThePoolOnly)
{
    DelegateRig rig;
    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 4; ++b) {
        auto scope = rig.delegate.PrepareBlock(rig.host, kFrames);
        rig.sing(300.0f, kFrames);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
}

TEST(VoiceDelegates, EachBlocksCarrierArraysLieWholeAndApartInTheMemoryItTook)
{
    // The pool hands out the same place block after block, until the length or what lies before moves.
    DelegateRig rig;
    rig.host.ReserveScratch(rig.delegate.BlockScratchBytes(kFrames) + 1024);
    struct Block {
        unsigned frames;
        unsigned bytesBefore;
    };
    // After 64 frames, 16 behind 384 bytes put the arrays where they were, at another length.
    for (const Block block :
        {Block{64, 0}, Block{64, 0}, Block{16, 384}, Block{16, 0}, Block{16, 512}, Block{64, 512}, Block{33, 0}}) {
        void* before = block.bytesBefore != 0 ? rig.host.AllocateScratch(block.bytesBefore) : nullptr;
        const unsigned inUse = rig.host.GetScratchBytesInUse();
        {
            auto scope = rig.delegate.PrepareBlock(rig.host, block.frames);
            const auto& scratch = *rig.delegate.GetBlockScratch();
            const float* first = scratch.levelHistory;
            const float* end = first + (rig.host.GetScratchBytesInUse() - inUse) / sizeof(float);
            std::vector<std::pair<const float*, const float*>> arrays;
            for (unsigned s = 0; s < 3; ++s)
                for (unsigned i = 0; i < kVoices; ++i)
                    arrays.emplace_back(scratch.carrierHz[s][i], scratch.carrierHz[s][i] + block.frames);
            arrays.emplace_back(scratch.levelHistory, scratch.levelHistory + block.frames);
            std::sort(arrays.begin(), arrays.end());
            for (std::size_t a = 0; a < arrays.size(); ++a) {
                EXPECT_TRUE(arrays[a].first >= first && arrays[a].second <= end)
                    << block.frames << " frames after " << block.bytesBefore << " bytes: array " << a;
                if (a > 0) {
                    EXPECT_LE(arrays[a - 1].second, arrays[a].first) << block.frames << " frames: arrays overlap";
                }
            }
            rig.sing(300.0f, block.frames);
        }
        if (before != nullptr)
            rig.host.FreeScratch(before, block.bytesBefore);
    }
}

TEST(VoiceDelegates, MixerKeepsEachVoiceApartOnlyForTheBlockItPrepared)
{
    TestSupport::TestElementHost host;
    DSP::LoomcraftMixerDelegate mixer(3);
    host.ReserveScratch(mixer.VoiceBlockBytes(kFrames));
    EXPECT_THROW(mixer.VoiceBlock(), Exception::Base);
    EXPECT_TRUE(mixer.voiceAudible(2));

    std::vector<float> a(kFrames, 1.0f), b(kFrames, 2.0f), c(kFrames, 3.0f), out(kFrames, 9.0f);
    float* voices[] = {a.data(), b.data(), c.data()};
    float* outputs[] = {out.data()};
    mixer.PrepareBlock(host, kFrames);
    for (unsigned v = 0; v < 3; ++v)
        std::fill_n(mixer.VoiceBlock().Channel(v), kFrames, -1.0f);
    mixer.mix(kFrames - 1, {voices, 3}, {outputs, 1}); // wrong length
    mixer.mix(kFrames, {voices, 2}, {outputs, 1}); // wrong count
    EXPECT_EQ(mixer.VoiceBlock().Channel(0)[0], -1.0f);
    mixer.mix(kFrames, {voices, 3}, {outputs, 1});
    for (unsigned v = 0; v < 3; ++v)
        EXPECT_EQ(mixer.VoiceBlock().Channel(v)[kFrames - 1], static_cast<float>(v + 1));
    EXPECT_EQ(out[0], 9.0f);

    // The block is offered to render into for the count and length it would copy, and a mix from it
    // leaves the voices where they are.
    EXPECT_EQ(mixer.voiceTargets(kFrames, 2), nullptr);
    EXPECT_EQ(mixer.voiceTargets(kFrames - 1, 3), nullptr);
    float* const* targets = mixer.voiceTargets(kFrames, 3);
    ASSERT_NE(targets, nullptr);
    for (unsigned v = 0; v < 3; ++v) {
        EXPECT_EQ(targets[v], mixer.VoiceBlock().Channel(v));
        std::fill_n(targets[v], kFrames, static_cast<float>(v + 5));
    }
    mixer.AwaitVoices();
    mixer.mix(kFrames, {targets, 3}, {outputs, 1});
    mixer.SilenceVoicesNotMixed();
    for (unsigned v = 0; v < 3; ++v)
        EXPECT_EQ(mixer.VoiceBlock().Channel(v)[kFrames - 1], static_cast<float>(v + 5));
    // A table of the caller's own that names the block's first channel and memory elsewhere for the
    // others: those are copied in.
    float* mixedTable[] = {mixer.VoiceBlock().Channel(0), b.data(), c.data()};
    mixer.mix(kFrames, {mixedTable, 3}, {outputs, 1});
    for (unsigned v = 0; v < 3; ++v)
        EXPECT_EQ(mixer.VoiceBlock().Channel(v)[kFrames - 1], static_cast<float>(v == 0 ? 5 : v + 1)) << v;
    mixer.ReleaseBlock();
    EXPECT_EQ(mixer.voiceTargets(kFrames, 3), nullptr);
    EXPECT_EQ(host.GetScratchBytesInUse(), 0u);
}

TEST(VoiceDelegates, AVoiceBlockIsSilentAfterTheWaitUnlessAWholeCopyCameInIt)
{
    // In scratch, and in the delegate's own memory, which keeps what the last block left in it.
    for (bool ownMemory : {false, true}) {
        TestSupport::TestElementHost host;
        DSP::LoomcraftMixerDelegate mixer(3);
        host.ReserveScratch(mixer.VoiceBlockBytes(kFrames));
        if (ownMemory)
            mixer.ReserveBlocks(kFrames);
        std::vector<float> a(kFrames, 1.0f), b(kFrames, 2.0f), c(kFrames, 3.0f), out(kFrames, 9.0f);
        float* voices[] = {a.data(), b.data(), c.data()};
        float* outputs[] = {out.data()};
        struct Round {
            const char* what;
            bool prepare; // a fresh block, its memory junk
            unsigned frames;
            unsigned count; // voices offered; 0 offers none
            bool copied;
        };
        // Each round waits, offers the voices (or not) and then silences what was not copied.
        const Round rounds[] = {
            {"copied", true, kFrames, 3, true},
            {"nothing offered after a copy", false, 0, 0, false},
            {"copied again", false, kFrames, 3, true},
            {"wrong length after a copy", false, kFrames - 1, 3, false},
            {"wrong count", false, kFrames, 2, false},
            {"fresh block, nothing offered", true, 0, 0, false},
            {"fresh block, copied", true, kFrames, 3, true},
        };
        for (const Round& round : rounds) {
            if (round.prepare) {
                mixer.ReleaseBlock();
                mixer.PrepareBlock(host, kFrames);
            }
            for (unsigned v = 0; v < 3; ++v)
                std::fill_n(mixer.VoiceBlock().Channel(v), kFrames, -7.0f);
            mixer.AwaitVoices();
            if (round.count != 0)
                mixer.mix(round.frames, {voices, round.count}, {outputs, 1});
            mixer.SilenceVoicesNotMixed();
            for (unsigned v = 0; v < 3; ++v)
                for (unsigned i = 0; i < kFrames; i += kFrames - 1) {
                    const float expected = round.copied ? static_cast<float>(v + 1) : 0.0f;
                    EXPECT_EQ(mixer.VoiceBlock().Channel(v)[i], expected)
                        << round.what << ", voice " << v << ", frame " << i << (ownMemory ? ", own memory" : "");
                }
        }
        mixer.ReleaseBlock();
        EXPECT_EQ(host.GetScratchBytesInUse(), 0u);
        EXPECT_THROW(mixer.VoiceBlock(), Exception::Base);
    }
}
