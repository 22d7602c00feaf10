/*
 * Draws a render's progress by erasing the terminal's current line and printing it again without a
 * newline, so the cursor stays on it. `show` decides whether to draw, `Text` builds the words from
 * plain numbers, and `shown_` records whether a line is up, which is what `clear` and the
 * destructor go by. Elapsed time counts from construction.
 */
#include "ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace Adapter {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Below this share the estimate of the time left is too unsteady to show.
constexpr double kEstimateFrom = 0.01;
constexpr const char* kEraseLine = "\r\033[K";

/// "hh:mm:ss.cc", or "hh:mm:ss" without the hundredths.
std::string clockTime(double seconds, bool hundredths)
{
    // Time left is rounded up to whole seconds, so 2.1 reads 00:00:03; audio time is cut to
    // hundredths. Negative input reads as zero.
    const auto centiseconds
        = static_cast<long long>(std::max(0.0, hundredths ? seconds * 100.0 : std::ceil(seconds) * 100.0));
    char text[32];
    const long long whole = centiseconds / 100;
    if (hundredths)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", whole / 3600, whole / 60 % 60, whole % 60,
            centiseconds % 100);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

} // namespace

// `clock_` is declared before `start_` in the class, so it is already set when `start_` calls it.
ProgressLine::ProgressLine(std::FILE* stream, bool terminal, Clock clock)
    : stream_(stream)
    , terminal_(terminal)
    , clock_(std::move(clock))
    , start_(clock_())
{
}

ProgressLine::~ProgressLine() { clear(); }

ProgressLine ProgressLine::ForStandardError() { return ProgressLine(stderr, ::isatty(STDERR_FILENO) != 0); }

std::string ProgressLine::Text(double doneSeconds, double totalSeconds, double elapsedSeconds)
{
    const double share = totalSeconds > 0.0 ? std::clamp(doneSeconds / totalSeconds, 0.0, 1.0) : 1.0;
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", int(share * 100.0));
    std::string text = std::string("Rendering ") + percent + "  " + clockTime(doneSeconds, true) + " of "
        + clockTime(totalSeconds, true);
    // Assumes a steady pace: 2 s spent on a quarter of the audio gives 2 * 0.75 / 0.25 = 6 s left.
    // The lower bound also keeps the division away from zero.
    if (share >= kEstimateFrom && share < 1.0)
        text += ", " + clockTime(elapsedSeconds * (1.0 - share) / share, false) + " left";
    return text;
}

void ProgressLine::show(double doneSeconds, double totalSeconds)
{
    if (!terminal_)
        return;
    const auto now = clock_();
    const bool end = doneSeconds >= totalSeconds;
    // The first call, and the first after `clear`, draws at once because `shown_` is false.
    if (shown_ && !end && now - lastDrawn_ < kRedrawInterval)
        return;
    lastDrawn_ = now;
    shown_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stream_, "%s%s", kEraseLine, Text(doneSeconds, totalSeconds, elapsed).c_str());
    std::fflush(stream_);
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    std::fputs(kEraseLine, stream_);
    std::fflush(stream_);
    shown_ = false;
}

} // namespace Adapter
