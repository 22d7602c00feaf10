/*
 * Runs the command through a shell, collecting what it prints and how it ends, and makes and reads
 * the sound files for such runs. A test usually writes a voice into the work folder, runs the
 * command on it and reads the result back.
 */
#include "AdapterCommand.h"

#include "support/CommandOutput.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace AdapterCommand {

CommandRun tessaly(const TestSupport::TestHome& home, const std::string& arguments, const std::string& module,
    const std::string& shellPrefix)
{
    // Each run in the same home overwrites this file, so runs sharing a home must not overlap.
    const std::string errorFile = home.root() + "stderr.txt";
    // The prefix stands directly before the assignment, so it must end in a separator or in a
    // command such as `env ` that takes assignments. `arguments` goes in unquoted, for the shell
    // to split.
    const std::string command = shellPrefix + "TESSALY_MODULE=" + TestSupport::shellQuoted(module) + " "
        + TestSupport::shellQuoted(TESSALY_ADAPTER_COMMAND) + " " + arguments + " 2>"
        + TestSupport::shellQuoted(errorFile);
    CommandRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        run.output += buffer;
    const int status = pipe ? ::pclose(pipe) : -1;
    // An exit status of 1 arrives as 256 and is unpacked here. The -1 of a failed `popen` does not
    // count as an exit and stays -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = TestSupport::readFile(errorFile);
    return run;
}

std::string writeVoice(const std::string& path, int frames, int sampleRate, int channels)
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
    // `channels` and `frames` stay untouched here, so callers set them beforehand.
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

// The first newline must be the last character: "a\n" passes, "a" and "a\nb\n" do not. Without the
// check for empty text, `npos` would equal the wrapped size - 1 and "" would pass.
bool oneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

} // namespace AdapterCommand
