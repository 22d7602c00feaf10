/*
 * Checks how layout XML becomes placements, metrics, names, paths and property values, and how it
 * is written back. Most tests parse a literal through parseText or Snippet, hand the element to
 * one Format reader and compare the result. Properties take two steps, which the LayoutProperties
 * fixture makes visible: reading sets the value and returns a pending change, and a later call
 * sends the notifications. The last tests save into a TestHome folder and look at what is on disk.
 */
#include "ui/core/LayoutFormat.h"

#include "base/PropertySerializer.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/core/PropertyTypes.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <cstring>
#include <filesystem>

namespace {

using namespace UI;
namespace Format = UI::LayoutFormat;

// A failed parse is recorded but still returns null, and the callers dereference the result, so
// malformed text goes to Format::parse directly.
std::unique_ptr<TiXmlDocument> parseText(const char* text)
{
    std::unique_ptr<TiXmlDocument> document = Format::parse(text, std::strlen(text));
    EXPECT_NE(document, nullptr) << text;
    return document;
}

/// The first element of a one-element snippet.
struct Snippet {
    // The member owns the tree, so the reference from element() is valid only while the Snippet
    // lives. A temporary lasts to the end of its full expression, which is enough for
    // readMetrics(Snippet(text).element()).
    explicit Snippet(const char* text)
        : document(parseText(text))
    {
    }
    const TiXmlElement& element() const { return *document->FirstChildElement(); }
    std::unique_ptr<TiXmlDocument> document;
};

TEST(LayoutFormat, AcceptsOnlyTheExactDocumentType)
{
    EXPECT_EQ(Format::rootElementName(), String("HvCanvasLayout-1"));
    ScopedLayoutDiagnostics diagnostics;
    EXPECT_NE(Format::layoutRoot(*parseText("<HvCanvasLayout-1/>")), nullptr);
    for (const char* text : {"<HvCanvasLayout-2/>", "<hvcanvaslayout-1/>", "<HvCanvasLayout/>", "<Layout/>"})
        EXPECT_EQ(Format::layoutRoot(*parseText(text)), nullptr) << text;
    EXPECT_TRUE(diagnostics.contains("Invalid document type: HvCanvasLayout-2"));
    // The 18 bytes are a whole start tag without its end tag; an unclosed root gives null instead
    // of a partial document.
    EXPECT_EQ(Format::parse("<HvCanvasLayout-1>", 18), nullptr);
    EXPECT_EQ(Format::parse("", 0), nullptr);
}

TEST(LayoutFormat, ParsesBytesThatAreNotZeroTerminated)
{
    const char bytes[] = {'<', 'A', '/', '>', 'x', 'y', 'z'};
    // Only the four bytes of "<A/>" belong to the text. A parser that looked for a terminating
    // zero would run through "xyz" and past the array.
    std::unique_ptr<TiXmlDocument> document = Format::parse(bytes, 4);
    ASSERT_NE(document, nullptr);
    EXPECT_STREQ(document->FirstChildElement()->Value(), "A");
}

TEST(LayoutFormat, TextEndingInsideAMultiByteSequenceIsRefused)
{
    // In UTF-8, E9 announces three bytes, F0 four and C3 two, yet each text ends right after that
    // lead byte. Skipping ahead by the announced length would pass the end.
    for (const char* text : {"<HvCanvasLayout-1 \xE9", "<HvCanvasLayout-1><Child \xF0", "<\xC3"})
        EXPECT_EQ(Format::parse(text, std::strlen(text)), nullptr) << text;
}

TEST(LayoutFormat, ReadsIntegersAsLeadingDecimalNumbers)
{
    // An empty checked_value means that no number was found, unlike a valid 0. Trailing text is
    // ignored, so "12px" gives 12, and numbers too large for an int stop at its limits instead of
    // wrapping.
    const struct {
        const char* text;
        checked_value<int> expected;
    } cases[] = {
        {"12", 12},
        {"  -3", -3},
        {"+7", 7},
        {"12px", 12},
        {"0", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"", {}},
        {"abc", {}},
        {"-", {}},
        {" ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::parseInteger(c.text), c.expected) << '"' << c.text << '"';
}

TEST(LayoutFormat, PlacementNeedsTheExactAttributeNames)
{
    const Snippet upper(R"(<Child Name="A" X="5" Y="-6" Width="70" Height="wide"/>)");
    EXPECT_TRUE(Format::hasPlacement(upper.element()));
    // The text "wide" is no number and gives height 0. Rect holds left, right, top, bottom with
    // both ends included, so right is 5 + 70 - 1 = 74 and bottom is -6 + 0 - 1 = -7, one above the
    // top.
    EXPECT_EQ(Format::readPlacement(upper.element()), (Format::Placement{5, -6, 70, 0}));
    EXPECT_EQ(Format::readPlacement(upper.element()).rect(), Rect(5, 74, -6, -7));

    const Snippet lower(R"(<Child Name="A" x="5" y="6" width="70" height="80"/>)");
    EXPECT_FALSE(Format::hasPlacement(lower.element()));
    EXPECT_EQ(Format::readPlacement(lower.element()), (Format::Placement{0, 0, 0, 0}));

    EXPECT_FALSE(Format::hasPlacement(Snippet(R"(<Child X=""/>)").element()));

    // Positions and sizes beyond any screen are held to 2^24, so that edges and offsets cannot overflow.
    const Snippet huge(R"(<Child Name="A" X="99999999999" Y="-99999999999" Width="16777217" Height="-2147483648"/>)");
    // The width is one above 2^24 = 16777216 and is cut to it. Right is then 16777216 + 16777216 -
    // 1 = 33554431, which still fits an int.
    EXPECT_EQ(Format::readPlacement(huge.element()), (Format::Placement{16777216, -16777216, 16777216, -16777216}));
    EXPECT_EQ(Format::readPlacement(huge.element()).rect(), Rect(16777216, 33554431, -16777216, -33554433));
}

TEST(LayoutFormat, MetricsStopAtTheFirstGap)
{
    // Indexes are read upwards from 0 until one is missing, empty or not a number. Metric0="4"
    // with Metric2="9" gives {4}, so a later value does not move into an earlier place.
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {R"(<C Metric0="4" Metric2="9"/>)", {4}},
        {R"(<C Metric0="1" Metric1="-2" Metric2="3"/>)", {1, -2, 3}},
        {R"(<C Metric0="1" Metric1="" Metric2="3"/>)", {1}},
        {R"(<C Metric0="one" Metric1="2"/>)", {}},
        {R"(<C metric0="1"/>)", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::readMetrics(Snippet(c.text).element()), c.expected) << c.text;
}

TEST(LayoutFormat, NameComesFromTheAttributeOrElseTheText)
{
    // An empty Name counts as missing. Text counts only when it comes first: "Panel" after a
    // Property child gives an empty name.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"(<Child Name="Knob"/>)", "Knob"},
        {R"(<Child>Panel</Child>)", "Panel"},
        {R"(<Child Name="">Panel</Child>)", "Panel"},
        {R"(<Child Name="Knob">Panel</Child>)", "Knob"},
        {R"(<Child><Property Name="A"/>Panel</Child>)", ""},
        {R"(<Child name="Knob"/>)", ""},
        {R"(<Child/>)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::readName(Snippet(c.text).element()), String(c.expected)) << c.text;
}

TEST(LayoutFormat, OnlyLowerCaseTrueHides)
{
    // There are three outcomes: a missing or empty attribute gives Reshow, "true" gives Hide, and
    // other text gives Keep, even "True" and "1".
    const struct {
        const char* text;
        Format::Hidden expected;
    } cases[] = {
        {R"(<Child Hidden="true"/>)", Format::Hidden::Hide},
        {R"(<Child Hidden="True"/>)", Format::Hidden::Keep},
        {R"(<Child Hidden="1"/>)", Format::Hidden::Keep},
        {R"(<Child Hidden="false"/>)", Format::Hidden::Keep},
        {R"(<Child Hidden=""/>)", Format::Hidden::Reshow},
        {R"(<Child/>)", Format::Hidden::Reshow},
        {R"(<Child hidden="true"/>)", Format::Hidden::Reshow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::readHidden(Snippet(c.text).element()), c.expected) << c.text;
}

TEST(LayoutFormat, KeysMayNotLeaveTheLayoutFolder)
{
    EXPECT_EQ(Format::pathForKey("UI/Layout", "Main"), checked_value<String>("UI/Layout/Main.layout"));
    EXPECT_EQ(Format::pathForKey("UI/Layout", "Panels/Synth"), checked_value<String>("UI/Layout/Panels/Synth.layout"));
    EXPECT_EQ(Format::pathForKey("UI/Layout", "..."), checked_value<String>("UI/Layout/....layout"));
    // Both slash kinds separate parts, and a part that is exactly ".." is refused even where the
    // path would not leave the folder, as in "a/..". The "..." above is an ordinary name.
    for (const char* key : {"", "..", "../Main", "Panels/../../Main", "..\\Main", "a\\..\\..\\b", "a/.."})
        EXPECT_FALSE(Format::pathForKey("UI/Layout", key).IsValid()) << key;
}

/// A holder with three properties registered in the order Alpha, Beta, Gamma, each logging its changes.
class LayoutProperties : public ::testing::Test {
protected:
    LayoutProperties()
    {
        UI::registerStandardPropertyTypes(serializer);
        holder.AddProperty<int>("Alpha", PropertyType::kInt, 1);
        holder.AddProperty<String>("Beta", PropertyType::kString, String("b"));
        holder.AddProperty<unsigned>("Gamma", PropertyType::kColor, 0xFF000000u);
        for (const char* name : {"Alpha", "Beta", "Gamma"}) {
            Util::PropertyHolder::ObtainSignal(holder.GetPropertySignal(name)).connect([this, name] {
                notified.push_back(name);
            });
        }
    }

    // readProperty has set the value in the holder by the time it returns; the change carries only
    // the notification still owed. Refused elements give an invalid change and are dropped.
    std::vector<Util::PropertyHolder::PendingChange> readAll(const TiXmlElement& parent)
    {
        std::vector<Util::PropertyHolder::PendingChange> changes;
        for (const TiXmlElement* element = parent.FirstChildElement(); element;
             element = element->NextSiblingElement()) {
            Util::PropertyHolder::PendingChange change = Format::readProperty(serializer, holder, *element);
            if (change.IsValid())
                changes.push_back(std::move(change));
        }
        return changes;
    }

    Util::PropertySerializer serializer;
    Util::PropertyHolder holder;
    std::vector<std::string> notified;
};

TEST_F(LayoutProperties, SetInDocumentOrderAndNotifyInRegistrationOrder)
{
    const Snippet layout(R"(<Child>
        <Property Name="Beta" Type="String" Value="from layout"/>
        <Property Name="Alpha" Type="Int" Value="42"/>
    </Child>)");
    std::vector<Util::PropertyHolder::PendingChange> changes = readAll(layout.element());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(holder.GetValue<int>("Alpha"), checked_value<int>(42));
    EXPECT_EQ(holder.GetValue<String>("Beta"), checked_value<String>("from layout"));
    EXPECT_TRUE(notified.empty()) << "nothing notifies before the element is complete";

    // The document sets Beta first, but Alpha was registered first and is notified first. The
    // second call gets the same vector, whose changes have already been sent.
    Format::notifyInRegistrationOrder(changes);
    EXPECT_EQ(notified, (std::vector<std::string>{"Alpha", "Beta"}));
    Format::notifyInRegistrationOrder(changes);
    EXPECT_EQ(notified.size(), 2u) << "a change notifies once";
}

TEST_F(LayoutProperties, RefusedPropertiesChangeNothing)
{
    ScopedLayoutDiagnostics diagnostics;
    // The reasons, line by line: Alpha is registered as an int, not a float; "many" is no integer;
    // Delta is not in the holder; no type is called Mystery; the name is empty; the type is empty;
    // the element is not a Property. Messages quote the type, so the two "Int" entries belong to
    // "many" and Delta.
    const Snippet layout(R"(<Child>
        <Property Name="Alpha" Type="Float" Value="2.5"/>
        <Property Name="Alpha" Type="Int" Value="many"/>
        <Property Name="Delta" Type="Int" Value="3"/>
        <Property Name="Beta" Type="Mystery" Value="x"/>
        <Property Name="" Type="Int" Value="3"/>
        <Property Name="Alpha" Type="" Value="3"/>
        <Value Name="Alpha" Type="Int" Value="3"/>
    </Child>)");
    EXPECT_TRUE(readAll(layout.element()).empty());
    EXPECT_EQ(holder.GetValue<int>("Alpha"), checked_value<int>(1));
    EXPECT_EQ(holder.GetValue<String>("Beta"), checked_value<String>("b"));
    // Unnamed or untyped elements are ignored quietly; the four that named a property are reported.
    EXPECT_EQ(diagnostics.messages(),
        (std::vector<String>{"Unhandled property type \"Float\"", "Unhandled property type \"Int\"",
            "Unhandled property type \"Int\"", "Unhandled property type \"Mystery\""}));
}

TEST_F(LayoutProperties, WritesSetPropertiesInNameOrderAndReadsThemBack)
{
    // In colour text the digits after the dot are the alpha, the top byte of the number:
    // "223344.11" is 0x11223344. Gamma comes first here so that the written order, Beta then
    // Gamma, cannot simply be document order.
    const Snippet layout(R"(<Child>
        <Property Name="Gamma" Type="Color" Value="223344.11"/>
        <Property Name="Beta" Type="String" Value=""/>
    </Child>)");
    std::vector<Util::PropertyHolder::PendingChange> changes = readAll(layout.element());
    Format::notifyInRegistrationOrder(changes);

    TiXmlElement written("Child");
    Format::writeProperties(written, serializer, holder);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    written.Accept(&printer);
    // Alpha was never set from text, so it is not saved; the empty text is kept as an empty attribute.
    EXPECT_EQ(std::string(printer.CStr()),
        "<Child><Property Name=\"Beta\" Type=\"String\" Value=\"\" />"
        "<Property Name=\"Gamma\" Type=\"Color\" Value=\"223344.11\" /></Child>");

    // The start values differ from the saved ones, "b" against "" and 0 against 0x11223344, so the
    // checks pass only if the texts were really read.
    Util::PropertyHolder reread;
    reread.AddProperty<String>("Beta", PropertyType::kString, String("b"));
    reread.AddProperty<unsigned>("Gamma", PropertyType::kColor, 0u);
    for (const TiXmlElement* element = written.FirstChildElement(); element; element = element->NextSiblingElement())
        EXPECT_TRUE(Format::readProperty(serializer, reread, *element).IsValid());
    EXPECT_EQ(reread.GetValue<String>("Beta"), checked_value<String>(""));
    EXPECT_EQ(reread.GetValue<unsigned>("Gamma"), checked_value<unsigned>(0x11223344u));
}

TEST(LayoutFormat, WritesTheRectangleAsPositionAndSize)
{
    TiXmlElement element("Child");
    // Both ends count, so the width is 94 - (-5) + 1 = 100 and the height is 29 - 10 + 1 = 20.
    Format::writePlacement(element, Rect(-5, 94, 10, 29));
    EXPECT_EQ(Format::readPlacement(element), (Format::Placement{-5, 10, 100, 20}));
    EXPECT_TRUE(Format::carriesData(element));

    TiXmlElement nameOnly("Child");
    nameOnly.SetAttribute("Name", "A");
    EXPECT_FALSE(Format::carriesData(nameOnly));
    // LinkEndChild passes ownership to nameOnly, so the child must come from new and is not
    // deleted here.
    nameOnly.LinkEndChild(new TiXmlElement("Property"));
    EXPECT_TRUE(Format::carriesData(nameOnly));
}

TEST(LayoutFormat, SavesBesideTheOldFileAndRenamesOverIt)
{
    TestSupport::TestHome home;
    const std::string folder = home.tempFolder() + "layouts/";
    std::filesystem::create_directories(folder);
    const String path(folder + "Main.layout");
    ASSERT_TRUE(TestSupport::writeFile(path.ToStdString(), "old"));

    std::unique_ptr<TiXmlDocument> document = Format::newDocument();
    TiXmlElement* root = Format::layoutRoot(*document);
    ASSERT_NE(root, nullptr);
    auto* child = new TiXmlElement("Child");
    // The name mixes UTF-8 letters outside ASCII with & and <, which XML has to escape; both must
    // survive the way to the file and back.
    child->SetAttribute("Name", "Gr\xC3\xBC\xC3\x9F & <Co>");
    Format::writePlacement(*child, Rect(1, 10, 2, 20));
    root->LinkEndChild(child);
    ASSERT_TRUE(Format::save(*document, path));

    const std::string saved = TestSupport::readFile(path.ToStdString());
    EXPECT_EQ(saved, Format::print(*document));
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" standalone=\"yes\" ?>", 0), 0u) << saved;
    // A single entry means that no temporary file stays beside the saved one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    // Needs xmllint on the machine. Its errors go into the captured output and echo runs only on
    // success, so a complaint or a missing tool changes the text and fails the check.
    EXPECT_EQ(TestSupport::commandOutput(
                  "xmllint --noout " + TestSupport::shellQuoted(path.ToStdString()) + " 2>&1 && echo valid"),
        "valid\n");

    std::unique_ptr<TiXmlDocument> reread = Format::parse(saved.data(), saved.size());
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(Format::readName(*Format::layoutRoot(*reread)->FirstChildElement()), String("Gr\xC3\xBC\xC3\x9F & <Co>"));
}

TEST(LayoutFormat, SavingIntoAMissingFolderFailsAndCreatesNothing)
{
    TestSupport::TestHome home;
    const String path(home.tempFolder() + "absent/UI/Layout/Main.layout");
    ScopedLayoutDiagnostics diagnostics;
    // save does not create missing folders. The check of "absent", the topmost missing one, shows
    // that not even a part of the path was made.
    EXPECT_FALSE(Format::save(*Format::newDocument(), path));
    EXPECT_FALSE(std::filesystem::exists(home.tempFolder() + "absent"));
    EXPECT_TRUE(diagnostics.contains(String("Can't save XML file %1").Arg(path)));
}

} // namespace
