/*
 * Paces blocks against a steady clock: start() spawns a thread that loops in run() until stop()
 * clears the shared flag and joins it.
 */
#include "SilentDriver.h"

#include "LiveProcessor.h"

#include <chrono>

namespace Adapter {

SilentDriver::SilentDriver(double sampleRate)
    : sampleRate_(sampleRate)
{
}

SilentDriver::~SilentDriver() { stop(); }

void SilentDriver::start(LiveProcessor& processor)
{
    // Assigning to a thread that is still joinable would end the program, so an earlier run is
    // joined first.
    stop();
    running_.store(true, std::memory_order_release);
    thread_ = std::thread([this, &processor] { run(processor); });
}

void SilentDriver::stop()
{
    running_.store(false, std::memory_order_release);
    if (thread_.joinable())
        thread_.join();
}

void SilentDriver::run(LiveProcessor& processor)
{
    using Clock = std::chrono::steady_clock;
    const auto period
        = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kBlockFrames / sampleRate_));
    auto deadline = Clock::now();
    while (running_.load(std::memory_order_acquire)) {
        processor.process(kBlockFrames, nullptr, nullptr, left_.data(), right_.data());
        // The deadline moves by whole periods, not from the wake-up time, so small delays do not
        // add up.
        deadline += period;
        const auto now = Clock::now();
        if (now > deadline + period)
            deadline = now; // a stall: start again from here rather than rush through the missed blocks
        std::this_thread::sleep_until(deadline);
    }
}

} // namespace Adapter
