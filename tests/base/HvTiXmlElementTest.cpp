#include "base/HvTiXmlElement.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

namespace {

/// The first element of a parsed document.
class Element {
public:
    explicit Element(const char* xml)
    {
        m_document.Parse(xml);
        EXPECT_FALSE(m_document.Error()) << xml;
    }
    const TiXmlElement& operator*() const { return *m_document.RootElement(); }

private:
    TiXmlDocument m_document;
};

} // namespace

TEST(HvTiXmlElement, FindsAttributesByExactOrFoldedName)
{
    const Element element(R"(<Knob Name="Gain" NAME="second" name="third" Size="12px" Empty=""/>)");
    struct Case {
        const char* name;
        bool caseSensitive;
        const char* expected; // null: no attribute
    };
    const Case cases[] = {
        {"Name", true, "Gain"},
        {"NAME", true, "second"},
        {"name", true, "third"},
        {"nAmE", true, nullptr},
        {"nAmE", false, "Gain"}, // the first in document order
        {"size", false, "12px"},
        {"size", true, nullptr},
        {"Nam", true, nullptr},
        {"Names", false, nullptr},
    };
    for (const Case& c : cases) {
        const TiXmlAttribute* found = HvTiXmlAttributeSet::Find(*element, c.name, c.caseSensitive);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.name;
            EXPECT_TRUE(HvTiXmlElement::AttributeString(*element, c.name, c.caseSensitive).IsEmpty()) << c.name;
        } else {
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_STREQ(found->Value(), c.expected);
            EXPECT_EQ(HvTiXmlElement::AttributeString(*element, c.name, c.caseSensitive), c.expected);
        }
    }
    EXPECT_TRUE(HvTiXmlElement::AttributeString(*element, "Empty", true).IsEmpty());
}

TEST(HvTiXmlElement, FindAttributeStringReadsTheLeadingInteger)
{
    const Element element(R"(<Panel Width="12abc" Offset="  -7 px" Label="none" Empty="" Huge="99999999999999"/>)");
    struct Case {
        const char* name;
        const char* text;
        int number;
    };
    const Case cases[] = {
        {"Width", "12abc", 12},
        {"Offset", "  -7 px", -7},
        {"Label", "none", 0},
        {"Empty", "", 0},
        {"Absent", "", 0},
        {"width", "", 0}, // names match byte for byte here
        {"Huge", "99999999999999", 2147483647},
    };
    for (const Case& c : cases) {
        int number = -12345;
        EXPECT_EQ(HvTiXmlElement::FindAttributeString(*element, c.name, &number), c.text) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
        EXPECT_EQ(HvTiXmlElement::FindAttributeString(*element, c.name), c.text) << c.name;
    }

    const Element bare("<Bare/>");
    EXPECT_EQ(HvTiXmlAttributeSet::Find(*bare, "x", false), nullptr);
    EXPECT_TRUE(HvTiXmlElement::AttributeString(*bare, "x", true).IsEmpty());
    int number = 5;
    EXPECT_EQ(HvTiXmlElement::FindAttributeString(*bare, "x", &number), "");
    EXPECT_EQ(number, 0);
}
