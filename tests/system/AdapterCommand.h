#pragma once

// Running the `tessaly` command over the testing module, and the sound files its tests hand it.

#include "support/TestHome.h"

#include <sndfile.h>

#include <string>
#include <vector>

namespace AdapterCommand {

struct CommandRun {
    int status = -1; // the exit status; -1 when the command did not exit by itself (a signal ended it)
    std::string output; // standard output
    std::string errors; // standard error
};

/// Runs the `tessaly` command over the testing module, or another, with `arguments` as a shell would split
/// them, after the shell commands of `shellPrefix` (limits set with ulimit, say).
CommandRun tessaly(const TestSupport::TestHome& home, const std::string& arguments,
    const std::string& module = TESSALY_TESTING_MODULE, const std::string& shellPrefix = {});

/// A float WAV of a 220 Hz sine, the left channel at 0.5 and any right one at 0.25.
std::string writeVoice(const std::string& path, int frames, int sampleRate = 48000, int channels = 2);

/// A sound file's samples, interleaved; empty when it cannot be read.
std::vector<float> readSamples(const std::string& path, int& channels, sf_count_t& frames);

/// An empty folder "work/" inside the home, ending in a separator.
std::string workFolder(const TestSupport::TestHome& home);

/// True when `text` is one line ending in a newline.
bool oneLine(const std::string& text);

} // namespace AdapterCommand
