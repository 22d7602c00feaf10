#include "MachineYardstick.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

namespace Adapter {

namespace {

// The steps of the calibration: enough of them that the readings of the clocks do not count, and the
// fastest of several trials, since a trial can only be slowed by the machine.
constexpr std::uint64_t kCalibrationSteps = 40000;
constexpr int kCalibrationTrials = 12;
// The steal count is the eighth number of the first line of /proc/stat.
constexpr int kStealField = 8;

// Where each piece leaves its result, so that the compiler keeps the work.
volatile double pieceResult = 0.0;

/// The fixed piece: a chain of multiplications and additions, each waiting on the one before, on two values
/// that stay in registers and far from both overflow and subnormals.
double piece(std::uint64_t steps) noexcept
{
    double x = 1.0;
    double y = 0.5;
    for (std::uint64_t i = 0; i < steps; ++i) {
        x = x * 0.9999999 + y;
        y = y * 1.0000001 - 1e-9;
    }
    return x + y;
}

double processorSecondsOf(std::uint64_t steps) noexcept
{
    const ThreadReading began = ThreadReading::now();
    pieceResult = piece(steps);
    return costBetween(began, ThreadReading::now()).processorSeconds;
}

std::optional<double> stealNow()
{
    std::ifstream stat("/proc/stat");
    const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
    return MachineYardstick::StealMilliseconds(text, ::sysconf(_SC_CLK_TCK));
}

timespec later(timespec at, long nanoseconds)
{
    at.tv_nsec += nanoseconds;
    while (at.tv_nsec >= 1'000'000'000L) {
        at.tv_nsec -= 1'000'000'000L;
        ++at.tv_sec;
    }
    return at;
}

bool after(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

MachineYardstick::MachineYardstick(std::uint32_t frames, double sampleRate, double shareOfPeriod)
    : frames_(frames)
    , sampleRate_(sampleRate)
    , shareOfPeriod_(shareOfPeriod)
    , stealAtStart_(stealNow())
    , thread_([this] { run(); })
{
}

MachineYardstick::~MachineYardstick() { stop(); }

void MachineYardstick::stop()
{
    if (!thread_.joinable())
        return;
    running_.store(false, std::memory_order_release);
    thread_.join();
    stealAtStop_ = stealNow();
}

std::optional<double> MachineYardstick::stealMilliseconds() const
{
    if (!stealAtStart_ || !stealAtStop_)
        return std::nullopt;
    return *stealAtStop_ - *stealAtStart_;
}

std::optional<double> MachineYardstick::StealMilliseconds(std::string_view statText, long ticksPerSecond)
{
    const std::string_view line = statText.substr(0, statText.find('\n'));
    if (ticksPerSecond <= 0 || line.substr(0, 4) != "cpu ")
        return std::nullopt;
    std::size_t at = 3;
    unsigned long long value = 0;
    for (int field = 1; field <= kStealField; ++field) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            return std::nullopt;
        const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), value);
        if (error != std::errc())
            return std::nullopt;
        at = std::size_t(end - line.data());
    }
    return 1000.0 * double(value) / double(ticksPerSecond);
}

std::string MachineYardstick::summary() const
{
    std::string text = times_.summary("piece", "pieces");
    if (const std::optional<double> steal = stealMilliseconds()) {
        // The kernel counts it in ticks of its user clock, so a count of none may still be some milliseconds.
        char line[192];
        std::snprintf(line, sizeof line,
            "; meanwhile the kernel counted %.0f ms (in steps of %.0f ms) taken by the host over all "
            "processors",
            *steal, 1000.0 / double(std::max(1L, ::sysconf(_SC_CLK_TCK))));
        text += line;
    } else {
        text += "; the kernel does not say what the host took";
    }
    if (!whyNotWatched_.empty())
        text += "; its pieces were not watched for time the machine took: " + whyNotWatched_;
    return text;
}

void MachineYardstick::run()
{
    sched_param lowest{};
    lowest.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &lowest);
    const std::unique_ptr<StallWatch> watch = StallWatch::Open(0, whyNotWatched_);

    const double periodSeconds = frames_ / sampleRate_;
    double fastest = std::numeric_limits<double>::max();
    for (int trial = 0; trial < kCalibrationTrials; ++trial)
        fastest = std::min(fastest, processorSecondsOf(kCalibrationSteps));
    const double stepSeconds = std::max(fastest, 1e-9) / kCalibrationSteps;
    const auto steps = std::uint64_t(std::max(1.0, shareOfPeriod_ * periodSeconds / stepSeconds));

    const long periodNanoseconds = long(1e9 * periodSeconds);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    while (running_.load(std::memory_order_acquire)) {
        deadline = later(deadline, periodNanoseconds);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        const ThreadReading began = ThreadReading::now();
        pieceResult = piece(steps);
        const ThreadReading ended = ThreadReading::now();
        BlockCost cost = costBetween(began, ended);
        if (watch)
            cost.unseenSeconds = watch->unseenSecondsBetween(began.wall, ended.wall);
        times_.record(frames_, sampleRate_, cost);
        // After a stall it starts its clock afresh rather than rush through the pieces it missed.
        if (after(ended.wall, later(deadline, periodNanoseconds)))
            deadline = ended.wall;
    }
}

} // namespace Adapter
