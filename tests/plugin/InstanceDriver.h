/*
 * Runs one plugin core inside a test the way a host would: it creates, configures and initializes
 * the core through PluginCore::dispatch, sends it operation blocks and destroys it at the end.
 * Requests go in through Instance, and whatever the core reports comes back through
 * RecordingHost::Callback, which stores it under a mutex for the test to read. The core is given
 * the address of the recorder inside the Instance, so the two must live and stay in place
 * together.
 */
#pragma once

#include "plugin/Plugin.h"
#include "plugin/PluginFactoryImpl.h"
#include "support/TestTransform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace InstanceTest {

/// What the instance told its host, recorded by the host callback.
struct RecordingHost {
    struct ParamEvent {
        std::int32_t kind;
        std::int32_t index;
        float value;
    };
    // Guards the three vectors below. Callback and count lock it themselves, so a test that reads
    // a vector directly takes the lock first and must not call count while holding it.
    std::mutex mutex;
    std::vector<std::int32_t> operations;
    std::vector<std::pair<std::int32_t, std::uint32_t>> latencies; // (context, frames)
    std::vector<ParamEvent> params;

    int count(std::int32_t operation)
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (std::int32_t op : operations)
            n += op == operation;
        return n;
    }

    // Static, so that it can serve as a plain C callback; the handle brings back the recorder that
    // was registered at creation.
    static std::int32_t Callback(
        std::int32_t version, std::int32_t operation, std::int32_t context, void* handle, void* argument)
    {
        auto* host = static_cast<RecordingHost*>(handle);
        std::lock_guard lock(host->mutex);
        host->operations.push_back(operation);
        // The operation decides what the argument points to. The values are copied out here, so
        // the recorder keeps no pointer into the caller's memory.
        if (operation == TESSALY_HOST_LATENCY)
            host->latencies.emplace_back(context, *static_cast<std::uint32_t*>(argument));
        if (operation == TESSALY_HOST_PARAM) {
            const auto* record = static_cast<const TessalyHostParamRecord*>(argument);
            host->params.push_back({record->kind, record->index, record->value});
        }
        // A nonzero status tells the core that its two queries got no answer; notifications are
        // acknowledged with 0.
        return operation == TESSALY_HOST_CONFIG || operation == TESSALY_HOST_INFO ? 1 : 0;
    }
};

/// One instance of the module's core over the test transform (or the product's), driven through the C
/// entry point.
class Instance {
public:
    explicit Instance(float sampleRate = 48000.0f, std::uint32_t channelConfig = TESSALY_CHANNELS_STEREO,
        bool productTransform = false)
    {
        // The transform is selected outside the create block, so this has to come before the
        // create call. Every Instance selects it anew and does not inherit the choice of an
        // earlier test.
        TestSupport::UseTestTransform(!productTransform);
        TessalyCreateBlock create{};
        create.hostCallback = &RecordingHost::Callback;
        create.hostHandle = &host;
        // The create operation hands the new core back through this pointer, which is why it is
        // sent with a null instance.
        create.instance = reinterpret_cast<void**>(&core);
        create.sampleRate = sampleRate;
        create.channelConfig = channelConfig;
        EXPECT_EQ(call(TESSALY_OP_CREATE, 0, nullptr, &create), TESSALY_OK);
        configure(sampleRate, channelConfig);
        EXPECT_EQ(call(TESSALY_OP_INITIALIZE, 0, core, nullptr), TESSALY_OK);
    }
    ~Instance()
    {
        // The expectations in the constructor do not stop it, so core can still be null here after
        // a failed create. The host member is still alive at this point and can take callbacks
        // made during shutdown.
        if (core)
            call(TESSALY_OP_DESTROY, 0, core, nullptr);
    }
    // A copy would destroy the same core twice, and its core would still report to the first
    // object's recorder.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    static std::int32_t call(std::int32_t op, std::uint32_t context, PluginCore* instance, void* block)
    {
        return PluginCore::dispatch(TESSALY_INTERFACE_VERSION, op, context, instance, block);
    }
    std::int32_t call(std::int32_t op, std::uint32_t context, void* block) { return call(op, context, core, block); }

    Plugin& plugin() { return *static_cast<Plugin*>(core); }
    // Only for instances on the test transform: the cast is unchecked, so this must not be called
    // when productTransform was true.
    TestSupport::TestDSPSet& set()
    {
        return static_cast<TestSupport::TestTransform*>(plugin().getTransform())->getTestSet();
    }

    void configure(float rate, std::uint32_t config, std::uint32_t context = 1)
    {
        TessalyConfigureBlock block{rate, config};
        call(TESSALY_OP_CONFIGURE, context, &block);
    }

    /// Values by index through operations 10 and 11 (automatable list).
    std::int32_t setParam(std::uint32_t index, float value, std::uint32_t context = 1)
    {
        TessalyParamValueBlock block{index, value};
        return call(TESSALY_OP_SET_PARAM, context, &block);
    }
    float getParam(std::uint32_t index, std::uint32_t context = 1)
    {
        // Starts at -1 so that a call that writes nothing does not pass for a parameter at 0.
        TessalyParamValueBlock block{index, -1.0f};
        EXPECT_EQ(call(TESSALY_OP_GET_PARAM, context, &block), TESSALY_OK);
        return block.value;
    }

    std::vector<std::uint8_t> save()
    {
        // Saving takes two calls on the same block: subtype 0 reports the size, then subtype 2
        // fills a buffer allocated to that size.
        TessalyStateBlock block{};
        block.subType = 0;
        call(TESSALY_OP_STATE, 1, &block);
        std::vector<std::uint8_t> chunk(block.size);
        block.subType = 2;
        block.chunk = chunk.data();
        EXPECT_EQ(call(TESSALY_OP_STATE, 1, &block), TESSALY_OK);
        EXPECT_EQ(block.failed, 0);
        return chunk;
    }
    /// True when the failure byte stayed clear.
    bool restore(std::vector<std::uint8_t> chunk, std::uint32_t version = 1000)
    {
        TessalyStateBlock block{};
        block.subType = 3;
        block.size = static_cast<std::uint32_t>(chunk.size());
        // An empty chunk goes in as null with size 0. Even a refused restore is expected to return
        // OK, since the refusal is reported in the block's failed byte.
        block.chunk = chunk.empty() ? nullptr : chunk.data();
        block.stateVersion = version;
        EXPECT_EQ(call(TESSALY_OP_STATE, 1, &block), TESSALY_OK);
        return block.failed == 0;
    }

    /// One host block of `frames` on `channels` channels of constant 1.0 samples.
    void processOnes(
        std::vector<std::vector<float>>& buffers, std::uint32_t frames, const TessalyTimeInfo* time = nullptr)
    {
        // Pointers are collected after each assign, because assign may reallocate the buffer. The
        // buffers are refilled on every call, so results of the previous block are gone.
        std::vector<float*> pointers;
        for (auto& buffer : buffers) {
            buffer.assign(frames, 1.0f);
            pointers.push_back(buffer.data());
        }
        // No channel count is passed along, so the number of buffers has to fit the configured
        // channels.
        TessalyProcessBlock block{};
        block.frames = frames;
        block.channels = pointers.data();
        block.timeInfo = time;
        EXPECT_EQ(call(TESSALY_OP_PROCESS, 0, &block), TESSALY_OK);
    }

    RecordingHost host;
    PluginCore* core = nullptr;
};

} // namespace InstanceTest
