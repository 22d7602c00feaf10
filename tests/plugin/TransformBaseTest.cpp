/*
 * Checks what the transform base and the plugin instance do for any transform: sample counting,
 * delay and scratch room, timing, element queries, reported latency, preset hubs and the small
 * fixed requests. Most tests drive an instance with the two-element test set, Amp and Tone,
 * through host operations, then inspect the instance and its transform directly. HubTransform is
 * built on an instance's plugin but run by the test itself, to count how preset hubs come and go.
 * Settings files outlast a test, so the latency test writes them back at its end.
 */
#include "InstanceDriver.h"

#include "base/BufferProfiler.h"
#include "base/ConfigFile.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetHubBase.h"
#include "preset/PresetMetadataBase.h"
#include "preset/PresetState.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <limits>

using InstanceTest::Instance;

TEST(TransformBase, DelayLengthIsTheCeilingOfTheDelayPlusOne)
{
    // 200 ms at 44.1 kHz are 8820 samples, and one more makes 8821. Even a delay of 0 keeps one
    // frame.
    EXPECT_EQ(DSP::DelayLengthFrames(200, 44100.0f), 8821u);
    EXPECT_EQ(DSP::DelayLengthFrames(200, 48000.0f), 9601u);
    EXPECT_EQ(DSP::DelayLengthFrames(0, 48000.0f), 1u);
}

TEST(TransformBase, TheRunningCountFollowsSubBlocksAndSettlingClearsIt)
{
    Instance instance;
    DSP::TransformBase& transform = *instance.plugin().getTransform();
    transform.setBlockOffset(7);
    // A block of no frames comes without channel pointers, so they must not be read. It adds
    // nothing to the count but still sets the block offset of 7 back to 0.
    transform.processBlock(0, nullptr);
    EXPECT_EQ(transform.getSampleCount(), 0u);
    EXPECT_EQ(transform.getBlockOffset(), 0u);

    std::vector<std::vector<float>> buffers(2);
    instance.processOnes(buffers, 100);
    EXPECT_EQ(instance.plugin().getSampleCount(), 100u);
    EXPECT_EQ(instance.call(TESSALY_OP_SETTLE, 0, nullptr), TESSALY_OK);
    EXPECT_EQ(instance.plugin().getSampleCount(), 0u);
    // After settling, the count starts from nothing: 30 and not 130.
    instance.processOnes(buffers, 30);
    EXPECT_EQ(instance.plugin().getSampleCount(), 30u);
    EXPECT_EQ(transform.getFixedLatency(), 0u);
}

TEST(TransformBase, OperationSeventeenRebuildsOnlyForANewRateOrLayout)
{
    Instance instance;
    // Held weakly, the element expires once the set drops it, which makes expiry the sign of a
    // rebuild.
    std::weak_ptr<DSP::Element> amp = instance.set().GetElement(String("Amp"));
    instance.configure(48000.0f, TESSALY_CHANNELS_STEREO);
    EXPECT_FALSE(amp.expired()) << "same rate and layout";
    // Each bad rate comes with a new layout, which alone would cause a rebuild. An unusable rate
    // therefore has to refuse the whole configuration, its layout included.
    for (float bad :
        {0.0f, -48000.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        instance.configure(bad, TESSALY_CHANNELS_MONO);
        EXPECT_FALSE(amp.expired()) << bad;
        EXPECT_EQ(instance.plugin().getSampleRate(), 48000.0f);
    }
    instance.configure(48000.0f, TESSALY_CHANNELS_MONO);
    EXPECT_TRUE(amp.expired()) << "a new layout alone rebuilds";
    EXPECT_EQ(instance.plugin().getMainChannelCount(), 1u);
}

TEST(TransformBase, TheInstanceAndTheTransformTimeEveryBlock)
{
    Instance instance;
    DSP::BufferProfiler* outer = instance.plugin().getTimingMonitor();
    DSP::BufferProfiler* inner = instance.plugin().getTransform()->getTimingMonitor();
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    for (DSP::BufferProfiler* monitor : {outer, inner}) {
        EXPECT_EQ(monitor->GetName(), String("Plugin"));
        EXPECT_EQ(monitor->GetSampleRate(), checked_value<float>(48000.0f));
        // A threshold of 0 % records the first block timed, so each records what it saw.
        monitor->SetThreshold(0.0f);
        monitor->SetAlerts(true);
    }
    EXPECT_FALSE(outer->GetGroup().IsValid());
    EXPECT_EQ(inner->GetGroup(), checked_value<int>(0)) << "the transform's monitor keeps its own alerts";

    std::vector<std::vector<float>> buffers(2);
    // 10000 frames are more than one sub-block holds. The instance times them as one block, while
    // the transform gets 8192 and then the remaining 1808.
    instance.processOnes(buffers, 10000);
    EXPECT_EQ(outer->GetDropoutFrames(), checked_value<unsigned int>(10000u)) << "the host block";
    EXPECT_EQ(inner->GetDropoutFrames(), checked_value<unsigned int>(8192u)) << "the first sub-block";

    instance.configure(44100.0f, TESSALY_CHANNELS_STEREO);
    EXPECT_EQ(outer->GetSampleRate(), checked_value<float>(44100.0f));
    // Fetched again from the plugin: the configuration may have replaced the monitor, so the
    // earlier pointer is not used any more.
    ASSERT_NE(instance.plugin().getTransform()->getTimingMonitor(), nullptr);
    EXPECT_EQ(instance.plugin().getTransform()->getTimingMonitor()->GetSampleRate(), checked_value<float>(44100.0f));
}

TEST(TransformBase, ItsRoomFollowsTheConfiguration)
{
    Instance instance;
    // A cast to a reference throws if the type is wrong, so no null check is needed. The loops
    // below rely on the transform itself staying in place across a configuration; only its room
    // changes.
    auto& transform = dynamic_cast<DSP::StudioTransformBase&>(*instance.plugin().getTransform());
    // The test transform asks for 200 ms: 0.2 s of samples per line, one frame more for the buffer.
    const auto expectRoom = [&](std::uint32_t channels, std::uint32_t lineSamples) {
        const std::uint32_t delay = transform.getDelayLengthFrames();
        EXPECT_EQ(delay, lineSamples + 1);
        ASSERT_EQ(transform.getDelayLines().size(), channels);
        for (const auto& line : transform.getDelayLines())
            EXPECT_EQ(line->GetCapacity(), lineSamples);
        // The tails follow the channel count but not the rate: they are 8192 frames long at 48 and
        // at 44.1 kHz, as long as the largest sub-block. The delay lines and the scratch buffer
        // change with the rate.
        for (unsigned i = 0; i < 2; ++i) {
            EXPECT_EQ(transform.getDataTail(i).GetChannelCount(), std::int32_t(channels));
            EXPECT_EQ(transform.getDataTail(i).GetLength(), 8192);
            EXPECT_EQ(transform.getDataTail(i).GetHead(), 0);
        }
        EXPECT_EQ(transform.getScratchBuffer().GetNumChannels(), std::int32_t(channels));
        EXPECT_EQ(transform.getScratchBuffer().GetNumFrames(), delay);
    };
    // 0.2 s at 48 kHz are 9600 samples, with one line for each of the two channels.
    expectRoom(2, 9600);
    instance.configure(44100.0f, TESSALY_CHANNELS_MONO);
    // 0.2 s at 44.1 kHz are 8820 samples, and mono leaves a single line.
    expectRoom(1, 8820);
}

TEST(TransformBase, ElementQueriesAndCustomMessages)
{
    Instance instance;
    TessalyElementQueryBlock query{};
    // Type 0 fills in the number of elements. Type 1 then looks one up by index and checks the
    // count left in the block, so a caller has to ask for the count first and pass it on
    // unchanged.
    query.type = 0;
    EXPECT_EQ(instance.call(TESSALY_OP_ELEMENT_QUERY, 1, &query), TESSALY_OK);
    EXPECT_EQ(query.count, 2u);
    query.type = 1;
    query.index = 1;
    EXPECT_EQ(instance.call(TESSALY_OP_ELEMENT_QUERY, 1, &query), TESSALY_OK);
    EXPECT_STREQ(query.name, "Tone");
    EXPECT_EQ(query.element, instance.set().tone());
    query.count = 3;
    EXPECT_EQ(instance.call(TESSALY_OP_ELEMENT_QUERY, 1, &query), TESSALY_BAD_REQUEST) << "a stale count";

    TessalyMessageBlock message{0x8070a002u, 0, nullptr};
    EXPECT_EQ(instance.call(TESSALY_OP_CUSTOM_MESSAGE, 0, &message), TESSALY_OK);
    message.message = 1;
    EXPECT_EQ(instance.call(TESSALY_OP_CUSTOM_MESSAGE, 0, &message), TESSALY_BAD_REQUEST);
}

TEST(PluginServices, SettingsDecideTheReportedLatency)
{
    struct Case {
        const char* what;
        bool compensation;
        std::int32_t frozen;
        std::uint32_t expected;
    };
    // A frozen delay of -1 stands for none, while 0 is a real value that reports no latency. A
    // frozen delay replaces the sum of the elements: with 512 set, the 100 frames of Amp and Tone
    // do not count. With compensation off and nothing frozen the answer is 0.
    const Case cases[] = {
        {"the elements' sum", true, -1, 100},
        {"a frozen delay of 0", true, 0, 0},
        {"a frozen delay", true, 512, 512},
        {"no delay compensation", false, -1, 0},
    };
    for (const Case& c : cases) {
        {
            // The settings object is gone before the instance is created, so the instance starts
            // with the settings of this case already written.
            Util::ConfigFile settings(String("com.halvorn.audioplugins.Tessaly"));
            settings.SetBool(String("DelayCompensationEnable"), c.compensation);
            settings.SetInt(String("FrozenSystemDelay"), c.frozen);
        }
        Instance instance;
        // 64 for Amp and 36 for Tone make the sum of 100 that the first case expects.
        TessalyParamValueBlock amp{1, 64.0f}, tone{6, 36.0f};
        instance.call(TESSALY_OP_SET_ELEMENT_PARAM, 1, &amp);
        instance.call(TESSALY_OP_SET_ELEMENT_PARAM, 1, &tone);
        TessalyLatencyBlock latency{};
        instance.call(TESSALY_OP_RESET, 1, &latency);
        EXPECT_EQ(latency.latencyFrames, c.expected) << c.what;
    }
    // Later instances read the same settings, so the values of the first case are put back:
    // compensation on and no frozen delay.
    Util::ConfigFile settings(String("com.halvorn.audioplugins.Tessaly"));
    settings.SetBool(String("DelayCompensationEnable"), true);
    settings.SetInt(String("FrozenSystemDelay"), -1);
}

TEST(PluginServices, TheReloadListNamesOneFilePerLineBelowTheOverrideFolder)
{
    // Covers both line ends and an empty line. The carriage return must not stay in the first
    // name, and the empty line must not yield an entry that is just the folder.
    const std::string text = "a.txt\r\nb/c.txt\n\n";
    const std::vector<String> files = Plugin::ParseReinstantiateList(
        String("/dev/folder/"), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], String("/dev/folder/a.txt"));
    EXPECT_EQ(files[1], String("/dev/folder/b/c.txt"));
}

TEST(PluginServices, VersionTextHooksAndThreadAnswers)
{
    Instance instance;
    Plugin& plugin = instance.plugin();
    const std::string version = plugin.getVersionString(false).ToStdString();
    // Searching backwards from position 0 can match only there, so this asks whether the text
    // starts with v.
    EXPECT_EQ(version.rfind("v", 0), 0u);
    // The platform part is the one this test was built for.
#if defined(__linux__) && defined(__x86_64__)
    const std::string platform = "Linux64.x86.SA";
#elif defined(__linux__) && defined(__aarch64__)
    const std::string platform = "Linux64.ARM.SA";
#else
    // On other platforms only the shared ending is checked.
    const std::string platform = ".SA";
#endif
    EXPECT_EQ(version.substr(version.size() - platform.size()), platform) << version;
    EXPECT_EQ(version.find("OSX"), std::string::npos) << version;
    // With true the platform part stands on a line of its own.
    EXPECT_NE(plugin.getVersionString(true).ToStdString().find("\n" + platform), std::string::npos);

    // 99 is not the index written below, so the check shows that the hook was really called.
    std::uint32_t hooked = 99;
    plugin.setParamChangeHook([&](std::uint32_t, std::uint32_t index) {
        hooked = index;
        // Returning 1 tells the plugin that the hook has dealt with the change. The caller still
        // gets an OK, but the parameter keeps its old value of 1.
        return 1;
    });
    EXPECT_EQ(instance.setParam(2, 0.0f), TESSALY_OK);
    EXPECT_EQ(hooked, 2u);
    EXPECT_EQ(instance.getParam(2), 1.0f) << "the hook swallowed the write";
    // An empty function takes the hook off. It refers to the local variable hooked, which is
    // destroyed before the instance.
    plugin.setParamChangeHook({});

    // Without recent blocks any thread may touch the processing side.
    EXPECT_TRUE(plugin.getElementHost().IsDSPAccessAllowed());
    EXPECT_FALSE(plugin.getElementHost().IsAudioRunning());

    int marker = 0;
    auto* element = instance.set().amp();
    // The marker is only an address that stands for a command. There is no command behind it, so
    // the calls below may use the pointer to tell pairs apart but must not look inside.
    auto* command = reinterpret_cast<DSP::DSPCommand*>(&marker);
    plugin.getElementHost().CommandPosted(element, command);
    // The same pair is posted twice and finished three times, so postings of one pair have to be
    // matched one by one.
    plugin.getElementHost().CommandPosted(element, command);
    plugin.getElementHost().CommandFinished(element, command);
    plugin.getElementHost().CommandFinished(element, command);
    plugin.getElementHost().CommandFinished(element, command); // no pair left: nothing happens
}

namespace {

// alive follows the constructors and destructors of the hubs, while made counts the requests to
// create one. Together they tell a replaced hub from one that was merely added.
struct HubCounts {
    int alive = 0;
    int made = 0;
    int idles = 0;
};

/// A transform whose preset hubs report to counters that outlive it (the base releases the hub after the
/// derived part is gone).
class HubTransform final : public DSP::StudioTransformBase {
public:
    /// Makes no files: these hubs never load a preset.
    struct NoFiles final : Preset::PresetFileFactoryBase {
        std::shared_ptr<Preset::PresetFileBase> newPresetFile() override { return nullptr; }
    };
    struct Hub final : Preset::PresetHubBase {
        Hub(HubTransform& owner, HubCounts& counts)
            : Preset::PresetHubBase(owner.state, owner.files, owner.binding)
            , counts(counts)
        {
            ++counts.alive;
        }
        // May touch nothing but the counters: when the base releases the hub, the owner's state,
        // files and binding have already been destroyed.
        ~Hub() override { --counts.alive; }
        CategoryMap getEnabledCategories() const override { return {}; }
        void pollPendingApply() override { ++counts.idles; }
        HubCounts& counts;
    };
    // The 200 is the delay in milliseconds from which the base works out its delay length.
    HubTransform(Plugin* plugin, HubCounts& counts)
        : DSP::StudioTransformBase(plugin, 200)
        , set(&plugin->getElementHost())
        , counts(counts)
    {
    }
    DSP::DSPSetImpl* getDSPSet() override { return &set; }
    bool countsTowardLatency(std::uint32_t, const String&, bool) override { return true; }
    bool isGlobalBypassed() override { return false; }
    void process(std::uint32_t, float* const*) override { }
    std::unique_ptr<Preset::PresetFileFactoryBase> createPresetFileFactory() override
    {
        return std::make_unique<NoFiles>();
    }
    std::unique_ptr<Preset::PresetHubBase> createPresetHub() override
    {
        ++counts.made;
        return std::make_unique<Hub>(*this, counts);
    }
    // Members are initialised in the order of declaration, whatever the constructor's list says.
    // The state takes the address of this host, and the binding below takes the set and the
    // metadata, so each of these has to be declared before its user.
    TestSupport::TestElementHost stateHost;
    DSP::PresetState::PresetState state{&stateHost, 1, 0, 1024, 1024, 48000.0f, 1024};
    NoFiles files;
    Preset::PresetMetadataBase metadata;
    TestSupport::TestDSPSet set;
    Preset::PresetDSPSetInterface binding{set, metadata};
    HubCounts& counts;
};

} // namespace

TEST(TransformBase, EveryConfigurationReplacesAnExistingPresetHub)
{
    Instance instance;
    // Declared outside the block that holds the transform, because the last hub counts itself out
    // while the transform is being destroyed.
    HubCounts counts;
    {
        HubTransform transform(&instance.plugin(), counts);
        transform.setAudioConfiguration(1, 48000.0f);
        EXPECT_EQ(counts.made, 0) << "no hub before the preset objects";
        transform.createPresetObjects();
        // The second call makes a new hub and releases the first: two made, one alive.
        transform.createPresetObjects();
        EXPECT_EQ(counts.made, 2);
        EXPECT_EQ(counts.alive, 1);
        // Now that a hub exists, a configuration replaces it. The one before the preset objects
        // made none.
        transform.setAudioConfiguration(0, 44100.0f);
        EXPECT_EQ(counts.made, 3);
        EXPECT_EQ(counts.alive, 1);
        // Only the current hub is polled. Had a replaced one stayed registered, the count would be
        // higher than 1.
        transform.onIdle();
        EXPECT_EQ(counts.idles, 1);
        EXPECT_EQ(transform.getDelayLengthFrames(), 8821u);
    }
    EXPECT_EQ(counts.alive, 0);
}

TEST(PluginServices, TheRecordListIsEmptyAndTheSmallRequestsAnswerAsFixed)
{
    Instance instance;
    // The 9s here and the 7s in the block are there to be overwritten, so the zeros expected below
    // must have been written by the request. The capacity starts at 0 for the same reason, as 200
    // is expected.
    std::uint32_t counter = 9, capacity = 0, entries = 9;
    // The block points at the three local variables, so the answers arrive in them. The null
    // pointer is never needed for an empty list.
    TessalyRecordListBlock list{&counter, &capacity, &entries, nullptr, 7, 7};
    EXPECT_EQ(instance.call(TESSALY_OP_TAKE_RECORD_LIST, 1, &list), TESSALY_OK);
    EXPECT_EQ(counter, 0u);
    EXPECT_EQ(capacity, 200u);
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(list.creationStamp, 0u);
    EXPECT_EQ(list.editorStamp, 0u);

    TessalyWordBlock word{5};
    EXPECT_EQ(instance.call(TESSALY_OP_REQUEST_34, 1, &word), TESSALY_OK);
    EXPECT_EQ(word.word, 0u);
    // The same block that the request before accepted is refused here, so it is the operation that
    // is turned down and not its data.
    EXPECT_EQ(instance.call(TESSALY_OP_REQUEST_35, 1, &word), TESSALY_BAD_REQUEST);
    EXPECT_EQ(instance.call(TESSALY_OP_REQUEST_36, 1, &word), TESSALY_BAD_REQUEST);
    TessalyTransformChunkBlock chunk{};
    EXPECT_EQ(instance.call(TESSALY_OP_TRANSFORM_CHUNK, 1, &chunk), TESSALY_OK);
    // The call itself succeeds; that the chunk was refused is told only by the flag in the block.
    EXPECT_EQ(chunk.failed, 1) << "the test transform refuses every chunk";
    TessalyWordBlock transformWord{3};
    EXPECT_EQ(instance.call(TESSALY_OP_TRANSFORM_1, 2, &transformWord), TESSALY_OK);
    EXPECT_EQ(transformWord.word, 0u);
}
