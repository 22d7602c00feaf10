// The product's sound through its module, as a host drives it: parameters by name through the element
// parameter operations, notes through the events operation, blocks in place.

#include "AdapterError.h"
#include "HostedInstance.h"
#include "Module.h"
#include "ProductModule.h"
#include "support/AllocationCounter.h"
#include "support/CommandOutput.h"
#include "support/SignalMeasures.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using Adapter::HostedInstance;
using Adapter::InstanceOptions;
using Adapter::Module;
using TestSupport::cents;
using TestSupport::noteHz;
using TestSupport::rmsDb;
using TestSupport::strongestPartialHz;
using TestSystem::productModule;

namespace {

// The name is a bare pointer, not a copy. Text built at run time must stay alive until
// makeInstance has looked it up.
struct Setting {
    const char* name; // as the module lists it, without the element's prefix where it is the vocal element's
    float value;
};

/// The dry case: only the singer, the lead voice's dry share at full and every mode off.
const std::vector<Setting> kDry = {{"Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", 0.0f},
    {"Harmonizer Mode Enabled", 0.0f}, {"Vocoder Mode Enabled", 0.0f}, {"CompuSpeak Mode Enabled", 0.0f}};
/// The corrected lead in C major.
const std::vector<Setting> kLead
    = {{"Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100.0f}, {"Harmonizer Mode Enabled", 0.0f},
        {"Vocoder Mode Enabled", 0.0f}, {"CompuSpeak Mode Enabled", 0.0f}, {"Scale Type", 1.0f}};
/// One harmony voice a third above, in C major.
const std::vector<Setting> kHarmony = {{"Vocoder Mode Enabled", 0.0f}, {"CompuSpeak Mode Enabled", 0.0f},
    {"Scale Type", 1.0f}, {"Auto-Harmony Voice Major/Minor 1 Interval", 5.0f}};

// The entries of b go behind those of a, and makeInstance applies them in order, so b wins where
// both name the same parameter. With kLead and {"Scale Type", 0.0f} the scale is set to 1 and then
// to 0.
std::vector<Setting> operator+(std::vector<Setting> a, const std::vector<Setting>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::unique_ptr<HostedInstance> makeInstance(
    float sampleRate, const std::vector<Setting>& settings, std::uint32_t channelConfig = TESSALY_CHANNELS_MONO)
{
    // The content is installed before the instance is made, so that the instance finds it from the
    // start.
    TestSystem::installProductContent();
    InstanceOptions options;
    options.sampleRate = sampleRate;
    options.channelConfig = channelConfig;
    auto hosted = std::make_unique<HostedInstance>(productModule(), options);
    const Adapter::ParamTable& params = hosted->refreshParams();
    for (const Setting& setting : settings) {
        // The prefixed name is tried first, then the bare one. "Scale Type" is found as "Loomcraft
        // Scale Type", while "Convolve Impulse" belongs to another element and is found as it
        // stands. A name that matches neither fails the test, but the remaining settings are still
        // applied.
        const Adapter::ParamInfo* param = params.find(std::string("Loomcraft ") + setting.name);
        if (param == nullptr)
            param = params.find(setting.name);
        EXPECT_NE(param, nullptr) << setting.name;
        if (param)
            hosted->setParam(param->index, setting.value);
    }
    // Starting comes last, so the first block already runs with the requested settings.
    hosted->start();
    return hosted;
}

/// A note event at a frame of a block.
struct Event {
    std::uint64_t frame;
    std::int32_t message;
};

/// Runs mono `input` through the instance in blocks, with the events at their frames; the output in place.
std::vector<float> render(HostedInstance& hosted, std::vector<float> signal, const std::vector<Event>& events = {},
    std::uint32_t blockFrames = 256)
{
    // The zeroed record leaves samplePositionValid at 0, so these blocks give the instance a tempo
    // but no song position.
    TessalyTimeInfo time{};
    time.tempo = 120.0;
    std::size_t next = 0;
    for (std::size_t start = 0; start < signal.size(); start += blockFrames) {
        // The last block takes what is left: 24000 samples in blocks of 256 make 93 full blocks
        // and one of 192.
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(blockFrames, signal.size() - start));
        std::vector<std::int32_t> messages, offsets;
        // The events must be sorted by frame, because next only moves forward. An event at frame
        // 300 falls into the block that starts at 256 and gets offset 44; one at or past the end
        // of the signal is not sent.
        for (; next < events.size() && events[next].frame < start + frames; ++next) {
            messages.push_back(events[next].message);
            offsets.push_back(static_cast<std::int32_t>(events[next].frame - start));
        }
        // One channel pointer into the signal itself: the instance must be mono, and its output
        // replaces the input there.
        float* channels[1] = {signal.data() + start};
        hosted.process(frames, channels, nullptr, 0, time, messages.data(), offsets.data(),
            static_cast<std::uint32_t>(messages.size()));
        // The frames are turned into whole milliseconds, rounded down: 256 frames give 5.
        hosted.pump(static_cast<std::uint32_t>(1000.0 * frames / 48000.0));
    }
    return signal;
}

/// A sawtooth made by sox, mono float samples.
std::vector<float> soxSawtooth(double hz, double seconds, int sampleRate)
{
    const std::string path = std::filesystem::temp_directory_path().string() + "/saw-" + std::to_string(hz) + "-"
        + std::to_string(sampleRate) + ".wav";
    // The -n option gives sox no input file, so synth makes the signal. Mono 32-bit float keeps
    // the samples as they were computed, and the gain of -6 dB brings the peak to about half of
    // full scale.
    TestSupport::commandOutput("sox -q -n -r " + std::to_string(sampleRate) + " -c 1 -b 32 -e floating-point "
        + TestSupport::shellQuoted(path) + " synth " + std::to_string(seconds) + " sawtooth " + std::to_string(hz)
        + " gain -6");
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << "sox did not write " << path;
    if (!file)
        return {};
    // With one channel a frame is one sample, so the frame count is also the size of the vector.
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

/// The fundamental of a steady stretch: the first dip of the normalised difference function below 0.15,
/// refined by a parabola through its neighbours.
double fundamentalHz(const std::vector<float>& signal, std::size_t from, std::size_t length, double sampleRate)
{
    // The search covers pitches from 1000 Hz down to 80 Hz, which at 48000 Hz means lags 48 to
    // 600. A fundamental outside that range is not found as such.
    const std::size_t minLag = static_cast<std::size_t>(sampleRate / 1000.0);
    const std::size_t maxLag = static_cast<std::size_t>(sampleRate / 80.0);
    // The longest comparison reads up to maxLag + 1 samples past the stretch. At 48000 Hz a
    // stretch of 12000 from frame 48000 needs 60602 samples, which a signal of 1.5 s provides. A
    // shorter signal gives 0.0, the value that stands for no pitch.
    if (from + length + maxLag + 2 > signal.size())
        return 0.0;
    // There is one lag more than the search visits, so the parabola has a right-hand neighbour
    // even when the dip lies at maxLag.
    std::vector<double> d(maxLag + 2, 0.0);
    for (std::size_t lag = 1; lag <= maxLag + 1; ++lag)
        for (std::size_t i = 0; i < length; ++i) {
            // A lag of one full period lines the waveform up with itself, so the summed squares
            // drop towards zero there.
            const double diff = double(signal[from + i]) - double(signal[from + i + lag]);
            d[lag] += diff * diff;
        }
    std::vector<double> normalised(d.size(), 1.0);
    double running = 0.0;
    for (std::size_t lag = 1; lag < d.size(); ++lag) {
        running += d[lag];
        // Each difference is divided by the mean of those up to its lag, which makes the 0.15
        // limit independent of loudness. In silence the sum stays 0 and the value 1.0, so no dip
        // is found.
        normalised[lag] = running > 0.0 ? d[lag] * double(lag) / running : 1.0;
    }
    std::size_t best = 0;
    // Taking the first dip matters, because multiples of the period dip as well. For 261.6 Hz at
    // 48000 Hz the period is about 183.5 samples, and settling on 367 would report the octave
    // below.
    for (std::size_t lag = minLag; lag <= maxLag; ++lag)
        if (normalised[lag] < 0.15) {
            // The limit is crossed on the slope of the dip, so the search walks on to its bottom
            // before it stops.
            while (lag + 1 <= maxLag && normalised[lag + 1] < normalised[lag])
                ++lag;
            best = lag;
            break;
        }
    if (best == 0)
        return 0.0;
    const double a = normalised[best - 1], b = normalised[best], c = normalised[best + 1];
    // The vertex of the parabola gives the fraction of a sample. With a = 0.04, b = 0.02 and c =
    // 0.02 the shift is 0.5 * 0.02 / 0.02 = 0.5, so lag 183 becomes 183.5 and the result 261.58 Hz
    // instead of 262.30. A flat triple has no vertex and keeps the whole lag.
    const double shift = (a - 2.0 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
    return sampleRate / (double(best) + shift);
}

} // namespace

TEST(ProductSound, TheDryCaseReturnsTheInputBitForBitDelayedByTheReportedLatency)
{
    struct Case {
        const char* what;
        float sampleRate;
        std::vector<Setting> extra;
        std::uint32_t latency;
    };
    // Each row's extra settings follow kDry and so switch back on what kDry turned off. The
    // expected latencies are in frames and depend on the rate for the computer voice: 71 at 44100
    // Hz, 77 at 48000 Hz.
    const std::vector<Case> cases = {
        {"no mode", 44100.0f, {}, 0},
        {"no mode", 48000.0f, {}, 0},
        {"computer voice on at gain 0", 44100.0f, {{"CompuSpeak Mode Enabled", 1.0f}}, 71},
        {"computer voice on at gain 0", 48000.0f, {{"CompuSpeak Mode Enabled", 1.0f}}, 77},
        {"talkbox normal", 44100.0f, {{"Talkbox Mode Enabled", 1.0f}}, 2048},
        {"talkbox minimal", 48000.0f, {{"Talkbox Mode Enabled", 1.0f}, {"Talkbox Mode Latency Mode", 1.0f}}, 512},
        {"vocoder only", 48000.0f, {{"Vocoder Mode Enabled", 1.0f}}, 0},
        {"true bypass off reports the most", 44100.0f, {{"Global True Bypass", 0.0f}}, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(int(c.sampleRate)));
        auto hosted = makeInstance(c.sampleRate, kDry + c.extra);
        const std::vector<float> input = soxSawtooth(270.0, 0.5, int(c.sampleRate));
        const std::vector<float> output = render(*hosted, input);
        EXPECT_EQ(hosted->askLatency(), c.latency);
        std::size_t mismatches = 0;
        // Output sample i + latency must equal input sample i exactly. For half a second at 44100
        // Hz and a latency of 2048 that compares 22050 - 2048 = 20002 samples; the first 2048
        // output samples are not looked at. Counting the differences gives one failure per case
        // instead of thousands.
        for (std::size_t i = 0; i + c.latency < output.size(); ++i)
            mismatches += output[i + c.latency] != input[i];
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(ProductSound, TheCorrectedLeadLandsOnTheScaleWithinFiveCents)
{
    const struct {
        const char* what;
        std::vector<Setting> settings;
        double wantedHz;
    } cases[] = {
        {"C major pulls 270 Hz down to C", kLead, noteHz(60)},
        {"chromatic pulls 270 Hz up to C#", kLead + std::vector<Setting>{{"Scale Type", 0.0f}}, noteHz(61)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto hosted = makeInstance(48000.0f, c.settings);
        const std::vector<float> output = render(*hosted, soxSawtooth(270.0, 1.5, 48000));
        // The measurement starts one second in and spans a quarter of a second, so the onset and
        // the settling of the correction stay out of it.
        EXPECT_NEAR(cents(fundamentalHz(output, 48000, 12000, 48000.0), c.wantedHz), 0.0, 5.0);
    }
}

TEST(ProductSound, AHarmonyVoiceSingsAThirdAboveInCMajor)
{
    // The two pairs are different thirds of the same scale: C to E is four semitones, E to G only
    // three. A voice shifted by a fixed interval would pass one pair and fail the other.
    for (auto [sungNote, harmonyNote] : {std::pair{60, 64}, {64, 67}}) {
        SCOPED_TRACE(sungNote);
        auto hosted = makeInstance(48000.0f, kHarmony);
        const std::vector<float> output = render(*hosted, soxSawtooth(noteHz(sungNote), 1.5, 48000));
        EXPECT_NEAR(cents(fundamentalHz(output, 48000, 12000, 48000.0), noteHz(harmonyNote)), 0.0, 5.0);
    }
}

TEST(ProductSound, EachVoiceModePlaysTheNoteItIsGivenEvenRightAfterAllNotesOff)
{
    constexpr int kNote = 57;
    constexpr std::uint64_t kSecond = 48000;
    // The note starts at frame 0, controller 123 (all notes off) arrives at 24000, and the same
    // note starts again at 24096. What is measured later must come from that second start.
    const std::vector<Event> events = {
        {0, TESSALY_MIDI_MESSAGE(0x90, kNote, 100)}, {kSecond / 2, TESSALY_MIDI_MESSAGE(0xB0, 123, 0)},
        {kSecond / 2 + 96, TESSALY_MIDI_MESSAGE(0x90, kNote, 100)}, // 2 ms later
    };
    for (const char* mode : {"Vocoder", "Talkbox", "CompuSpeak"}) {
        SCOPED_TRACE(mode);
        std::vector<Setting> settings = {{"Harmonizer Mode Enabled", 0.0f}, {"Vocoder Mode Enabled", 0.0f},
            {"CompuSpeak Mode Enabled", 0.0f}, {"MIDI Mode", 1.0f}};
        // These strings own the text that the settings point to, so they must live until both
        // instances below have been made.
        const std::string enabled = std::string(mode) + " Mode Enabled";
        const std::string gain = std::string(mode) + " Mode Gain";
        // Comes after the entries that switch modes off, so the mode under test ends up on.
        settings.push_back({enabled.c_str(), 1.0f});
        settings.push_back({gain.c_str(), 100.0f});

        auto hosted = makeInstance(48000.0f, settings);
        const std::vector<float> output = render(*hosted, soxSawtooth(150.0, 2.0, 48000), events);
        // Begins 1.25 s in, well after the second note at about 0.5 s, and the half second
        // measured ends at frame 84000 of 96000.
        const std::size_t from = kSecond + kSecond / 4;
        EXPECT_GT(rmsDb(output, from, kSecond / 2), -40.0);
        // Note 57 is 220 Hz. The band from 200 to 240 Hz leaves out the partials of the sung
        // sawtooth, which lie at 150 Hz, 300 Hz and further multiples, so the peak found belongs
        // to the played note.
        EXPECT_NEAR(cents(strongestPartialHz(output, from, 24000, 48000.0, 200.0, 240.0), noteHz(kNote)), 0.0, 5.0);

        // A fresh instance holds only the first note while the input is silent, so any level in
        // the output would be the carrier leaking through.
        auto quiet = makeInstance(48000.0f, settings);
        const std::vector<float> silence = render(*quiet, std::vector<float>(kSecond, 0.0f), {events[0]});
        EXPECT_LT(rmsDb(silence, kSecond / 2, kSecond / 2), -80.0) << "a silent voice shapes no carrier";
    }
}

TEST(ProductSound, TheHostSeesEveryEntryOfTheAutomatableList)
{
    // Each line of the list names one element parameter; a line that names nothing would be skipped.
    const std::string list = TestSupport::readFile(TESSALY_PARAM_LIST_FILE);
    // Counts line ends, so the last entry of the list needs its newline too. An empty list is
    // refused next, since a count of 0 on both sides would prove nothing.
    const auto lines = static_cast<std::uint32_t>(std::count(list.begin(), list.end(), '\n'));
    ASSERT_GT(lines, 0u);
    auto hosted = makeInstance(48000.0f, {});
    TessalyCountBlock count{};
    hosted->request(TESSALY_OP_PARAM_COUNT, 1, &count, "the automatable count");
    EXPECT_EQ(count.count, lines);
}

TEST(ProductSound, NotesReachTheNewVoicesAfterARateChange)
{
    // The rebuild replaces the vocal element and its voice controller; MIDI must follow it there.
    auto hosted = makeInstance(44100.0f, {});
    TessalyConfigureBlock configure{48000.0f, TESSALY_CHANNELS_MONO};
    hosted->request(TESSALY_OP_CONFIGURE, 1, &configure, "a new rate");
    // The indices are looked up after the rebuild, in a table read afresh, and the settings are
    // applied to the new elements.
    const Adapter::ParamTable& params = hosted->refreshParams();
    for (const Setting& setting : std::vector<Setting>{{"Harmonizer Mode Enabled", 0.0f},
             {"CompuSpeak Mode Enabled", 0.0f}, {"MIDI Mode", 1.0f}, {"Vocoder Mode Gain", 100.0f}})
        hosted->setParam(params.find(std::string("Loomcraft ") + setting.name)->index, setting.value);
    // The input is made at 48000 Hz, the rate the instance has been moved to. The second half of
    // the one second is measured.
    const std::vector<float> output
        = render(*hosted, soxSawtooth(150.0, 1.0, 48000), {{0, TESSALY_MIDI_MESSAGE(0x90, 57, 100)}});
    EXPECT_GT(rmsDb(output, 24000, 24000), -40.0);
    EXPECT_NEAR(cents(strongestPartialHz(output, 24000, 24000, 48000.0, 200.0, 240.0), noteHz(57)), 0.0, 25.0)
        << "near the note, whatever the patch's detune";
}

TEST(ProductSound, BlocksAllocateNothingWithEverythingOnThroughNotesAndLatencyChanges)
{
    std::vector<Setting> everything = {{"Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100.0f},
        {"Talkbox Mode Enabled", 1.0f}, {"MIDI Mode", 1.0f}, {"Vocoder Mode Gain", 100.0f},
        {"Talkbox Mode Gain", 100.0f}, {"CompuSpeak Mode Gain", 100.0f}};
    // The strings are static, so the pointers that the settings take from them remain valid for as
    // long as they are used.
    static const std::vector<std::string> effectSwitches
        = {"Convolve Enabled", "Delay Enabled", "Shred Enabled", "Distort Enabled", "Filter Enabled"};
    for (const std::string& effect : effectSwitches)
        everything.push_back({effect.c_str(), 1.0f});
    auto hosted = makeInstance(48000.0f, everything);
    // Looked up before the loop, so that no search by name runs between the blocks.
    const std::uint32_t latencyMode = hosted->params().find("Loomcraft Talkbox Mode Latency Mode")->index;
    const std::vector<float> voice = soxSawtooth(150.0, 1.0, 48000);
    std::vector<float> block(256);
    TessalyTimeInfo time{};
    time.tempo = 120.0;
    std::size_t allocations = 0, releases = 0;
    for (int i = 0; i < 400; ++i) {
        // The start wraps at 47000, so the copy ends at sample 47255 at the latest and stays
        // inside the 48000 samples.
        std::copy_n(voice.begin() + (i * 256) % 47000, 256, block.begin());
        float* channels[1] = {block.data()};
        // The notes cycle through five pitches, and each note-off ends the note begun four sends
        // earlier: block 12 starts 59 and ends 57, which block 0 began. Several notes therefore
        // overlap all the time.
        const std::int32_t messages[2]
            = {TESSALY_MIDI_MESSAGE(0x90, 57 + i % 5, 100), TESSALY_MIDI_MESSAGE(0x80, 57 + (i + 3) % 5, 0)};
        // The offsets wander through the block and need not ascend: block 39 places its note-on at
        // 39 and its note-off at 17.
        const std::int32_t offsets[2] = {i % 256, (i * 7) % 256};
        // This happens at blocks 50, 150, 250 and 350 with the values 0, 1, 0 and 1, so the last
        // three changes fall into the counted stretch.
        if (i % 100 == 50)
            hosted->setParam(latencyMode, float((i / 100) % 2)); // the talkbox's delay changes
        {
            // The counter surrounds the block alone; setParam and pump run outside it and may
            // allocate. The first 100 blocks are run but not counted, which leaves room for
            // one-time work.
            TestSupport::AllocationCounter counter;
            hosted->process(256, channels, nullptr, 0, time, messages, offsets, i % 3 == 0 ? 2 : 0);
            if (i >= 100) {
                allocations += counter.allocations();
                releases += counter.releases();
            }
        }
        hosted->pump(5);
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(releases, 0u);
}

namespace {

/// Runs a python3 script over a saved state written to a scratch file; the script's standard output. The
/// script sees the state's path as its first argument, then `arguments`.
std::string runOnState(const std::vector<std::uint8_t>& chunk, const std::string& script, const std::string& arguments)
{
    const std::string path = std::filesystem::temp_directory_path().string() + "/product-sound.state";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file)
        return {};
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::fclose(file);
    // With python3 -c the script is not a path, so sys.argv[1] is the state's file and the
    // caller's arguments begin at sys.argv[2]. They are appended as they are, so the caller must
    // have quoted them for the shell.
    return TestSupport::commandOutput(
        "python3 -c " + TestSupport::shellQuoted(script) + " " + TestSupport::shellQuoted(path) + " " + arguments);
}

/// The documented form of a state (four bytes of length, then zlib over JSON) and the vocal element's patch
/// titles inside it (its "Extra Bytes", JSON in base64), for python3.
const std::string kStateScript = R"(
import base64, json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
state = json.loads(zlib.decompress(data[4:]))
element = state['DSP State']['Value']['DSP Elements']['Value']['Loomcraft']['Value']
extra = json.loads(base64.b64decode(element['Extra Bytes']['Value']))
keys = ('Vocoder Patch', 'Talkbox Patch', 'CompuSpeak Patch')
)";

/// The patch titles a state names: vocoder, talkbox and computer voice, joined by "|".
std::string patchTitlesOf(const std::vector<std::uint8_t>& chunk)
{
    // The titles are printed without a final newline, so the result can be compared directly with
    // the expected text.
    return runOnState(chunk, kStateScript + "print('|'.join(extra[key]['Value'] for key in keys), end='')\n", "");
}

/// `chunk` with its patch titles replaced by `titles` (vocoder, talkbox, computer voice).
std::vector<std::uint8_t> withPatchTitles(const std::vector<std::uint8_t>& chunk, const std::string& vocoder,
    const std::string& talkbox, const std::string& computer)
{
    // The script receives this path as sys.argv[2] and the three titles as sys.argv[3:6], in the
    // order of its keys.
    const std::string out = std::filesystem::temp_directory_path().string() + "/product-sound-rewritten.state";
    // The length written in front is that of the JSON text before compression, in little-endian
    // order. The text must be packed again inside out: titles, then base64, then the outer JSON,
    // then zlib.
    const std::string rewrite = kStateScript + R"(
for key, title in zip(keys, sys.argv[3:6]):
    extra[key]['Value'] = title
element['Extra Bytes']['Value'] = base64.b64encode((json.dumps(extra, indent=3) + '\n').encode()).decode()
text = (json.dumps(state, indent=3) + '\n').encode()
open(sys.argv[2], 'wb').write(struct.pack('<I', len(text)) + zlib.compress(text))
print('ok', end='')
)";
    const std::string done = runOnState(chunk, rewrite,
        TestSupport::shellQuoted(out) + " " + TestSupport::shellQuoted(vocoder) + " "
            + TestSupport::shellQuoted(talkbox) + " " + TestSupport::shellQuoted(computer));
    // The script prints "ok" as its last step, so an exception anywhere before it leaves the word
    // out.
    EXPECT_EQ(done, "ok") << "the state could not be rewritten";
    std::vector<std::uint8_t> rewritten;
    // A file that cannot be opened leaves the result empty, which the caller checks before
    // restoring it.
    if (std::FILE* file = std::fopen(out.c_str(), "rb")) {
        std::uint8_t buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            rewritten.insert(rewritten.end(), buffer, buffer + got);
        std::fclose(file);
    }
    return rewritten;
}

} // namespace

TEST(ProductSound, BlocksAllocateNothingWhilePresetsPatchesImpulsesAndLatencyChangeBetweenThem)
{
    std::vector<Setting> everything = {{"Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100.0f},
        {"Talkbox Mode Enabled", 1.0f}, {"MIDI Mode", 1.0f}, {"Vocoder Mode Gain", 100.0f},
        {"Talkbox Mode Gain", 100.0f}, {"CompuSpeak Mode Gain", 100.0f}, {"Convolve Enabled", 1.0f},
        {"Delay Enabled", 1.0f}, {"Shred Enabled", 1.0f}, {"Distort Enabled", 1.0f}, {"Filter Enabled", 1.0f}};
    auto hosted = makeInstance(48000.0f, everything);
    const Adapter::ParamTable& params = hosted->params();
    const std::uint32_t impulse = params.find("Convolve Impulse")->index;
    const std::uint32_t latencyMode = params.find("Loomcraft Talkbox Mode Latency Mode")->index;
    const std::uint32_t scale = params.find("Loomcraft Scale Type")->index;

    // Two presets as a host stores them: the factory patches with the first impulse and the full talkbox
    // delay, and other patches of every mode with another impulse, the short delay and another scale.
    const std::vector<std::uint8_t> first = hosted->saveState();
    hosted->setParam(impulse, 4.0f);
    hosted->setParam(latencyMode, 1.0f);
    hosted->setParam(scale, 1.0f);
    hosted->pump(50);
    const std::vector<std::uint8_t> second
        = withPatchTitles(hosted->saveState(), "glass choir", "funk lead", "pocket calculator");
    ASSERT_FALSE(second.empty());
    // Returns to the first preset, so that restoring the second one in the loop is a real change.
    ASSERT_TRUE(hosted->restoreState(first));

    const std::vector<float> voice = soxSawtooth(150.0, 1.0, 48000);
    std::vector<float> block(256);
    TessalyTimeInfo time{};
    time.tempo = 120.0;
    std::size_t allocations = 0, releases = 0, changes = 0;
    for (int i = 0; i < 600; ++i) {
        // Between blocks, on the host's main thread: a preset (with its patches), an impulse, a latency change.
        if (i % 50 == 25) {
            // Changes come at blocks 25, 75 and so on up to 575, in the order second preset,
            // impulse, first preset, latency mode. The impulse takes the values 1, 5 and 9 % 8 =
            // 1, the latency mode 0, 1 and 0.
            switch ((i / 50) % 4) {
            case 0:
                ASSERT_TRUE(hosted->restoreState(second));
                break;
            case 1:
                hosted->setParam(impulse, float((i / 50) % 8));
                break;
            case 2:
                ASSERT_TRUE(hosted->restoreState(first));
                break;
            case 3:
                hosted->setParam(latencyMode, float((i / 200) % 2));
                break;
            }
            ++changes;
        }
        std::copy_n(voice.begin() + (i * 256) % 47000, 256, block.begin());
        float* channels[1] = {block.data()};
        const std::int32_t messages[2]
            = {TESSALY_MIDI_MESSAGE(0x90, 57 + i % 5, 100), TESSALY_MIDI_MESSAGE(0x80, 57 + (i + 3) % 5, 0)};
        const std::int32_t offsets[2] = {i % 256, (i * 7) % 256};
        {
            TestSupport::AllocationCounter counter;
            hosted->process(256, channels, nullptr, 0, time, messages, offsets, i % 3 == 0 ? 2 : 0);
            // Counting begins at block 20, before the first change at block 25, so the block after
            // each change is counted.
            if (i >= 20) {
                allocations += counter.allocations();
                releases += counter.releases();
            }
        }
        // Checks that swapping patches and impulses under held notes yields no infinity or NaN.
        for (float sample : block)
            ASSERT_TRUE(std::isfinite(sample));
        hosted->pump(5);
    }
    // Guards the loop itself: 600 blocks with one change in every 50 make 12. Were the changes
    // skipped, the zero counts below would mean little.
    EXPECT_EQ(changes, 12u);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(releases, 0u);
    // The changes took: the second preset's patches are what the instance plays and saves once it is restored.
    ASSERT_TRUE(hosted->restoreState(second));
    hosted->pump(50);
    EXPECT_EQ(patchTitlesOf(hosted->saveState()), "glass choir|funk lead|pocket calculator");
    EXPECT_EQ(patchTitlesOf(first), "classic bahns|bass grater|basic syntax");
}

TEST(ProductSound, EverythingOnAllocatesNothingInHostBlocksOfAnyLengthMonoAndStereo)
{
    const std::vector<Setting> everything
        = {{"Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100.0f},
            {"Harmonizer Mode Enabled", 1.0f}, {"Vocoder Mode Enabled", 1.0f}, {"Talkbox Mode Enabled", 1.0f},
            {"CompuSpeak Mode Enabled", 1.0f}, {"MIDI Mode", 1.0f}, {"Vocoder Mode Gain", 100.0f},
            {"Talkbox Mode Gain", 100.0f}, {"CompuSpeak Mode Gain", 100.0f}, {"Scale Type", 1.0f},
            {"Auto-Harmony Voice 2 Gain", 100.0f}, {"Auto-Harmony Voice 3 Gain", 100.0f}, {"Convolve Enabled", 1.0f},
            {"Delay Enabled", 1.0f}, {"Shred Enabled", 1.0f}, {"Distort Enabled", 1.0f}, {"Filter Enabled", 1.0f}};
    const std::vector<float> voice = soxSawtooth(150.0, 1.0, 48000);
    TessalyTimeInfo time{};
    time.tempo = 120.0;
    const std::int32_t chord[3] = {
        TESSALY_MIDI_MESSAGE(0x90, 57, 100), TESSALY_MIDI_MESSAGE(0x90, 60, 100), TESSALY_MIDI_MESSAGE(0x90, 64, 100)};
    const std::int32_t offsets[3] = {0, 0, 0};
    // The longest blocks a host gives, each followed by shorter ones; the last ones are cut into sub-blocks.
    for (const std::uint32_t config : {TESSALY_CHANNELS_MONO, TESSALY_CHANNELS_STEREO})
        for (const std::uint32_t largest : {1u, 7u, 77u, 78u, 513u, 8191u, 8192u, 8195u}) {
            auto hosted = makeInstance(48000.0f, everything, config);
            // For 8195 the lengths are 8195, 8194, 4098 and 1. std::max keeps a largest block of 1
            // from asking for an empty block.
            const std::uint32_t sizes[] = {largest, std::max(1u, largest - 1), (largest + 1) / 2, 1u};
            std::vector<std::vector<float>> buffers(hosted->channelCount(), std::vector<float>(largest));
            std::vector<float*> channels;
            for (auto& buffer : buffers)
                channels.push_back(buffer.data());
            std::size_t allocations = 0, releases = 0;
            for (int b = 0; b < 24; ++b) {
                const std::uint32_t frames = sizes[b % 4];
                for (auto& buffer : buffers)
                    for (std::uint32_t f = 0; f < frames; ++f)
                        buffer[f] = voice[(std::size_t(b) * largest + f) % voice.size()];
                TestSupport::AllocationCounter counter;
                // The chord is sent with the first block only and no note-off follows, so the
                // voices keep sounding through all 24 blocks.
                hosted->processInPlace(frames, channels.data(), nullptr, 0, time, chord, offsets, b == 0 ? 3 : 0);
                // The first eight blocks go through the four lengths twice without being counted;
                // the other 16 count each length four times.
                if (b >= 8) {
                    allocations += counter.allocations();
                    releases += counter.releases();
                }
            }
            EXPECT_EQ(allocations + releases, 0u) << hosted->channelCount() << " channels, largest block " << largest;
        }
}
