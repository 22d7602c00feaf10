/*
 * Exercises what the parameter kinds have in common: gestures around a write or held by a handle,
 * lookup of values along a dotted path, and comparison of ranges. RecordingParam logs its calls in
 * upper case while the grabbed flag is raised, so a log such as "GSU" shows both the order of the
 * calls and the flag during each. Nodes linked by hand form the tree that the path lookup
 * descends.
 */
#include "controller/ControllerSet.h"
#include "controller/GrabbedParamHandle.h"
#include "controller/KeyValueCoding.h"
#include "controller/Param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

/// Records every call made to it, with the grabbed flag as it was during the call.
class RecordingParam final : public Controller::BoolParam {
public:
    void Set(const bool& v) override
    {
        log += IsGrabbed() ? "S" : "s";
        value = v;
    }
    bool Get() const override { return value; }
    void Grab() override { log += IsGrabbed() ? "G" : "g"; }
    void Ungrab() override { log += IsGrabbed() ? "U" : "u"; }
    bool GetDefault() const override { return false; }

    std::string log;
    bool value = false;
};

class Node final : public Controller::KeyValueCoding {
public:
    std::any ValueForKey(const String& key) override
    {
        auto found = entries.find(key.ToStdString());
        // An unknown key gives an empty any, which is how a failed lookup is told from a stored
        // value.
        return found == entries.end() ? std::any() : found->second;
    }
    std::map<std::string, std::any> entries;
};

} // namespace

TEST(SetWithGesture, WrapsAWriteInOneGestureUnlessOneIsOpen)
{
    RecordingParam param;
    Controller::SetWithGesture(param, true);
    EXPECT_EQ(param.log, "GSU") << "grab, set, ungrab, all with the flag raised";
    EXPECT_FALSE(param.IsGrabbed());
    EXPECT_TRUE(param.Get());

    param.log.clear();
    // Raises the flag directly, without a call to Grab, so the log stays empty. The write then
    // finds a gesture open, adds just "S" and leaves the flag raised for its owner.
    param.SetGrabbed(true);
    Controller::SetWithGesture(param, false);
    EXPECT_EQ(param.log, "S");
    EXPECT_TRUE(param.IsGrabbed());
}

TEST(GrabbedParamHandle, OpensAndClosesOneGesture)
{
    RecordingParam param;
    {
        auto handle = std::make_shared<Controller::GrabbedParamHandle<bool>>(param);
        EXPECT_TRUE(param.IsGrabbed());
        EXPECT_TRUE(handle->IsActive());
    }
    EXPECT_EQ(param.log, "GU");
    EXPECT_FALSE(param.IsGrabbed());
}

TEST(GrabbedParamHandle, OutlivingItsParameterIsSafe)
{
    auto param = std::make_unique<RecordingParam>();
    auto handle = std::make_shared<Controller::GrabbedParamHandle<bool>>(*param);
    // The parameter goes first on purpose: the handle has to notice this and report null instead
    // of a dangling pointer.
    param.reset();
    EXPECT_FALSE(handle->IsActive());
    EXPECT_EQ(handle->GetParam(), nullptr);
    handle.reset(); // must not touch the destroyed parameter
}

TEST(KeyValueCoding, DescendsOneNodePerDot)
{
    RecordingParam param;
    // any_cast matches the exact stored type, so the entry must hold a BoolParam pointer; a
    // RecordingParam pointer would not be found as one. The casts of the nodes below serve the
    // same end.
    Controller::BoolParam* asInterface = &param;
    Node leaf;
    leaf.entries["Delay Sync Rate"] = asInterface;
    Node middle;
    middle.entries["Delay"] = static_cast<Controller::KeyValueCoding*>(&leaf);
    Node root;
    root.entries["dsp"] = static_cast<Controller::KeyValueCoding*>(&middle);
    root.entries["switch"] = asInterface;

    // Only dots split the path, so the blanks in "Delay Sync Rate" remain part of the last key.
    auto found = root.ValueForKeyPath("dsp.Delay.Delay Sync Rate");
    ASSERT_TRUE(std::any_cast<Controller::BoolParam*>(&found));
    EXPECT_EQ(std::any_cast<Controller::BoolParam*>(found), &param);

    auto direct = root.ValueForKeyPath("switch");
    EXPECT_EQ(std::any_cast<Controller::BoolParam*>(direct), &param);

    auto node = root.ValueForKeyPath("dsp");
    EXPECT_TRUE(std::any_cast<Controller::KeyValueCoding*>(&node)) << "a node is a value too";
    // In turn: a step into a parameter, which is no node; a missing middle key; a missing first
    // key; a path ending in a dot.
    for (const char* miss : {"switch.more", "dsp.Nothing.x", "none.Delay", "dsp.Delay."})
        EXPECT_FALSE(root.ValueForKeyPath(miss).has_value()) << miss;
    // Node does not override Keys, so the inherited list is empty although the root has entries.
    EXPECT_TRUE(root.Keys().empty());
}

TEST(ValueRange, AllEmptyRangesAreEqual)
{
    EXPECT_EQ((value_range<unsigned>{5, 1}), (value_range<unsigned>{3, 0}));
    // No comparison with NaN holds, so a range with a NaN bound counts as empty, like one whose
    // minimum exceeds its maximum.
    EXPECT_EQ((value_range<float>{0, NAN}), (value_range<float>{1, 0}));
    EXPECT_NE((value_range<float>{0, 1}), (value_range<float>{2, 1}));
    EXPECT_NE((value_range<float>{0, 1}), (value_range<float>{0, 2}));
    EXPECT_EQ((value_range<float>{0, 1}), (value_range<float>{0, 1}));
    RecordingParam param;
    EXPECT_EQ(param.GetRange(), (value_range<bool>{false, true}));
}
