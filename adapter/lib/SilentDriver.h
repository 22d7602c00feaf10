#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace Adapter {

class LiveProcessor;

/// Runs blocks in real time without any sound device: a thread of its own processes one block per block
/// period, on a steady clock, and drops the output. With it the editor's meters and the module's timing
/// behave as they would with a server. It does not catch up after a stall; it starts its clock afresh.
/// Main thread; the blocks run on its thread.
class SilentDriver {
public:
    static constexpr std::uint32_t kBlockFrames = 256;

    explicit SilentDriver(double sampleRate);
    ~SilentDriver();
    SilentDriver(const SilentDriver&) = delete;
    SilentDriver& operator=(const SilentDriver&) = delete;

    double sampleRate() const { return sampleRate_; }
    void start(LiveProcessor& processor);
    /// Stops the blocks; after it returns no block runs. Also done on destruction.
    void stop();

private:
    void run(LiveProcessor& processor);

    double sampleRate_;
    std::vector<float> left_ = std::vector<float>(kBlockFrames);
    std::vector<float> right_ = std::vector<float>(kBlockFrames);
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace Adapter
