/*
 * Exercises parameters that keep their identity while the parameter behind them is exchanged
 * through Bind. Reads, writes and gestures go to the bound parameter, and its signals are passed
 * on. Bind compares the state before and after and announces just the differences, range first.
 * Bind(nullptr) copies the last state into a fallback of the persistent parameter's own, so
 * listeners notice nothing. The holder keeps one such parameter per key, which lets a caller hold
 * on to a pointer while elements are rebuilt.
 */
#include "controller/GrabbedParamHandle.h"
#include "controller/PersistentParamsHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Controller;

namespace {

/// Records what a persistent parameter announces, in order: "r" for a range, "v" for a value.
struct Announcements {
    // The slots capture this object's address, so it must not be copied or moved once it watches a
    // parameter.
    template <class P> void watch(P& param)
    {
        param.ValueChangedSignal().connect([this](auto) { log += 'v'; });
        // A bool's range is fixed, so no range signal is asked of that kind; if constexpr keeps
        // the call from being compiled for it.
        if constexpr (!std::is_same_v<typename P::ValueType, bool>)
            param.RangeChangedSignal().connect([this](auto) { log += 'r'; });
    }
    std::string log;
};

/// A continuous parameter that records the gestures opened on it.
class GestureFloat final : public FloatParamMemory {
public:
    using FloatParamMemory::FloatParamMemory;
    void Grab() override { log += 'g'; }
    void Ungrab() override { log += 'u'; }
    void Set(const float& v) override
    {
        log += IsGrabbed() ? 'S' : 's';
        FloatParamMemory::Set(v);
    }
    std::string log;
};

std::vector<String> names(std::initializer_list<const char*> list)
{
    std::vector<String> out;
    for (const char* n : list)
        out.emplace_back(n);
    return out;
}

} // namespace

TEST(PersistentFloatParam, AnnouncesOnlyWhatTheNewParameterChanges)
{
    FloatParamMemory first("Hz", 5, {0, 10});
    FloatParamMemory sameValueWiderRange("Hz", 5, {0, 20});
    FloatParamMemory otherValueOtherRange("Hz", 3, {1, 4});
    PersistentFloatParam persistent(&first);
    Announcements seen;
    seen.watch(persistent);

    persistent.Bind(&first);
    EXPECT_EQ(seen.log, "") << "rebinding the same parameter changes nothing";
    // The value stays 5 and only the maximum moves from 10 to 20, hence a single "r". The log is
    // not cleared, so the next check sees this letter again.
    persistent.Bind(&sameValueWiderRange);
    EXPECT_EQ(seen.log, "r");
    persistent.Bind(&otherValueOtherRange);
    EXPECT_EQ(seen.log, "rrv") << "the range comes before the value";
    EXPECT_EQ(persistent.Get(), 3.0f);
    EXPECT_EQ(persistent.GetRange(), (value_range<float>{1, 4}));
}

TEST(PersistentFloatParam, FollowsOnlyTheBoundParameter)
{
    FloatParamMemory oldParam("", 0, {0, 1});
    FloatParamMemory newParam("", 0, {0, 1});
    PersistentFloatParam persistent(&oldParam);
    std::vector<float> values;
    persistent.ValueChangedSignal().connect([&](float v) { values.push_back(v); });
    oldParam.Set(0.25f);
    persistent.Bind(&newParam); // 0.25 -> 0: a difference
    oldParam.Set(0.75f);
    newParam.Set(0.5f);
    // A write through the persistent parameter lands in newParam, whose own signal brings the 1
    // back to the listener. The 0.75 is absent from the list because oldParam was no longer bound
    // when it changed.
    persistent.Set(1.0f);
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(newParam.Get(), 1.0f);
}

TEST(PersistentFloatParam, UnbindingCarriesTheLastStateSilently)
{
    FloatParamMemory element("dB", -6, {-60, 12});
    // Makes the value differ from the default of -6, so that the checks after the unbind can tell
    // which of the two was carried over.
    element.Set(3.0f);
    PersistentFloatParam persistent(&element);
    Announcements seen;
    seen.watch(persistent);

    persistent.Bind(nullptr);
    EXPECT_TRUE(persistent.IsOnFallback());
    EXPECT_EQ(seen.log, "");
    EXPECT_EQ(persistent.Get(), 3.0f) << "the value goes along, not just the default";
    EXPECT_EQ(persistent.GetDefault(), -6.0f);
    EXPECT_EQ(persistent.GetRange(), (value_range<float>{-60, 12}));
    EXPECT_EQ(persistent.GetUnits().ToStdString(), "dB");

    // A rebuilt element comes back with its own state; leaving it again copies that newer state.
    FloatParamMemory rebuilt("dB", 0, {-40, 6});
    // The fallback holds 3 within {-60, 12}; the rebuilt element brings 0 within {-40, 6}, so
    // range and value are both announced.
    persistent.Bind(&rebuilt);
    EXPECT_EQ(seen.log, "rv");
    // Adds the last "v" of the "rvv" expected at the end; neither the unbind nor the final Bind
    // adds a letter.
    rebuilt.Set(-12.0f);
    persistent.Bind(nullptr);
    EXPECT_EQ(persistent.Get(), -12.0f);
    EXPECT_EQ(persistent.GetDefault(), 0.0f);
    EXPECT_EQ(persistent.GetRange(), (value_range<float>{-40, 6}));

    // Binding a parameter equal to the fallback's state announces nothing.
    FloatParamMemory same("dB", 0, {-40, 6});
    same.Set(-12.0f);
    persistent.Bind(&same);
    EXPECT_EQ(seen.log, "rvv");
}

TEST(PersistentFloatParam, CanStartFreeStanding)
{
    PersistentFloatParam axis("%", 50, {0, 100});
    EXPECT_TRUE(axis.IsOnFallback());
    EXPECT_EQ(axis.Get(), 50.0f);
    // The fallback clamps like any float parameter: 150 is held as 100, which is why the parameter
    // bound next, also at 100, causes no announcement.
    axis.Set(150.0f);
    EXPECT_EQ(axis.Get(), 100.0f);
    EXPECT_EQ(axis.GetUnits().ToStdString(), "%");

    Announcements seen;
    seen.watch(axis);
    FloatParamMemory outside("%", 100, {0, 100});
    axis.Bind(&outside);
    EXPECT_EQ(seen.log, "") << "same value and range";
    FloatParamMemory another("%", 10, {0, 100});
    axis.Bind(&another);
    EXPECT_EQ(seen.log, "v");
}

TEST(PersistentFloatParam, GesturesGoToTheBoundParameterAndStayWithIt)
{
    GestureFloat first("", 0, {0, 1});
    GestureFloat second("", 0, {0, 1});
    PersistentFloatParam persistent(&first);
    {
        // Opening the handle grabs whichever parameter is bound at that moment, here the first
        // one. The write that follows finds the gesture open and adds "S" without another pair of
        // "g" and "u".
        auto gesture = std::make_shared<GrabbedParamHandle<float>>(persistent);
        persistent.Set(0.5f);
        EXPECT_EQ(first.log, "gS");
        // Exchanging the parameter does not move the open gesture. The second one's flag is down,
        // so the next write is wrapped in a gesture there, while the handle still belongs to the
        // first.
        persistent.Bind(&second);
        persistent.Set(0.25f);
        EXPECT_EQ(second.log, "gSu") << "the new parameter gets a gesture of its own for the write";
    }
    EXPECT_EQ(first.log, "gSu") << "the open gesture ends on the parameter it began on";
    EXPECT_FALSE(first.IsGrabbed());
}

TEST(PersistentEnumParam, KeepsNamesAndValueWhenUnbound)
{
    EnumParamMemory element(1, {0, 3}, names({"Off", "Low", "Mid", "High"}));
    // Value 2 and default 1 differ, so both must be carried over separately.
    element.Set(2);
    PersistentEnumParam persistent(&element);
    persistent.Bind(nullptr);
    EXPECT_EQ(persistent.Get(), 2u);
    EXPECT_EQ(persistent.GetDefault(), 1u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(persistent.GetValueName(i).ToStdString(), element.GetValueName(i).ToStdString());
    EXPECT_TRUE(persistent.GetValueName(4).IsEmpty());

    // A later element with other choices: the next unbind carries its state, not the first one's.
    EnumParamMemory rebuilt(0, {0, 1}, names({"A", "B"}));
    rebuilt.Set(1);
    persistent.Bind(&rebuilt);
    persistent.Bind(nullptr);
    EXPECT_EQ(persistent.Get(), 1u);
    EXPECT_EQ(persistent.GetRange(), (value_range<unsigned>{0, 1}));
    EXPECT_EQ(persistent.GetValueName(1).ToStdString(), "B");
    // Index 2 was "Mid" in the first element; an empty name here shows that the old names were
    // replaced, not merged.
    EXPECT_TRUE(persistent.GetValueName(2).IsEmpty());
}

TEST(PersistentBoolParam, CarriesTheMostRecentValueAcrossUnbinds)
{
    BoolParamMemory first(false);
    first.Set(true);
    PersistentBoolParam persistent(&first);
    persistent.Bind(nullptr);
    EXPECT_TRUE(persistent.Get());

    BoolParamMemory second(true);
    second.Set(false);
    Announcements seen;
    seen.watch(persistent);
    // The fallback held true and the second parameter holds false, hence one "v".
    persistent.Bind(&second);
    EXPECT_EQ(seen.log, "v");
    persistent.Bind(nullptr);
    EXPECT_FALSE(persistent.Get());
    EXPECT_TRUE(persistent.GetDefault());
    EXPECT_EQ(persistent.GetRange(), (value_range<bool>{false, true}));
}

TEST(PersistentParamsHolder, KeepsOneParameterPerKeyOfTheFirstKind)
{
    PersistentParamsHolder holder;
    BoolParamMemory toggle(true);
    FloatParamMemory level("", 0.5f, {0, 1});
    EnumParamMemory mode(0, names({"a", "b"}));
    holder.AddBoolParam("Bypass", &toggle);
    holder.AddFloatParam("Mix.Wet", &level);
    holder.AddEnumParam("Mode", &mode);

    // The key already belongs to a bool parameter, so this call must neither replace it nor add a
    // second entry.
    holder.AddFloatParam("Bypass", &level);
    auto bypass = holder.ValueForKey("Bypass");
    ASSERT_TRUE(std::any_cast<BoolParam*>(&bypass)) << "the first kind stays";
    EXPECT_TRUE(std::any_cast<BoolParam*>(bypass)->Get());

    // The holder takes the path as one key instead of descending at the dot, unlike a plain tree
    // of nodes.
    auto wet = holder.ValueForKeyPath("Mix.Wet");
    ASSERT_TRUE(std::any_cast<FloatParam*>(&wet)) << "a name with a dot is looked up whole";
    FloatParam* stable = std::any_cast<FloatParam*>(wet);

    // A rebuild: unbind, then bind the new element's parameter under the same key.
    holder.AddFloatParam("Mix.Wet", nullptr);
    FloatParamMemory rebuilt("", 0.8f, {0, 1});
    holder.AddFloatParam("Mix.Wet", &rebuilt);
    // The same pointer comes back after the rebuild, and reading through it gives the new
    // element's 0.8.
    EXPECT_EQ(std::any_cast<FloatParam*>(holder.ValueForKey("Mix.Wet")), stable);
    EXPECT_EQ(stable->Get(), 0.8f);

    auto modeValue = holder.ValueForKey("Mode");
    EXPECT_TRUE(std::any_cast<EnumParam*>(&modeValue));
    EXPECT_FALSE(holder.ValueForKey("Missing").has_value());

    std::vector<std::string> keys;
    for (const auto& key : holder.Keys())
        keys.push_back(key.ToStdString());
    // Rebinding and the refused float leave three keys. These names were added in alphabetical
    // order, so the check does not tell sorting from insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"Bypass", "Mix.Wet", "Mode"}));
}
