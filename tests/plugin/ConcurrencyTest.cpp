#include "InstanceDriver.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using InstanceTest::Instance;

// The audio thread processes without pause while the main thread reconfigures, resets, activates and
// saves and restores state. Both paths take the processing section first, so neither can hold one
// section while waiting for the other; the test ends only if nothing deadlocks.
TEST(Concurrency, ConfigurationResetActivationAndStateRaceTheBlocksWithoutDeadlock)
{
    Instance instance;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<std::vector<float>> buffers(2, std::vector<float>(256, 1.0f));
        std::vector<float*> pointers{buffers[0].data(), buffers[1].data()};
        TessalyProcessBlock block{};
        block.frames = 256;
        block.channels = pointers.data();
        while (!stop) {
            Instance::call(TESSALY_OP_PROCESS, 0, instance.core, &block);
            TessalyParamValueBlock gain{0, 0.5f};
            Instance::call(TESSALY_OP_SET_PARAM, 0, instance.core, &gain);
            ++blocks;
        }
    });
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    for (int round = 0; round < 30; ++round) {
        instance.configure(rates[round % 3], TESSALY_CHANNELS_STEREO, round % 2);
        TessalyLatencyBlock latency{};
        instance.call(TESSALY_OP_RESET, round % 2, &latency);
        TessalyActivateBlock active{1, 0};
        instance.call(TESSALY_OP_ACTIVATE, 1, &active);
        const std::vector<std::uint8_t> chunk = instance.save();
        instance.restore(chunk);
        Platform::RunLoop::shared().pump(std::chrono::milliseconds(100));
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
}
