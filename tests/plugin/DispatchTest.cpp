#include "FakeCore.h"
#include "plugin/PluginFactoryImpl.h"

#include "plugin/Plugin.h"
#include "plugin/product/Transform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

using PluginTest::FakeCore;

namespace {

constexpr std::int32_t kVersion = TESSALY_INTERFACE_VERSION;

std::int32_t call(
    std::int32_t op, std::uint32_t context, PluginCore* core, void* block, std::int32_t version = kVersion)
{
    return PluginCore::dispatch(version, op, context, core, block);
}

std::int32_t silentHost(std::int32_t, std::int32_t, std::int32_t, void*, void*) { return 0; }

} // namespace

TEST(Dispatch, RefusesBadRequestsWithTheStatusOfTheFirstFailingCheck)
{
    FakeCore core;
    TessalyCountBlock count{};
    TessalyProcessBlock processBlock{};
    TessalyDescribeBlock describe{};
    TessalyCreateBlock create{};
    TessalyDefinitionQueryBlock query{};
    query.query = 6;
    TessalyDefinitionQueryBlock entryQuery{};
    char text[8] = {};
    entryQuery.query = 3;
    entryQuery.text = text;

    struct Case {
        const char* what;
        std::int32_t version;
        std::int32_t op;
        std::uint32_t context;
        PluginCore* core;
        void* block;
        std::int32_t status;
    };
    const Case cases[] = {
        {"old version, even to describe", 1074, TESSALY_OP_DESCRIBE, 0, nullptr, nullptr, TESSALY_WRONG_VERSION},
        {"code above the last", kVersion, 40, 0, &core, &count, TESSALY_BAD_OPERATION},
        {"negative code", kVersion, -1, 0, &core, &count, TESSALY_BAD_OPERATION},
        {"instance tested before the block", kVersion, TESSALY_OP_PARAM_COUNT, 0, nullptr, nullptr,
            TESSALY_NO_INSTANCE},
        {"context tested before the block", kVersion, TESSALY_OP_TAKE_RECORD_LIST, 3, &core, nullptr,
            TESSALY_BAD_CONTEXT},
        {"initialise on context 2", kVersion, TESSALY_OP_INITIALIZE, 2, &core, nullptr, TESSALY_BAD_CONTEXT},
        {"settle on the UI context", kVersion, TESSALY_OP_SETTLE, 1, &core, nullptr, TESSALY_BAD_CONTEXT},
        {"block on the UI context", kVersion, TESSALY_OP_PROCESS, 1, &core, &processBlock, TESSALY_BAD_CONTEXT},
        {"editor on the audio context", kVersion, TESSALY_OP_EDITOR, 0, &core, &count, TESSALY_BAD_CONTEXT},
        {"block without its block", kVersion, TESSALY_OP_PROCESS, 0, &core, nullptr, TESSALY_NO_ARGUMENT},
        {"describe without a record", kVersion, TESSALY_OP_DESCRIBE, 0, nullptr, &describe, TESSALY_NO_ARGUMENT},
        {"create without a result", kVersion, TESSALY_OP_CREATE, 0, nullptr, &create, TESSALY_NO_ARGUMENT},
        {"query above 5", kVersion, TESSALY_OP_DEFINITION_QUERY, 0, &core, &query, TESSALY_BAD_REQUEST},
        {"entry query without data", kVersion, TESSALY_OP_DEFINITION_QUERY, 1, &core, &entryQuery, TESSALY_NO_ARGUMENT},
        {"request 35", kVersion, TESSALY_OP_REQUEST_35, 0, &core, &count, TESSALY_BAD_REQUEST},
        {"reserved 3", kVersion, TESSALY_OP_RESERVED_3, 1, &core, nullptr, TESSALY_OK},
        {"reserved 4", kVersion, TESSALY_OP_RESERVED_4, 0, &core, nullptr, TESSALY_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(c.op, c.context, c.core, c.block, c.version), c.status) << c.what;
    EXPECT_FALSE(core.called("process"));
    EXPECT_FALSE(core.called("initialize"));
}

TEST(Dispatch, RefusesACreationWithoutAHostCallbackAndMakesNothing)
{
    void* made = reinterpret_cast<void*>(0x1);
    TessalyCreateBlock create{};
    create.instance = &made;
    EXPECT_EQ(call(TESSALY_OP_CREATE, 0, nullptr, &create), TESSALY_NO_ARGUMENT);
    EXPECT_EQ(made, reinterpret_cast<void*>(0x1));
}

TEST(Dispatch, CreatesThroughTheFactoryAndHandsBackTheInstance)
{
    PluginFactoryImpl& factory = PluginFactoryImpl::getInstance();
    PluginCore::CreationArguments seen;
    factory.setPluginMaker([&seen](const PluginCore::CreationArguments& arguments) {
        seen = arguments;
        return std::make_unique<FakeCore>(arguments.hostFunction, arguments.hostHandle);
    });
    void* made = nullptr;
    TessalyCreateBlock create{};
    create.hostCallback = silentHost;
    create.instance = &made;
    create.sampleRate = 48000.0f;
    create.channelConfig = TESSALY_CHANNELS_STEREO;
    create.capture = 1;
    std::snprintf(create.resourcePath, sizeof create.resourcePath, "/some/where");
    ASSERT_EQ(call(TESSALY_OP_CREATE, 0, nullptr, &create), TESSALY_OK);
    factory.setPluginMaker({});

    ASSERT_NE(made, nullptr);
    EXPECT_EQ(seen.resourcePath, "/some/where");
    EXPECT_EQ(seen.sampleRate, 48000.0f);
    EXPECT_EQ(seen.channelConfig, 1u);
    EXPECT_TRUE(seen.capture);
    EXPECT_EQ(call(TESSALY_OP_DESTROY, 0, static_cast<PluginCore*>(made), nullptr), TESSALY_OK);
}

TEST(Dispatch, MakesProductInstancesOverTheProductTransform)
{
    // An empty maker puts the product's own transform back: the module never makes an instance without one.
    PluginFactoryImpl& factory = PluginFactoryImpl::getInstance();
    factory.setTransformMaker({});
    void* made = nullptr;
    TessalyCreateBlock create{};
    create.hostCallback = silentHost;
    create.instance = &made;
    create.sampleRate = 48000.0f;
    ASSERT_EQ(call(TESSALY_OP_CREATE, 0, nullptr, &create), TESSALY_OK);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(
        dynamic_cast<DSP::Transform*>(static_cast<Plugin*>(static_cast<PluginCore*>(made))->getTransform()), nullptr);
    EXPECT_EQ(call(TESSALY_OP_DESTROY, 0, static_cast<PluginCore*>(made), nullptr), TESSALY_OK);
}

TEST(Dispatch, ABlockOfNoFramesRunsNothing)
{
    FakeCore core;
    TessalyProcessBlock block{};
    EXPECT_EQ(call(TESSALY_OP_PROCESS, 0, &core, &block), TESSALY_OK);
    EXPECT_TRUE(core.calls.empty());
}

TEST(Dispatch, CutsBusTablesToWhatTheInstanceHolds)
{
    FakeCore core;
    float sample = 0.0f;
    float* channel = &sample;
    TessalyProcessBlock block{};
    block.frames = 1;
    block.channels = &channel;
    block.sideBusCount = 40;
    for (auto& count : block.sideBusChannels)
        count = 100;
    block.sideBusChannels[3] = 2;
    ASSERT_EQ(call(TESSALY_OP_PROCESS, 0, &core, &block), TESSALY_OK);
    EXPECT_EQ(core.lastBusCount, 16u);
    EXPECT_EQ(core.lastBusChannels[0], 24u);
    EXPECT_EQ(core.lastBusChannels[3], 2u);

    block.channels = nullptr;
    EXPECT_EQ(call(TESSALY_OP_PROCESS, 0, &core, &block), TESSALY_NO_ARGUMENT);
}

TEST(Dispatch, HoldsTheSectionsEachOperationNeeds)
{
    struct Case {
        std::int32_t op;
        std::uint32_t context;
        const char* reached;
        bool processing;
        bool ui;
    };
    const Case cases[] = {
        {TESSALY_OP_PARAM_COUNT, 0, "getParamCount", true, false},
        {TESSALY_OP_PARAM_COUNT, 1, "getParamCount", false, true},
        {TESSALY_OP_LATENCY, 1, "getLatency", false, true},
        // Reconfiguration, reset and activation take the processing side first, from either context.
        {TESSALY_OP_CONFIGURE, 1, "configure", true, true},
        {TESSALY_OP_RESET, 1, "reset", true, true},
        {TESSALY_OP_ACTIVATE, 1, "setActive", true, true},
        {TESSALY_OP_ACTIVATE, 0, "setActive", true, false},
        {TESSALY_OP_TRANSFORM_1, 2, "transform1", true, false},
        {TESSALY_OP_ELEMENT_QUERY, 0, "queryElements", false, false},
    };
    for (const Case& c : cases) {
        FakeCore core;
        TessalyConfigureBlock block{48000.0f, 1};
        ASSERT_EQ(call(c.op, c.context, &core, &block), TESSALY_OK) << c.reached;
        ASSERT_EQ(core.calls.size(), 1u) << c.reached;
        EXPECT_EQ(core.calls[0].name, c.reached);
        EXPECT_EQ(core.calls[0].processingHeld, c.processing) << c.reached << " on " << c.context;
        EXPECT_EQ(core.calls[0].uiHeld, c.ui) << c.reached << " on " << c.context;
    }
}

TEST(Dispatch, KeepsTheConfigurationForARateOutsideTheUsableRange)
{
    struct Case {
        float rate;
        bool usable;
    };
    const Case cases[] = {
        {0.0f, false},
        {-44100.0f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {std::numeric_limits<float>::infinity(), false},
        {1.0f, false},
        {10.0f, false},
        {1000.0f, false},
        {7999.0f, false},
        {768001.0f, false},
        {1e7f, false},
        {8000.0f, true},
        {44100.0f, true},
        {768000.0f, true},
    };
    for (const Case& c : cases) {
        FakeCore core;
        TessalyConfigureBlock block{c.rate, 1};
        EXPECT_EQ(call(TESSALY_OP_CONFIGURE, 1, &core, &block), c.usable ? TESSALY_OK : TESSALY_BAD_REQUEST) << c.rate;
        EXPECT_EQ(core.called("configure"), c.usable) << c.rate;
    }
}

namespace {

/// An instance whose every configuration, block, state request and reset runs out of memory.
class ExhaustedCore : public FakeCore {
public:
    using FakeCore::FakeCore;
    void setSampleRateAndChannelConfig(std::uint32_t, float, std::uint32_t) override { throw std::bad_alloc(); }
    void process(std::uint32_t, float**, const TessalyTimeInfo*, bool, bool, std::uint32_t, float** const*,
        const std::uint32_t*) override
    {
        throw std::bad_alloc();
    }
    std::int32_t handleStateCommand(TessalyStateBlock*) override { throw std::length_error("state"); }
    std::uint32_t resetAndGetLatency(std::uint32_t) override { throw std::bad_alloc(); }
    std::uint32_t getMainChannelCount() const override { return 2; }
};

} // namespace

TEST(Dispatch, AnExceptionFromTheInstanceOrItsCreationGivesTheFailureStatusAndNoSectionStaysHeld)
{
    ExhaustedCore core;
    TessalyConfigureBlock configure{44100.0f, 1};
    std::vector<float> left(16), right(16);
    float* channels[] = {left.data(), right.data()};
    TessalyProcessBlock block{};
    block.frames = 16;
    block.channels = channels;
    TessalyStateBlock state{};
    TessalyLatencyBlock latency{};
    struct Case {
        const char* what;
        std::int32_t op;
        std::uint32_t context;
        void* block;
    };
    const Case cases[] = {
        {"configure", TESSALY_OP_CONFIGURE, 1, &configure},
        {"configure from the audio side", TESSALY_OP_CONFIGURE, 0, &configure},
        {"block", TESSALY_OP_PROCESS, 0, &block},
        {"state", TESSALY_OP_STATE, 1, &state},
        {"reset", TESSALY_OP_RESET, 0, &latency},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(c.op, c.context, &core, c.block), TESSALY_FAILED) << c.what;
    std::thread([&] {
        EXPECT_TRUE(core.getThreadController().processingSection().TryLock());
        EXPECT_TRUE(core.getThreadController().uiSection().TryLock());
        core.getThreadController().uiSection().Unlock();
        core.getThreadController().processingSection().Unlock();
    }).join();

    PluginFactoryImpl& factory = PluginFactoryImpl::getInstance();
    factory.setPluginMaker(
        [](const PluginCore::CreationArguments&) -> std::unique_ptr<PluginCore> { throw std::bad_alloc(); });
    void* made = reinterpret_cast<void*>(0x1);
    TessalyCreateBlock create{};
    create.hostCallback = silentHost;
    create.instance = &made;
    create.sampleRate = 48000.0f;
    EXPECT_EQ(call(TESSALY_OP_CREATE, 0, nullptr, &create), TESSALY_FAILED);
    EXPECT_EQ(made, reinterpret_cast<void*>(0x1));
    factory.setPluginMaker({});
}

TEST(Dispatch, RefusesABlockWhoseMainBusHasANullChannel)
{
    class StereoCore : public FakeCore {
    public:
        std::uint32_t getMainChannelCount() const override { return 2; }
    };
    StereoCore core;
    std::vector<float> left(16, 0.5f);
    struct Case {
        const char* what;
        float* channels[2];
        std::int32_t status;
    };
    const Case cases[] = {
        {"first channel null", {nullptr, left.data()}, TESSALY_NO_ARGUMENT},
        {"second channel null", {left.data(), nullptr}, TESSALY_NO_ARGUMENT},
        {"both there", {left.data(), left.data()}, TESSALY_OK},
    };
    for (const Case& c : cases) {
        core.calls.clear();
        float* channels[2] = {c.channels[0], c.channels[1]};
        TessalyProcessBlock block{};
        block.frames = 16;
        block.channels = channels;
        EXPECT_EQ(call(TESSALY_OP_PROCESS, 0, &core, &block), c.status) << c.what;
        EXPECT_EQ(core.called("process"), c.status == TESSALY_OK) << c.what;
    }
}

TEST(Dispatch, WritesResultsIntoTheBlock)
{
    FakeCore core;
    TessalyLatencyBlock latency{};
    ASSERT_EQ(call(TESSALY_OP_RESET, 0, &core, &latency), TESSALY_OK);
    EXPECT_EQ(latency.latencyFrames, 78u);

    TessalyWordBlock word{41};
    ASSERT_EQ(call(TESSALY_OP_TRANSFORM_1, 0, &core, &word), TESSALY_OK);
    EXPECT_EQ(word.word, 42u);
    word.word = 9;
    ASSERT_EQ(call(TESSALY_OP_REQUEST_34, 0, &core, &word), TESSALY_OK);
    EXPECT_EQ(word.word, 0u);

    TessalyTransform4Block request{};
    request.flag = 7;
    ASSERT_EQ(call(TESSALY_OP_TRANSFORM_4, 1, &core, &request), TESSALY_OK);
    EXPECT_EQ(request.flag, 0u);
    EXPECT_EQ(request.result, 1u);

    // The fake, like the base, refuses transform chunks.
    TessalyTransformChunkBlock chunk{};
    ASSERT_EQ(call(TESSALY_OP_TRANSFORM_CHUNK, 1, &core, &chunk), TESSALY_OK);
    EXPECT_EQ(chunk.failed, 1);

    char text[4] = {'x', 'x', 'x', 'x'};
    std::uint8_t data[4] = {};
    TessalyDefinitionQueryBlock query{};
    query.query = 3;
    query.text = text;
    query.data = data;
    ASSERT_EQ(call(TESSALY_OP_DEFINITION_QUERY, 0, &core, &query), TESSALY_OK);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], 'x');
}

TEST(Dispatch, SkipsEventsWhenThereAreNone)
{
    FakeCore core;
    TessalyEventsBlock events{};
    EXPECT_EQ(call(TESSALY_OP_EVENTS, 0, &core, &events), TESSALY_OK);
    EXPECT_FALSE(core.called("events"));
    events.count = 2;
    EXPECT_EQ(call(TESSALY_OP_EVENTS, 0, &core, &events), TESSALY_NO_ARGUMENT);
    const std::int32_t messages[2] = {TESSALY_MIDI_MESSAGE(0x90, 60, 100), TESSALY_MIDI_MESSAGE(0x80, 60, 0)};
    const std::int32_t offsets[2] = {0, 10};
    events.messages = messages;
    events.offsets = offsets;
    EXPECT_EQ(call(TESSALY_OP_EVENTS, 0, &core, &events), TESSALY_OK);
    EXPECT_TRUE(core.called("events"));
    EXPECT_EQ(std::uint32_t(messages[0]), 0x903C6400u);
}

TEST(Dispatch, AnswersAnEmptyEventListWithoutWaitingForTheProcessingSection)
{
    FakeCore core;
    Atomic::CriticalSection& section = core.getThreadController().processingSection();
    std::promise<void> held, release;
    std::thread holder([&] {
        section.Lock();
        held.set_value();
        release.get_future().wait();
        section.Unlock();
    });
    held.get_future().wait();

    TessalyEventsBlock empty{};
    auto emptyAnswer = std::async(std::launch::async, [&] { return call(TESSALY_OP_EVENTS, 0, &core, &empty); });
    auto noBlockAnswer = std::async(std::launch::async, [&] { return call(TESSALY_OP_EVENTS, 0, &core, nullptr); });
    const bool emptyAnsweredWhileHeld = emptyAnswer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const bool noBlockAnsweredWhileHeld = noBlockAnswer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;

    // Events to pass on are handed over only inside the section.
    const std::int32_t messages[1] = {TESSALY_MIDI_MESSAGE(0x90, 60, 100)};
    const std::int32_t offsets[1] = {0};
    TessalyEventsBlock some{};
    some.count = 1;
    some.messages = messages;
    some.offsets = offsets;
    auto someAnswer = std::async(std::launch::async, [&] { return call(TESSALY_OP_EVENTS, 0, &core, &some); });
    const bool someWaited = someAnswer.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;

    release.set_value();
    holder.join();
    EXPECT_TRUE(emptyAnsweredWhileHeld);
    EXPECT_TRUE(noBlockAnsweredWhileHeld);
    EXPECT_EQ(emptyAnswer.get(), TESSALY_OK);
    EXPECT_EQ(noBlockAnswer.get(), TESSALY_NO_ARGUMENT);
    EXPECT_TRUE(someWaited);
    EXPECT_EQ(someAnswer.get(), TESSALY_OK);
    ASSERT_EQ(core.calls.size(), 1u);
    EXPECT_EQ(core.calls[0].name, "events");
    EXPECT_TRUE(core.calls[0].processingHeld);
}
