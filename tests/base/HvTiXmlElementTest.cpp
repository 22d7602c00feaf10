#include "base/HvTiXmlElement.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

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

namespace {

/// How deep the parsed document's elements nest.
std::size_t treeDepth(const TiXmlNode& node)
{
    std::size_t deepest = 0;
    for (const TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling())
        deepest = std::max(deepest, treeDepth(*child));
    return node.ToElement() ? deepest + 1 : deepest;
}

std::string nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<Preset Name=\"x\">";
    for (int i = 0; i < levels; ++i)
        text += "</Preset>";
    return text;
}

} // namespace

TEST(HvTiXmlDocument, ADocumentNestedBeyondAnyOfOursIsRefusedBeforeTheParserDescends)
{
    // Deep enough to run the parser off the stack of the thread that reads it.
    for (const int levels : {60000, HvTiXmlDocument::kMaxElementDepth + 1}) {
        const std::string text = nested(levels);
        TiXmlDocument document;
        EXPECT_FALSE(HvTiXmlDocument::Parse(document, text.data(), text.size())) << levels;
        EXPECT_TRUE(document.Error()) << levels;
        EXPECT_NE(std::string(document.ErrorDesc()), "") << levels;
        EXPECT_EQ(document.FirstChild(), nullptr) << levels;
    }
    const std::string deepest = nested(HvTiXmlDocument::kMaxElementDepth);
    TiXmlDocument document;
    ASSERT_TRUE(HvTiXmlDocument::Parse(document, deepest.data(), deepest.size()));
    EXPECT_EQ(treeDepth(document), std::size_t(HvTiXmlDocument::kMaxElementDepth));
}

TEST(HvTiXmlDocument, TheDepthCountsElementsAsTheParserNestsThem)
{
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"<?xml version=\"1.0\"?><a><b/><c><d/></c></a>", 3},
        {"<a x=\"</a>\" y='/>'><b></b></a>", 2},
        {"<a><!-- <b><c> --><![CDATA[<d><e>]]><!DOCTYPE <f>></a>", 1},
        {"<a><b><c>", 3}, // never closed: the parser still went down
        {"<a>< b></a><c/>", 1}, // "< b" opens nothing
        {"</x></x><a><b/></a>", 2}, // stray end tags outside every element
        // A three-byte lead byte in text takes the "</" after it along: the parser stays inside <a>.
        {"<a>\xE9</a><a>\xE9</a><a></a></a></a>", 3},
        // So does a four-byte lead before a quote, which keeps the value open.
        {"<a x=\"\xF0\"\"><b></b>\"></a>", 1},
    };
    for (const auto& [text, depth] : cases)
        EXPECT_EQ(HvTiXmlDocument::ElementDepth(text), depth) << text;
}

TEST(HvTiXmlDocument, TheDepthIsNeverBelowWhatTheParserBuildsFromRandomPieces)
{
    // Pieces of every construct the parser treats on its own, put together at random: whatever it makes
    // of the result, it never nests deeper than the scan said.
    const char* const pieces[] = {"<a>", "</a>", "<b/>", "<c x=", "\"", "'", "=", " ", ">", "/", "<", "</", "<!--",
        "-->", "<![CDATA[", "]]>", "<!", "<?xml version=", "?>", "\xE9", "\xF0", "\xC3", "\xEF\xBB\xBF", "&#x41;",
        "&amp;", "text", "<_d y='1'>", "\n"};
    std::uint32_t seed = 20261230;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const std::uint32_t count = 1 + next() % 40;
        for (std::uint32_t i = 0; i < count; ++i)
            text += pieces[next() % std::size(pieces)];
        TiXmlDocument document;
        document.Parse((text + std::string(4, '\0')).c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_GE(HvTiXmlDocument::ElementDepth(text), treeDepth(document)) << text;
    }
}
