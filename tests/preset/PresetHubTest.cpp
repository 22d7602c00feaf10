/*
 * Drives the preset hub through loading, caching, refusing and applying presets, using real files
 * in a temporary folder. A test saves a preset through HubRig, loads it through the hub and queues
 * it with applyPreset; the elements keep their values until pollPendingApply runs. FakeControl
 * plays the audio side through two flags that the test sets by hand, and RecordingServer collects
 * what the hub reports. Polls must therefore be called explicitly, with the flags set before the
 * poll that should see them.
 */
#include "PresetRig.h"

#include "base/AutomationServer.h"
#include "base/TestAutomationEvents.h"
#include "preset/LCPresetHub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace PresetTest;

namespace {

/// The transform's side of a preset change: records bypass requests; the elements count as faded
/// out once a test says so.
class FakeControl final : public Preset::PresetApplyControl {
public:
    void setPresetChangingBypass(bool bypass) override { requests.push_back(bypass); }
    bool arePresetElementsBypassed() const override { return fadedOut; }
    bool isProcessingActive() const override { return processing; }

    std::vector<bool> requests;
    bool fadedOut = false;
    bool processing = false;
};

/// Stands for the automation library while it lives: what the hub reports, as "category:text:code".
struct RecordingServer final : TestAutomation::AutomationServer {
    RecordingServer()
    {
        // The server is set before automation turns active, and the destructor undoes this in
        // reverse, so automation is not left active without one.
        TestAutomation::setServer(this);
        TestAutomation::setActive(true);
    }
    ~RecordingServer() override
    {
        TestAutomation::setActive(false);
        TestAutomation::setServer(nullptr);
    }
    int start(const char*, int) override { return 0; }
    void onIdle() override { }
    void registerHandler(const char*, TestAutomation::AutomationRequestHandler) override { }
    void reportDialog(const char*, const char*, const char*) override { }
    void logMessage(const char* category, const char* text, int code) override
    {
        messages.push_back(std::string(category) + ":" + text + ":" + std::to_string(code));
    }
    void logWindowEvent(const char*, const char*, const char*) override { }
    std::vector<std::string> messages;
};

struct HubRig : Rig {
    // Writes a preset file that differs from the factory defaults only in the Amp gain, and
    // returns its path. The live elements keep their values, so a later gain change must come from
    // applying the preset.
    std::string savePreset(const std::string& name, float ampGain)
    {
        Preset::PresetValues values = binding.collectDefaultValues();
        std::get<0>(*values.findParam(String("Amp"), String("Gain"))).value = ampGain;
        const std::string path = TestSupport::tempPath("hub/" + name + ".tpreset");
        EXPECT_TRUE(newFile()->save(String(path.c_str()), values, false));
        return path;
    }
    float uiGain() { return set.amp().GetFloatParamValue(DSP::kUIThread, TestSupport::TestGainElement::kGain); }

    // Members are built in this order and destroyed in reverse, so the control and the recording
    // server exist before the hub and outlive it. The base rig's factory and binding are ready
    // earlier still.
    FakeControl control;
    RecordingServer automation;
    Preset::LCPresetHub hub{set.notes(), factory, binding, control};
};

} // namespace

TEST(PresetHub, AnAppliedPresetIsReportedToTestAutomationOnce)
{
    HubRig rig;
    auto file = rig.hub.loadPreset(String(rig.savePreset("Reported", 2.0f).c_str()));
    ASSERT_TRUE(file);
    rig.hub.applyPreset(file, file->getValues());
    rig.hub.pollPendingApply();
    // A second poll finds nothing pending and must not report the preset again.
    rig.hub.pollPendingApply();
    EXPECT_EQ(rig.automation.messages, std::vector<std::string>{"PresetLoaded:Reported:0"});
}

TEST(PresetHub, CachesFilesUntilTheyChangeOnDisk)
{
    HubRig rig;
    const std::string path = rig.savePreset("Cached", 2.0f);
    auto first = rig.hub.loadPreset(String(path.c_str()));
    ASSERT_TRUE(first);
    // Equality compares the file objects themselves: an unchanged file yields the one already
    // loaded.
    EXPECT_EQ(rig.hub.loadPreset(String(path.c_str())), first);

    // Another instance saves over the file: it is read again instead of served stale.
    Preset::PresetValues values = rig.binding.collectDefaultValues();
    std::get<0>(*values.findParam(String("Amp"), String("Gain"))).value = 0.125f;
    ASSERT_TRUE(rig.newFile()->save(String(path.c_str()), values, false));
    auto second = rig.hub.loadPreset(String(path.c_str()));
    ASSERT_TRUE(second);
    // The variable first still holds the old object, so the new one cannot reuse its address and
    // the comparison is meaningful.
    EXPECT_NE(second, first);
    EXPECT_EQ(std::get<0>(*second->getValues().findParam(String("Amp"), String("Gain"))).value, 0.125f);

    // Dropping the entry forces a fresh read although the file on disk has not changed since the
    // last load.
    rig.hub.removePreset(String(path.c_str()));
    EXPECT_NE(rig.hub.loadPreset(String(path.c_str())), second) << "removed from the cache, read anew";
    EXPECT_FALSE(rig.hub.loadPreset(String(TestSupport::tempPath("hub/none.tpreset").c_str())));
}

TEST(PresetHub, UnreadableFileIsNeitherCachedNorReturned)
{
    HubRig rig;
    const std::string path = TestSupport::tempPath("hub/Newer.tpreset");
    std::filesystem::create_directories(TestSupport::tempPath("hub"));
    // The XML is complete, so the refusal comes from PluginVer, whose 1001 reappears in the info
    // text.
    const std::string text
        = "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
          "<Tessaly PresetVer=\"1\" PluginVer=\"1001\"><Level Enabled=\"1\"/><Tone Enabled=\"1\"/></Tessaly>\n";
    WriteText(path, text);
    EXPECT_FALSE(rig.hub.loadPreset(String(path.c_str())));
    ASSERT_TRUE(rig.hub.getInfoText());
    EXPECT_EQ(*rig.hub.getInfoText(),
        String("Unable to load file %1: Invalid plugin version, 1001").Arg(String(path.c_str())));
    // A second attempt must fail as well, which shows that the first left no usable entry in the
    // cache. The file's bytes must also be untouched.
    EXPECT_FALSE(rig.hub.loadPreset(String(path.c_str())));
    EXPECT_EQ(ReadText(path), text);
}

TEST(PresetHub, StoppedAudioAppliesAtTheNextPollWithoutBypass)
{
    HubRig rig;
    auto file = rig.hub.loadPreset(String(rig.savePreset("Quiet", 3.0f).c_str()));
    ASSERT_TRUE(file);
    rig.hub.onPresetLoaded(file->getPath(), file);
    EXPECT_EQ(rig.hub.getCurrentPresetPath(), file->getPath());

    rig.hub.applyPreset(file, file->getValues());
    EXPECT_TRUE(rig.hub.isApplying());
    EXPECT_EQ(rig.uiGain(), 1.0f) << "nothing is written before the poll";
    std::vector<String> statuses;
    // Connected just before the poll, so the list holds only what the apply itself announces.
    rig.hub.getStatusSignal().connect([&](const String& text) { statuses.push_back(text); });
    rig.hub.pollPendingApply();
    EXPECT_EQ(rig.uiGain(), 3.0f);
    // With audio stopped no fade is requested; the single recorded call is the release, false.
    EXPECT_EQ(rig.control.requests, std::vector<bool>{false});
    EXPECT_FALSE(rig.hub.isApplying());
    EXPECT_EQ(statuses, std::vector<String>{String("Loaded preset: Quiet")});
    EXPECT_EQ(rig.automation.messages, std::vector<std::string>{"PresetLoaded:Quiet:0"});
}

// A preset applied while another is pending replaces it: the gain goes from 1.0 straight to 0.5,
// and the 2.0 of First is neither written nor reported. The first poll requests the bypass, the
// next waits without repeating the request, and the values are written once the elements count as
// faded out.
TEST(PresetHub, PlaybackWaitsForTheFadeAndAppliesOnlyTheLastPreset)
{
    HubRig rig;
    auto first = rig.hub.loadPreset(String(rig.savePreset("First", 2.0f).c_str()));
    auto second = rig.hub.loadPreset(String(rig.savePreset("Second", 0.5f).c_str()));
    ASSERT_TRUE(first && second);

    // Queued while stopped; playback starts before the poll.
    rig.hub.applyPreset(first, first->getValues());
    rig.control.processing = true;
    rig.hub.applyPreset(second, second->getValues());
    rig.hub.pollPendingApply();
    EXPECT_EQ(rig.control.requests, std::vector<bool>{true}) << "the poll asks for the fade once audio runs";
    EXPECT_EQ(rig.uiGain(), 1.0f);
    rig.hub.pollPendingApply();
    EXPECT_EQ(rig.control.requests.size(), 1u);

    // Simulates the end of the fade. The next poll writes the values, and the request for true is
    // followed by false to release the bypass.
    rig.control.fadedOut = true;
    rig.hub.pollPendingApply();
    EXPECT_EQ(rig.uiGain(), 0.5f);
    EXPECT_EQ(rig.control.requests, (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.automation.messages, std::vector<std::string>{"PresetLoaded:Second:0"});
    EXPECT_FALSE(rig.hub.isApplyPending());

    // The next one during playback asks for the fade at once.
    rig.control.fadedOut = false;
    rig.hub.applyPreset(first, first->getValues());
    // The last recorded request was false, so a true here can only come from applyPreset itself;
    // no poll has run since.
    EXPECT_EQ(rig.control.requests.back(), true);
}

TEST(PresetHub, DefaultPresetHoldsTheFactoryValues)
{
    HubRig rig;
    // The live gain is moved to 2.0 first, so finding 1.0 in the default preset shows that it
    // holds defaults and not the current state.
    rig.set.amp().SetFloatParamValue(DSP::kUIThread, TestSupport::TestGainElement::kGain, 2.0f);
    const auto& preset = rig.hub.getDefaultPreset();
    EXPECT_EQ(preset->getName(), String("Default"));
    EXPECT_EQ(preset->getMetadata(String("Comments")), String("Factory default settings"));
    EXPECT_EQ(std::get<0>(*preset->getValues().findParam(String("Amp"), String("Gain"))).value, 1.0f);
    // A null file leaves the current path empty even though "x" is passed with it.
    rig.hub.onPresetLoaded(String("x"), nullptr);
    EXPECT_EQ(rig.hub.getCurrentPresetPath(), String(""));
}

TEST(PresetHub, APresetCutShortIsRefusedAndChangesNothing)
{
    HubRig rig;
    // The saved 0.5 differs from the live gain, so a partly applied file would show up in the
    // check after each load.
    const std::string whole = ReadText(rig.savePreset("Whole", 0.5f));
    const float gain = rig.uiGain();
    const std::string path = TestSupport::tempPath("hub/Cut.tpreset");
    // Cut inside the declaration, the root's attributes, a parameter and before the root closes.
    for (const std::size_t length : {std::size_t(10), std::size_t(60), whole.find("Value=") + 8, whole.rfind("</")}) {
        WriteText(path, whole.substr(0, length));
        EXPECT_FALSE(rig.hub.loadPreset(String(path.c_str()))) << length;
        EXPECT_EQ(rig.uiGain(), gain) << length;
    }
}
