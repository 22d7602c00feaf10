/*
 * Loads style sheets from JSON text and from a resource file, then reads the values back by class
 * and property name. Small helpers assemble the JSON, and a `PropertySerializer` filled with
 * converters turns each value into the type its entry names, so it has to be set up before a load.
 * Loading stores entries as it goes: a fault makes it return false but leaves the entries read so
 * far in the sheet.
 */
#include "base/StyleSheet.h"
#include "PropertyTestSupport.h"
#include "base/PropertySerializer.h"
#include "base/Resources.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <string>

using Util::StyleSheet;

namespace {

// `value` goes into the JSON as it stands, so the caller adds the quotes: "\"4\"" becomes a JSON
// string and "7" a number. This also lets tests pass an object or leave the text malformed.
std::string property(const char* name, const char* type, const std::string& value)
{
    return std::string("{\"PropertyName\":\"") + name + "\",\"PropertyType\":\"" + type + "\",\"Value\":" + value + "}";
}

std::string styleClass(const char* name, const std::string& properties)
{
    return std::string("{\"ClassName\":\"") + name + "\",\"Properties\":[" + properties + "]}";
}

std::string sheet(const std::string& classes) { return "{\"Classes\":[" + classes + "]}"; }

} // namespace

TEST(StyleSheet, LoadsTypedValuesAndLaterEntriesWin)
{
    Util::PropertySerializer serializer;
    TestSupport::registerPlainConverters(serializer);
    // The text opens with a `//` line, which strict JSON does not allow, so the loader has to
    // accept comments.
    const std::string text = "// shipped with the editor\n"
        + sheet(styleClass("Window", property("Margin", "Int", "\"4\"") + "," + property("Alpha", "Float", "\"0.5\""))
            + ","
            + styleClass("Button", property("Color", "Hex", "\"ff0000\"") + "," + property("Title", "String", "7"))
            + "," + styleClass("Button", property("Color", "Int", "\"12\"")));
    StyleSheet styles;
    ASSERT_TRUE(styles.Load(String(text.c_str()), serializer));
    // Five properties are listed, but "Color" of "Button" appears twice and counts once.
    EXPECT_EQ(styles.Size(), 4u);
    EXPECT_EQ(styles.GetProperty<int>("Window", "Margin").m_val, 4);
    EXPECT_EQ(styles.GetProperty<float>("Window", "Alpha").m_val, 0.5f);
    // A number where text belongs is taken as its text.
    EXPECT_EQ(styles.GetProperty<String>("Button", "Title").m_val, "7");
    // The second "Button" replaced value and type name of "Color".
    EXPECT_EQ(styles.GetProperty<int>("Button", "Color").m_val, 12);
    // The earlier Hex entry is gone completely, so asking for its unsigned type finds an `int` and
    // fails.
    EXPECT_FALSE(styles.GetProperty<unsigned>("Button", "Color").m_bValid);
    EXPECT_EQ(styles.Find("Button", "Color")->typeName, "Int");
    // Typed access never converts.
    EXPECT_FALSE(styles.GetProperty<int>("Window", "Alpha").m_bValid);
    EXPECT_FALSE(styles.GetProperty<int>("Window", "Absent").m_bValid);
    // "Margin" exists only under "Window"; the lookup does not fall back to another class.
    EXPECT_FALSE(styles.GetProperty<int>("Button", "Margin").m_bValid);

    StyleSheet empty;
    // A list without classes is a successful load, not a fault.
    EXPECT_TRUE(empty.Load(String(sheet("").c_str()), serializer));
    EXPECT_EQ(empty.Size(), 0u);
}

TEST(StyleSheet, StopsAtTheFirstFaultKeepingWhatCameBefore)
{
    Util::PropertySerializer serializer;
    TestSupport::registerPlainConverters(serializer);
    const std::string first = styleClass("Window", property("Margin", "Int", "\"4\""));
    const std::string before = property("Before", "Int", "\"1\"");
    const std::string after = property("After", "Int", "\"2\"");
    struct Case {
        const char* what;
        std::string text;
        size_t entriesKept;
    };
    // In the cases that keep one entry, it is either "Margin" from `first` or "Before" from the
    // faulty class itself. So entries are not rolled back, even within the class that fails. Where
    // the fault lies in the root or in "Classes", nothing has been stored yet.
    const Case cases[] = {
        {"class without Properties", sheet(first + ",{\"ClassName\":\"Button\"}"), 1},
        {"class without ClassName", sheet(first + ",{\"Properties\":[]}"), 1},
        {"null ClassName", sheet(first + ",{\"ClassName\":null,\"Properties\":[]}"), 1},
        {"unregistered type",
            sheet(styleClass("Button", before + "," + property("X", "Gradient", "\"a\"") + "," + after)), 1},
        {"text that does not convert", sheet(styleClass("Button", before + "," + property("X", "Int", "\"many\""))), 1},
        {"missing Value", sheet(styleClass("Button", before + ",{\"PropertyName\":\"X\",\"PropertyType\":\"Int\"}")),
            1},
        {"object as Value", sheet(styleClass("Button", before + "," + property("X", "Int", "{\"a\":1}") + "," + after)),
            1},
        {"list as PropertyName",
            sheet(styleClass("Button", before + ",{\"PropertyName\":[1],\"PropertyType\":\"Int\",\"Value\":\"1\"}")),
            1},
        {"object as ClassName", sheet(first + ",{\"ClassName\":{},\"Properties\":[]}"), 1},
        {"property that is not an object", sheet(styleClass("Button", before + ",3")), 1},
        {"class that is not an object", sheet(first + ",\"Button\""), 1},
        {"Classes is not a list", "{\"Classes\":5}", 0},
        {"no Classes", "{\"Styles\":[]}", 0},
        {"not JSON", "{\"Classes\":[", 0},
        {"root is a list", "[1]", 0},
    };
    for (const Case& c : cases) {
        // A fresh sheet for each case keeps the entry counts from adding up.
        StyleSheet styles;
        EXPECT_FALSE(styles.Load(String(c.text.c_str()), serializer)) << c.what;
        EXPECT_EQ(styles.Size(), c.entriesKept) << c.what;
        // Where a case places "After" behind the fault, finding it would mean the loader skipped
        // the bad entry and went on instead of stopping.
        EXPECT_FALSE(styles.Find("Button", "After")) << c.what;
    }
}

TEST(StyleSheet, ReadsTheEditorResourceAndStaysEmptyWithoutIt)
{
    Util::PropertySerializer serializer;
    TestSupport::registerPlainConverters(serializer);
    TestSupport::TestHome home;
    const std::string folder = home.root() + "override/";
    Util::Resources resources;
    resources.SetOverrideFolder({String(folder.c_str()), true});

    StyleSheet missing;
    // No sheet has been written to the override folder yet, so the load must fail and leave the
    // sheet empty.
    EXPECT_FALSE(missing.LoadResource(resources, serializer));
    EXPECT_EQ(missing.Size(), 0u);

    ASSERT_TRUE(TestSupport::writeFile(
        folder + StyleSheet::kResourceName, sheet(styleClass("Knob", property("Size", "Int", "\"48\"")))));
    StyleSheet styles;
    // Uses the same `resources` object that missed the file a moment ago, so an earlier miss must
    // not be remembered.
    EXPECT_TRUE(styles.LoadResource(resources, serializer));
    EXPECT_EQ(styles.GetProperty<int>("Knob", "Size").m_val, 48);
}
