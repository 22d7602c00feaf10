/*
 * Exercises the in-memory bool, choice and float parameters, and the adapter that presents a
 * choice as a float. The choice and float parameters clamp a write to their range; a result that
 * differs from the held value is then stored and announced through the signal. The adapter turns a
 * float into the nearest index, writes it to its source and passes gestures on. RecordingEnum logs
 * these calls as letters, so that one string shows their order.
 */
#include "controller/BoolParamMemory.h"
#include "controller/EnumParamMemory.h"
#include "controller/EnumToFloat.h"
#include "controller/FloatParamMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<String> names(std::initializer_list<const char*> list)
{
    std::vector<String> out;
    for (const char* n : list)
        out.emplace_back(n);
    return out;
}

/// A choice that records the gestures opened on it.
class RecordingEnum final : public Controller::EnumParamMemory {
public:
    RecordingEnum()
        : EnumParamMemory(1, {0, 4}, names({"a", "b", "c", "d", "e"}))
    {
    }
    void Grab() override { log += 'g'; }
    void Ungrab() override { log += 'u'; }
    void Set(const unsigned int& v) override
    {
        // A capital letter means that the write arrived while a gesture was open.
        log += IsGrabbed() ? 'S' : 's';
        EnumParamMemory::Set(v);
    }
    std::string log;
};

} // namespace

TEST(BoolParamMemory, AnnouncesOnlyRealChanges)
{
    Controller::BoolParamMemory param(false);
    std::vector<bool> seen;
    param.ValueChangedSignal().connect([&](bool v) { seen.push_back(v); });
    param.Set(false);
    param.Set(true);
    param.Set(true);
    EXPECT_EQ(seen, std::vector<bool>{true});
    EXPECT_EQ(param.GetName().ToStdString(), "Param");
}

TEST(EnumParamMemory, KeepsNamesOnlyWhenThereIsOnePerIndex)
{
    // Both ends of a range count, so {1, 4} holds four indices. Three names cannot cover them and
    // are all dropped; the loop also probes 0 and 5, just outside the range.
    Controller::EnumParamMemory three(2, {1, 4}, names({"x", "y", "z"}));
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_TRUE(three.GetValueName(i).IsEmpty()) << i;

    // Names are counted from the minimum: index 1 takes entry 0, "w", and index 4 takes entry 3,
    // "z".
    Controller::EnumParamMemory four(2, {1, 4}, names({"w", "x", "y", "z"}));
    EXPECT_EQ(four.GetValueName(1).ToStdString(), "w");
    EXPECT_EQ(four.GetValueName(4).ToStdString(), "z");
    EXPECT_TRUE(four.GetValueName(0).IsEmpty());
    EXPECT_TRUE(four.GetValueName(5).IsEmpty());
}

TEST(EnumParamMemory, ClampsIntoItsRange)
{
    Controller::EnumParamMemory param(2, {1, 4}, {});
    std::vector<unsigned> seen;
    param.ValueChangedSignal().connect([&](unsigned v) { seen.push_back(v); });
    // From 2, the writes become 1, 4, 4 and 3; the second 9 clamps to the value already held and
    // stays silent.
    for (unsigned v : {0u, 9u, 9u, 3u})
        param.Set(v);
    EXPECT_EQ(seen, (std::vector<unsigned>{1, 4, 3}));

    // No names give a range whose minimum lies above its maximum. The order of the clamp's two
    // steps then shows: 0 is below 1 and gives 1, while 5 passes the minimum and is cut to 0.
    Controller::EnumParamMemory unnamed(0, std::vector<String>{});
    EXPECT_EQ(unnamed.GetRange(), (value_range<unsigned>{1, 0}));
    unnamed.Set(0);
    EXPECT_EQ(unnamed.Get(), 1u) << "below the minimum gives the minimum";
    unnamed.Set(5);
    EXPECT_EQ(unnamed.Get(), 0u) << "otherwise the smaller of value and maximum";

    Controller::EnumParamMemory named(0, names({"one", "two"}));
    EXPECT_EQ(named.GetRange(), (value_range<unsigned>{0, 1}));
    EXPECT_EQ(named.GetValueName(1).ToStdString(), "two");
}

TEST(FloatParamMemory, ClampsAndTreatsNaNAsAlwaysNew)
{
    Controller::FloatParamMemory param("Hz", 0.5f, {0, 1});
    int announced = 0;
    param.ValueChangedSignal().connect([&](float) { ++announced; });
    param.Set(2.0f);
    EXPECT_EQ(param.Get(), 1.0f);
    param.Set(2.0f);
    EXPECT_EQ(announced, 1);
    // NaN compares unequal even to itself, so both writes count as changes and raise the count
    // from 1 to 3. The clamp lets NaN through.
    param.Set(NAN);
    param.Set(NAN);
    EXPECT_TRUE(std::isnan(param.Get()));
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(param.GetUnits().ToStdString(), "Hz");
    EXPECT_FALSE(param.HasMinusInfinityFloor());
}

TEST(FloatParamMemory, DefaultAndRangeChangeWithoutTouchingTheValue)
{
    Controller::FloatParamMemory param("", 7.0f, {0, 1});
    EXPECT_EQ(param.Get(), 7.0f) << "an out-of-range default stands until the first write";
    // A default outside the range, or NaN, is ignored and the previous one kept; only 0.25 gets
    // through.
    param.SetDefault(1.5f);
    EXPECT_EQ(param.GetDefault(), 7.0f);
    param.SetDefault(0.25f);
    EXPECT_EQ(param.GetDefault(), 0.25f);
    param.SetDefault(NAN);
    EXPECT_EQ(param.GetDefault(), 0.25f);

    std::vector<value_range<float>> ranges;
    param.RangeChangedSignal().connect([&](value_range<float> r) { ranges.push_back(r); });
    // Neither range contains the held 7, yet a range change does not clamp it.
    param.SetRange({0, 1});
    param.SetRange({0, 2});
    EXPECT_EQ(ranges.size(), 2u) << "announced even when unchanged";
    EXPECT_EQ(param.Get(), 7.0f);
}

TEST(EnumToFloat, PicksTheNearestChoiceInsideTheRange)
{
    struct Case {
        float value;
        unsigned index;
    };
    RecordingEnum source;
    Controller::EnumToFloat view(source);
    // Halves round up here, so 2.5 gives 3 and 2.49 gives 2. Negative values must end at 0 rather
    // than wrap to a huge unsigned index, and NaN also picks 0.
    for (const Case& c : {Case{2.5f, 3}, Case{2.49f, 2}, Case{-0.4f, 0}, Case{-0.6f, 0}, Case{-1e9f, 0}, Case{3.6f, 4},
             Case{99.0f, 4}, Case{NAN, 0}, Case{1.0f, 1}}) {
        view.Set(c.value);
        EXPECT_EQ(source.Get(), c.index) << c.value;
    }
    EXPECT_EQ(view.GetRange(), (value_range<float>{0, 4}));
    EXPECT_EQ(view.GetDefault(), 1.0f);
    EXPECT_TRUE(view.GetUnits().IsEmpty());
}

TEST(EnumToFloat, ForwardsChangesAndGesturesToTheSource)
{
    RecordingEnum source;
    Controller::EnumToFloat view(source);
    std::vector<float> seen;
    view.ValueChangedSignal().connect([&](float v) { seen.push_back(v); });

    view.Set(3.0f);
    EXPECT_EQ(source.log, "gSu") << "a write outside a gesture is a gesture of its own";
    EXPECT_EQ(seen, std::vector<float>{3.0f});

    source.log.clear();
    view.Grab();
    view.Set(2.0f);
    view.Grab(); // the new handle comes first, then the old one goes
    EXPECT_EQ(source.log, "gSgu");
    // The old handle's release lowers the flag that the new handle had just raised, so the source
    // counts as free although the view still holds a handle. Ungrab then releases that one, which
    // adds the last "u".
    EXPECT_FALSE(source.IsGrabbed()) << "handles do not nest";
    view.Ungrab();
    EXPECT_EQ(source.log, "gSguu");
}

TEST(EnumToFloat, EndsItsGestureWhenDestroyed)
{
    RecordingEnum source;
    {
        Controller::EnumToFloat view(source);
        view.Grab();
        EXPECT_TRUE(source.IsGrabbed());
    }
    EXPECT_EQ(source.log, "gu");
    EXPECT_FALSE(source.IsGrabbed());
    // A connection that outlived the view would make this write call into a destroyed object.
    source.Set(2); // the view's connection ended with it
}
