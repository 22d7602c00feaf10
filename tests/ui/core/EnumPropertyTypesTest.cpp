/*
 * Registers enumerations as named property types and checks how their values pass through text,
 * property holders and style sheets. A serializer maps a type name to one C++ enumeration and its
 * list of names; reading yields a std::any holding that enumeration, and writing needs a std::any
 * of exactly the same one. Registrations belong to one serializer, so each has to be set up before
 * its types can be used.
 */
#include "ui/core/EnumPropertyTypes.h"

#include "base/PropertyHolder.h"
#include "base/StyleSheet.h"

#include <gtest/gtest.h>

#include <any>
#include <vector>

namespace {

// The pointer form of any_cast gives null instead of throwing. Text that was refused and a value
// of some other type therefore both come back as an invalid result.
template <typename T>
checked_value<T> readAs(const Util::PropertySerializer& serializer, const String& typeName, const char* text)
{
    const std::any value = serializer.Deserialize(typeName, text);
    const T* held = std::any_cast<T>(&value);
    return held ? checked_value<T>(*held, true) : checked_value<T>();
}

TEST(EnumPropertyTypes, NamesReadInAnyLetterCaseButNotWithBlanks)
{
    Util::PropertySerializer serializer;
    ASSERT_TRUE(UI::ensureEnumPropertyType<UI::BorderStyle>(serializer));
    const String& type = UI::EnumPropertyType<UI::BorderStyle>::typeName;
    EXPECT_EQ(type, "Border Style");
    for (const char* text : {"rounded rect", "ROUNDED RECT", "Rounded Rect"})
        EXPECT_EQ(readAs<UI::BorderStyle>(serializer, type, text),
            checked_value<UI::BorderStyle>(UI::BorderStyle::RoundedRect))
            << text;
    // Neither blanks nor shortened names are forgiven: the whole text has to match an entry apart
    // from letter case.
    EXPECT_FALSE(serializer.Deserialize(type, " Rounded Rect").has_value());
    EXPECT_FALSE(serializer.Deserialize(type, "Rounded").has_value());
    // Writing uses the spelling of the table, whatever letter case the value was read from.
    EXPECT_EQ(serializer.Serialize(type, std::any(UI::BorderStyle::RoundedRect)).m_val, "Rounded Rect");
    EXPECT_EQ(serializer.Serialize(type, std::any(UI::BorderStyle::RoundedRectShadowBottomRight)).m_val,
        "Rounded Rect Shadow Bottom Right");
    // A stray value outside the table, or another enumeration, is not written.
    EXPECT_FALSE(serializer.Serialize(type, std::any(static_cast<UI::BorderStyle>(6))).m_bValid);
    EXPECT_FALSE(serializer.Serialize(type, std::any(UI::HAlignment::Left)).m_bValid);
}

TEST(EnumPropertyTypes, SameNamesUnderDistinctTypesKeepTheirOwnEnumeration)
{
    Util::PropertySerializer serializer;
    UI::ensureEnumPropertyType<UI::HAlignment>(serializer);
    UI::ensureEnumPropertyType<UI::Justification>(serializer);
    const std::any alignment = serializer.Deserialize("TextHAlignment", "center");
    const std::any justification = serializer.Deserialize("MultiTextJustification", "center");
    ASSERT_NE(std::any_cast<UI::HAlignment>(&alignment), nullptr);
    ASSERT_NE(std::any_cast<UI::Justification>(&justification), nullptr);
    EXPECT_EQ(std::any_cast<UI::HAlignment>(alignment), UI::HAlignment::Center);
    EXPECT_EQ(std::any_cast<UI::Justification>(justification), UI::Justification::Center);
    // Both enumerations have a value named "center", yet a justification is refused under the
    // alignment type. The held C++ type decides, not the name or the number behind it.
    EXPECT_FALSE(serializer.Serialize("TextHAlignment", justification).m_bValid);
}

TEST(EnumPropertyTypes, EachCanvasRegistryRegistersOnceAndListsTheNames)
{
    Util::PropertySerializer first;
    Util::PropertySerializer second;
    EXPECT_TRUE(UI::ensureEnumPropertyType<UI::ButtonMode>(first));
    // False means that the type was there already, which is no error. The second serializer below
    // still answers true, because nothing is remembered across serializers.
    EXPECT_FALSE(UI::ensureEnumPropertyType<UI::ButtonMode>(first));
    EXPECT_TRUE(UI::ensureEnumPropertyType<UI::ButtonMode>(second));
    // A direct second registration is refused and leaves the names alone.
    const char* const other[] = {"A"};
    EXPECT_FALSE(first.RegisterNamedEnumType<UI::ButtonMode>("Button Mode", other));

    ASSERT_NE(first.GetEnumNames("Button Mode"), nullptr);
    EXPECT_EQ(*first.GetEnumNames("Button Mode"),
        (std::vector<String>{"MODE_DEFAULT", "MODE_STICKY", "MODE_EMITONMOUSEPRESS", "MODE_TOGGLEONMOUSEPRESS",
            "MODE_TOGGLEONMOUSERELEASE"}));
    // The old name still reads, so the refused registration with its single name "A" has replaced
    // nothing.
    EXPECT_EQ(readAs<UI::ButtonMode>(first, "Button Mode", "mode_sticky"),
        checked_value<UI::ButtonMode>(UI::ButtonMode::Sticky));
}

TEST(EnumPropertyTypes, EveryTableMatchesItsEnumeration)
{
    Util::PropertySerializer serializer;
    ASSERT_TRUE(UI::ensureEnumPropertyType<UI::SliderScaleType>(serializer));
    ASSERT_TRUE(UI::ensureEnumPropertyType<UI::Orientation>(serializer));
    ASSERT_TRUE(UI::ensureEnumPropertyType<UI::DefaultFont>(serializer));
    // One enumeration may be registered under two type names, here "Font" and "Text Font", and
    // each of them then reads and writes the same values.
    ASSERT_TRUE(UI::ensureEnumPropertyType<UI::DefaultFont>(serializer, UI::kTextFontPropertyType));
    EXPECT_EQ(serializer.Serialize("Scale Type", std::any(UI::SliderScaleType::MirroredLog)).m_val, "Mirrored Log");
    EXPECT_EQ(readAs<UI::SliderScaleType>(serializer, "Scale Type", "ratio - log"),
        checked_value<UI::SliderScaleType>(UI::SliderScaleType::RatioLog));
    EXPECT_EQ(serializer.Serialize("Orientation", std::any(UI::Orientation::Vertical)).m_val, "Vertical");
    EXPECT_EQ(serializer.Serialize("Font", std::any(UI::DefaultFont::Monospace)).m_val, "DEFAULTFONT_MONOSPACE");
    EXPECT_EQ(readAs<UI::DefaultFont>(serializer, "Text Font", "DEFAULTFONT_NORMAL_BOLD"),
        checked_value<UI::DefaultFont>(UI::DefaultFont::NormalBold));
    // The counts catch a table that gains or loses an entry, which the few names checked above
    // could miss.
    EXPECT_EQ(serializer.GetEnumNames("Font")->size(), 17u);
    EXPECT_EQ(serializer.GetEnumNames("Scale Type")->size(), 8u);
}

TEST(EnumPropertyTypes, HolderAndStyleSheetKeepTheEnumerationType)
{
    Util::PropertyHolder holder;
    ASSERT_NE(holder.AddProperty("Scale Type", "Scale Type", UI::SliderScaleType::Log), nullptr);
    // A taken name gives null and changes nothing, so the value stays Log.
    EXPECT_EQ(holder.AddProperty("Scale Type", "Scale Type", UI::SliderScaleType::CubeRoot), nullptr);
    EXPECT_EQ(holder.GetValue<UI::SliderScaleType>("Scale Type"),
        checked_value<UI::SliderScaleType>(UI::SliderScaleType::Log));
    // The stored enumeration is not converted to its number, so asking for an int finds nothing
    // valid.
    EXPECT_FALSE(holder.GetValue<int>("Scale Type").m_bValid);

    Util::StyleSheet sheet;
    sheet.Set("SliderGroup", "Orientation", "UInt", std::any(1u));
    sheet.Set("SliderGroup", "Fixed Key Adjust Delta", "Checked Float", std::any(checked_value<float>(0.5f)));
    // The sheet holds the plain unsigned 1 under this name. It is not turned into an orientation,
    // so the lookup is invalid although the property exists.
    EXPECT_FALSE(sheet.GetProperty<UI::Orientation>("SliderGroup", "Orientation").m_bValid);
    // Two levels of validity meet here: the outer one tells that the property was found with the
    // right type, the inner one belongs to the stored value itself.
    EXPECT_EQ(sheet.GetProperty<checked_value<float>>("SliderGroup", "Fixed Key Adjust Delta"),
        checked_value<checked_value<float>>(checked_value<float>(0.5f)));
}

} // namespace
