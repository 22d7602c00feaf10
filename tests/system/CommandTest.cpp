/*
 * Runs the command-line program as a child process and judges it by what a caller sees: exit
 * status, standard output, standard error and the files it writes. Every test makes its own home,
 * and those that render first write input sounds into a work folder there, then read the output
 * back through libsndfile and compare samples. Runs that pass TESSALY_PRODUCT_MODULE load the
 * product's module; the others use the helper's default, whose Amp and Tone gains multiply the
 * signal by known factors, so expected samples can be worked out by hand. Paths and options are
 * pasted into shell command lines, so anything with a space in it needs quoting.
 */
#include "AdapterCommand.h"
#include "support/CommandOutput.h"
#include "support/SourceTree.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

using namespace AdapterCommand;

// Both gains are set, so the expected factor is their product: 0.5 * 3 = 1.5. The second setting
// is written in lower case with spaces around the equals sign, which checks that names are matched
// loosely. A missing setting would show as a factor of 0.5 or 3.
TEST(TessalyCommand, RendersAFileThroughTheModuleWithTheValuesGiven)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 30000);
    const std::string out = work + "out.wav";
    const CommandRun run
        = tessaly(home, "render " + voice + " " + out + " --set 'Amp Gain=0.5' --set 'tone gain = 3' --block 1000");
    // An ASSERT ends the test here, because the code below indexes into samples that a failed run
    // would not have written.
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "") << "no progress line when standard error is no terminal";

    int inChannels = 0, outChannels = 0;
    sf_count_t inFrames = 0, outFrames = 0;
    const std::vector<float> in = readSamples(voice, inChannels, inFrames);
    const std::vector<float> rendered = readSamples(out, outChannels, outFrames);
    ASSERT_EQ(outChannels, 2);
    ASSERT_EQ(outFrames, inFrames) << "no latency, no tail: the output lines up with the input";
    // The indexes count interleaved samples, not frames: 0 is the first left sample, 1001 the
    // right sample of frame 500, and 59999 the right sample of the last of 30000 frames. The frame
    // count asserted above keeps the last one in range.
    for (std::size_t i : {std::size_t(0), std::size_t(1001), std::size_t(59999)})
        EXPECT_NEAR(rendered[i], 1.5f * in[i], 1e-6f) << i;
    // Another reader takes the float header without a warning of a damaged format chunk.
    EXPECT_EQ(TestSupport::commandOutput("sox " + out + " -n 2>&1"), "");
    // Nothing is left beside the output.
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 2) << "voice and out";
}

// The first run checks that a one-channel input reaches both output channels, the second that
// --mono brings the output back to one channel. The channel and frame variables are shared and
// overwritten by each read, so they have to be checked before the next one.
TEST(TessalyCommand, RendersAMonoVoiceInStereoUnlessAskedForMono)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "mono.wav", 5000, 48000, 1);
    int channels = 0;
    sf_count_t frames = 0;
    const std::vector<float> in = readSamples(voice, channels, frames);

    CommandRun run = tessaly(home, "render " + voice + " " + work + "stereo.wav --set 'Amp Gain=2'");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<float> stereo = readSamples(work + "stereo.wav", channels, frames);
    ASSERT_EQ(channels, 2) << "the effects' stereo is kept";
    ASSERT_EQ(frames, 5000);
    // The input has one sample per frame and the output two, so input sample i is compared with
    // output samples 2i and 2i + 1: frame 1234 is checked at 2468 and 2469.
    for (std::size_t i : {std::size_t(7), std::size_t(1234), std::size_t(4999)})
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_NEAR(stereo[2 * i + c], 2.0f * in[i], 1e-6f) << "the voice feeds both channels, frame " << i;

    run = tessaly(home, "render " + voice + " " + work + "mono-out.flac --mono --set 'Amp Mute=on'");
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<float> rendered = readSamples(work + "mono-out.flac", channels, frames);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(frames, 5000);
    EXPECT_EQ(*std::max_element(rendered.begin(), rendered.end()), 0.0f) << "muted";
}

TEST(TessalyCommand, RendersTheTailAndCarriesAStateFromOneRunToTheNext)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const std::string state = work + "tone.state";
    CommandRun run = tessaly(home,
        "render " + voice + " " + work + "first.wav --set 'Tone Gain=0.25' --save-state " + state + " --tail 0.5");
    ASSERT_EQ(run.status, 0) << run.errors;
    int channels = 0;
    sf_count_t frames = 0;
    readSamples(work + "first.wav", channels, frames);
    // Half a second of tail at 48000 Hz is 24000 frames, added to the 4800 of the input, which
    // makes 28800.
    EXPECT_EQ(frames, 4800 + 24000);

    // A side-chain rides along on its own bus; the test elements leave it alone.
    run = tessaly(home, "render " + voice + " " + work + "second.wav --state " + state + " --sidechain " + voice);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<float> in = readSamples(voice, channels, frames);
    const std::vector<float> second = readSamples(work + "second.wav", channels, frames);
    // Equal sizes guard the index below and also show that the tail length is an option of one run
    // and not part of the state: the second output is as long as the input again.
    ASSERT_EQ(second.size(), in.size());
    EXPECT_NEAR(second[101], 0.25f * in[101], 1e-6f);
}

// Three kinds of render are compared: with the settings given one by one, with none, and with a
// state file. The state counts as restored only if its render equals the first kind sample for
// sample, which also requires that rendering the same input twice gives the same output.
TEST(TessalyCommand, AStateAnEarlierBuildSavedAndTheSameStatePaddedAsAHostMayKeepItRestoreItsSettings)
{
    // Saved by the product as it was built before, with these settings; a host may hand a state back in a
    // larger buffer than it was given, zeros after it.
    const std::vector<std::string> settings = {"Gain Output Gain=-12", "Loomcraft Scale Type=major",
        "Loomcraft Root Note=A", "Loomcraft Harmonizer Mode Enabled=0", "Loomcraft Vocoder Mode Enabled=0",
        "Loomcraft CompuSpeak Mode Enabled=0"};
    const std::string earlier = (TestSupport::sourceTree() / "tests/system/fixtures/earlier-build.state").string();
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 24000);
    const std::string padded = work + "padded.state";
    // The count constructor is needed to append real zero bytes; a string literal of zeros would
    // end at its first one.
    ASSERT_TRUE(TestSupport::writeFile(padded, TestSupport::readFile(earlier) + std::string(4096, '\0')));

    auto render = [&](const std::string& options, const std::string& out) {
        const CommandRun run
            = tessaly(home, "render " + voice + " " + work + out + " " + options, TESSALY_PRODUCT_MODULE);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value
        // and this lambda returns the samples. A failed run is therefore recorded and the reading
        // still goes on.
        EXPECT_EQ(run.status, 0) << options << ": " << run.errors;
        int channels = 0;
        sf_count_t frames = 0;
        return readSamples(work + out, channels, frames);
    };
    // The settings hold spaces, so each is quoted for the shell on its own; the trailing space
    // keeps one option apart from the next.
    std::string setOptions;
    for (const std::string& setting : settings)
        setOptions += "--set " + TestSupport::shellQuoted(setting) + " ";
    const std::vector<float> set = render(setOptions, "set.wav");
    const std::vector<float> unset = render("", "unset.wav");
    ASSERT_FALSE(set.empty());
    // With the lengths known to be equal, the inequality below can only come from differing
    // samples. Without that difference the comparison with the restored state would prove nothing,
    // since a state that was ignored would pass it too.
    ASSERT_EQ(set.size(), unset.size());
    EXPECT_NE(set, unset) << "the settings change the sound";
    for (const std::string& state : {earlier, padded}) {
        const std::vector<float> restored = render("--state " + TestSupport::shellQuoted(state), "restored.wav");
        // The comparison is exact, with no tolerance. Both states render to the same file name,
        // which works because each result is read into memory before the next run overwrites it.
        EXPECT_EQ(restored, set) << state;
    }
}

namespace {

/// A mono float WAV of `samples` at 48 kHz.
std::string writeMono(const std::string& path, const std::vector<float>& samples)
{
    // The struct starts zeroed because libsndfile reads it when opening for writing; rate,
    // channels and format are the fields a writer has to fill in.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // This call counts frames, not samples; the two are the same number only because the file has
    // one channel.
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    // Closing completes the file, so it has to happen before the path is handed to a command that
    // reads it.
    sf_close(file);
    return path;
}

} // namespace

// The time of an answer is measured as the centre of its energy, relative to the click. A second
// part then checks the unprocessed lead voice, which has no spread and can be held to the exact
// sample.
TEST(TessalyCommand, AClickComesOutAtItsOwnTimeThroughEveryVoiceModeTheLatencyCounts)
{
    // A click sung into a noise carrier on the side chain. The render removes the latency the module
    // reports, so the mode's answer must be centred on the click: a frame's envelope reaches half a frame
    // to either side of it, so the first sound comes before the click by that much and the last after it.
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    // The click lies one second into a three-second file at 48 kHz, leaving room on both sides to
    // see sound that comes too early or too late.
    constexpr std::size_t kClick = 48000;
    std::vector<float> click(144000, 0.0f);
    click[kClick] = 0.9f;
    std::vector<float> noise(click.size());
    // The seed is fixed, so every run gets the same noise and the limits below do not depend on
    // chance.
    std::uint32_t seed = 7;
    for (float& sample : noise) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, and the generator relies on that.
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly. Division by 2^24 gives 0
        // up to but not including 1, and the rest shifts and scales that to -0.15 up to 0.15. The
        // first seed becomes 1025555898, which gives 4006077 / 16777216, about 0.239, and a sample
        // of about -0.078.
        sample = 0.3f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    const std::string voice = writeMono(work + "click.wav", click);
    const std::string carrier = writeMono(work + "noise.wav", noise);

    // Switches every mode off and the side chain on, as a common start for all renders. It goes
    // before the options of a case, which set some of the same names again; the test relies on the
    // last value given for a name being the one that counts.
    const std::string quiet = "--set 'Loomcraft Harmonizer Mode Enabled=0' --set 'Loomcraft Vocoder Mode Enabled=0' "
                              "--set 'Loomcraft CompuSpeak Mode Enabled=0' --set 'Loomcraft Talkbox Mode Enabled=0' "
                              "--set 'Loomcraft Sidechain Enabled=1' --sidechain "
        + carrier + " ";
    // Takes the lead voice out of the output, so that the energy measured is the mode's answer
    // alone and the click itself does not pull the centre towards zero.
    const std::string noLead = "--set 'Loomcraft Lead Voice Wet/Dry (Lead Voice Gain In TDSP)=100' "
                               "--set 'Loomcraft Lead Voice Wet Gain (how much of lead voice goes to wet signal)=0' ";
    const std::string talkbox = "--set 'Loomcraft Talkbox Mode Enabled=1' --set 'Loomcraft Talkbox Mode Gain=100' ";
    const std::string vocoder = "--set 'Loomcraft Vocoder Mode Enabled=1' --set 'Loomcraft Vocoder Mode Gain=100' ";
    auto render = [&](const std::string& options) {
        const CommandRun run
            = tessaly(home, "render " + voice + " " + work + "out.wav " + quiet + options, TESSALY_PRODUCT_MODULE);
        EXPECT_EQ(run.status, 0) << options << ": " << run.errors;
        int channels = 0;
        sf_count_t frames = 0;
        std::vector<float> left;
        const std::vector<float> samples = readSamples(work + "out.wav", channels, frames);
        // Keeps the first sample of each interleaved frame, so that an index into the result is a
        // frame number and can be compared with the click's position directly.
        for (sf_count_t i = 0; i < frames; ++i)
            left.push_back(samples[std::size_t(i) * std::size_t(channels)]);
        return left;
    };

    // Within a hop of the mode's frames (256 samples in normal latency, 64 in minimal; the vocoder's bands
    // answer within two milliseconds): far less than the half frame by which a latency reported for the
    // frame's first reach, not its centre, would move the answer.
    struct Mode {
        const char* what;
        std::string options;
        // The greatest distance allowed between the click and the centre of the answer's energy,
        // in either direction. Where two modes sound together, the wider of their two limits
        // applies.
        double withinSamples;
    };
    const Mode modes[] = {
        {"the talkbox, normal latency", talkbox + "--set 'Loomcraft Talkbox Mode Latency Mode=normal' ", 256.0},
        {"the talkbox, minimal latency", talkbox + "--set 'Loomcraft Talkbox Mode Latency Mode=minimal' ", 64.0},
        {"the vocoder", vocoder, 96.0},
        {"the talkbox, minimal latency, beside the vocoder",
            vocoder + talkbox + "--set 'Loomcraft Talkbox Mode Latency Mode=minimal' ", 96.0},
    };
    for (const auto& [what, options, withinSamples] : modes) {
        const std::vector<float> out = render(noLead + options);
        ASSERT_EQ(out.size(), click.size()) << what;
        double energy = 0.0, moment = 0.0, before = 0.0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double power = double(out[i]) * out[i];
            // Splits the output in three: below 36000 is long before the click, 36000 to 59999 is
            // the window that is measured, and from 60000 on nothing is counted. Adding 12000 to
            // the index, rather than subtracting from it, keeps the unsigned arithmetic from
            // wrapping near zero.
            if (i + 12000 < kClick)
                before += power;
            else if (i < kClick + 12000) {
                energy += power;
                // Weights each offset by its power, with the positions turned into doubles first
                // so that samples before the click count as negative. Equal power at 47900 and
                // 48100 cancels to 0; power at 48100 alone gives a centre of 100, which is inside
                // a limit of 256 but outside one of 96.
                moment += power * (double(i) - double(kClick));
            }
        }
        // Has to come before the division by energy below; a silent output would otherwise make it
        // zero by zero.
        ASSERT_GT(energy, 1e-3) << what << " answered nothing";
        // The limit is relative to the answer's own energy, so it holds for loud and quiet modes
        // alike.
        EXPECT_LT(before, 1e-9 * energy) << what << " sounded long before the click";
        EXPECT_NEAR(moment / energy, 0.0, withinSamples) << what;
    }
    // The lead waits for the modes the latency counts, to the sample.
    for (const std::string& options :
        {talkbox, talkbox + "--set 'Loomcraft Talkbox Mode Latency Mode=minimal' ", vocoder}) {
        // The modes stay enabled, so their latency still applies, but their gains are set to 0
        // after the options that set them to 100. What remains is the lead voice, delayed to
        // match.
        const std::vector<float> out = render("--set 'Loomcraft Lead Voice Wet/Dry (Lead Voice Gain In TDSP)=0' "
            + options + "--set 'Loomcraft Talkbox Mode Gain=0' --set 'Loomcraft Vocoder Mode Gain=0' ");
        ASSERT_EQ(out.size(), click.size()) << options;
        // Compares magnitudes, so the click would be found even with its sign turned. The size
        // check above guarantees there is an element to point to.
        const auto loudest
            = std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(std::size_t(loudest - out.begin()), kClick) << options;
        EXPECT_NEAR(*loudest, 0.9f, 0.05f) << options;
    }
}

// The output file exists beforehand with known text, so a run that truncates or replaces it before
// noticing the bad input is caught, not only one that finishes. Most cases spoil an option; the
// run after the loop spoils the input itself.
TEST(TessalyCommand, RefusesBadInputWithOneLineAndChangesNoFile)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const std::string out = work + "out.wav";
    TestSupport::writeFile(out, "keep me");
    TestSupport::writeFile(work + "bad.state", "not a state at all");
    TestSupport::writeFile(work + "empty.state", "");
    // A valid sound, but at another rate than the voice's 48000 Hz, so only the mismatch can be
    // the reason for refusing it as a side chain.
    writeVoice(work + "slow.wav", 100, 44100);

    struct Case {
        std::string arguments;
        // A piece of text that must occur somewhere in the error; the rest of the wording is left
        // free.
        const char* says;
    };
    const Case cases[] = {
        {"--set 'Amp Gian=1'", "nearest: \"Amp Gain\""},
        {"--set 'Amp Gain=9'", "from 0 to 4"},
        {"--set 'Amp Shape=Wobble'", "takes one of"},
        {"--set 'Amp Gain'", "NAME=VALUE"},
        {"--state " + work + "bad.state", "not a state"},
        {"--state " + work + "empty.state", "not a state"},
        {"--state " + work + "missing.state", "cannot read the state file"},
        {"--midi " + work + "voice.wav", "MIDI"},
        {"--block 0", "--block"},
        {"--sidechain " + work + "slow.wav", "convert one to the other's rate"},
    };
    for (const Case& c : cases) {
        const CommandRun run = tessaly(home, "render " + voice + " " + out + " " + c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_TRUE(oneLine(run.errors)) << c.arguments << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.arguments << ": " << run.errors;
        EXPECT_EQ(TestSupport::readFile(out), "keep me") << c.arguments;
    }
    const CommandRun missing = tessaly(home, "render " + work + "nothing.wav " + out);
    EXPECT_NE(missing.status, 0);
    EXPECT_TRUE(oneLine(missing.errors)) << missing.errors;
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 5)
        << "voice, slow, out and the two states: nothing was left beside them";
}

// Search words are matched regardless of case, and a parameter has to match all of them. The exact
// comparisons also fix the order of the listing and the tab between name and description, which
// scripts may split on.
TEST(TessalyCommand, ListsTheParametersThatMatchEveryWord)
{
    TestSupport::TestHome home;
    CommandRun run = tessaly(home, "params gain");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "Amp Gain\tnumber from 0 to 4 x, default 1\nTone Gain\tnumber from 0 to 4 x, default 1\n");
    run = tessaly(home, "params TONE gain");
    EXPECT_EQ(run.output, "Tone Gain\tnumber from 0 to 4 x, default 1\n");
    const CommandRun all = tessaly(home, "params");
    EXPECT_NE(all.output.find("Amp Mute\tswitch, default off\n"), std::string::npos) << all.output;
    EXPECT_NE(all.output.find("Amp Shape\tchoice of"), std::string::npos) << all.output;
    EXPECT_EQ(all.output.find("Amp Remembered"), std::string::npos) << "a setting of the settings file";
    EXPECT_NE(tessaly(home, "params --all").output.find("Amp Remembered"), std::string::npos);

    // Two ways to find nothing: "mute" and "gain" each match a parameter but no single one matches
    // both, and "remembered" matches only a parameter that is listed with --all. Both must fail
    // with empty standard output, so that a caller reading it never takes a message for a
    // parameter.
    for (const char* words : {"mute gain", "remembered"}) {
        run = tessaly(home, std::string("params ") + words);
        EXPECT_NE(run.status, 0) << words;
        EXPECT_EQ(run.output, "") << words;
        EXPECT_TRUE(oneLine(run.errors)) << words << ": " << run.errors;
    }
    EXPECT_NE(tessaly(home, "params mute gain").errors.find("no parameter matches every word of \"mute gain\""),
        std::string::npos);
    EXPECT_NE(tessaly(home, "params remembered").errors.find("--all"), std::string::npos);
    EXPECT_NE(tessaly(home, "params gian").errors.find("no parameter matches \"gian\"; did you mean \"gain\""),
        std::string::npos);
}

// Here the output does not exist beforehand, and no refused command may create it. The name is
// shared by all cases, so one that did write it would make the later cases fail as well; the first
// failure is the one to look at.
TEST(TessalyCommand, ReportsCommandLineMistakesInOneLineThatSaysWhatToTypeInstead)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const std::string out = work + "out.wav";
    TestSupport::writeFile(work + "text.wav", "not a sound");
    TestSupport::writeFile(work + "preset.xml", "<?xml version=\"1.0\" ?>\n<Tessaly PresetVer=\"1\" />\n");
    struct Case {
        std::string arguments;
        // A string rather than a pointer, because several expected messages are put together from
        // paths in the work folder.
        std::string says;
    };
    // In the case with --set Amp Gain=2 the missing quotes are the point: the shell splits it, and
    // the command receives "Amp" and "Gain=2" as separate arguments. One input sound is written
    // while this table is being built, so the work folder has to exist by then.
    const Case cases[] = {
        {"rendr " + voice + " " + out, "there is no command \"rendr\"; did you mean \"render\"?"},
        {"Render " + voice + " " + out, "did you mean \"render\"?"},
        {"param gain", "did you mean \"params\"?"},
        {"render " + voice + " " + out + " --set Amp Gain=2", "quote it, as in --set \"Amp Gain=2\""},
        {"render " + voice + " " + out + " --sett 'Amp Gain=2'", "did you mean \"--set\"? (tessaly render --help)"},
        {"render " + voice, "see tessaly render --help"},
        {"render " + voice + " " + out + " --midi " + work + "chords.mid",
            "the MIDI file " + work + "chords.mid does not exist"},
        {"render " + work + "nothing.wav " + out, "the input " + work + "nothing.wav does not exist"},
        {"render " + work + "text.wav " + out, "is not a sound file this build reads; give a WAV"},
        {"render " + writeVoice(work + "low.wav", 400, 4000, 1) + " " + out,
            "runs at 4000 Hz, and Tessaly runs at 8000 to 768000 Hz; convert it"},
        {"render " + work + " " + out, "is a folder"},
        {"render " + voice + " " + out + " --sidechain " + work + "none.wav",
            "the side-chain " + work + "none.wav does not exist"},
        {"render " + voice + " " + out + " --set 'Amp Gain=2 dB'", "give it in x, not \"dB\""},
        {"render " + voice + " " + out + " --state " + work + "preset.xml",
            "is a preset, not a state; give it with --preset"},
        {"render " + voice + " " + out + " --tail 700",
            "--tail takes 0 to 600 seconds; 700 is outside; see tessaly render --help"},
        {"render " + voice + " " + out + " --tempo 0",
            "--tempo takes a number of beats per minute above 0; 0 is outside; see "
            "tessaly render --help"},
        {"render " + voice + " " + out + " --tempo x",
            "--tempo takes a number of beats per minute above 0; \"x\" is not a "
            "number; see tessaly render --help"},
        {"render " + voice + " " + out + " --block=0",
            "--block takes 1 to 65536 frames; 0 is outside; see tessaly render --help"},
        {"render " + voice + " " + out + " --block 1.5",
            "--block takes 1 to 65536 frames; 1.5 is not a whole number; see "
            "tessaly render --help"},
        {"render " + voice + " " + out + " --tail ''", "--tail takes 0 to 600 seconds; \"\" is not a number"},
    };
    for (const Case& c : cases) {
        const CommandRun run = tessaly(home, c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_TRUE(oneLine(run.errors)) << c.arguments << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.arguments << ": " << run.errors;
        EXPECT_EQ(run.errors.find("Error : "), std::string::npos) << "no library's words: " << run.errors;
        EXPECT_FALSE(fs::exists(out)) << c.arguments;
    }
    // The command's version, then the product's own as its Options show it ("v1.00.14.Linux64.x86.SA").
    const CommandRun version = tessaly(home, "--version", TESSALY_PRODUCT_MODULE);
    EXPECT_EQ(version.status, 0);
    // The expression must match the whole output, including both line ends, so any extra line
    // fails. Only the folder of the module is left open, as it depends on where the build lies.
    EXPECT_TRUE(std::regex_match(version.output,
        std::regex(
            "tessaly 1\\.[0-9]+\\.[0-9]+\nTessaly v1\\.[0-9]{2}\\.[0-9]+ \\(the module .*tessaly-core\\.so\\)\n")))
        << version.output;
}

// A gain of 4 takes the left from 0.5 to 2.0, and 20 * log10(2) is the +6.0 dB in the message; the
// right reaches exactly 1.0 and is not beyond. Clipping is a warning, so the status stays 0.
TEST(TessalyCommand, WarnsInOneLineWhenTheOutputWentBeyondFullScale)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    // Left at 0.5, right at 0.25: four times louder the left peaks at +6 dBFS, the right at full scale.
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const CommandRun loud = tessaly(home, "render " + voice + " " + work + "loud.wav --set 'Amp Gain=4'");
    ASSERT_EQ(loud.status, 0) << loud.errors;
    EXPECT_TRUE(oneLine(loud.errors)) << loud.errors;
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(loud.errors.rfind("tessaly: " + work + "loud.wav clipped: ", 0), 0u) << loud.errors;
    EXPECT_NE(loud.errors.find("samples beyond full scale, peak +6.0 dBFS; 6.2 dB less level"), std::string::npos)
        << loud.errors;
    int channels = 0;
    sf_count_t frames = 0;
    const std::vector<float> rendered = readSamples(work + "loud.wav", channels, frames);
    // Strictly greater, so samples at exactly full scale do not count. This works on interleaved
    // samples, so the number in the message is one of samples and not of frames.
    const auto beyond = std::count_if(rendered.begin(), rendered.end(), [](float x) { return std::fabs(x) > 1.0f; });
    // The space before the number keeps a count from matching the end of a longer one, as 500
    // would in 1500.
    EXPECT_NE(loud.errors.find(" " + std::to_string(beyond) + " samples"), std::string::npos) << loud.errors;

    // 0.5 * 1.99 = 0.995, just under full scale, so there must be no warning.
    const CommandRun under = tessaly(home, "render " + voice + " " + work + "under.wav --set 'Amp Gain=1.99'");
    ASSERT_EQ(under.status, 0);
    EXPECT_EQ(under.errors, "");
}

// The preset's two gains multiply to 0.5 * 3 = 1.5, and neither is the default, so the factor
// shows that both elements were loaded. With --set 'Tone Gain=1' on top, 0.5 is left: the option
// replaces one value and the preset's other one stays.
TEST(TessalyCommand, StartsFromAPresetFoundByItsNameOrPath)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const std::string preset = R"(<?xml version="1.0" standalone="yes" ?>
<Tessaly PresetVer="1" PluginVer="1000" PluginBuild="14">
    <Amp Enabled="1">
        <Param ElementID="Amp" ParamID="Gain" Value="0.5" />
    </Amp>
    <Tone Enabled="1">
        <Param ElementID="Tone" ParamID="Gain" Value="3" />
    </Tone>
</Tessaly>
)";
    const std::string userPresets = home.documentsFolder() + "Halvorn/Tessaly/Global Presets/";
    // Put in a subfolder, so that the cases can find it by its bare name in another case as well
    // as by folder and name.
    ASSERT_TRUE(TestSupport::writeFile(userPresets + "Mine/Louder.xml", preset));
    ASSERT_TRUE(TestSupport::writeFile(work + "loose.xml", preset));
    int channels = 0;
    sf_count_t frames = 0;
    const std::vector<float> in = readSamples(voice, channels, frames);
    struct Case {
        std::string arguments;
        float gain;
    };
    const Case cases[] = {
        {"--preset louder", 1.5f}, {"--preset 'Mine/Louder'", 1.5f}, {"--preset " + work + "loose.xml", 1.5f},
        {"--preset Louder --set 'Tone Gain=1'", 0.5f}, // what --set gives wins
    };
    for (const Case& c : cases) {
        const CommandRun run = tessaly(home, "render " + voice + " " + work + "out.wav " + c.arguments);
        ASSERT_EQ(run.status, 0) << c.arguments << ": " << run.errors;
        const std::vector<float> out = readSamples(work + "out.wav", channels, frames);
        ASSERT_EQ(out.size(), in.size());
        // Sample 301 is the right channel of frame 150; the size check before it keeps the index
        // in range.
        EXPECT_NEAR(out[301], c.gain * in[301], 1e-6f) << c.arguments;
    }
    const CommandRun listed = tessaly(home, "presets");
    EXPECT_EQ(listed.status, 0) << listed.errors;
    EXPECT_NE(listed.output.find("Mine/Louder\t" + userPresets + "Mine/Louder.xml\n"), std::string::npos)
        << listed.output;
    // The first element names its type so that the list's element type can be deduced; the plain
    // braces after it then convert to the same pair.
    for (const auto& [arguments, says] :
        {std::pair<std::string, std::string>{"--preset Lowder", "no preset is named \"Lowder\"; nearest: \"Louder\""},
            {"--preset " + work + "gone.xml", "the preset file " + work + "gone.xml does not exist"},
            {"--preset " + voice, "cannot read the preset"}}) {
        const CommandRun run = tessaly(home, "render " + voice + " " + work + "refused.wav " + arguments);
        EXPECT_NE(run.status, 0) << arguments;
        EXPECT_TRUE(oneLine(run.errors)) << run.errors;
        EXPECT_NE(run.errors.find(says), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(work + "refused.wav"));
    }
}

// These runs all succeed and write their output: the settings are valid, and the command only adds
// one line saying what will not be heard or applied. Cases with a null expectation matter as much,
// since they show that sensible settings bring no warning.
TEST(TessalyCommand, SaysWhenTheProductIsGivenSettingsThatCannotBeHeard)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 12000, 48000, 1);
    // One note, held from the start for a quarter of a second.
    const unsigned char notes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
        13, 0x00, 0x90, 57, 100, 0x81, 0x70, 0x80, 57, 0, 0x00, 0xFF, 0x2F, 0x00};
    // The length is passed explicitly because the data contains zero bytes, at which a string
    // built from the pointer alone would end.
    ASSERT_TRUE(
        TestSupport::writeFile(work + "notes.mid", std::string(reinterpret_cast<const char*>(notes), sizeof notes)));
    // Presets as the editor saves them, with every patch choice: the defaults' (CompuSpeak "basic syntax",
    // Talkbox "bass grater", Vocoder "classic bahns"), and the same but for the vocoder's "robot choir".
    const auto patchPreset = [&work](const std::string& name, const std::string& choices) {
        const std::string path = work + name + ".xml";
        TestSupport::writeFile(path,
            "<?xml version=\"1.0\" standalone=\"yes\" ?>\n<Tessaly PresetVer=\"1\" PluginVer=\"1000\" "
            "PluginBuild=\"14\">\n    <Loomcraft Enabled=\"1\">\n        <ExtraBytes ElementID=\"Loomcraft\" Data=\""
                + choices + "\" />\n    </Loomcraft>\n</Tessaly>\n");
        return path;
    };
    const std::string defaultPatches = patchPreset("default patches",
        "eyJDb21wdVNwZWFrIFBhdGNoIjogeyJUeXBlIjogIlN0cmluZyIsICJWYWx1ZSI6ICJiYXNpYyBzeW50YXgifSwgIlRhbGtib3ggUGF0Y2gi"
        "OiB7IlR5cGUiOiAiU3RyaW5nIiwgIlZhbHVlIjogImJhc3MgZ3JhdGVyIn0sICJWb2NvZGVyIFBhdGNoIjogeyJUeXBlIjogIlN0cmluZyIs"
        "ICJWYWx1ZSI6ICJjbGFzc2ljIGJhaG5zIn19AA==");
    const std::string otherPatch = patchPreset("other patch",
        "eyJDb21wdVNwZWFrIFBhdGNoIjogeyJUeXBlIjogIlN0cmluZyIsICJWYWx1ZSI6ICJiYXNpYyBzeW50YXgifSwgIlRhbGtib3ggUGF0Y2gi"
        "OiB7IlR5cGUiOiAiU3RyaW5nIiwgIlZhbHVlIjogImJhc3MgZ3JhdGVyIn0sICJWb2NvZGVyIFBhdGNoIjogeyJUeXBlIjogIlN0cmluZyIs"
        "ICJWYWx1ZSI6ICJyb2JvdCBjaG9pciJ9fQA=");
    const std::string off = " --set 'Loomcraft Harmonizer Mode Enabled=0' --set 'Loomcraft Vocoder Mode Enabled=0'"
                            " --set 'Loomcraft CompuSpeak Mode Enabled=0'";
    struct Case {
        std::string arguments;
        const char* says; // null: nothing to say
    };
    // Each entry starts with a space, directly or through the shared options, because it is
    // appended to the output's name without one.
    const Case cases[] = {
        {off + " --set 'Loomcraft Lead Voice Wet/Dry=0' --set 'Distort Enabled=1'",
            "\"Distort Enabled\" is on, but the effects take only the wet voices"},
        {off + " --set 'Loomcraft Talkbox Mode Enabled=1' --set 'Loomcraft Lead Voice Wet Gain=100'",
            "\"Loomcraft Talkbox Mode Gain\" is 0, so the mode is silent"},
        {" --set 'Loomcraft Harmonizer Mode Enabled=0'", "nothing is heard: \"Loomcraft Lead Voice Wet Gain\" is 0"},
        {" --sidechain " + voice, "is not used while \"Loomcraft Sidechain Enabled\" is off"},
        {off + " --midi " + work
                + "notes.mid --set 'Loomcraft Talkbox Mode Enabled=1' --set 'Loomcraft Talkbox Mode Gain=100'",
            "are not played while \"Loomcraft MIDI Mode\" is off"},
        {" --preset Vocoder --midi " + work + "notes.mid --set 'Loomcraft MIDI Mode=1'", nullptr},
        {" --preset '" + defaultPatches + "'", nullptr},
        {" --preset '" + otherPatch + "'", "the preset's patch and curve choices are not applied by render"},
        {off + " --set 'Loomcraft Lead Voice Wet Gain=100' --set 'Distort Enabled=1' --set 'Gain Output Gain=-12 dB'",
            nullptr},
    };
    for (const Case& c : cases) {
        const CommandRun run
            = tessaly(home, "render " + voice + " " + work + "out.wav" + c.arguments, TESSALY_PRODUCT_MODULE);
        ASSERT_EQ(run.status, 0) << c.arguments << ": " << run.errors;
        // Has to come before the search below, which may not be given a null pointer. For these
        // cases standard error must be entirely empty.
        if (!c.says) {
            EXPECT_EQ(run.errors, "") << c.arguments;
            continue;
        }
        EXPECT_TRUE(oneLine(run.errors)) << c.arguments << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.arguments << ": " << run.errors;
    }
}

// Installs the build into a fresh prefix and runs the program from there, through a shell line of
// its own instead of the helper, so that nothing tells the command where its module is.
TEST(TessalyCommand, AnInstalledCommandFindsItsModuleAndFactoryContentWhereverThePrefixIs)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    // The space in the name is deliberate test input: it shows up any place where the path is used
    // unquoted.
    const std::string prefix = work + "my prefix";
    const std::string installed = prefix + "/bin/tessaly";
    // The installer's own output is discarded and the word is printed only if it succeeds, so
    // comparing the output below also checks the exit status.
    const std::string install = TestSupport::shellQuoted(TESSALY_CMAKE_COMMAND) + " --install "
        + TestSupport::shellQuoted(TESSALY_BUILD_FOLDER) + " --prefix " + TestSupport::shellQuoted(prefix)
        + " >/dev/null && echo installed";
    ASSERT_EQ(TestSupport::commandOutput(install), "installed\n");
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    // Removes the variable that could name a module, then prints the exit status after whatever
    // the command wrote to standard output. A result of exactly "0\n" thus means success with
    // nothing printed. Standard error goes to one file that each call overwrites, so it has to be
    // read before the next call.
    const auto run = [&home](const std::string& command, const std::string& arguments) {
        return TestSupport::commandOutput("env -u TESSALY_MODULE " + TestSupport::shellQuoted(command) + " " + arguments
            + " 2>" + TestSupport::shellQuoted(home.root() + "stderr.txt") + "; echo $?");
    };
    EXPECT_EQ(run(installed, "render " + voice + " " + work + "out.wav --set 'Gain Output Gain=-12'"), "0\n")
        << TestSupport::readFile(home.root() + "stderr.txt");
    EXPECT_TRUE(fs::exists(work + "out.wav"));
    EXPECT_TRUE(fs::is_directory(home.dataFolder() + "Halvorn/Tessaly/Patches")) << "the installed content, copied";

    // A copy of the command alone finds no module, and says how to install one.
    fs::create_directories(work + "elsewhere");
    // Only the executable is copied, into a folder without the rest of the installed tree, so a
    // search relative to the program's own place finds nothing.
    fs::copy_file(installed, work + "elsewhere/tessaly");
    EXPECT_EQ(run(work + "elsewhere/tessaly", "params gain"), "1\n");
    EXPECT_NE(TestSupport::readFile(home.root() + "stderr.txt").find("cmake --install build --prefix PREFIX"),
        std::string::npos);
}
