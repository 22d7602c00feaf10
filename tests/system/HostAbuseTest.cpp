// What hosts do to an instance through the module's C entry: every rate and layout in blocks of any length,
// parameters at their ends and at random while notes come and go, hostile samples, states carried between
// instances, threads and rates, many instances at once, and the module loaded and unloaded again and again.

#include "AdapterError.h"
#include "EditorWindow.h"
#include "HostedInstance.h"
#include "Module.h"
#include "ProductModule.h"
#include "base/ConfigFile.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using Adapter::HostedInstance;
using Adapter::InstanceOptions;
using Adapter::ParamInfo;
using TestSystem::productModule;

namespace {

// Tests add a small number of their own to this seed, and so do threads inside a test. Each
// generator then draws its own sequence, and a failing run can be repeated with the same draws.
constexpr std::uint32_t kSeed = 20261228;
// These are looked up by exact name through Player::set, which throws on an unknown one, so a
// renamed parameter fails loudly instead of leaving an effect off unnoticed.
const std::vector<std::string> kEffectSwitches
    = {"Distort Enabled", "Filter Enabled", "Convolve Enabled", "Shred Enabled", "Delay Enabled"};

/// The voice stand-in: a 180 Hz sawtooth at about -12 dBFS.
float voiceSample(std::uint64_t frame, double sampleRate)
{
    // The phase comes from the absolute frame number, not from a running counter, so blocks of any
    // length join without a jump. At 48000 Hz frame 400 gives 400 * 180 / 48000 = 1.5, which fmod
    // brings to 0.5.
    const double phase = std::fmod(double(frame) * 180.0 / sampleRate, 1.0);
    // Stretches the phase from 0..1 to -0.25..0.25; the phase 0.5 of the example above becomes 0.
    return float(0.25 * (2.0 * phase - 1.0));
}

// Owns the samples and, beside them, the array of raw channel pointers that the C entry takes. The
// pointers lead into `data`, so they hold only while its vectors are not resized, and a copied
// object would still point into the one it was copied from.
struct Channels {
    Channels(std::uint32_t count, std::uint32_t frames)
        : data(count, std::vector<float>(frames))
    {
        for (auto& channel : data)
            pointers.push_back(channel.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

/// One instance, made and started the way a host does, with a cursor into the voice stand-in.
class Player {
public:
    // The default sources below capture `this`, so a Player must stay at the address where it was
    // built. Tests that keep several or return one hold it by unique_ptr.
    Player(float sampleRate, std::uint32_t channelConfig, bool sideChain = false)
        : sampleRate_(sampleRate)
        , sideChain_(sideChain)
    {
        // Comes before the instance is made, so that the instance finds the content in place when
        // it starts.
        TestSystem::installProductContent();
        InstanceOptions options;
        options.sampleRate = sampleRate;
        options.channelConfig = channelConfig;
        hosted_ = std::make_unique<HostedInstance>(productModule(), options);
        // Fills the parameter list that param() searches; without it set() would find no names.
        hosted_->refreshParams();
        hosted_->start();
        time_.tempo = 120.0;
    }

    HostedInstance& hosted() { return *hosted_; }
    const ParamInfo& param(const std::string& name)
    {
        // A missing name throws, which ends the test with the name in the message. A null pointer
        // passed on, or a set that did nothing, would be far harder to trace.
        const ParamInfo* param = hosted_->params().find(name);
        if (param == nullptr)
            throw std::runtime_error("no parameter " + name);
        return *param;
    }
    void set(const std::string& name, float value) { hosted_->setParam(param(name).index, value); }

    /// The source of the next block's samples; the voice stand-in unless a test replaces it.
    std::function<float(std::uint64_t frame, std::uint32_t channel)> source
        = [this](std::uint64_t frame, std::uint32_t) { return voiceSample(frame, sampleRate_); };
    /// The same for the side chain, when the player has one.
    std::function<float(std::uint64_t frame, std::uint32_t channel)> sideSource
        = [this](std::uint64_t frame, std::uint32_t) { return 0.5f * voiceSample(frame + 101, sampleRate_); };

    /// One block in place; the output stays in `lastOutput`. Returns the block's peak, or NaN when a sample
    /// was not finite.
    float block(std::uint32_t frames, const std::vector<std::int32_t>& messages = {},
        const std::vector<std::int32_t>& offsets = {})
    {
        // The channel count is asked of the instance rather than worked out from the layout, so
        // the buffers match what it expects in mono and in stereo.
        const std::uint32_t count = hosted_->channelCount();
        // Both buffers are built anew for each block. The main one is processed in place, so
        // reusing it without a refill would feed the last output back in as input.
        Channels main(count, frames);
        Channels side(count, frames);
        for (std::uint32_t c = 0; c < count; ++c)
            for (std::uint32_t i = 0; i < frames; ++i) {
                // Reads the source at the running frame plus the index, so a test's own source
                // sees one unbroken frame count whatever the block lengths are.
                main.data[c][i] = source(frame_ + i, c);
                side.data[c][i] = sideChain_ ? sideSource(frame_ + i, c) : 0.0f;
            }
        // Without a side chain the call gets a null pointer and a count of 0, and the zeros in
        // `side` go unused. The message count comes from `messages` alone, so `offsets` must hold
        // at least as many entries.
        hosted_->process(frames, main.pointers.data(), sideChain_ ? side.pointers.data() : nullptr,
            sideChain_ ? count : 0, time_, messages.data(), offsets.data(),
            static_cast<std::uint32_t>(messages.size()));
        // Both counters move on only after the call, because the module has to see the position of
        // the block's first frame, not of its end.
        frame_ += frames;
        time_.samplePosition += frames;
        // Gives the run loop the block's own length in whole milliseconds: 256 frames at 48000 Hz
        // are 5.33 ms and give 5, while a block of a few frames gives 0.
        hosted_->pump(static_cast<std::uint32_t>(1000.0 * frames / sampleRate_));
        float peak = 0.0f;
        for (const auto& channel : main.data)
            for (float sample : channel) {
                // Each sample has to be tested before it reaches the maximum, since std::max(peak,
                // NaN) returns peak and the NaN would vanish. Infinity is also reported as NaN,
                // and on this early return `lastOutput` still holds the block before.
                if (!std::isfinite(sample))
                    return std::numeric_limits<float>::quiet_NaN();
                peak = std::max(peak, std::fabs(sample));
            }
        lastOutput = main.data;
        return peak;
    }

    // One vector per channel, as long as the last block that was wholly finite; empty until there
    // has been one. largestDifference() compares two players through it.
    std::vector<std::vector<float>> lastOutput;

private:
    float sampleRate_;
    bool sideChain_;
    std::unique_ptr<HostedInstance> hosted_;
    TessalyTimeInfo time_{};
    // The position in the source, counted from the first block. Two players given the same block
    // lengths therefore hear the same samples.
    std::uint64_t frame_ = 0;
};

/// The parameters a host may move freely: all but those kept in the user's settings file, which would
/// outlive the instance and change every later one.
std::vector<ParamInfo> movableParams(const HostedInstance& hosted)
{
    // Returns copies, so a test can pick from the list on any thread without going back to the
    // instance's own.
    std::vector<ParamInfo> params;
    for (const ParamInfo& param : hosted.params().params())
        if (param.storage != 1)
            params.push_back(param);
    return params;
}

/// The parameters a state carries: neither settings nor internal ones (the patches carry those).
std::vector<ParamInfo> savedParams(const HostedInstance& hosted)
{
    // A narrower choice than movableParams: storage 0 alone, where that one drops just storage 1.
    // Values picked from this list are the ones a test may expect to find again after a restore.
    std::vector<ParamInfo> params;
    for (const ParamInfo& param : hosted.params().params())
        if (param.storage == 0)
            params.push_back(param);
    return params;
}

/// A value inside the parameter's range: a whole step for choices and switches.
float randomValue(const ParamInfo& param, std::mt19937& random)
{
    if (param.kind == TESSALY_PARAM_SWITCH)
        return float(random() % 2);
    if (param.kind == TESSALY_PARAM_CHOICE) {
        // Rounding keeps a range that falls a hair short of a whole number from losing its last
        // step, and the floor of 0 keeps the modulus below at 1 or more. A range of 0 to 4 gives 4
        // steps, so the draw is modulo 5 and yields 0, 1, 2, 3 or 4.
        const int steps = std::max(0, int(std::lround(param.maximum - param.minimum)));
        return param.minimum + float(random() % (steps + 1));
    }
    // The standard distribution requires that minimum is not above maximum; equal ends are
    // allowed.
    return std::uniform_real_distribution<float>(param.minimum, param.maximum)(random);
}

/// Any MIDI message at all: every status kind on any channel, with data bytes that may be out of range, and
/// an offset that may lie before, inside or past the block.
void randomMidi(
    std::mt19937& random, std::uint32_t frames, std::vector<std::int32_t>& messages, std::vector<std::int32_t>& offsets)
{
    // Note on stands here three times among twelve entries, so about a quarter of the messages
    // start notes and there is usually something sounding for the others to act on.
    static const int kinds[] = {0x80, 0x90, 0x90, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xF8, 0xFF};
    const int count = int(random() % 4);
    for (int i = 0; i < count; ++i) {
        // For channel messages the low four bits are the channel: 0x90 | 5 is 0x95, a note on for
        // the sixth channel. For the system kinds they pick another system status instead, as 0xF8
        // | 3 gives 0xFB.
        const int status = kinds[random() % std::size(kinds)] | int(random() % 16);
        // Data bytes run from 0 to 139, so 128 to 139 go past the seven bits that MIDI allows.
        messages.push_back(TESSALY_MIDI_MESSAGE(status, int(random() % 140), int(random() % 140)));
        // One offset in eight lies before the block, from -1 to -1000, and one in eight past it,
        // starting at `frames` itself, the first frame outside. The rest fall on 0 to frames - 1;
        // for an empty block the modulus is raised to 1 and the offset is 0.
        const std::uint32_t where = random() % 8;
        offsets.push_back(where == 0 ? -int(random() % 1000) - 1
                : where == 1         ? int(frames + random() % 100000)
                                     : int(random() % std::max<std::uint32_t>(frames, 1)));
    }
}

/// Notes off and sound off on all sixteen channels, at the start of a block.
void allNotesOff(std::vector<std::int32_t>& messages, std::vector<std::int32_t>& offsets)
{
    // Appends 32 messages and 32 offsets, two for each channel. Controller 123 asks for the notes
    // to be released and 120 for sound to be cut, and the two vectors must grow together because
    // they are read side by side.
    for (int channel = 0; channel < 16; ++channel) {
        messages.push_back(TESSALY_MIDI_MESSAGE(0xB0 | channel, 123, 0));
        messages.push_back(TESSALY_MIDI_MESSAGE(0xB0 | channel, 120, 0));
        offsets.push_back(0);
        offsets.push_back(0);
    }
}

std::vector<float> allValues(HostedInstance& hosted)
{
    // The values come in the order of the parameter list, so entry i belongs to params()[i].
    // expectSameValues() relies on that to find the name and storage of a differing value.
    std::vector<float> values;
    for (const ParamInfo& param : hosted.params().params())
        values.push_back(hosted.getParam(param.index));
    return values;
}

/// The values a state carries (those kept with the state, not in the settings file or nowhere) are equal.
void expectSameValues(HostedInstance& actual, HostedInstance& expected)
{
    // The comparison is exact, with no tolerance: a saved value must come back as the same float.
    // The list of `expected` decides which entries count.
    const std::vector<float> values = allValues(actual), reference = allValues(expected);
    // The loop indexes both vectors with one counter, so unequal lengths must stop here. The
    // assertion leaves only this function; the calling test goes on, marked as failed.
    ASSERT_EQ(values.size(), reference.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (expected.params().params()[i].storage == 0) {
            EXPECT_EQ(values[i], reference[i]) << expected.params().params()[i].name;
        }
}

std::size_t countEntries(const std::string& folder)
{
    // A folder that cannot be opened counts as 0 entries. Names that start with a dot are skipped,
    // which drops "." and ".." along with hidden files.
    std::size_t count = 0;
    // When the folder is /proc/self/fd, the descriptor opened here is itself among the entries. It
    // is there in each count, so comparing two counts is not disturbed.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

} // namespace

TEST(HostAbuse, EveryRateAndLayoutInBlocksOfAnyLengthGivesFiniteOutput)
{
    // Lengths from one frame to past the module's sub-block size, changing on every call.
    static const std::uint32_t lengths[] = {1, 2, 3, 17, 64, 255, 256, 1000, 4096, 8192, 8193, 20000};
    // One generator serves all twenty combinations of rate, layout and side chain, so each gets
    // its own run of block lengths instead of the same one.
    std::mt19937 random(kSeed);
    for (const float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
        for (const std::uint32_t layout : {TESSALY_CHANNELS_MONO, TESSALY_CHANNELS_STEREO})
            for (const bool sideChain : {false, true}) {
                SCOPED_TRACE(
                    testing::Message() << rate << " Hz, layout " << layout << (sideChain ? ", side chain" : ""));
                Player player(rate, layout, sideChain);
                for (const std::string& effect : kEffectSwitches)
                    player.set(effect, 1.0f);
                player.set("Loomcraft Talkbox Mode Enabled", 1.0f);
                player.set("Loomcraft MIDI Mode", 1.0f);
                float loudest = 0.0f;
                std::uint64_t played = 0;
                bool first = true;
                // At least 0.4 seconds are played, 19200 frames at 48000 Hz. The last block may
                // run past that, and a single one of 20000 frames is enough to end the loop.
                while (played < std::uint64_t(rate * 0.4f)) {
                    const std::uint32_t frames = lengths[random() % std::size(lengths)];
                    std::vector<std::int32_t> messages, offsets;
                    // The chord goes into the first block alone, whatever its length, even one
                    // frame. It is never released, so the notes are held through all later blocks.
                    if (first) {
                        for (int note : {57, 60, 64}) {
                            messages.push_back(TESSALY_MIDI_MESSAGE(0x90, note, 100));
                            offsets.push_back(0);
                        }
                        first = false;
                    }
                    const float peak = player.block(frames, messages, offsets);
                    ASSERT_FALSE(std::isnan(peak)) << "after " << played << " frames, a block of " << frames;
                    loudest = std::max(loudest, peak);
                    played += frames;
                }
                // Silence is finite too, so without this check an instance that plays nothing
                // would pass.
                EXPECT_GT(loudest, 1e-3f) << "the instance made no sound";
            }
}

TEST(HostAbuse, ParametersAtTheirEndsAndAtRandomWithWildMidiStayFiniteAndFallSilentAfterNotesOff)
{
    Player player(48000.0f, TESSALY_CHANNELS_STEREO, true);
    std::mt19937 random(kSeed + 1);
    const std::vector<ParamInfo> params = movableParams(player.hosted());

    // All parameters are pushed to the same end before playing starts, so the extremes act
    // together and not one at a time. The minimum goes first and the maximum follows on the same
    // running instance.
    for (const bool atMaximum : {false, true}) {
        for (const ParamInfo& param : params)
            player.hosted().setParam(param.index, atMaximum ? param.maximum : param.minimum);
        for (int i = 0; i < 40; ++i) {
            std::vector<std::int32_t> messages, offsets;
            // Blocks 0, 8, 16, 24 and 32 start the notes 60 to 64 at full velocity. None is
            // released, so voices pile up within the pass and carry over into the next.
            if (i % 8 == 0) {
                messages = {TESSALY_MIDI_MESSAGE(0x90, 60 + i / 8, 127)};
                offsets = {0};
            }
            ASSERT_FALSE(std::isnan(player.block(256, messages, offsets)))
                << "every parameter at its " << (atMaximum ? "maximum" : "minimum") << ", block " << i;
        }
    }

    // Seeded random settings and messages while playing, stuck and repeated notes among them.
    for (int i = 0; i < 600; ++i) {
        // Three changes before each block make 1800 over the run. The same parameter can be drawn
        // more than once, and then the last value stands when the block plays.
        for (int k = 0; k < 3; ++k) {
            const ParamInfo& param = params[random() % params.size()];
            player.hosted().setParam(param.index, randomValue(param, random));
        }
        // Lengths from 1 to 1024, so an empty block is not part of this test; the storm at the end
        // sends those.
        const std::uint32_t frames = 1 + random() % 1024;
        std::vector<std::int32_t> messages, offsets;
        randomMidi(random, frames, messages, offsets);
        if (i % 50 == 0) {
            messages.push_back(TESSALY_MIDI_MESSAGE(0x90, 64, 100)); // the same note again, never released
            offsets.push_back(0);
        }
        ASSERT_FALSE(std::isnan(player.block(frames, messages, offsets))) << "random block " << i;
    }

    // With the effects off and every note released, silence in must give silence out once the voices
    // have faded (the slowest release can take seconds).
    for (const std::string& effect : kEffectSwitches)
        player.set(effect, 0.0f);
    // The random moves above may have left this at any value, so it is set back before the voices
    // are listened to.
    player.set("Global Global Bypass", 0.0f);
    player.source = [](std::uint64_t, std::uint32_t) { return 0.0f; };
    std::vector<std::int32_t> messages, offsets;
    // Any of the sixteen channels may have held notes left over from the random messages, so all
    // of them are released.
    allNotesOff(messages, offsets);
    player.block(256, messages, offsets);
    bool silent = false;
    // Each window is 12 blocks of 1000 frames, a quarter of a second at 48000 Hz. The first quiet
    // window ends the wait, so a quick release costs little time.
    for (int window = 0; window < 120 && !silent; ++window) {
        float peak = 0.0f;
        for (int i = 0; i < 12; ++i)
            peak = std::max(peak, player.block(1000));
        ASSERT_FALSE(std::isnan(peak));
        // 1e-5 is -100 dBFS, and the peak is that of a whole window, so a gap between two sounds
        // shorter than that does not count as silence.
        silent = peak < 1e-5f;
    }
    EXPECT_TRUE(silent) << "still sounding after a minute of silence";
}

TEST(HostAbuse, HostileSamplesNeverHangAndTheInstanceSoundsAgainAfterASettleRequest)
{
    for (const std::uint32_t layout : {TESSALY_CHANNELS_MONO, TESSALY_CHANNELS_STEREO}) {
        // Each layout starts with a new player, so nothing left by the hostile samples of one
        // layout can reach the other.
        Player player(48000.0f, layout);
        for (const std::string& effect : kEffectSwitches)
            player.set(effect, 1.0f);
        player.set("Loomcraft MIDI Mode", 1.0f);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // Each source attacks in its own way: a steady NaN, infinities of changing sign whose sum
        // is NaN, a rare NaN among good samples, a square wave of 60 frames up and 60 down at a
        // huge level, and values below the smallest normal float.
        const std::vector<std::function<float(std::uint64_t, std::uint32_t)>> hostile = {
            [nan](std::uint64_t, std::uint32_t) { return nan; },
            [inf](std::uint64_t frame, std::uint32_t) { return frame % 2 ? inf : -inf; },
            [nan](std::uint64_t frame, std::uint32_t) { return frame % 97 == 0 ? nan : 0.1f; },
            [](std::uint64_t frame, std::uint32_t) { return (frame / 60) % 2 ? 1000.0f : -1000.0f; }, // +60 dBFS
            [](std::uint64_t frame, std::uint32_t) { return frame % 3 == 0 ? 1e-42f : -1e-40f; }, // denormals
        };
        for (const auto& source : hostile) {
            // The sources follow one another on the same instance without a reset between, so each
            // meets the state that the one before has left.
            player.source = source;
            // The returned peak is not looked at here. This part asks only that the calls come
            // back; whether the instance recovered is judged after the settle request.
            for (int i = 0; i < 40; ++i)
                player.block(512, {TESSALY_MIDI_MESSAGE(0x90, 57, 100)}, {0});
        }
        player.hosted().request(TESSALY_OP_SETTLE, 0, nullptr, "settle");
        player.source = [](std::uint64_t frame, std::uint32_t) { return voiceSample(frame, 48000.0); };
        float loudest = 0.0f;
        // The note starts in the first block and is held, so there is something to sing over all
        // 200 blocks.
        for (int i = 0; i < 200; ++i) {
            const float peak = player.block(256,
                i == 0 ? std::vector<std::int32_t>{TESSALY_MIDI_MESSAGE(0x90, 57, 100)} : std::vector<std::int32_t>{},
                i == 0 ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{});
            ASSERT_FALSE(std::isnan(peak)) << "layout " << layout << ", block " << i << " after settling";
            // The first 100 blocks, about half a second, count for finiteness but not for
            // loudness. A leftover burst right after settling can then not pass for a recovered
            // instance.
            if (i >= 100)
                loudest = std::max(loudest, peak);
        }
        EXPECT_GT(loudest, 1e-2f) << "layout " << layout << ": silent after settling";
    }
}

TEST(HostAbuse, AStateGivesEqualValuesAndTheSameAudioInANewInstanceAndAcrossARateChange)
{
    std::mt19937 random(kSeed + 2);
    Player first(48000.0f, TESSALY_CHANNELS_STEREO);
    const std::vector<ParamInfo> params = savedParams(first.hosted());
    // Sixty draws with repeats allowed, so some parameters keep their starting value. The state
    // must carry both kinds.
    for (int k = 0; k < 60; ++k) {
        const ParamInfo& param = params[random() % params.size()];
        first.hosted().setParam(param.index, randomValue(param, random));
    }
    // Set after the random moves, which may have changed it, so that the note sent below has a
    // part to play.
    first.set("Loomcraft MIDI Mode", 1.0f);
    // Taken after the last change. `first` is not altered from here on, so it serves as the
    // reference for both `second` and `faster`.
    const std::vector<std::uint8_t> chunk = first.hosted().saveState();

    Player second(48000.0f, TESSALY_CHANNELS_STEREO);
    ASSERT_TRUE(second.hosted().restoreState(chunk));
    // Values are compared before any audio, so a failure here tells a lost parameter apart from a
    // difference in sound.
    expectSameValues(second.hosted(), first.hosted());
    // Both fresh from the same settings: the same input gives the same output.
    first.hosted().request(TESSALY_OP_SETTLE, 0, nullptr, "settle");
    // One instance got its values through single changes and the other through a restore. The
    // request is sent to both, so that they enter the comparison by the same last step.
    second.hosted().request(TESSALY_OP_SETTLE, 0, nullptr, "settle");
    double largestDifference = 0.0;
    for (int i = 0; i < 100; ++i) {
        const std::vector<std::int32_t> messages
            = i == 0 ? std::vector<std::int32_t>{TESSALY_MIDI_MESSAGE(0x90, 60, 90)} : std::vector<std::int32_t>{};
        const std::vector<std::int32_t> offsets = i == 0 ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{};
        first.block(256, messages, offsets);
        second.block(256, messages, offsets);
        // Compares sample by sample and keeps the largest distance over all blocks, so one stray
        // sample is enough to fail.
        for (std::size_t c = 0; c < first.lastOutput.size(); ++c)
            for (std::size_t s = 0; s < first.lastOutput[c].size(); ++s)
                largestDifference
                    = std::max(largestDifference, std::fabs(double(first.lastOutput[c][s]) - second.lastOutput[c][s]));
    }
    // 1e-6 is -120 dBFS, which leaves room for rounding but not for an audible difference.
    EXPECT_LT(largestDifference, 1e-6);

    // The chunk was saved at 48000 Hz and is restored at 96000 Hz, then the running instance is
    // moved to 44100 Hz. The values must be the same at each of the three rates.
    Player faster(96000.0f, TESSALY_CHANNELS_STEREO);
    ASSERT_TRUE(faster.hosted().restoreState(chunk));
    expectSameValues(faster.hosted(), first.hosted());
    TessalyConfigureBlock configure{44100.0f, TESSALY_CHANNELS_STEREO};
    faster.hosted().request(TESSALY_OP_CONFIGURE, 1, &configure, "a new rate");
    // The list is read again after the change of rate, because expectSameValues() goes through it.
    faster.hosted().refreshParams();
    SCOPED_TRACE("after a rate change");
    expectSameValues(faster.hosted(), first.hosted());
}

TEST(HostAbuse, StatesSavedAndRestoredFromAnotherThreadDuringPlaybackStayWhole)
{
    Player player(48000.0f, TESSALY_CHANNELS_STEREO);
    player.set("Loomcraft MIDI Mode", 1.0f);
    // The reference chunk and the reference values are both taken before the other thread starts,
    // so they describe the same undisturbed settings.
    const std::vector<std::uint8_t> reference = player.hosted().saveState();
    HostedInstance& hosted = player.hosted();
    const std::vector<float> values = allValues(hosted);

    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    // Belongs to the other thread until join() and to this one afterwards, so it needs no lock.
    std::vector<std::vector<std::uint8_t>> saved;
    std::thread other([&] {
        for (int i = 0; i < 12; ++i) {
            saved.push_back(hosted.saveState());
            // Restores its own latest chunk on odd rounds and the reference on even ones. No
            // parameter is moved during the test, so both describe the same settings and each save
            // has to give back `values`.
            if (!hosted.restoreState(i % 2 ? saved.back() : reference))
                ++refused;
        }
        done = true;
    });
    // The audio side keeps playing (and the run loop keeps turning) until the other thread is through.
    int blocks = 0;
    // Plays at least 50 blocks even if the other thread is through early, and longer if it is
    // slow, so that audio runs alongside all twelve saves and restores.
    while (!done || blocks < 50) {
        TessalyTimeInfo time{};
        Channels channels(2, 256);
        // The buffer is refilled before each call because the last one left its output there. The
        // frame number grows by 256 a block, so the voice runs on unbroken.
        for (auto& channel : channels.data)
            for (std::size_t i = 0; i < channel.size(); ++i)
                channel[i] = voiceSample(std::uint64_t(blocks) * 256 + i, 48000.0);
        hosted.process(256, channels.pointers.data(), nullptr, 0, time);
        for (const auto& channel : channels.data)
            for (float sample : channel)
                ASSERT_TRUE(std::isfinite(sample));
        ++blocks;
    }
    other.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_EQ(saved.size(), 12u);
    // The first, a middle and the last save are each restored into a new instance. A value torn or
    // drifting during playback would show as a difference.
    for (const std::size_t which : {std::size_t(0), std::size_t(5), std::size_t(11)}) {
        Player fresh(48000.0f, TESSALY_CHANNELS_STEREO);
        ASSERT_TRUE(fresh.hosted().restoreState(saved[which]));
        // Here all values are compared, not just those kept with the state as expectSameValues()
        // does.
        ASSERT_EQ(allValues(fresh.hosted()), values) << "chunk " << which;
    }
}

TEST(HostAbuse, SixteenInstancesPlayAtOnceOnFourThreads)
{
    // Filled completely before the threads start and not changed after, since the threads read it
    // by reference without a lock.
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 16; ++i) {
        // Odd players run at 44100 Hz and every third one, from 0, is mono. Rates and layouts are
        // thus mixed within the threads as well as between them.
        players.push_back(std::make_unique<Player>(
            i % 2 ? 44100.0f : 48000.0f, i % 3 ? TESSALY_CHANNELS_STEREO : TESSALY_CHANNELS_MONO));
        players.back()->set("Loomcraft MIDI Mode", 1.0f);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Thread t plays the players t, t + 4, t + 8 and t + 12; thread 1, for example, has 1,
            // 5, 9 and 13. No instance is played by two threads, while all four run the module's
            // code at once.
            for (int i = 0; i < 60; ++i)
                for (int p = t; p < 16; p += 4) {
                    // The instance is driven directly, because Player::block() also pumps the run
                    // loop, and that belongs to the main thread.
                    HostedInstance& hosted = players[std::size_t(p)]->hosted();
                    Channels channels(hosted.channelCount(), 256);
                    for (auto& channel : channels.data)
                        for (std::size_t s = 0; s < channel.size(); ++s)
                            channel[s] = voiceSample(std::uint64_t(i) * 256 + s, 48000.0);
                    TessalyTimeInfo time{};
                    // Each player has a note of its own, from 48 to 63. The pointers are passed
                    // with every block, but the count is 1 only in the first, so the note starts
                    // once and is held.
                    const std::int32_t note = TESSALY_MIDI_MESSAGE(0x90, 48 + p, 100), offset = 0;
                    hosted.process(256, channels.pointers.data(), nullptr, 0, time, &note, &offset, i == 0 ? 1 : 0);
                    for (const auto& channel : channels.data)
                        for (float sample : channel)
                            if (!std::isfinite(sample))
                                ++failures;
                }
        });
    // The run loop belongs to this thread; it keeps turning while the others play.
    for (int i = 0; i < 40; ++i) {
        productModule().pumpRunLoop(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(HostAbuse, LoadingAndUnloadingTheModuleAgainAndAgainLeavesNoThreadDescriptorOrScratchFile)
{
    // The module keeps its code mapped once loaded (callbacks may outlive a host's handle), so the first
    // round sets what stays; every further load, instance and unload must add nothing to it.
    TestSystem::installProductContent();
    const std::string scratch = std::filesystem::temp_directory_path().string();
    auto round = [&] {
        // A handle of its own on the same path, opened and closed within the round. It is declared
        // before the instances, so they are destroyed first and never outlive it.
        Adapter::Module module(productModule().path());
        for (int i = 0; i < 2; ++i) {
            InstanceOptions options;
            options.channelConfig = i ? TESSALY_CHANNELS_MONO : TESSALY_CHANNELS_STEREO;
            HostedInstance hosted(module, options);
            hosted.refreshParams();
            // The instance is really started, played, pumped and saved, so that whatever these
            // steps create has to be given back too.
            hosted.start();
            Channels channels(hosted.channelCount(), 512);
            TessalyTimeInfo time{};
            hosted.process(512, channels.pointers.data(), nullptr, 0, time);
            hosted.pump(20);
            (void)hosted.saveState();
        }
    };
    round();
    // Counted after the first round and not before it, so what a first load leaves for good is
    // part of the baseline.
    const std::size_t threads = countEntries("/proc/self/task");
    const std::size_t descriptors = countEntries("/proc/self/fd");
    const std::size_t scratchFiles = countEntries(scratch);
    // Five more rounds are compared with that same baseline, not with the round before, so even a
    // single thread or descriptor left behind by one round shows.
    for (int i = 1; i <= 5; ++i) {
        round();
        EXPECT_EQ(countEntries("/proc/self/task"), threads) << "round " << i;
        EXPECT_EQ(countEntries("/proc/self/fd"), descriptors) << "round " << i;
        EXPECT_EQ(countEntries(scratch), scratchFiles) << "round " << i;
    }
}

namespace {

/// A seeded batch of pointer and key input for xdotool, aimed at the editor's window: clicks, right clicks,
/// drags, wheel turns and keys, ending with Escapes so that no menu, prompt or typed-value editor stays up.
std::vector<std::string> randomInput(std::mt19937& random, std::uintptr_t window, bool designer)
{
    // Mixes keys that move the focus, edit text and confirm with shortcuts, so that typed-value
    // fields are entered, filled and left in odd orders.
    static const char* const keys[] = {"Tab", "Return", "Left", "Right", "Up", "Down", "space", "BackSpace", "Delete",
        "a", "7", "period", "minus", "ctrl+z", "ctrl+c", "ctrl+v", "shift+Tab", "Home"};
    const std::string id = std::to_string(window);
    // All actions become the arguments of a single xdotool command, which carries them out one
    // after another. One process then stands for the whole batch, and its end marks the end of the
    // input.
    std::vector<std::string> words = {"xdotool"};
    auto add = [&](std::initializer_list<std::string> more) { words.insert(words.end(), more); };
    for (int i = 0; i < 40; ++i) {
        // x runs from 0 to 820 and y from 0 to 640, which covers the 821 by 641 window that the
        // test opens. If that size changes, these moduli have to change with it.
        const std::string x = std::to_string(random() % 821), y = std::to_string(random() % 641);
        // Of eight equal outcomes two are plain clicks and two are single keys, the latter through
        // the default branch for 6 and 7. The other four happen once each.
        switch (random() % 8) {
        case 0:
        case 1:
            add({"mousemove", "--window", id, x, y, "click", "1"});
            break;
        case 2:
            add({"mousemove", "--window", id, x, y, "click", "--repeat", "2", "1"});
            break;
        case 3:
            // A right click may open a menu, so Escape follows at once; otherwise the menu could
            // take the clicks and keys meant for the controls.
            add({"mousemove", "--window", id, x, y, "click", "3", "key", "Escape"});
            break;
        case 4:
            // The drag goes up to 40 pixels each way from the point where the button went down.
            // The "--" is needed because a distance such as -12 would otherwise be read as an
            // option.
            add({"mousemove", "--window", id, x, y, "mousedown", "1", "mousemove_relative", "--",
                std::to_string(int(random() % 81) - 40), std::to_string(int(random() % 81) - 40), "mouseup", "1"});
            break;
        case 5:
            // X reports wheel turns as buttons: 4 is up and 5 is down.
            add({"mousemove", "--window", id, x, y, "click", random() % 2 ? "4" : "5"});
            break;
        default:
            add({"key", keys[random() % std::size(keys)]});
            break;
        }
        // Pressed after the actions 5, 15, 25 and 35, so that the rest of the batch falls on
        // either side of the change.
        if (designer && i % 10 == 5)
            add({"key", "Caps_Lock"});
    }
    add({"key", "Escape", "key", "Escape", "key", "Escape"});
    if (designer)
        add({"key", "Caps_Lock"});
    return words;
}

pid_t spawn(const std::vector<std::string>& words)
{
    // The pointers lead into `words`, which must live until the call returns. The list has to end
    // with a null pointer, and the cast is there only because the C signature asks for char*.
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp() looks the program up in PATH and returns an error number, not -1, on failure;
    // this turns any failure into -1. On success the caller has to collect the process with
    // waitpid().
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

} // namespace

TEST(HostAbuse, TheEditorOpensAndClosesDuringPlaybackAndAutomationAndTakesRandomInputWithTheDesignerOnAndOff)
{
    // Skips before any instance, window or thread exists, so there is nothing to take down on a
    // machine without a display.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0 || std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs an X display and xdotool";
    Player player(48000.0f, TESSALY_CHANNELS_STEREO);
    player.set("Loomcraft MIDI Mode", 1.0f);
    HostedInstance& hosted = player.hosted();
    // Only parameters kept with the state are automated, so this thread does not write to the
    // user's settings file.
    const std::vector<ParamInfo> automated = savedParams(hosted);
    std::string whyNot;
    // The size has to match the ranges randomInput() draws its points from.
    const std::unique_ptr<Adapter::EditorWindow> window = Adapter::EditorWindow::Open("Tessaly", 821, 641, whyNot);
    ASSERT_TRUE(window) << whyNot;
    window->show();

    // The host's audio thread: blocks of voice, a held chord, and automation of the saved parameters.
    std::atomic<bool> stop{false};
    std::atomic<int> nonFinite{0};
    // The thread has its own generator, buffers and time. It shares only the instance, the
    // read-only list and the two atomics with the main thread, which is why non-finite samples are
    // counted and not asserted here.
    std::thread audio([&] {
        std::mt19937 random(kSeed + 3);
        Channels channels(2, 256);
        TessalyTimeInfo time{};
        time.tempo = 120.0;
        for (std::uint64_t block = 0; !stop; ++block) {
            for (auto& channel : channels.data)
                for (std::size_t i = 0; i < channel.size(); ++i)
                    channel[i] = voiceSample(block * 256 + i, 48000.0);
            const std::int32_t notes[3] = {TESSALY_MIDI_MESSAGE(0x90, 57, 100), TESSALY_MIDI_MESSAGE(0x90, 60, 100),
                TESSALY_MIDI_MESSAGE(0x90, 64, 100)};
            const std::int32_t offsets[3] = {0, 0, 0};
            // One parameter moves every eighth block, so changes arrive while the editor opens,
            // shows them and closes.
            if (block % 8 == 0) {
                const ParamInfo& param = automated[random() % automated.size()];
                hosted.setParam(param.index, randomValue(param, random), 0);
            }
            // The chord is sent with block 0 alone and held from then on, through all four
            // openings of the editor.
            hosted.process(256, channels.pointers.data(), nullptr, 0, time, notes, offsets, block == 0 ? 3 : 0);
            for (const auto& channel : channels.data)
                for (float sample : channel)
                    if (!std::isfinite(sample))
                        ++nonFinite;
            // A block stands for 5.3 ms of sound but the pause is half a millisecond, so audio may
            // run well ahead of real time and meet the editor more often.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });

    std::mt19937 random(kSeed + 4);
    // Cycles 0 and 2 run with the designer off, 1 and 3 with it on, so the editor is also reopened
    // after each kind of session.
    for (int cycle = 0; cycle < 4; ++cycle) {
        const bool designer = cycle % 2 == 1;
        // Written before the open command, so that the setting already stands when the editor
        // comes up.
        Util::ConfigFile("com.halvorn").SetBool("RuntimeDesignEnable", designer);
        TessalyEditorBlock open{};
        open.command = TESSALY_EDITOR_OPEN;
        open.parentView = reinterpret_cast<void*>(window->handle());
        ASSERT_EQ(hosted.module().call(TESSALY_OP_EDITOR, 1, hosted.instance(), &open), TESSALY_OK)
            << "cycle " << cycle;

        // The input runs in a process of its own while this thread serves the module and the window, as a
        // host's main thread would; a menu or prompt that opens waits in the module's own loop meanwhile.
        const pid_t input = spawn(randomInput(random, window->handle(), designer));
        ASSERT_GT(input, 0) << "xdotool did not start";
        int status = 0;
        // Counts the turns since the input process ended. It goes to 1 when waitpid() returns the
        // process, then rises on each turn, so 39 more turns give the editor time to work off what
        // is still queued.
        int quietTurns = 0;
        while (quietTurns < 40) {
            // Waits at most 5 ms for either the module's loop or the window. The time limit also
            // makes sure that the check for the ended process comes round when neither has
            // anything to do.
            pollfd watched[2] = {{hosted.module().runLoopDescriptor(), POLLIN, 0}, {window->descriptor(), POLLIN, 0}};
            ::poll(watched, 2, 5);
            hosted.pump(0);
            window->dispatch();
            // The first half of the condition keeps waitpid() from being called again once the
            // process is collected; a second call would find no child and the count would stop.
            if (quietTurns > 0 || ::waitpid(input, &status, WNOHANG) == input)
                ++quietTurns;
        }
        TessalyEditorBlock close{};
        close.command = TESSALY_EDITOR_CLOSE;
        EXPECT_EQ(hosted.module().call(TESSALY_OP_EDITOR, 1, hosted.instance(), &close), TESSALY_OK);
        // Gives the run loop one more turn, so that work queued by closing can run before the next
        // cycle opens the editor again.
        hosted.pump(0);
    }
    // The setting lives in a file that outlasts the test, so it is switched off for whatever runs
    // next.
    Util::ConfigFile("com.halvorn").SetBool("RuntimeDesignEnable", false);
    // The flag must be raised before join(), since the audio loop has no other end.
    stop = true;
    audio.join();
    EXPECT_EQ(nonFinite.load(), 0);
    std::size_t edits = 0;
    for (const TessalyHostParamRecord& record : hosted.notices().params)
        edits += record.kind == TESSALY_PARAM_CHANGE ? 1 : 0;
    EXPECT_GT(edits, 0u) << "the input moved no control";
}

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
/// -150 dBFS: what a reset instance may give for silence.
constexpr float kSilence = 3.1623e-8f;
// At 48000 Hz one block is about 10.7 ms.
constexpr std::uint32_t kFrames = 512;

/// The roads a voice can take through the vocal element, with what sets each one up.
struct VoiceRoad {
    // The name appears in the trace of a failing test. The settings are applied in the order
    // listed, on top of the values an instance starts with, so a mode that should not sound must
    // be switched off by name.
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    // These two tell playerOn() to feed a side chain and chordOn() to send notes. A road whose
    // mode plays from notes needs `midi`, or it would stay silent and fail the loudness checks.
    bool sideChain = false;
    bool midi = false;
};

// Built once and handed out by reference, so a caller may keep a reference to an entry. The order
// counts: the test of wild MIDI offsets takes entry 1, the harmonies from notes.
const std::vector<VoiceRoad>& voiceRoads()
{
    static const std::vector<VoiceRoad> roads = {
        {"the harmonizer, as an instance starts", {}},
        {"harmonies from MIDI notes", {{"Loomcraft MIDI Mode", 1.0f}}, false, true},
        // The synthesizer modes play the notes they are given, shaped by the voice.
        {"the vocoder",
            {{"Loomcraft Harmonizer Mode Enabled", 0.0f}, {"Loomcraft Vocoder Mode Enabled", 1.0f},
                {"Loomcraft Vocoder Mode Gain", 100.0f}, {"Loomcraft MIDI Mode", 1.0f}},
            false, true},
        {"the talkbox",
            {{"Loomcraft Harmonizer Mode Enabled", 0.0f}, {"Loomcraft Talkbox Mode Enabled", 1.0f},
                {"Loomcraft Talkbox Mode Gain", 100.0f}, {"Loomcraft MIDI Mode", 1.0f}},
            false, true},
        {"the computer voice",
            {{"Loomcraft Harmonizer Mode Enabled", 0.0f}, {"Loomcraft CompuSpeak Mode Enabled", 1.0f},
                {"Loomcraft CompuSpeak Mode Gain", 100.0f}, {"Loomcraft MIDI Mode", 1.0f}},
            false, true},
        {"the vocoder on the side chain",
            {{"Loomcraft Harmonizer Mode Enabled", 0.0f}, {"Loomcraft Vocoder Mode Enabled", 1.0f},
                {"Loomcraft Vocoder Mode Gain", 100.0f}, {"Loomcraft Sidechain Enabled", 1.0f}},
            true},
        {"every effect after the harmonizer",
            {{"Distort Enabled", 1.0f}, {"Filter Enabled", 1.0f}, {"Convolve Enabled", 1.0f}, {"Shred Enabled", 1.0f},
                {"Delay Enabled", 1.0f}}},
    };
    return roads;
}

std::unique_ptr<Player> playerOn(const VoiceRoad& road)
{
    auto player = std::make_unique<Player>(48000.0f, TESSALY_CHANNELS_STEREO, road.sideChain);
    for (const auto& [name, value] : road.settings)
        player->set(name, value);
    return player;
}

/// The chord a MIDI road plays, at the start of its first block.
void chordOn(const VoiceRoad& road, std::vector<std::int32_t>& messages, std::vector<std::int32_t>& offsets)
{
    // Leaves both vectors as they are for a road without notes, so callers need not tell the roads
    // apart.
    if (!road.midi)
        return;
    for (int note : {57, 64}) {
        messages.push_back(TESSALY_MIDI_MESSAGE(0x90, note, 100));
        offsets.push_back(0);
    }
}

// Both players must have the same layout and have just played blocks of equal length, because the
// sizes of `a` steer the loops over both. Two players without output yet give 0.
double largestDifference(const Player& a, const Player& b)
{
    double largest = 0.0;
    for (std::size_t c = 0; c < a.lastOutput.size(); ++c)
        for (std::size_t i = 0; i < a.lastOutput[c].size(); ++i)
            largest = std::max(largest, std::fabs(double(a.lastOutput[c][i]) - double(b.lastOutput[c][i])));
    return largest;
}

} // namespace

TEST(HostAbuse, ABadInputSampleCountsAsSilenceOnEveryRoadOfTheVoiceAndOnTheSideChain)
{
    // One bad sample of each kind, a quarter of a second apart, on one channel. Its twin hears silence in
    // its place, so both must give the same output: the bad sample neither sounds nor leaves anything behind.
    const float bad[] = {kNaN, kInf, -kInf, 1e30f, -1e30f};
    // A quarter of a second at 48000 Hz. It is no multiple of the 512-frame block, so the bad
    // samples land at different places in their blocks: the first is at index 12 of block 24, the
    // second at index 236 of block 47.
    constexpr std::uint64_t kApart = 12000;
    constexpr std::uint64_t kFirst = 12000 + 300;
    auto badAt = [&](std::uint64_t frame, std::uint32_t channel) -> const float* {
        // The check against kFirst comes before the subtraction, which would wrap round in
        // unsigned numbers. The last check ends the series after its fifth sample and keeps the
        // index inside the array.
        if (channel != 0 || frame < kFirst || (frame - kFirst) % kApart != 0
            || (frame - kFirst) / kApart >= std::size(bad))
            return nullptr;
        // For frame 36300 this is (36300 - 12300) / 12000 = 2, which picks minus infinity.
        return &bad[(frame - kFirst) / kApart];
    };
    for (const VoiceRoad& road : voiceRoads()) {
        SCOPED_TRACE(road.name);
        const std::unique_ptr<Player> dirty = playerOn(road), clean = playerOn(road);
        // Only the input under test is spoiled: the side chain on the road that uses it, otherwise
        // the main input. The other one keeps its default source.
        auto& dirtySource = road.sideChain ? dirty->sideSource : dirty->source;
        auto& cleanSource = road.sideChain ? clean->sideSource : clean->source;
        // A copy is needed, since the next statement replaces the function it came from; through
        // the reference, the new source would call itself without end. Both twins use this copy,
        // so they hear the same voice.
        auto heard = dirtySource;
        dirtySource = [&, heard](std::uint64_t frame, std::uint32_t channel) {
            const float* sample = badAt(frame, channel);
            return sample ? *sample : heard(frame, channel);
        };
        cleanSource = [&, heard](std::uint64_t frame, std::uint32_t channel) {
            return badAt(frame, channel) ? 0.0f : heard(frame, channel);
        };
        float loudest = 0.0f;
        double differs = 0.0;
        // The frames up to a quarter of a second after the last bad sample, 72300 / 512 = 141
        // whole blocks, and four more. A disturbance that shows only later in an effect's tail is
        // still caught.
        const int blocks = int((kFirst + kApart * std::size(bad)) / kFrames) + 4;
        for (int block = 0; block < blocks; ++block) {
            std::vector<std::int32_t> messages, offsets;
            if (block == 0)
                chordOn(road, messages, offsets);
            const float peak = dirty->block(kFrames, messages, offsets);
            clean->block(kFrames, messages, offsets);
            ASSERT_FALSE(std::isnan(peak)) << "block " << block;
            // Compared after every block, because `lastOutput` holds just one.
            differs = std::max(differs, largestDifference(*dirty, *clean));
            loudest = std::max(loudest, peak);
        }
        EXPECT_LT(differs, 1e-6);
        EXPECT_GT(loudest, 1e-3f) << "the road made no sound";
    }
}

TEST(HostAbuse, AResetRequestCutsEveryTailSoThatSilenceGivesSilenceAtOnce)
{
    float longestTail = 0.0f;
    std::uint32_t context = 0;
    for (const VoiceRoad& road : voiceRoads()) {
        // The audio context and the UI context take turns.
        context = 1 - context;
        SCOPED_TRACE(testing::Message() << road.name << ", reset on context " << context);
        // Twins with the same history: `reset` shows what the request does, and `kept` shows what
        // would have gone on sounding without it.
        const std::unique_ptr<Player> reset = playerOn(road), kept = playerOn(road);
        // Forty blocks, about 0.43 seconds, fill the voices and delay lines, so there is a tail to
        // cut.
        for (int block = 0; block < 40; ++block) {
            std::vector<std::int32_t> messages, offsets;
            if (block == 0)
                chordOn(road, messages, offsets);
            reset->block(kFrames, messages, offsets);
            kept->block(kFrames, messages, offsets);
        }
        for (Player* player : {reset.get(), kept.get()}) {
            // Input falls silent before the reset, on the main channels and on the side chain, so
            // that whatever is heard afterwards can only come from inside the instance.
            player->source = [](std::uint64_t, std::uint32_t) { return 0.0f; };
            player->sideSource = player->source;
        }
        TessalyLatencyBlock latency{};
        {
            // A host may reset from its audio thread: nothing may be allocated there.
            TestSupport::AllocationCounter counter;
            // The module is called directly, so the counter's scope encloses little besides the
            // request itself. The counter is gone again before the latency is asked for and
            // further blocks allocate their buffers.
            ASSERT_EQ(reset->hosted().module().call(TESSALY_OP_RESET, context, reset->hosted().instance(), &latency),
                TESSALY_OK);
            // Freedom from allocation is required on the audio context alone; on the UI context a
            // reset may allocate.
            if (context == 0) {
                EXPECT_EQ(counter.allocations(), 0u);
            }
        }
        // The reset's answer carries the latency, and it must agree with what the instance says
        // when asked separately.
        EXPECT_EQ(latency.latencyFrames, reset->hosted().askLatency());
        float afterReset = 0.0f, tail = 0.0f;
        // The peak is taken from the very first block after the reset, so a fade-out is not
        // enough. The held chord is not sent again, and the reset must have dropped it.
        for (int block = 0; block < 30; ++block) {
            afterReset = std::max(afterReset, reset->block(kFrames));
            tail = std::max(tail, kept->block(kFrames));
        }
        EXPECT_LT(afterReset, kSilence);
        // Not every road needs a long tail; the largest over all roads shows that there was
        // something to cut.
        longestTail = std::max(longestTail, tail);
    }
    EXPECT_GT(longestTail, 0.05f) << "without a reset a tail goes on sounding; else this test shows nothing";
}

TEST(HostAbuse, RatesOutsideTheUsableRangeAreRefusedAndBothEndsOfTheRangePlay)
{
    Player player(48000.0f, TESSALY_CHANNELS_STEREO);
    for (const std::string& effect : kEffectSwitches)
        player.set(effect, 1.0f);
    // 7999 and 768001 sit right beside the two ends and pin the range down, while the others are
    // far outside.
    for (const float rate : {1.0f, 10.0f, 1000.0f, 7000.0f, 7999.0f, 768001.0f, 1e7f, 1e30f}) {
        TessalyConfigureBlock configure{rate, TESSALY_CHANNELS_STEREO};
        // Called directly to see the result code. The refusal must leave the instance at its old
        // rate, which the blocks that follow check by playing on.
        EXPECT_EQ(player.hosted().module().call(TESSALY_OP_CONFIGURE, 1, player.hosted().instance(), &configure),
            TESSALY_BAD_REQUEST)
            << rate << " Hz";
    }
    float loudest = 0.0f;
    for (int block = 0; block < 40; ++block) {
        const float peak = player.block(kFrames);
        ASSERT_FALSE(std::isnan(peak)) << "after the refused rates, block " << block;
        loudest = std::max(loudest, peak);
    }
    EXPECT_GT(loudest, 1e-3f);

    // The distortion's filters are the first to fail at low rates: three seconds there.
    for (const float rate : {8000.0f, 768000.0f}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        Player edge(rate, TESSALY_CHANNELS_STEREO);
        for (const std::string& effect : kEffectSwitches)
            edge.set(effect, 1.0f);
        loudest = 0.0f;
        // 48 blocks of 512 frames are about three seconds at 8000 Hz but only some 32 ms at 768000
        // Hz.
        for (int block = 0; block < 48; ++block) {
            const float peak = edge.block(kFrames);
            ASSERT_FALSE(std::isnan(peak)) << "block " << block;
            // A filter that runs away passes through huge finite values before it reaches
            // infinity; the limit of 10, or +20 dBFS, catches it on the way.
            ASSERT_LT(peak, 10.0f) << "block " << block;
            loudest = std::max(loudest, peak);
        }
        EXPECT_GT(loudest, 1e-3f);
    }
}

TEST(HostAbuse, MidiEventsOffsetBeforeOrPastTheirBlockActAtItsFirstOrLastFrame)
{
    // A note with a wild offset must sound exactly as the same note at the frame it is held to.
    const VoiceRoad& midi = voiceRoads()[1];
    // `offset` is what the one player is sent and `heldTo` the frame inside the block at which it
    // has to act.
    struct Case {
        std::int32_t offset;
        std::int32_t heldTo;
    };
    // kFrames itself is in the list because it is the first offset outside a block whose last
    // frame is kFrames - 1. The two ends of the 32-bit range catch arithmetic that overflows while
    // holding an offset to the block.
    const Case cases[] = {
        {-1, 0},
        {-100000, 0},
        {std::numeric_limits<std::int32_t>::min(), 0},
        {std::int32_t(kFrames), std::int32_t(kFrames) - 1},
        {std::int32_t(kFrames) + 100000, std::int32_t(kFrames) - 1},
        {std::numeric_limits<std::int32_t>::max(), std::int32_t(kFrames) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset);
        const std::unique_ptr<Player> wild = playerOn(midi), held = playerOn(midi);
        // Many of them, as a host with a broken clock would send: they all belong to the first block.
        std::vector<std::int32_t> messages, wildOffsets, heldOffsets;
        // With the note added after the loop, 601 messages share one frame. Their order is then
        // all that tells them apart, and it must be the same for both players.
        for (int i = 0; i < 600; ++i) {
            messages.push_back(TESSALY_MIDI_MESSAGE(i % 2 ? 0x80 : 0x90, 60 + i % 12, 100));
            wildOffsets.push_back(c.offset);
            heldOffsets.push_back(c.heldTo);
        }
        messages.push_back(TESSALY_MIDI_MESSAGE(0x90, 64, 100));
        wildOffsets.push_back(c.offset);
        heldOffsets.push_back(c.heldTo);
        double differs = 0.0;
        float loudest = 0.0f;
        for (int block = 0; block < 20; ++block) {
            // Only block 0 carries messages. The other 19 would reveal an event that was put off
            // to a later block instead of being held to its own.
            wild->block(kFrames, block == 0 ? messages : std::vector<std::int32_t>{},
                block == 0 ? wildOffsets : std::vector<std::int32_t>{});
            loudest = std::max(loudest,
                held->block(kFrames, block == 0 ? messages : std::vector<std::int32_t>{},
                    block == 0 ? heldOffsets : std::vector<std::int32_t>{}));
            differs = std::max(differs, largestDifference(*wild, *held));
        }
        EXPECT_LT(differs, 1e-6);
        EXPECT_GT(loudest, 1e-3f);
    }
}

TEST(HostAbuse, ABlockWithANullMainChannelIsRefusedAndTouchesNothing)
{
    for (const std::uint32_t layout : {TESSALY_CHANNELS_MONO, TESSALY_CHANNELS_STEREO}) {
        Player player(48000.0f, layout);
        // Plays one good block first, so the refused ones meet an instance that is already
        // running.
        player.block(kFrames);
        std::vector<float> left(kFrames, 0.25f);
        // Tries the missing pointer in either place. Mono has a single main channel, so a null in
        // the second place is no error there and the case is left out.
        for (const bool firstNull : {true, false}) {
            if (layout == TESSALY_CHANNELS_MONO && !firstNull)
                continue;
            float* channels[2] = {firstNull ? nullptr : left.data(), firstNull ? left.data() : nullptr};
            TessalyProcessBlock block{};
            block.frames = kFrames;
            block.channels = channels;
            // Called directly, because the result code is what is tested.
            EXPECT_EQ(player.hosted().module().call(TESSALY_OP_PROCESS, 0, player.hosted().instance(), &block),
                TESSALY_NO_ARGUMENT)
                << "layout " << layout;
            // The valid channel must still hold its 0.25 throughout. The block is processed in
            // place, so a refusal after the first write would have spoiled the host's own samples.
            EXPECT_EQ(left, std::vector<float>(kFrames, 0.25f)) << "layout " << layout;
        }
        // The refused blocks must not have harmed the instance: a normal one still plays.
        EXPECT_FALSE(std::isnan(player.block(kFrames)));
    }
}

TEST(HostAbuse, AStormOfBlocksMidiParametersStatesAndResetsFromThreeThreadsLeavesTheOutputFiniteAndEverySaveWhole)
{
    // Bounded in time rather than in rounds, so that it stays a few seconds under the sanitizers too.
    constexpr auto kStormLength = std::chrono::seconds(3);
    Player player(48000.0f, TESSALY_CHANNELS_STEREO, true);
    HostedInstance& hosted = player.hosted();
    const std::vector<ParamInfo> params = movableParams(hosted);
    // Saved before the threads start, so there is one chunk that no other thread had a hand in.
    const std::vector<std::uint8_t> good = hosted.saveState();
    // One fixed end for all threads, on a clock that does not jump when the system time is set.
    const auto end = std::chrono::steady_clock::now() + kStormLength;
    auto storming = [&] { return std::chrono::steady_clock::now() < end; };

    std::atomic<int> nonFinite{0}, blocks{0};
    std::thread audio([&] {
        std::mt19937 random(kSeed + 10);
        std::vector<std::vector<float>> main(2), side(2);
        TessalyTimeInfo time{};
        time.tempo = 120.0;
        std::uint64_t frame = 0;
        while (storming()) {
            // Mostly host-sized blocks, now and then none at all or one far longer than a sub-block.
            const std::uint32_t pick = random() % 16;
            // One block in sixteen is empty, one in sixteen has up to 65536 frames, and the rest
            // have 1 to 2048.
            const std::uint32_t frames = pick == 0 ? 0 : pick == 1 ? random() % 65537 : 1 + random() % 2048;
            std::vector<float*> mainPointers, sidePointers;
            for (std::uint32_t c = 0; c < 2; ++c) {
                main[c].resize(frames);
                side[c].resize(frames);
                for (std::uint32_t i = 0; i < frames; ++i) {
                    main[c][i] = voiceSample(frame + i, 48000.0);
                    side[c][i] = 0.5f * voiceSample(frame + i + 77, 48000.0);
                }
                // One channel pass in eight puts a bad sample into the main input or the side
                // chain. The check for frames comes first, as a modulus of 0 is undefined for an
                // empty block.
                if (frames > 0 && random() % 8 == 0)
                    (random() % 2 ? main : side)[c][random() % frames] = random() % 2 ? kNaN : -1e30f;
                // Taken after the resize, which may move the samples; a pointer kept from the last
                // block could be stale.
                mainPointers.push_back(main[c].data());
                sidePointers.push_back(side[c].data());
            }
            std::vector<std::int32_t> messages, offsets;
            randomMidi(random, frames, messages, offsets);
            // The side chain comes and goes from block to block, as if its routing were being
            // changed while playing.
            const bool withSide = random() % 2 == 0;
            hosted.process(frames, mainPointers.data(), withSide ? sidePointers.data() : nullptr, withSide ? 2 : 0,
                time, messages.data(), offsets.data(), std::uint32_t(messages.size()));
            for (const auto& channel : main)
                for (float sample : channel)
                    if (!std::isfinite(sample)) {
                        // The break makes this a count of spoiled channels, not of samples.
                        ++nonFinite;
                        break;
                    }
            frame += frames;
            time.samplePosition += frames;
            ++blocks;
        }
    });
    std::atomic<int> refusedValues{0};
    std::thread automation([&] {
        std::mt19937 random(kSeed + 11);
        const float wild[] = {kNaN, kInf, -kInf, 1e30f, -1e30f};
        while (storming()) {
            const ParamInfo& param = params[random() % params.size()];
            // One value in four is NaN, infinite or far out of range. The request must still
            // answer TESSALY_OK, since any other code counts as refused.
            TessalyParamValueBlock block{
                param.index, random() % 4 == 0 ? wild[random() % std::size(wild)] : randomValue(param, random)};
            // The context is drawn at random, so changes come in by both the audio and the UI
            // side, whichever thread the call is really on.
            if (hosted.module().call(TESSALY_OP_SET_ELEMENT_PARAM, random() % 2, hosted.instance(), &block)
                != TESSALY_OK)
                ++refusedValues;
        }
    });
    std::atomic<int> saves{0}, failedSaves{0}, refusedGood{0};
    std::thread states([&] {
        std::mt19937 random(kSeed + 12);
        while (storming()) {
            try {
                std::vector<std::uint8_t> chunk = hosted.saveState();
                ++saves;
                // Two times in three the chunk just saved goes back, otherwise the one from before
                // the storm. Both must be accepted, even though the new one was written while the
                // parameters were moving.
                if (!hosted.restoreState(random() % 3 ? chunk : good))
                    ++refusedGood;
                // Damaged: a flipped byte, a cut end, or trailing noise; refused or read, never harmful.
                switch (random() % 3) {
                case 0:
                    // The XOR value runs from 1 to 255 and never 0, so the byte does change.
                    chunk[random() % chunk.size()] ^= std::uint8_t(1 + random() % 255);
                    break;
                case 1:
                    // The new length is always shorter than the old one and may be 0, so an empty
                    // chunk is tried as well.
                    chunk.resize(random() % chunk.size());
                    break;
                default:
                    // Sixteen copies of one random byte behind an otherwise whole chunk.
                    chunk.insert(chunk.end(), 16, std::uint8_t(random()));
                    break;
                }
                // The result is dropped because both answers are allowed. A damaged chunk that is
                // accepted may change the settings, so the storm goes on from there.
                hosted.restoreState(chunk);
            } catch (const Adapter::AdapterError&) {
                // An exception that left the thread function would end the whole program, so it is
                // counted here and judged after the join.
                ++failedSaves;
            }
        }
    });
    // This thread owns the run loop: it keeps it turning, and resets now and then as a host's transport does.
    for (int turn = 0; storming(); ++turn) {
        hosted.pump(5);
        // Resets on the first turn and on every fiftieth after it, on the UI context, while audio,
        // automation and states go on in their threads.
        if (turn % 50 == 0) {
            TessalyLatencyBlock latency{};
            EXPECT_EQ(hosted.module().call(TESSALY_OP_RESET, 1, hosted.instance(), &latency), TESSALY_OK);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    audio.join();
    automation.join();
    states.join();

    // Lower bounds for the work done: with hardly any blocks or saves, the zero counts below would
    // prove nothing.
    EXPECT_GT(blocks.load(), 10);
    EXPECT_GT(saves.load(), 2);
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(refusedGood.load(), 0);
    EXPECT_EQ(refusedValues.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
}
