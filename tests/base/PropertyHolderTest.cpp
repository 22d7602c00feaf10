/*
 * Exercises PropertyHolder, a set of named, typed values with a change signal for each, together
 * with the style sheets and text converters that feed it. A property has a current value and a
 * specified value, and the specified one reaches the current one only while the property still
 * follows it. SetValue ends that following, whereas style classes and layout text go through the
 * specified value. Text changes hold their signal back until the caller fires it. The last test
 * covers the serializer alone.
 */
#include "base/PropertyHolder.h"
#include "PropertyTestSupport.h"
#include "base/PropertySerializer.h"
#include "base/StyleSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using Util::PropertyHolder;
using Util::StyleSheet;

namespace {

/// Counts the emissions of named properties' change signals.
class SignalCounter {
public:
    // The handler keeps a pointer to this counter, so no watched signal may fire once the counter
    // is gone.
    void watch(PropertyHolder& holder, const String& name)
    {
        PropertyHolder::ObtainSignal(holder.GetPropertySignal(name)).connect([this, name] { ++counts[name.c_str()]; });
    }
    // Reading a name that never fired inserts it with 0, so tests can compare without looking it
    // up first.
    std::map<std::string, int> counts;
};

enum class Justification { Left, Centre, Right };

} // namespace

TEST(PropertyHolder, RegistersOnceInOrder)
{
    PropertyHolder holder;
    EXPECT_EQ(holder.AddProperty("Margin", "Int", 4)->orderIndex, 1);
    EXPECT_EQ(holder.AddProperty("Title", "String", "Untitled")->orderIndex, 2);
    EXPECT_EQ(holder.AddProperty("Alpha", "Float", 1.0f)->orderIndex, 3);
    // A taken name is refused whatever the type, and the first registration keeps its value, type
    // and order number.
    EXPECT_EQ(holder.AddProperty("Margin", "Float", 2.0f), nullptr);

    EXPECT_EQ(holder.GetValue<int>("Margin").m_val, 4);
    // Reading as another type gives an invalid result instead of a converted number.
    EXPECT_FALSE(holder.GetValue<float>("Margin").m_bValid);
    EXPECT_EQ(holder.FindEntry("Margin")->second.typeName.m_val, "Int");
    EXPECT_EQ(holder.FindEntry("Margin")->second.orderIndex, 1);
    EXPECT_EQ(holder.GetValue<String>("Title").m_val, "Untitled");
    EXPECT_FALSE(holder.GetValue<int>("Absent").m_bValid);
    EXPECT_EQ(holder.FindEntry("Absent"), nullptr);
}

TEST(PropertyHolder, SetValueAlwaysNotifiesAndStopsFollowingTheStyle)
{
    auto styles = std::make_shared<StyleSheet>();
    styles->Set("Button", "Margin", "Int", std::any(9));
    PropertyHolder holder;
    holder.SetStyleSheet(styles);
    holder.AddProperty("Margin", "Int", 4);
    holder.AddProperty("Alpha", "Float", 1.0f);
    SignalCounter counter;
    counter.watch(holder, "Margin");
    counter.watch(holder, "Alpha");

    // Setting the value it already has still emits, so two equal calls count twice.
    EXPECT_TRUE(holder.SetValue("Margin", 4));
    EXPECT_TRUE(holder.SetValue("Margin", 4));
    EXPECT_EQ(counter.counts["Margin"], 2);

    // The type must match exactly: an int is not widened to float, and a refused call emits
    // nothing.
    EXPECT_FALSE(holder.SetValue("Alpha", 3)); // an int for a float property
    EXPECT_EQ(counter.counts["Alpha"], 0);
    EXPECT_EQ(holder.GetValue<float>("Alpha").m_val, 1.0f);
    EXPECT_FALSE(holder.SetValue("Absent", 1));

    // Both properties stopped following: the style class reaches only the specified value.
    holder.AddStyleClass("Button");
    // The sheet's 9 lands in specifiedValue only. The current value stays 4 and the count stays 2,
    // because nothing visible changed.
    EXPECT_EQ(holder.GetValue<int>("Margin").m_val, 4);
    EXPECT_EQ(std::any_cast<int>(holder.FindEntry("Margin")->second.specifiedValue), 9);
    EXPECT_EQ(counter.counts["Margin"], 2);
}

TEST(PropertyHolder, StyleClassesApplyOnceLaterClassesWinAndAConflictStops)
{
    auto styles = std::make_shared<StyleSheet>();
    styles->Set("Window", "Margin", "Int", std::any(1));
    styles->Set("Button", "Margin", "Int", std::any(2));
    styles->Set("Button", "Title", "Float", std::any(5.0f)); // a float for a String property
    PropertyHolder holder;
    holder.SetStyleSheet(styles);
    holder.SetStyleSheet(std::make_shared<StyleSheet>()); // ignored: the first sheet stays
    EXPECT_EQ(holder.GetStyleSheet(), styles);

    holder.AddStyleClass("Window");
    holder.AddStyleClass("Button");
    // A styled property registered after the classes picks up their value at once. Window gives 1,
    // Button was added later and gives 2, and the default 0 is not used.
    EXPECT_EQ(holder.AddStyledProperty("Margin", "Int", 0)->value.type(), typeid(int));
    EXPECT_EQ(holder.GetValue<int>("Margin").m_val, 2);
    // No class gives a String title, so the default stands.
    holder.AddStyledProperty("Title", "String", "Plain");
    EXPECT_EQ(holder.GetValue<String>("Title").m_val, "Plain");

    // Applying a class again does nothing, even after the sheet changed.
    styles->Set("Window", "Margin", "Int", std::any(7));
    // Were Window applied again, it would now be the latest class and Margin would become 7. The
    // list of classes gets no second entry either.
    holder.AddStyleClass("Window");
    EXPECT_EQ(holder.GetValue<int>("Margin").m_val, 2);
    EXPECT_EQ(holder.GetStyleClasses(), (std::vector<String>{"Window", "Button"}));

    // A conflicting entry ends the class: whichever property comes after it is left alone.
    PropertyHolder second;
    second.SetStyleSheet(styles);
    second.AddProperty("Margin", "Int", 0);
    second.AddProperty("Title", "String", "Plain");
    // The outcome depends on the order in which the holder walks its properties, which this test
    // does not fix. If Title comes first, its conflict stops the class before Margin, which keeps
    // 0 without a signal. Otherwise Margin has already become 2 and fired once.
    const bool titleFirst = second.GetProperties().begin()->first == "Title";
    SignalCounter counter;
    counter.watch(second, "Margin");
    second.AddStyleClass("Button");
    EXPECT_EQ(second.GetValue<int>("Margin").m_val, titleFirst ? 0 : 2);
    EXPECT_EQ(counter.counts["Margin"], titleFirst ? 0 : 1);
    EXPECT_EQ(second.GetValue<String>("Title").m_val, "Plain");
}

TEST(PropertyHolder, LayoutTextSetsTheSpecifiedValueAndNotifiesInRegistrationOrder)
{
    Util::PropertySerializer serializer;
    TestSupport::registerPlainConverters(serializer);
    PropertyHolder holder;
    holder.AddProperty("Margin", "Int", 0);
    // This property has no type name, which is enough to make it refuse any text below, even
    // though it holds an int.
    holder.AddProperty("Untyped", checked_value<String>(), 0);
    holder.AddProperty("Alpha", "Float", 1.0f);
    std::vector<std::string> fired;
    for (const char* name : {"Margin", "Alpha"})
        PropertyHolder::ObtainSignal(holder.GetPropertySignal(name)).connect([&fired, name] { fired.push_back(name); });

    std::vector<PropertyHolder::PendingChange> pending;
    // Alpha is read before Margin on purpose: the signals must follow registration order, not
    // reading order. The values are in place before any signal fires, so a handler can see the
    // whole new state.
    pending.push_back(holder.DeserializeProperty(serializer, "Alpha", "Float", "0.25"));
    pending.push_back(holder.DeserializeProperty(serializer, "Margin", "Int", "6"));
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(holder.GetValue<int>("Margin").m_val, 6);
    EXPECT_TRUE(holder.FindEntry("Margin")->second.specified);

    // Pending changes compare by registration order, which puts Margin (1) ahead of Alpha (3).
    std::sort(pending.begin(), pending.end());
    for (auto& change : pending) {
        ASSERT_TRUE(change.IsValid());
        change.Fire();
        // The second call does nothing, since a change fires at most once.
        change.Fire();
    }
    EXPECT_EQ(fired, (std::vector<std::string>{"Margin", "Alpha"}));

    struct Refused {
        const char* name;
        const char* type;
        const char* text;
    };
    // Text is refused when the property is absent or untyped, when the type name differs from the
    // registered one, or when the text does not parse. A refusal yields an invalid change and
    // leaves the value as it was, so Margin is still 6.
    for (const Refused& r :
        {Refused{"Untyped", "Int", "3"}, Refused{"Margin", "Float", "3"}, Refused{"Margin", "Int", "three"},
            Refused{"Margin", "Gradient", "3"}, Refused{"Absent", "Int", "3"}, Refused{"Alpha", "Int", "3"}}) {
        const PropertyHolder::PendingChange change = holder.DeserializeProperty(serializer, r.name, r.type, r.text);
        EXPECT_FALSE(change.IsValid()) << r.name << " " << r.type << " " << r.text;
    }
    EXPECT_EQ(holder.GetValue<int>("Untyped").m_val, 0);
    EXPECT_FALSE(holder.FindEntry("Untyped")->second.specified);
    EXPECT_EQ(holder.GetValue<int>("Margin").m_val, 6);
}

TEST(PropertyHolder, WritesBackOnlyPropertiesSetFromText)
{
    Util::PropertySerializer serializer;
    TestSupport::registerPlainConverters(serializer);
    PropertyHolder holder;
    holder.AddProperty("Margin", "Int", 0);
    holder.AddProperty("Color", "Hex", 0u);
    holder.AddProperty("Alpha", "Float", 1.0f);
    holder.AddProperty("Shape", "Unwritable", 0);
    ASSERT_TRUE(holder.DeserializeProperty(serializer, "Margin", "Int", "12").IsValid());
    ASSERT_TRUE(holder.DeserializeProperty(serializer, "Color", "Hex", "ff8000").IsValid());
    // This marks Shape as specified without any text, so that it reaches the writing step.
    EXPECT_TRUE(holder.SetSpecified("Shape", true));
    EXPECT_FALSE(holder.SetSpecified("Absent", true));

    std::vector<PropertyHolder::SerializedProperty> written;
    // Shape is left out of the result, yet the call as a whole still reports true. Alpha is
    // missing because it was never specified.
    EXPECT_TRUE(holder.SerializeProperties(serializer, written));
    // Collecting into a map makes the comparison independent of the order of writing. Color comes
    // back as "FF8000" from "ff8000", so the text is made anew from the value.
    std::map<std::string, std::pair<std::string, std::string>> byName;
    for (const auto& p : written)
        byName[p.name.c_str()] = {p.typeName.c_str(), p.text.c_str()};
    EXPECT_EQ(byName,
        (std::map<std::string, std::pair<std::string, std::string>>{
            {"Color", {"Hex", "FF8000"}}, {"Margin", {"Int", "12"}}}));

    // A property never set from text still writes, but reports that it was not specified.
    String name = "untouched";
    String type;
    String text;
    // False covers two outcomes here. For Alpha the arguments are filled in, while for Shape,
    // which cannot be written, they are left alone, so the name tells them apart.
    EXPECT_FALSE(holder.SerializeProperty(serializer, *holder.FindEntry("Alpha"), name, type, text));
    EXPECT_EQ(name, "Alpha");
    name = "untouched";
    EXPECT_FALSE(holder.SerializeProperty(serializer, *holder.FindEntry("Shape"), name, type, text));
    EXPECT_EQ(name, "untouched");
}

TEST(PropertyHolder, UnknownNamesShareTheSpareSignalWhichNothingEmits)
{
    PropertyHolder holder;
    holder.AddProperty("Margin", "Int", 0);
    // The result is a reference to the slot itself, so comparing addresses shows whether two names
    // share it. A handler connected under an unknown name stays silent when Margin changes.
    PropertyHolder::SignalPointer& spare = holder.GetPropertySignal("Nope");
    EXPECT_EQ(&spare, &holder.GetPropertySignal("Other"));
    EXPECT_NE(&spare, &holder.GetPropertySignal("Margin"));
    int spareCount = 0;
    PropertyHolder::ObtainSignal(spare).connect([&spareCount] { ++spareCount; });
    holder.SetValue("Margin", 3);
    PropertyHolder::PropertyValue& record = holder.FindEntry("Margin")->second;
    EXPECT_EQ(&holder.GetPropertySignal(record), &holder.GetPropertySignal("Margin"));
    EXPECT_EQ(spareCount, 0);

    auto attachment = std::make_shared<int>(5);
    // The flag is false for a known property with no attachment and true for an unknown name, so a
    // null pointer alone does not tell the two apart.
    EXPECT_EQ(holder.GetAttachment("Margin"), (std::pair<std::shared_ptr<void>, bool>{nullptr, false}));
    EXPECT_EQ(holder.GetAttachment("Nope"), (std::pair<std::shared_ptr<void>, bool>{nullptr, true}));
    EXPECT_TRUE(holder.SetAttachment("Margin", attachment, true));
    EXPECT_EQ(holder.GetAttachment("Margin").first, attachment);
}

TEST(PropertyHolder, SpecifiedValueRules)
{
    PropertyHolder holder;
    PropertyHolder::PropertyValue& record = *holder.AddProperty("Margin", "Int", 0);
    SignalCounter counter;
    counter.watch(holder, "Margin");

    EXPECT_FALSE(holder.SetSpecifiedValue(record, std::any(2.0f))); // another type: nothing changes
    EXPECT_EQ(std::any_cast<int>(record.specifiedValue), 0);
    // While the property follows its specified value, both change together and the signal fires.
    EXPECT_TRUE(holder.SetSpecifiedValue(record, std::any(5)));
    EXPECT_EQ(holder.GetValue<int>("Margin").m_val, 5);
    EXPECT_EQ(counter.counts["Margin"], 1);

    holder.SetValue("Margin", 1);
    // After SetValue the specified value is still stored, but false reports that the current one
    // did not move. The count of 2 comes from the accepted 5 and from SetValue.
    EXPECT_FALSE(holder.SetSpecifiedValue(record, std::any(8)));
    EXPECT_EQ(std::any_cast<int>(record.specifiedValue), 8);
    EXPECT_EQ(holder.GetValue<int>("Margin").m_val, 1);
    EXPECT_EQ(counter.counts["Margin"], 2);
}

TEST(PropertySerializer, NamedEnumerationsRoundTripAndUnknownTypesFailQuietly)
{
    Util::PropertySerializer serializer;
    const char* const names[] = {"Left", "Centre", "Right"};
    // Names belong to enumerators by position, so "Centre" at index 1 stands for the value 1. A
    // second registration under the same type name is refused.
    EXPECT_TRUE(serializer.RegisterNamedEnumType<Justification>("Justification", names));
    EXPECT_FALSE(serializer.RegisterNamedEnumType<Justification>("Justification", names));
    ASSERT_NE(serializer.GetEnumNames("Justification"), nullptr);
    EXPECT_EQ(*serializer.GetEnumNames("Justification"), (std::vector<String>{"Left", "Centre", "Right"}));

    EXPECT_EQ(std::any_cast<Justification>(serializer.Deserialize("Justification", "Right")), Justification::Right);
    // Letter case is ignored when reading, but surrounding spaces are not trimmed.
    EXPECT_EQ(std::any_cast<Justification>(serializer.Deserialize("Justification", "rIGHT")), Justification::Right);
    EXPECT_FALSE(serializer.Deserialize("Justification", " Right").has_value());
    EXPECT_EQ(serializer.Serialize("Justification", std::any(Justification::Centre)).m_val, "Centre");
    // The value 7 lies beyond the three names and gives an invalid result, as does a plain int in
    // place of the enumeration.
    EXPECT_FALSE(serializer.Serialize("Justification", std::any(static_cast<Justification>(7))).m_bValid);
    EXPECT_FALSE(serializer.Serialize("Justification", std::any(1)).m_bValid);

    EXPECT_FALSE(serializer.Deserialize("Unknown", "1").has_value());
    EXPECT_FALSE(serializer.Serialize("Unknown", std::any(1)).m_bValid);
    EXPECT_EQ(serializer.GetEnumNames("Unknown"), nullptr);

    // Null converters are accepted at registration and throw only when used, as an empty
    // std::function does. An unregistered type fails without throwing.
    EXPECT_TRUE(serializer.RegisterType("Empty", nullptr, nullptr));
    EXPECT_THROW(serializer.Deserialize("Empty", "x"), std::bad_function_call);
    EXPECT_THROW(serializer.Serialize("Empty", std::any(1)), std::bad_function_call);
}
