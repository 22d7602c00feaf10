/*
 * Checks the mix-in that ties a window to a level stream through a key path property. Setting the
 * property looks the path up from the canvas, subscribes the view to the delegate found and drops
 * the one it had before; batches emitted by that stream then arrive in the view's hooks. The probe
 * streams count subscribers gained and lost, which shows a needless renewal that the delegate list
 * alone would hide. Other tests cover the death of either side, the storing of records and a path
 * that comes from a style sheet.
 */
#include "MeterViewHost.h"

#include "ui/core/Window.h"
#include "ui/meters/MeterUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using DSP::Meter::Level::LevelResult;
using MeterViewTest::CountingStream;
using Meter = UI::MeterUI<LevelResult>;

const String kStream("LevelMeter Stream Level");
// The name the mix-in registers for kStream, which is the stream name followed by " Result
// Delegate". The two constants have to change together, or the tests set a property the view does
// not listen to.
const String kProperty("LevelMeter Stream Level Result Delegate");

/// A view that notes which hooks ran, in order, and the frame counts of the records it saw.
class ProbeView final : public UI::Window, public Meter {
public:
    // Window stands first among the bases and is therefore complete when Meter receives this and
    // registers its property on it.
    ProbeView(UI::Frame* frame, std::uint32_t storage = kStoreNothing)
        : UI::Window(frame, nullptr, String("Probe View"))
        , Meter(this, storage, kStream)
    {
    }

    std::vector<std::string> calls;
    std::vector<std::uint32_t> seen;
    int delegateChanges = 0;

protected:
    // Keeps frame counts and not the record pointers, since the records belong to the sender and
    // are often gone once the send returns.
    void onResults(const Batch& batch, checked_value<unsigned int>) override
    {
        calls.push_back("results");
        for (const LevelResult* result : batch)
            seen.push_back(result->frames);
    }
    // Notes the call but no frames. A batch of two or more runs both hooks, and adding the frames
    // here too would count each record twice.
    void onMultipleResults(const Batch&, checked_value<unsigned int>) override { calls.push_back("multiple"); }
    void onDelegatesChanged(const std::vector<Delegate*>&) override { ++delegateChanges; }
};

/// Result records owned by the test, sent through a stream's own results signal.
struct Records {
    // The batch points into storage, which is sized once up front and must not grow afterwards, or
    // the pointers would dangle. Frames run from 1 to count, so a record's value tells its place
    // in the batch.
    explicit Records(std::size_t count)
        : storage(count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            storage[i].frames = static_cast<std::uint32_t>(i + 1);
            batch.push_back(&storage[i]);
        }
    }
    void sendThrough(CountingStream& stream) { stream.resultsSignal.emit(nullptr, batch); }
    std::vector<LevelResult> storage;
    std::vector<LevelResult*> batch;
};

class MeterUITest : public MeterViewTest::MeterViewHost {
protected:
    void point(ProbeView& view, const char* path) { view.SetValue<String>(kProperty, String(path)); }
};

TEST_F(MeterUITest, TheStreamPropertyIsAKeyPathTaggedWithTheDelegateType)
{
    auto* view = new ProbeView(frame.get());
    const auto* entry = view->FindEntry(kProperty);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->second.typeName.m_val, String("KeyPath"));
    const auto tag = view->GetAttachment(kProperty).first;
    ASSERT_NE(tag, nullptr);
    // The cast from the untyped attachment is unchecked, so it relies on the tag being stored as a
    // String.
    EXPECT_EQ(
        *static_cast<const String*>(tag.get()), String("PN3DSP5Meter19MeterResultDelegateINS0_5Level11LevelResultEEE"));
    // Registering the property subscribes to nothing; that waits until a path is set.
    EXPECT_TRUE(view->getDelegates().empty());
    EXPECT_EQ(probe.first->subscribers(), 0);
}

TEST_F(MeterUITest, BatchesReachTheHooksBySize)
{
    auto* view = new ProbeView(frame.get());
    point(*view, "meter.Probe.Level A");
    ASSERT_EQ(view->getDelegates().size(), 1u);
    EXPECT_EQ(probe.first->subscribers(), 1);

    // An empty batch runs no hook, a single record runs onResults alone, and from two records on
    // onMultipleResults comes first.
    const struct {
        std::size_t records;
        std::vector<std::string> calls;
    } cases[] = {{0, {}}, {1, {"results"}}, {2, {"multiple", "results"}}, {5, {"multiple", "results"}}};
    for (const auto& c : cases) {
        view->calls.clear();
        view->seen.clear();
        Records records(c.records);
        records.sendThrough(*probe.first);
        EXPECT_EQ(view->calls, c.calls) << c.records << " records";
        EXPECT_EQ(view->seen.size(), c.records);
    }
    view->calls.clear();
    // The temporary Records lives until the end of this statement, which is enough because the
    // hooks run during the emit.
    Records(1).sendThrough(*probe.second);
    EXPECT_TRUE(view->calls.empty()) << "a stream the view never subscribed to";
}

TEST_F(MeterUITest, PathsThatNameNoDelegateOfTheRecordTypeKeepTheSubscription)
{
    auto* view = new ProbeView(frame.get());
    point(*view, "meter.Probe.Level A");
    // In turn: an empty path, a stream the element lacks, the element itself, the meter set
    // itself, and a root other than the "meter" this host adds. None of them ends at a delegate of
    // the record type.
    for (const char* path : {"", "meter.Probe.Nothing", "meter.Probe", "meter", "dsp.Probe.Level A"}) {
        point(*view, path);
        EXPECT_EQ(view->getDelegates(), std::vector<Meter::Delegate*>{probe.first.get()}) << path;
        // A count still at 1 shows that the subscription was left alone and not dropped and taken
        // up again.
        EXPECT_EQ(probe.first->added, 1) << path;
    }
    view->calls.clear();
    Records(1).sendThrough(*probe.first);
    EXPECT_EQ(view->calls, std::vector<std::string>{"results"});
}

TEST_F(MeterUITest, EveryChangeOfThePathRenewsTheSubscription)
{
    auto* view = new ProbeView(frame.get());
    point(*view, "meter.Probe.Level A");
    // Setting an equal path still counts as a change: the stream gains a second subscription and
    // loses the first, which leaves one.
    point(*view, "meter.Probe.Level A");
    EXPECT_EQ(probe.first->added, 2);
    EXPECT_EQ(probe.first->removed, 1);
    EXPECT_EQ(view->delegateChanges, 2);

    // The stream's delegate is replaced, not added to.
    point(*view, "meter.Probe.Level B");
    EXPECT_EQ(view->getDelegates(), std::vector<Meter::Delegate*>{probe.second.get()});
    EXPECT_EQ(probe.first->subscribers(), 0);
    EXPECT_EQ(probe.second->subscribers(), 1);
    view->calls.clear();
    Records(1).sendThrough(*probe.first);
    EXPECT_TRUE(view->calls.empty());
    Records(1).sendThrough(*probe.second);
    EXPECT_EQ(view->calls, std::vector<std::string>{"results"});
}

TEST_F(MeterUITest, ADestroyedStreamLeavesTheOthersDelivering)
{
    auto* view = new ProbeView(frame.get());
    point(*view, "meter.Probe.Level A");
    // A delegate given without a stream name sits beside the stream's own.
    view->setResultDelegate(probe.second.get(), {});
    ASSERT_EQ(view->getDelegates().size(), 2u);
    EXPECT_EQ(probe.second->subscribers(), 1);

    // Runs after the view's and the sentry's slots, while the stream is still intact.
    CountingStream* second = probe.second.get();
    // Starts at -1 so that a slot that never ran cannot pass for a count of zero.
    int subscribersLeft = -1;
    // Reads through the raw pointer because unique_ptr::reset empties itself before it deletes, so
    // probe.second is already null when this slot runs.
    second->destroyedSignal.connect([&] { subscribersLeft = second->subscriberCount.load(); });
    probe.second.reset();
    EXPECT_EQ(subscribersLeft, 0) << "removed exactly once";
    EXPECT_EQ(view->getDelegates(), std::vector<Meter::Delegate*>{probe.first.get()});

    view->calls.clear();
    Records(2).sendThrough(*probe.first);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"multiple", "results"}));
}

TEST_F(MeterUITest, ADestroyedViewUnsubscribesAndHearsNothingMore)
{
    auto* view = new ProbeView(frame.get());
    point(*view, "meter.Probe.Level A");
    view->setResultDelegate(probe.second.get(), {});
    delete view;
    EXPECT_EQ(probe.first->subscribers(), 0);
    EXPECT_EQ(probe.second->subscribers(), 0);
    // The subscriber count and the signal's connections are kept apart, so the view has to give up
    // both.
    EXPECT_EQ(probe.first->resultsSignal.connectionCount(), 0u);
    // Has no check of its own: a slot still bound to the deleted view would be called here.
    Records(3).sendThrough(*probe.first);
}

TEST_F(MeterUITest, StorageKeepsTheNewestOrAHistoryOfAtMost255)
{
    auto* newest = new ProbeView(frame.get(), Meter::kStoreNewest);
    auto* history = new ProbeView(frame.get(), Meter::kStoreHistory);
    // A storage value of 7 selects neither way of keeping records, so this view stores nothing.
    auto* nothing = new ProbeView(frame.get(), 7);
    for (ProbeView* view : {newest, history, nothing})
        point(*view, "meter.Probe.Level A");

    Records records(300);
    records.sendThrough(*probe.first);
    ASSERT_EQ(newest->getStoredResults().size(), 1u);
    EXPECT_EQ(newest->getStoredResults()[0].frames, 300u);
    ASSERT_EQ(history->getStoredResults().size(), 255u);
    // Of the frames 1 to 300 the last 255 remain, so the oldest is 300 - 255 + 1 = 46.
    EXPECT_EQ(history->getStoredResults().front().frames, 46u);
    EXPECT_EQ(history->getStoredResults().back().frames, 300u);
    EXPECT_TRUE(nothing->getStoredResults().empty());

    // Two more records push out 46 and 47, leaving 48 in front and 2 at the back. Their sender is
    // gone before the checks, so the history must hold copies.
    Records(2).sendThrough(*probe.first);
    EXPECT_EQ(history->getStoredResults().size(), 255u);
    EXPECT_EQ(history->getStoredResults().front().frames, 48u);
    EXPECT_EQ(history->getStoredResults().back().frames, 2u);
}

TEST_F(MeterUITest, AStyledPathSubscribesOnlyOnItsNextChange)
{
    if (!canvas->styleSheet)
        canvas->styleSheet = std::make_shared<Util::StyleSheet>();
    canvas->styleSheet->Set(
        String("Probe Style"), kProperty, String("KeyPath"), std::any(String("meter.Probe.Level A")));

    /// A window whose style class is applied before the mix-in registers its property.
    class StyledView final : public UI::Window, public Meter {
    public:
        // The comma expression adds the style class after Window is built but before Meter's
        // constructor runs, so the styled path is already there when the property is registered.
        explicit StyledView(UI::Frame* frame)
            : UI::Window(frame, nullptr, String("Styled"))
            , Meter((AddStyleClass(String("Probe Style")), this), kStoreNothing, kStream)
        {
        }
    };

    auto* view = new StyledView(frame.get());
    EXPECT_EQ(view->GetValue<String>(kProperty).m_val, String("meter.Probe.Level A"));
    // The styled value can be read back, yet it arrived without a change of the property, so no
    // lookup has taken place.
    EXPECT_TRUE(view->getDelegates().empty());
    EXPECT_EQ(probe.first->added, 0);
    // The text equals the styled one; the act of setting it is what subscribes the view.
    view->SetValue<String>(kProperty, String("meter.Probe.Level A"));
    EXPECT_EQ(probe.first->subscribers(), 1);
}

} // namespace
