/*
 * Checks work that an instance puts off until the main thread's run loop turns, and the editor
 * calls that depend on it. Changes made on the audio side, or a reconfiguration from another
 * thread, take effect there at once, while the UI side, the editor and the saved state catch up
 * when the test pumps the loop. Editor tests install a maker shared by all instances, open with
 * command 0 and close with command 1. Each lets its instance go before it clears the maker, which
 * may refer to the test's locals.
 */
#include "InstanceDriver.h"
#include "base/ConfigFile.h"
#include "platform/RunLoop.h"
#include "plugin/PluginUICodeToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using InstanceTest::Instance;

namespace {
// Lets the shared run loop work for the given time on the calling thread. Between pumps the tests
// rely on deferred work staying undone, so that they can look at the state before it.
void Pump(unsigned ms) { Platform::RunLoop::shared().pump(std::chrono::milliseconds(ms)); }
} // namespace

// Side 0 in these calls is the audio side and side 1 the UI side; a write to one reaches the other
// on a timer tick.
TEST(DeferredWork, TheTimerCarriesAudioSideWritesToTheUISideInsideTheToken)
{
    Instance instance;
    instance.setParam(0, 0.25f, 0);
    EXPECT_EQ(instance.getParam(0, 1), 1.0f) << "not yet on the UI side";
    // The host may already have seen UI calls while the instance was being made, so the later
    // check asks for growth, not for a fixed number.
    const int beginsBefore = instance.host.count(TESSALY_HOST_UI_BEGIN);
    Pump(100);
    EXPECT_EQ(instance.getParam(0, 1), 0.25f);
    EXPECT_GT(instance.host.count(TESSALY_HOST_UI_BEGIN), beginsBefore);
    // Compared over the instance's whole life: a begin without its end would leave the host
    // believing that UI code is still running.
    EXPECT_EQ(instance.host.count(TESSALY_HOST_UI_BEGIN), instance.host.count(TESSALY_HOST_UI_END));
    EXPECT_EQ(instance.plugin().getUICodeToken()->getNestingCount(), 0);
}

TEST(DeferredWork, AnAudioSideLatencyRequestIsTakenByTheMainThread)
{
    Instance instance;
    std::vector<std::vector<float>> buffers(2);
    instance.processOnes(buffers, 32); // audio now counts as running
    // "Amp Latency" on the audio side, then the element says its latency changed.
    TessalyParamValueBlock latency{1, 48.0f};
    instance.call(TESSALY_OP_SET_ELEMENT_PARAM, 0, &latency);
    // The new value of 48 is in the element already, but the plugin's own figure follows from this
    // notice: at once for side 0, and for side 1 not before the pump.
    instance.plugin().getElementHost().NotifyLatencyChanged(0);
    EXPECT_EQ(instance.plugin().getLatency(0), 48u);
    EXPECT_EQ(instance.plugin().getLatency(1), 0u) << "the UI side waits for its thread";
    Pump(100);
    EXPECT_EQ(instance.plugin().getLatency(1), 48u);
}

// No maker is installed here, so opening has to fail, while the other requests succeed with
// neutral answers.
TEST(EditorHosting, WithoutAnEditorOpeningFailsAndEverythingElseAnswersQuietly)
{
    Instance instance;
    TessalyEditorBlock open{};
    open.command = 0;
    EXPECT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &open), TESSALY_EDITOR_FAILED);

    TessalyEditorBlock size{};
    // The fields carry the size in both directions: the 1000 by 500 asked for is overwritten with
    // 821 by 641.
    size.command = 10;
    size.width = 1000;
    size.height = 500;
    EXPECT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &size), TESSALY_OK);
    EXPECT_EQ(size.width, 821);
    EXPECT_EQ(size.height, 641);

    TessalyEditorBlock query{};
    query.command = 5;
    instance.call(TESSALY_OP_EDITOR, 1, &query);
    EXPECT_EQ(query.result, 1u);
    TessalyEditorBlock view{};
    view.command = 6;
    // Starts as a non-null pointer so that the null found afterwards must have been written by the
    // call. The window count of 5 and the handled flags of 1 below serve the same purpose.
    view.view = &view;
    instance.call(TESSALY_OP_EDITOR, 1, &view);
    EXPECT_EQ(view.view, nullptr);
    TessalyEditorBlock bad{};
    // A command that is not known is refused, unlike a known one that merely has no editor to act
    // on.
    bad.command = 12;
    EXPECT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &bad), TESSALY_BAD_REQUEST);

    TessalyEditorWindowsBlock windows{{}, 5};
    EXPECT_EQ(instance.call(TESSALY_OP_EDITOR_WINDOWS, 1, &windows), TESSALY_OK);
    EXPECT_EQ(windows.count, 0u);
    TessalyKeyBlock key{};
    key.handled = 1;
    EXPECT_EQ(instance.call(TESSALY_OP_KEY, 1, &key), TESSALY_OK);
    EXPECT_EQ(key.handled, 0u);
    TessalyMouseBlock mouse{};
    mouse.handled = 1;
    EXPECT_EQ(instance.call(TESSALY_OP_MOUSE, 1, &mouse), TESSALY_OK);
    EXPECT_EQ(mouse.handled, 0u);
}

TEST(EditorHosting, AnInstalledEditorOpensOnceAndGesturesThenReachTheHost)
{
    // Keeps the placement it was made with and reports it back, so a rebuild can pass the same
    // position on to its successor. It counts refresh events and never answers them.
    struct FakeEditor final : PluginEditor {
        explicit FakeEditor(const Placement& p)
            : placement(p)
        {
        }
        void* getNativeView() override { return &placement; }
        Placement getPlacement() override { return placement; }
        void postEvent(std::int32_t code, std::uint32_t) override
        {
            if (code == kRefreshEvent)
                ++refreshes;
        }
        Placement placement;
        int refreshes = 0;
    };
    FakeEditor* made = nullptr;
    Plugin::setEditorMaker([&](Plugin&, const PluginEditor::Placement& p) {
        auto editor = std::make_unique<FakeEditor>(p);
        // The plugin takes ownership on return; this plain pointer is valid while that editor is
        // open, and is renewed when a rebuild calls the maker again.
        made = editor.get();
        return editor;
    });
    {
        Instance instance;
        TessalyEditorBlock open{};
        open.command = 0;
        // Any position other than zero will do: it tells a restored placement from a default one
        // after the rebuild.
        open.x = 12;
        EXPECT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &open), TESSALY_OK);
        EXPECT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &open), TESSALY_EDITOR_FAILED) << "already open";
        ASSERT_NE(made, nullptr);
        instance.plugin().requestEditorRefresh();
        instance.plugin().requestEditorRefresh();
        EXPECT_EQ(made->refreshes, 1) << "one refresh until the editor answers";

        auto* amp = instance.set().amp();
        instance.plugin().onParamBeginEdit(amp, String("Gain"));
        instance.plugin().onParamEndEdit(amp, String("Gain"));
        // One notice for the start of the gesture and one for its end; opening the editor has
        // added none.
        EXPECT_EQ(instance.host.count(TESSALY_HOST_PARAM), 2);

        // A rebuild on the main thread closes and reopens the editor where it was.
        instance.configure(44100.0f, TESSALY_CHANNELS_STEREO);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->placement.x, 12);
        EXPECT_TRUE(instance.plugin().hasEditorView());

        // Closing for the host keeps the settings-kind parameters ("Amp Remembered", element parameter 3).
        TessalyParamValueBlock remembered{3, 42.0f};
        instance.call(TESSALY_OP_SET_ELEMENT_PARAM, 1, &remembered);
        TessalyEditorBlock close{};
        close.command = 1;
        EXPECT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &close), TESSALY_OK);
        EXPECT_FALSE(instance.plugin().hasEditorView());
        // The fallback is 0, so reading 42 shows that closing the editor wrote the value to the
        // settings.
        EXPECT_EQ(instance.plugin().getSettings().GetFloat(String("Params.Amp.Float.Remembered"), 0.0f), 42.0f);
    }
    // The maker refers to a local of this test, and left installed it would also serve later
    // tests.
    Plugin::setEditorMaker({});
}

TEST(Teardown, AnInstanceGoesAwayCleanlyAlsoWithATickPending)
{
    // Held by pointer so that the test can destroy it at a chosen moment and go on pumping.
    auto instance = std::make_unique<Instance>();
    instance->plugin().requestReinstantiate();
    {
        // The inner scope gives the mutex back before the instance is torn down below.
        std::lock_guard lock(instance->host.mutex);
        EXPECT_EQ(
            std::count(instance->host.operations.begin(), instance->host.operations.end(), TESSALY_HOST_MESSAGE), 1);
    }
    // A weak reference does not prolong the token's life, so its expiry shows that no timer or
    // pending tick still holds a share.
    std::weak_ptr<PluginUICodeToken> token = instance->plugin().getUICodeToken();
    instance.reset();
    Pump(200); // a tick that was due must find nothing
    EXPECT_TRUE(token.expired());
}

TEST(EditorHosting, AReconfigurationOffTheMainThreadLeavesTheEditorAndRestoresOnTheNextTick)
{
    struct StillEditor final : PluginEditor {
        void* getNativeView() override { return this; }
        Placement getPlacement() override { return {}; }
    };
    int opened = 0;
    Plugin::setEditorMaker([&](Plugin&, const PluginEditor::Placement&) {
        ++opened;
        return std::make_unique<StillEditor>();
    });
    {
        Instance instance;
        instance.setParam(0, 0.75f);
        TessalyEditorBlock open{};
        ASSERT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &open), TESSALY_OK);
        // Side 0, on a thread of its own. Joining it does not turn the main run loop, so the
        // checks that follow see the state between the reconfiguration and the rebuild.
        std::thread([&] { instance.configure(96000.0f, TESSALY_CHANNELS_STEREO, 0); }).join();
        EXPECT_EQ(opened, 1) << "the editor stays while its elements are kept alive";
        EXPECT_EQ(instance.set().amp()->GetSampleRate(), 96000.0f);
        EXPECT_EQ(instance.getParam(0), 1.0f) << "the new elements wait for the parked state";

        // Meanwhile the elements hold defaults, and passing on a change now would tell the host a
        // gain of 1.0 where the user had set 0.75.
        const std::size_t before = instance.host.params.size();
        instance.plugin().onParamChanged(instance.set().amp(), String("Gain"));
        EXPECT_EQ(instance.host.params.size(), before) << "no notices while the saved state waits";

        // The tick closes the first editor and makes a second, then puts the waiting state into
        // the new elements.
        Pump(100);
        EXPECT_EQ(opened, 2) << "rebuilt on the main thread";
        EXPECT_EQ(instance.getParam(0), 0.75f) << "and the state came back";
    }
    Plugin::setEditorMaker({});
}

TEST(EditorHosting, ParkedStateAnswersSavesTakesRestoresAndComesBackWhenTheEditorCloses)
{
    struct StillEditor final : PluginEditor {
        void* getNativeView() override { return this; }
        Placement getPlacement() override { return {}; }
    };
    Plugin::setEditorMaker([](Plugin&, const PluginEditor::Placement&) { return std::make_unique<StillEditor>(); });
    {
        Instance instance;
        instance.setParam(0, 0.25f);
        // Two distinct states are saved and the instance is left at 0.75, so each later check can
        // tell which of them is waiting: 0.75 at first, 0.25 after the restore, and 1.0 for bare
        // defaults.
        const std::vector<std::uint8_t> quarter = instance.save();
        instance.setParam(0, 0.75f);
        const std::vector<std::uint8_t> threeQuarters = instance.save();
        TessalyEditorBlock open{};
        ASSERT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &open), TESSALY_OK);
        std::thread([&] { instance.configure(96000.0f, TESSALY_CHANNELS_STEREO, 0); }).join();
        ASSERT_EQ(instance.getParam(0), 1.0f) << "the new elements wait for the parked state";

        // A host that saves now gets what the user set, not the waiting elements' defaults.
        EXPECT_EQ(instance.save(), threeQuarters);
        // A restore meanwhile replaces what waits.
        EXPECT_TRUE(instance.restore(quarter));
        // The restore went into the waiting state, so a save straight after it returns the same
        // bytes.
        EXPECT_EQ(instance.save(), quarter);

        // Closing before the rebuild still brings the state back.
        TessalyEditorBlock close{};
        close.command = 1;
        ASSERT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &close), TESSALY_OK);
        EXPECT_EQ(instance.getParam(0), 0.25f);
        // Gives a rebuild that was still due its chance to run; it must find the editor closed and
        // leave the gain alone.
        Pump(100);
        EXPECT_FALSE(instance.plugin().hasEditorView()) << "no rebuild reopens a closed editor";
        EXPECT_EQ(instance.getParam(0), 0.25f);
    }
    Plugin::setEditorMaker({});
}

TEST(EditorHosting, AMissingHelpFileIsToldOnlyWhereAnEditorCanShowIt)
{
    struct TellingEditor final : PluginEditor {
        // Points to the test's own list, which outlives the editors. The maker sets it before
        // handing the editor over, because showMessage uses it unchecked.
        std::vector<std::pair<String, String>>* shown = nullptr;
        void* getNativeView() override { return this; }
        Placement getPlacement() override { return {}; }
        void showMessage(const String& title, const String& message) override { shown->push_back({title, message}); }
    };
    std::vector<std::pair<String, String>> shown;
    Plugin::setEditorMaker([&](Plugin&, const PluginEditor::Placement&) {
        auto editor = std::make_unique<TellingEditor>();
        editor->shown = &shown;
        return editor;
    });
    {
        Instance instance;
        // Fails with and without an editor; what differs is whether a message appears. Both calls
        // count on there being no help file where the test runs.
        EXPECT_FALSE(instance.plugin().openHelp(checked_value<int>(1), 0, nullptr));
        EXPECT_TRUE(shown.empty()) << "no editor, no message";

        TessalyEditorBlock open{};
        ASSERT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &open), TESSALY_OK);
        EXPECT_FALSE(instance.plugin().openHelp(checked_value<int>(1), 0, nullptr));
        // Stops the test here if the list is empty, as its first entry is read next.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].first, String("Help Not Found"));
        EXPECT_EQ(shown[0].second,
            String("The help file (") + instance.plugin().getHelpFilePath()
                + String(") was not found. Please reinstall Tessaly in order to access its help file."));
    }
    Plugin::setEditorMaker({});
}
