#include "support/CommandOutput.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CommandRun {
    int status = -1;
    std::string output; // standard output
    std::string errors; // standard error
};

/// Runs the `tessaly` command over the testing module.
CommandRun tessaly(const TestSupport::TestHome& home, const std::string& arguments)
{
    const std::string errorFile = home.root() + "stderr.txt";
    const std::string command = "TESSALY_MODULE=" + TestSupport::shellQuoted(TESSALY_TESTING_MODULE) + " " +
                                TestSupport::shellQuoted(TESSALY_ADAPTER_COMMAND) + " " + arguments + " 2>" +
                                TestSupport::shellQuoted(errorFile);
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = pipe ? ::pclose(pipe) : -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = TestSupport::readFile(errorFile);
    return run;
}

/// A stereo float WAV of a sine, left and right at different levels.
std::string writeVoice(const std::string& path, int frames, int sampleRate = 48000, int channels = 2)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(std::size_t(frames) * std::size_t(channels));
    for (int i = 0; i < frames; ++i) {
        const float s = float(std::sin(2.0 * M_PI * 220.0 * i / 48000.0));
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i * channels + c)] = (c == 0 ? 0.5f : 0.25f) * s;
    }
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return path;
}

std::vector<float> readSamples(const std::string& path, int& channels, sf_count_t& frames)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> samples(std::size_t(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    channels = info.channels;
    frames = info.frames;
    return samples;
}

std::string workFolder(const TestSupport::TestHome& home)
{
    const std::string work = home.root() + "work/";
    fs::create_directories(work);
    return work;
}

bool oneLine(const std::string& text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

} // namespace

TEST(TessalyCommand, RendersAFileThroughTheModuleWithTheValuesGiven)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 30000);
    const std::string out = work + "out.wav";
    const CommandRun run = tessaly(home, "render " + voice + " " + out + " --set 'Amp Gain=0.5' --set 'tone gain = 3' --block 1000");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "") << "no progress line when standard error is no terminal";

    int inChannels = 0, outChannels = 0;
    sf_count_t inFrames = 0, outFrames = 0;
    const std::vector<float> in = readSamples(voice, inChannels, inFrames);
    const std::vector<float> rendered = readSamples(out, outChannels, outFrames);
    ASSERT_EQ(outChannels, 2);
    ASSERT_EQ(outFrames, inFrames) << "no latency, no tail: the output lines up with the input";
    for (std::size_t i : {std::size_t(0), std::size_t(1001), std::size_t(59999)})
        EXPECT_NEAR(rendered[i], 1.5f * in[i], 1e-6f) << i;
    // Nothing is left beside the output.
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 2) << "voice and out";
}

TEST(TessalyCommand, RendersAMonoFileThroughAMonoInstance)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "mono.wav", 5000, 48000, 1);
    const CommandRun run = tessaly(home, "render " + voice + " " + work + "mono-out.flac --set 'Amp Mute=on'");
    ASSERT_EQ(run.status, 0) << run.errors;
    int channels = 0;
    sf_count_t frames = 0;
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
    CommandRun run = tessaly(home, "render " + voice + " " + work + "first.wav --set 'Tone Gain=0.25' --save-state " +
                                state + " --tail 0.5");
    ASSERT_EQ(run.status, 0) << run.errors;
    int channels = 0;
    sf_count_t frames = 0;
    readSamples(work + "first.wav", channels, frames);
    EXPECT_EQ(frames, 4800 + 24000);

    // A side-chain rides along on its own bus; the test elements leave it alone.
    run = tessaly(home, "render " + voice + " " + work + "second.wav --state " + state + " --sidechain " + voice);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<float> in = readSamples(voice, channels, frames);
    const std::vector<float> second = readSamples(work + "second.wav", channels, frames);
    ASSERT_EQ(second.size(), in.size());
    EXPECT_NEAR(second[101], 0.25f * in[101], 1e-6f);
}

TEST(TessalyCommand, RefusesBadInputWithOneLineAndChangesNoFile)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const std::string out = work + "out.wav";
    TestSupport::writeFile(out, "keep me");
    TestSupport::writeFile(work + "bad.state", "not a state at all");
    TestSupport::writeFile(work + "empty.state", "");
    writeVoice(work + "slow.wav", 100, 44100);

    struct Case {
        std::string arguments;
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

TEST(TessalyCommand, ListsParametersFilteredByText)
{
    TestSupport::TestHome home;
    const CommandRun run = tessaly(home, "params gain");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "Amp Gain\tnumber from 0 to 4 x, default 1\nTone Gain\tnumber from 0 to 4 x, default 1\n");
    const CommandRun all = tessaly(home, "params");
    EXPECT_NE(all.output.find("Amp Mute\tswitch, default off\n"), std::string::npos) << all.output;
    EXPECT_NE(all.output.find("Amp Shape\tchoice of"), std::string::npos) << all.output;
}
