#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace Adapter {

/// The progress of a render on one line of a terminal, redrawn in place: the share done, the audio time
/// rendered of the whole, and an estimate of the time left. Nothing at all when the stream is no terminal,
/// so that a log or a pipe gets only the messages. One thread.
class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// Draws on `stream` only when `terminal` is true; `clock` is the wall clock (tests give their own).
    ProgressLine(std::FILE* stream, bool terminal, Clock clock = std::chrono::steady_clock::now);
    /// The line is taken away at the end, leaving the terminal as it was.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// For standard error, drawn when it is a terminal.
    static ProgressLine ForStandardError();

    /// Redraws the line for `doneSeconds` of `totalSeconds` of audio, at most every tenth of a second and
    /// always at the end.
    void show(double doneSeconds, double totalSeconds);
    /// Takes the line away, so that a message can be printed in its place.
    void clear();

    /// The line's text: "Rendering  45%  00:00:12.34 of 00:00:27.36, 00:00:03 left".
    static std::string Text(double doneSeconds, double totalSeconds, double elapsedSeconds);

private:
    std::FILE* stream_;
    bool terminal_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    bool shown_ = false;
};

} // namespace Adapter
