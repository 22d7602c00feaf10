/*
 * Drives the testing module through its operation protocol as a host would, and checks the
 * returned statuses, allocations, refusals, saved states, latency and behaviour under two threads.
 * One module is shared by the tests, while each test that runs operations builds its own
 * HostedInstance, so a parameter set in one test does not reach another. HostedInstance wraps the
 * usual path of setting parameters, starting, processing blocks and pumping; tests that need an
 * exact status, version or context call the Module directly. The export test is the exception: it
 * reads the symbol table of the product module's file and makes no instance.
 */
#include "AdapterError.h"
#include "HostedInstance.h"
#include "Module.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using Adapter::HostedInstance;
using Adapter::InstanceOptions;
using Adapter::Module;

namespace {

// The function-local static is built at the first call and kept until the program ends, so the
// reference stays valid for each instance made on it.
const Module& testingModule()
{
    static const Module module(TESSALY_TESTING_MODULE);
    return module;
}

// A missing name records a failure and yields 0, so the test runs on with index 0 instead of going
// through a null pointer. ASSERT_NE could not stand here, because it needs a function that returns
// void.
std::uint32_t indexOf(const HostedInstance& hosted, const char* name)
{
    const Adapter::ParamInfo* param = hosted.params().find(name);
    EXPECT_NE(param, nullptr) << name;
    return param ? param->index : 0;
}

/// Stereo channels filled with one constant, and the pointers a block passes.
struct StereoBuffer {
    explicit StereoBuffer(std::uint32_t frames, float value = 1.0f)
        : left(frames, value)
        , right(frames, value)
    {
    }
    // The table is refilled at each call from the vectors' current storage. The pointers hold as
    // long as this buffer lives and its vectors are not resized, and processing writes its output
    // straight into left and right.
    float** pointers()
    {
        table[0] = left.data();
        table[1] = right.data();
        return table;
    }
    std::vector<float> left, right;
    float* table[2] = {};
};

} // namespace

TEST(ModuleProtocol, ExportsOnlyItsFiveFunctions)
{
    // A product module that exported more would clash with whatever else its host loads.
    const std::string symbols = TESSALY_PRODUCT_MODULE;
    // The -D option reads the dynamic symbol table, which is what a loader sees, and
    // --defined-only leaves out the symbols the module merely imports. The single quotes keep a
    // path with spaces in one piece.
    FILE* pipe = ::popen(("nm -D --defined-only '" + symbols + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        text.erase(text.find_last_not_of("\n") + 1);
        // The name is the last field of a line, so "0000a0 T Foo" gives "Foo". Without a space
        // rfind returns npos, and npos + 1 wraps to 0, which keeps the whole line.
        names.push_back(text.substr(text.rfind(' ') + 1));
    }
    ::pclose(pipe);
    // Sorting makes the comparison independent of the order nm prints in. std::string compares by
    // byte value, so capitals come first and catch_exception_raise belongs at the end of the
    // expected list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
        (std::vector<std::string>{"PluginCoreCallback", "TessalyRunLoopDescriptor", "TessalyRunLoopEndNestedLoops",
            "TessalyRunLoopPump", "catch_exception_raise"}));
}

TEST(ModuleProtocol, RefusesBadCallsWithTheStatusOfTheirFirstFailingCheck)
{
    const Module& module = testingModule();
    HostedInstance hosted(module, InstanceOptions{});
    void* instance = hosted.instance();
    TessalyCountBlock count{};
    TessalyDefinitionQueryBlock query{};
    query.query = 6;
    TessalyParamValueBlock value{1u << 20, 0.0f};
    // make_unique value-initialises the block, so its members start at zero. The describe case
    // below therefore passes a valid block that points to no record, and still expects
    // TESSALY_NO_ARGUMENT.
    auto describe = std::make_unique<TessalyDescribeBlock>();

    struct Case {
        const char* what;
        std::int32_t version;
        std::int32_t op;
        std::uint32_t context;
        void* instance;
        void* block;
        std::int32_t status;
    };
    // Some rows carry several faults at once to pin the order of the checks. Version 1074 with
    // code 99 and no instance must report the version, and code -1 with no instance must report
    // the code. A new check placed earlier in the module would change these statuses.
    const Case cases[] = {
        {"old version", 1074, TESSALY_OP_PARAM_COUNT, 0, instance, &count, TESSALY_WRONG_VERSION},
        {"version before code", 1074, 99, 0, nullptr, nullptr, TESSALY_WRONG_VERSION},
        {"initialise on context 2", TESSALY_INTERFACE_VERSION, TESSALY_OP_INITIALIZE, 2, instance, nullptr,
            TESSALY_BAD_CONTEXT},
        {"block on the UI context", TESSALY_INTERFACE_VERSION, TESSALY_OP_PROCESS, 1, instance, nullptr,
            TESSALY_BAD_CONTEXT},
        {"code after the last", TESSALY_INTERFACE_VERSION, 40, 0, instance, &count, TESSALY_BAD_OPERATION},
        {"code before the instance", TESSALY_INTERFACE_VERSION, -1, 0, nullptr, nullptr, TESSALY_BAD_OPERATION},
        {"no instance", TESSALY_INTERFACE_VERSION, TESSALY_OP_PARAM_COUNT, 0, nullptr, nullptr, TESSALY_NO_INSTANCE},
        {"no block", TESSALY_INTERFACE_VERSION, TESSALY_OP_PROCESS, 0, instance, nullptr, TESSALY_NO_ARGUMENT},
        {"no record to describe into", TESSALY_INTERFACE_VERSION, TESSALY_OP_DESCRIBE, 0, nullptr, describe.get(),
            TESSALY_NO_ARGUMENT},
        {"unknown query", TESSALY_INTERFACE_VERSION, TESSALY_OP_DEFINITION_QUERY, 0, instance, &query,
            TESSALY_BAD_REQUEST},
        {"parameter index past the end", TESSALY_INTERFACE_VERSION, TESSALY_OP_GET_ELEMENT_PARAM, 1, instance, &value,
            TESSALY_BAD_REQUEST},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module.callWithVersion(c.version, c.op, c.context, c.instance, c.block), c.status) << c.what;
}

TEST(ModuleProtocol, RunsALongBlockWithoutAllocating)
{
    HostedInstance hosted(testingModule(), InstanceOptions{});
    hosted.setParam(indexOf(hosted, "Amp Gain"), 2.0f);
    hosted.start();
    hosted.pump(0);

    constexpr std::uint32_t kFrames = 20000;
    StereoBuffer buffer(kFrames, 0.25f);
    TessalyTimeInfo time{};
    time.tempo = 120.0;
    time.samplePositionValid = 1;
    // One block first, so that the change of gain has reached the audio side.
    hosted.process(kFrames, buffer.pointers(), nullptr, 0, time);
    // The first block was processed in place, so the buffer no longer holds the input. Without the
    // refill the second block would start from 0.5 and end at 1.0 instead of 0.5.
    std::fill(buffer.left.begin(), buffer.left.end(), 0.25f);
    std::fill(buffer.right.begin(), buffer.right.end(), 0.25f);
    {
        TestSupport::AllocationCounter counter;
        hosted.process(kFrames, buffer.pointers(), nullptr, 0, time);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    // Every sub-block went through: the last sample too is doubled.
    for (std::uint32_t i : {0u, 8191u, 8192u, 16384u, kFrames - 1})
        EXPECT_EQ(buffer.left[i], 0.5f) << i;
}

TEST(ModuleProtocol, AnInstanceItCannotMakeIsRefusedInOneLineAndLeavesNothingBehind)
{
    struct Case {
        float sampleRate;
        std::uint32_t channelConfig;
        const char* says;
    };
    const Case cases[] = {
        {1.0f, TESSALY_CHANNELS_STEREO, "Tessaly runs at 8000 to 768000 Hz, not at 1 Hz"},
        {7999.0f, TESSALY_CHANNELS_MONO, "Tessaly runs at 8000 to 768000 Hz, not at 7999 Hz"},
        {1000000.0f, TESSALY_CHANNELS_STEREO, "Tessaly runs at 8000 to 768000 Hz, not at 1000000 Hz"},
    };
    // Turns the outcome into text. An instance that is made after all gives "made", which contains
    // none of the expected messages and so fails the search below.
    const auto refuse = [](const Case& c) {
        InstanceOptions options;
        options.sampleRate = c.sampleRate;
        options.channelConfig = c.channelConfig;
        try {
            HostedInstance hosted(testingModule(), options);
            return std::string("made");
        } catch (const Adapter::AdapterError& error) {
            return std::string(error.what());
        }
    };
    {
        HostedInstance warm(testingModule(), InstanceOptions{});
    } // what the module makes once for all
    for (const Case& c : cases) {
        refuse(c); // and what its first refusal makes
        TestSupport::AllocationCounter counter;
        {
            // The inner scope destroys the returned string before the counts are compared. Were it
            // still alive, its own storage could show up as an allocation without a release.
            const std::string said = refuse(c);
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
        }
        EXPECT_EQ(counter.allocations(), counter.releases()) << c.says << ": the instance is left behind";
    }
}

TEST(ModuleProtocol, AStateSurvivesANewInstanceAndDamagedStatesChangeNothing)
{
    std::vector<std::uint8_t> chunk;
    {
        HostedInstance hosted(testingModule(), InstanceOptions{});
        hosted.setParam(indexOf(hosted, "Tone Gain"), 3.0f);
        hosted.setParam(indexOf(hosted, "Amp Shape"), 2.0f);
        chunk = hosted.saveState();
        ASSERT_GT(chunk.size(), 4u);
    }
    InstanceOptions otherRate;
    otherRate.sampleRate = 44100.0f;
    HostedInstance hosted(testingModule(), otherRate);
    ASSERT_TRUE(hosted.restoreState(chunk));
    EXPECT_EQ(hosted.getParam(indexOf(hosted, "Tone Gain")), 3.0f);
    EXPECT_EQ(hosted.getParam(indexOf(hosted, "Amp Shape")), 2.0f);

    // A value other than the saved 3.0 is set first, so a damaged state that was applied even in
    // part would show as a change.
    hosted.setParam(indexOf(hosted, "Tone Gain"), 1.5f);
    std::vector<std::uint8_t> damaged = chunk;
    // XOR with 0xFF flips all eight bits, so the byte is sure to differ from the original. The
    // size check above also keeps the cut to three bytes below within the chunk.
    damaged[damaged.size() / 2] ^= 0xFF;
    std::vector<std::uint8_t> shortened(chunk.begin(), chunk.begin() + 3);
    for (const auto& bad : {damaged, shortened}) {
        EXPECT_FALSE(hosted.restoreState(bad));
        EXPECT_EQ(hosted.getParam(indexOf(hosted, "Tone Gain")), 1.5f);
    }
}

TEST(ModuleProtocol, KeepsValuesAcrossARateChangeAndReportsTheLatencyOfItsElements)
{
    HostedInstance hosted(testingModule(), InstanceOptions{});
    hosted.setParam(indexOf(hosted, "Amp Latency"), 100.0f);
    hosted.setParam(indexOf(hosted, "Tone Latency"), 28.0f);
    hosted.setParam(indexOf(hosted, "Tone Gain"), 0.5f);
    // A new rate rebuilds every element; what was set comes back, and the latency is summed afresh.
    TessalyConfigureBlock configure{44100.0f, TESSALY_CHANNELS_STEREO};
    hosted.request(TESSALY_OP_CONFIGURE, 1, &configure, "a new rate");
    // The parameter table is read again before the next lookup by name, since the rebuild has
    // replaced the elements it described.
    hosted.refreshParams();
    EXPECT_EQ(hosted.getParam(indexOf(hosted, "Tone Gain")), 0.5f);
    hosted.start();
    // The audio side takes the new values with its first block; the instance then tells the host.
    StereoBuffer buffer(64);
    TessalyTimeInfo time{};
    hosted.process(64, buffer.pointers(), nullptr, 0, time);
    hosted.pump(200);
    TessalyLatencyBlock reset{};
    hosted.request(TESSALY_OP_RESET, 0, &reset, "a reset");
    // The two latencies set before the rate change add up: 100 + 28 = 128 frames, not rescaled
    // from one rate to the other.
    EXPECT_EQ(reset.latencyFrames, 128u);
    EXPECT_EQ(hosted.askLatency(), 128u);
}

TEST(ModuleProtocol, AllocationsInsideTheModuleAreCounted)
{
    // Without this, a block test that sees no allocations could simply be blind to the module's.
    HostedInstance hosted(testingModule(), InstanceOptions{});
    std::vector<TessalyElementParamInfo> records(hosted.params().params().size());
    TessalyParamInfoBlock block{std::uint32_t(records.size()), 0, records.data()};
    // The counter starts after the vector of records is built, so that allocation of the test's
    // own does not count.
    TestSupport::AllocationCounter counter;
    ASSERT_EQ(hosted.module().call(TESSALY_OP_ELEMENT_PARAM_INFO, 1, hosted.instance(), &block), TESSALY_OK);
    EXPECT_GT(counter.allocations(), 0u);
}

TEST(ModuleProtocol, ReconfigurationAndStateRequestsRacingBlocksDoNotDeadlock)
{
    HostedInstance hosted(testingModule(), InstanceOptions{});
    hosted.start();
    const Module& module = hosted.module();
    void* instance = hosted.instance();
    std::atomic<bool> stop{false};

    // The audio thread: events and blocks, as a host sends them, until the UI side is done.
    std::thread audio([&] {
        StereoBuffer buffer(256);
        TessalyTimeInfo time{};
        time.tempo = 120.0;
        time.samplePositionValid = 1;
        while (!stop.load()) {
            TessalyEventsBlock events{};
            EXPECT_EQ(module.call(TESSALY_OP_EVENTS, 0, instance, &events), TESSALY_OK);
            TessalyProcessBlock block{};
            block.frames = 256;
            block.channels = buffer.pointers();
            block.timeInfo = &time;
            EXPECT_EQ(module.call(TESSALY_OP_PROCESS, 0, instance, &block), TESSALY_OK);
            time.samplePosition += 256;
        }
    });

    // The UI thread: every request that needs both sides, over and over.
    for (int round = 0; round < 50; ++round) {
        // Rounds alternate between 48000 and 44100 Hz, so from the second round on each configure
        // asks for a real change. The checks use EXPECT because an early return would destroy a
        // thread that is still joinable, which ends the program.
        TessalyConfigureBlock configure{round % 2 ? 44100.0f : 48000.0f, TESSALY_CHANNELS_STEREO};
        EXPECT_EQ(module.call(TESSALY_OP_CONFIGURE, 1, instance, &configure), TESSALY_OK);
        TessalyLatencyBlock latency{};
        EXPECT_EQ(module.call(TESSALY_OP_RESET, 1, instance, &latency), TESSALY_OK);
        TessalyActivateBlock activate{1, 0};
        EXPECT_EQ(module.call(TESSALY_OP_ACTIVATE, 1, instance, &activate), TESSALY_OK);
        TessalyStateBlock state{};
        state.subType = TESSALY_STATE_SIZE;
        EXPECT_EQ(module.call(TESSALY_OP_STATE, 1, instance, &state), TESSALY_OK);
        hosted.pump(10);
    }
    stop = true;
    audio.join();
}
