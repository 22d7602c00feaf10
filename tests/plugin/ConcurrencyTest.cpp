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

// UI code may hold the UI section and then wait for the processing section, as a timer tick does when it
// resets or renders an element. A reconfiguration from either context arriving meanwhile must not keep the
// processing section while it waits for the UI side. Each round lets the request get as far as it can
// (until it is seen holding the processing section, or for a bounded number of looks) before the UI side
// asks for the processing section; the test ends only if neither waits for the other for ever.
TEST(Concurrency, ReconfigurationDoesNotHoldTheProcessingSectionAgainstWaitingUICode)
{
    Instance instance;
    ThreadController& threads = instance.core->getThreadController();
    const float rates[] = {44100.0f, 96000.0f};
    for (int round = 0; round < 8; ++round) {
        threads.uiSection().Lock();
        std::atomic<bool> done{false};
        std::thread request([&] {
            instance.configure(rates[round % 2], TESSALY_CHANNELS_STEREO, round % 2);
            done = true;
        });
        bool held = false;
        for (int look = 0; look < 200000 && !held && !done; ++look) {
            if (threads.processingSection().TryLock())
                threads.processingSection().Unlock();
            else
                held = true;
            std::this_thread::yield();
        }
        threads.processingSection().Lock();
        threads.processingSection().Unlock();
        threads.uiSection().Unlock();
        request.join();
        EXPECT_TRUE(done.load());
    }
    TessalyParamValueBlock gain{0, 0.25f};
    EXPECT_EQ(Instance::call(TESSALY_OP_SET_PARAM, 1, instance.core, &gain), TESSALY_OK);
}
