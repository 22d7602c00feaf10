/*
 * Tests a set that builds its elements from factories kept under keys and rebuilds them when the
 * audio configuration changes. Controllers reached through a key path outlive such a rebuild and
 * are bound to the new element, while meter streams are filed under the element's own name. The
 * set also has two recurring jobs: ProcessUICommands finishes what the DSP side sent back, and
 * RunWaitingCommands runs what waits for the DSP side. The block order must follow each change to
 * the elements.
 */
#include "TestSet.h"
#include "controller/Param.h"
#include "dsp/framework/MeterSet.h"
#include "dsp/framework/SharedDataLink.h"

#include <gtest/gtest.h>

using DSP::kUIThread;
using FrameworkTest::CountingCommand;
using FrameworkTest::ProbeElement;
using FrameworkTest::TestSet;
using TestSupport::TestElementHost;

namespace {

// Every element made here is named "Probe", whatever key it is stored under, which lets the tests
// tell keys and names apart.
std::shared_ptr<DSP::Element> MakeProbe(DSP::ElementHost* host, float rate, DSP::ChannelConfig config)
{
    return std::make_shared<ProbeElement>(host, "Probe", rate, config);
}

/// The same element under the same name, but without the "Mode" parameter.
class SlimProbe final : public DSP::ElementDispatcher {
public:
    SlimProbe(DSP::ElementHost* host, float rate)
        : DSP::ElementDispatcher(host, "Probe", rate, 1)
    {
        RegisterFloatParamFn(0, "Gain", {0.0f, 2.0f}, 1.0f, &gain, {});
        CompleteParamRegistration();
    }
    float gain = 0.0f;
};

// any_cast matches the exact type only, so an empty value, another kind of controller or a pointer
// to a related class all give null. The pointer form is used because it reports a mismatch without
// throwing.
template <class T> T* As(const std::any& value)
{
    T* const* held = std::any_cast<T*>(&value);
    return held != nullptr ? *held : nullptr;
}

} // namespace

TEST(DSPSet, AKeyPathReachesTheSamePersistentParameterAcrossARebuild)
{
    TestElementHost host;
    bool slim = false;
    // The flag is captured by reference and read at each build, so setting it between two
    // configurations changes what the next rebuild makes.
    TestSet set(&host,
        {{"E", [&slim](DSP::ElementHost* h, float rate, DSP::ChannelConfig config) -> std::shared_ptr<DSP::Element> {
              if (slim)
                  return std::make_shared<SlimProbe>(h, rate);
              return MakeProbe(h, rate, config);
          }}});
    std::vector<String> signals;
    set.GetElementRemovedSignal().connect(
        [&](const String& key, const std::shared_ptr<DSP::Element>&) { signals.push_back("removed " + key); });
    set.GetElementAddingSignal().connect(
        [&](const String& key, const std::shared_ptr<DSP::Element>&) { signals.push_back("adding " + key); });
    set.GetElementAddedSignal().connect(
        [&](const String& key, const std::shared_ptr<DSP::Element>&) { signals.push_back("added " + key); });
    set.SetAudioConfiguration(44100.0f, 1);

    auto* gain = As<Controller::FloatParam>(set.ValueForKeyPath("E.Gain"));
    auto* mode = As<Controller::EnumParam>(set.ValueForKeyPath("E.Mode"));
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(mode, nullptr);
    // Both values differ from what a new element starts with. After the rebuild, 1.0 for the gain
    // can therefore only come from the new element, and 2 for the mode only from the old one.
    Controller::SetWithGesture(*gain, 0.5f);
    Controller::SetWithGesture(*mode, 2u);

    slim = true;
    set.SetAudioConfiguration(48000.0f, 1);
    // The first configuration has nothing to remove. The second announces the removal before the
    // replacement is added, so a listener never sees two elements under one key.
    EXPECT_EQ(signals, (std::vector<String>{"adding E", "added E", "removed E", "adding E", "added E"}));
    EXPECT_EQ(As<Controller::FloatParam>(set.ValueForKeyPath("E.Gain")), gain);
    EXPECT_EQ(gain->Get(), 1.0f) << "a view bound before the rebuild now sees the new element";
    // A parameter the new element lacks stays on its fallback with the last value it had.
    EXPECT_EQ(As<Controller::EnumParam>(set.ValueForKeyPath("E.Mode")), mode);
    EXPECT_EQ(mode->Get(), 2u);

    auto* element = static_cast<SlimProbe*>(set.GetElement("E").get());
    // Written through the pointer fetched before the rebuild; reading parameter 0 of the new
    // element shows that the controller now leads there.
    gain->Set(1.5f);
    EXPECT_EQ(element->GetFloatParamValue(kUIThread, 0), 1.5f);
}

TEST(DSPSet, LooksUpOnlyWhatItHolds)
{
    TestElementHost host;
    TestSet set(&host, {{"E", MakeProbe}});
    set.SetAudioConfiguration(44100.0f, 1);
    EXPECT_FALSE(set.ValueForKey("Nobody").has_value());
    EXPECT_EQ(set.Keys(), std::set<String>{"E"});
    EXPECT_EQ(set.GetElement("Nobody"), nullptr);
    EXPECT_FALSE(set.ValueForKeyPath("E.Unknown").has_value());

    // The key was never held, though the element passed with it is. Nothing may be dropped from
    // the set on the strength of the element alone.
    set.ReleasePersistentParams("Never", set.GetElement("E"));
    EXPECT_EQ(set.Keys(), std::set<String>{"E"});

    // The meter set files elements under their own name, not their key.
    const std::shared_ptr<DSP::Meter::MeterSet> meters = set.GetMeterSet();
    EXPECT_EQ(meters->Keys(), std::set<String>{"Probe"});
    EXPECT_EQ(As<Controller::KeyValueCoding>(meters->ValueForKey("E")), nullptr);
}

TEST(DSPSet, MeterStreamsAreReachedByElementNameAndStreamName)
{
    TestElementHost host;
    // Only the address matters: the property is stored as a pointer and must come back as the same
    // one.
    int stream = 0;
    TestSet set(&host, {{"Spectrum", [&stream](DSP::ElementHost* h, float rate, DSP::ChannelConfig config) {
                             auto element = std::make_shared<ProbeElement>(h, "Spectrum Meter", rate, config);
                             element->SetProperty("Spectrum meter stream", &stream);
                             return std::shared_ptr<DSP::Element>(element);
                         }}});
    set.SetAudioConfiguration(44100.0f, 1);
    const auto meters = set.GetMeterSet();
    // The path is split at the dot, so names may contain spaces. The first part is the element's
    // name; the key "Spectrum" finds nothing.
    EXPECT_EQ(As<int>(meters->ValueForKeyPath("Spectrum Meter.Spectrum meter stream")), &stream);
    EXPECT_FALSE(meters->ValueForKeyPath("Spectrum.Spectrum meter stream").has_value());
    EXPECT_FALSE(meters->ValueForKeyPath("Spectrum Meter.Other").has_value());

    // Adding an element of the same name again replaces its collection.
    set.SetAudioConfiguration(48000.0f, 1);
    EXPECT_EQ(meters->Keys(), std::set<String>{"Spectrum Meter"});
}

TEST(DSPSet, TheHousekeepingTickDrainsElementsAndSharedMailboxes)
{
    TestElementHost host;
    host.SetAudioRunning(true);
    TestSet set(&host, {{"A", MakeProbe}, {"B", MakeProbe}});
    set.SetAudioConfiguration(44100.0f, 1);
    auto* a = static_cast<ProbeElement*>(set.GetElement("A").get());
    a->SetFloatParamValue(kUIThread, ProbeElement::kGain, 0.25f);
    a->ProcessBlock(0, nullptr);
    // Read after the block, so the difference of one is the tick finishing the parameter change
    // and nothing earlier.
    const std::size_t finished = host.GetCommandsFinished();
    set.ProcessUICommands();
    EXPECT_EQ(host.GetCommandsFinished(), finished + 1);

    auto link = std::make_shared<DSP::SharedDataLink>();
    link->currentIds = [] { return std::vector<std::uint32_t>{7, 3}; };
    set.SetSharedDataLink(link);
    set.ProcessUICommands();
    // The size is checked before the lookup below, because indexing with an absent id could itself
    // add an entry.
    ASSERT_EQ(link->entries.size(), 2u);
    EXPECT_EQ(link->entries[7], nullptr) << "a new id starts without a mailbox";

    // Only id 3 gets a mailbox. Id 7 stays null, and the next tick has to pass over it.
    link->entries[3] = std::make_shared<DSP::SharedDataMailbox>("Shared 3");
    int deleted = 0;
    auto* finishing = new CountingCommand(nullptr, 1);
    finishing->CountDeletionIn(&deleted);
    auto* travelling = new CountingCommand(nullptr, 2, true, true);
    // One command of each fate: the first is finished and deleted, the second runs its UI part and
    // is sent back down.
    link->entries[3]->toUI.Push(finishing);
    link->entries[3]->toUI.Push(travelling);
    set.ProcessUICommands();
    EXPECT_EQ(deleted, 1);
    DSP::DSPCommand* down = nullptr;
    ASSERT_TRUE(link->entries[3]->toDSP.Pop(down));
    EXPECT_EQ(down, travelling);
    EXPECT_EQ(travelling->uiRuns, 1);
    // Once popped, the command belongs to the test; no mailbox will delete it any more.
    delete travelling;
}

TEST(DSPSet, TheBlockOrderFollowsTheElementsThroughRebuildsAndRemovals)
{
    TestElementHost host;
    // Listed out of order on purpose: the block order goes by key, A, B, C, not by the order of
    // this list.
    TestSet set(&host, {{"B", MakeProbe}, {"A", MakeProbe}, {"C", MakeProbe}});
    const auto order = [&set] {
        std::vector<std::pair<DSP::Element*, DSP::ElementImpl*>> entries;
        for (const DSP::DSPSetImpl::BlockEntry& entry : set.GetBlockOrder())
            entries.emplace_back(entry.element, entry.impl);
        return entries;
    };
    // Looks the elements up at each call, so after a rebuild it holds the new pointers and a stale
    // entry in the block order fails the comparison.
    const auto expected = [&set](std::initializer_list<const char*> keys) {
        std::vector<std::pair<DSP::Element*, DSP::ElementImpl*>> entries;
        for (const char* key : keys) {
            DSP::Element* element = set.GetElement(key).get();
            // The cast to the concrete class comes first because the ElementImpl part may sit at
            // another address than the Element part, and the compiler can adjust the pointer only
            // from a type that has both.
            entries.emplace_back(element, static_cast<ProbeElement*>(element));
        }
        return entries;
    };
    // Constructing the set only stores the factories; elements exist from the first configuration
    // on.
    EXPECT_TRUE(order().empty());
    set.SetAudioConfiguration(44100.0f, 1);
    EXPECT_EQ(order(), expected({"A", "B", "C"}));
    set.SetAudioConfiguration(48000.0f, 1);
    EXPECT_EQ(order(), expected({"A", "B", "C"}));
    set.RemoveElement("A");
    EXPECT_EQ(order(), expected({"B", "C"}));
}

TEST(DSPSet, TheRoundBeforeEachBlockRunsWhatWaitsAnywhereInTheSet)
{
    // Rounds with nothing new to run may be left out; none of these may be.
    TestElementHost host;
    host.SetAudioRunning(true);
    TestSet set(&host, {{"A", MakeProbe}, {"B", MakeProbe}});
    set.SetAudioConfiguration(44100.0f, 1);
    auto& a = static_cast<ProbeElement&>(*set.GetElement("A"));
    auto& b = static_cast<ProbeElement&>(*set.GetElement("B"));
    ProbeElement child(&host, "Child");
    b.AddChild(&child);
    std::vector<int> log;
    // Several quiet rounds give the set the chance to start leaving rounds out. The single round
    // after each new command must then still find it.
    const auto rounds = [&set](int count) {
        for (int i = 0; i < count; ++i)
            set.RunWaitingCommands();
    };
    rounds(3);
    a.PostCommand(new CountingCommand(&log, 1));
    rounds(1);
    EXPECT_EQ(log, (std::vector<int>{1}));
    rounds(3);
    // The command is posted to a child that the set does not hold itself, so the news has to
    // travel through its parent B.
    child.PostCommand(new CountingCommand(&log, 2));
    rounds(1);
    EXPECT_EQ(log, (std::vector<int>{1, 2})) << "a child's command";

    // An element that leaves its commands for later still has them run by the first round that takes them.
    a.skipCommands = true;
    a.PostCommand(new CountingCommand(&log, 3));
    // These rounds meet the command and leave it. They must not count it as dealt with, or the
    // round after the flag is cleared would be left out.
    rounds(3);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    a.skipCommands = false;
    rounds(1);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3})) << "a command left for later";

    // An element that joins the set after quiet rounds brings what waits in it.
    auto late = std::make_shared<ProbeElement>(&host, "Late");
    // Posted while the element is outside the set, so the set hears nothing of it. Adding the
    // element has to make the next round look again.
    late->PostCommand(new CountingCommand(&log, 4));
    rounds(3);
    set.AddElement("Late", late);
    rounds(1);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4})) << "a command of an element added later";
    // Further rounds must not run anything twice: the log stays at four entries.
    rounds(2);
    EXPECT_EQ(log.size(), 4u);
}
