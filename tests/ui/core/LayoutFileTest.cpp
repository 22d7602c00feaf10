/*
 * Loads window layouts from XML and saves them again, checking the resulting windows,
 * notifications, diagnostics and file bytes. Layout text goes either into a resource archive or
 * into a folder of edited copies; loading applies it to a tree of Probe windows, which record what
 * they are told in one global event list. One fixture supplies its own resources and environment,
 * a second adds a designer's tree to save, and a third goes through the process-wide resources, as
 * windows and frames do when they load by key. The event list is global, so the fixtures clear it
 * before each test.
 */
#include "ui/core/LayoutFile.h"

#include "base/PropertySerializer.h"
#include "base/Resources.h"
#include "controller/ValueRange.h"
#include "support/CommaLocale.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/DialogBase.h"
#include "ui/core/Frame.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/Window.h"
#include "ui/core/WindowFactory.h"
#include "ui/core/WindowFactoryRegistration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace {

using UI::Frame;
using UI::Rect;
using UI::Window;

/// Everything the windows below report, in the order it happened.
std::vector<std::string> events;

/// A window with two properties registered in the order Alpha, Beta, that reports their changes, its
/// metric changes and each time its layout is loaded.
class Probe : public Window {
public:
    Probe(Frame* frame, Window* parent, const String& name)
        : Window(frame, parent, name)
    {
        AddProperty<int>("Alpha", UI::PropertyType::kInt, 0);
        AddProperty<String>("Beta", UI::PropertyType::kString, String());
        AddProperty<float>("Scale", UI::PropertyType::kFloat, 1.0f);
        AddProperty<value_range<float>>("Span", UI::PropertyType::kFloatRange, value_range<float>{0.0f, 1.0f});
        // Only Alpha and Beta are connected, so changes to Scale and Span never appear in the
        // event list. The lambda keeps a bare pointer to the name, which works because string
        // literals last as long as the program.
        for (const char* property : {"Alpha", "Beta"}) {
            ObtainSignal(GetPropertySignal(property)).connect([this, property] {
                events.push_back(getName().ToStdString() + "." + property);
            });
        }
    }
    void layoutLoaded() override { events.push_back(getName().ToStdString() + " loaded"); }
    void metricChanged(unsigned index, int value) override
    {
        events.push_back(getName().ToStdString() + " metric" + std::to_string(index) + "=" + std::to_string(value));
    }
};

// A window kind that is not registered with a factory, so the writer can find no type name for it.
class Unlisted : public Window {
public:
    using Window::Window;
};

// The smallest dialog that can be created. The saved trees contain it to show that dialogs get no
// element in a layout file.
class TestDialog : public UI::Dialog::Base {
public:
    using Base::Base;
    void hideDialog() override { }
    bool handleKey(std::uint32_t, std::uint32_t, bool) override { return false; }
    bool handleKeyUp(std::uint32_t, std::uint32_t) override { return false; }
};

/// Writes a resource archive: each name with a zero, its offset and size (32-bit little-endian), a zero
/// ending the index, then the contents.
void writeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The contents start after the whole index, so its length is summed first: one byte for the
    // closing zero, and for each entry its name, a zero and eight bytes of numbers. A single entry
    // "UI/Layout/Main.layout" has 21 characters, which puts its contents at 1 + 21 + 1 + 8 = 31.
    std::size_t offset = 1;
    for (const auto& [name, bytes] : entries)
        offset += name.size() + 1 + 8;
    std::string index;
    std::string data;
    // Appends four bytes, lowest first: 31 becomes 1F 00 00 00.
    auto put32 = [&index](std::size_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            index.push_back(static_cast<char>((value >> shift) & 0xFF));
    };
    for (const auto& [name, bytes] : entries) {
        index += name;
        index.push_back('\0');
        // Offsets count from the start of the file, and data still holds only the earlier entries
        // here, so its size is the distance of this entry from the first. Appending the bytes
        // before this line would shift every offset.
        put32(offset + data.size());
        put32(bytes.size());
        data += bytes;
    }
    index.push_back('\0');
    ASSERT_TRUE(TestSupport::writeFile(path, index + data));
}

std::string layout(const std::string& body) { return "<HvCanvasLayout-1>" + body + "</HvCanvasLayout-1>"; }

/// A frame with a main window, the standard converters, a factory that knows "Window" and "Probe", and
/// resources of its own whose archive holds the given layouts.
class LayoutFiles : public ::testing::Test {
protected:
    LayoutFiles()
    {
        events.clear();
        UI::registerStandardPropertyTypes(serializer);
        UI::registerCanvasWindowTypes(&factory);
        // The name serves both directions: the loader looks up the Type of a NewChild by it, and
        // the writer puts it into that attribute.
        factory.registerType<Probe>(
            "Probe", [](Frame* frame, Window* parent, const String& name) { return new Probe(frame, parent, name); });
        main = new Probe(&frame, nullptr, "Main");
        // The environment holds plain pointers to the fixture's members and owns none of them.
        environment.frame = &frame;
        environment.factory = &factory;
        environment.serializer = &serializer;
        environment.resources = &resources;
        // Saving creates no folders, so the one that the edited copies and saved files go into has
        // to exist beforehand.
        std::filesystem::create_directories(editedFolder() + "UI/Layout");
    }

    // The archive is written before the base location is set to its bundle. Since this is a
    // helper, a failed assertion leaves only the helper and the calling test carries on.
    void embed(const std::vector<std::pair<std::string, std::string>>& layouts)
    {
        writeArchive(home.root() + "bundle/Resources/resources.resembed", layouts);
        ASSERT_TRUE(resources.SetBaseLocation(String(home.root() + "bundle/")));
    }

    // The trailing slash is part of the value, because relative paths are appended to it directly.
    std::string editedFolder() const { return home.root() + "edited/"; }
    String edited() const { return String(editedFolder()); }
    void edit(const std::string& relativePath, const std::string& text)
    {
        ASSERT_TRUE(TestSupport::writeFile(editedFolder() + relativePath, text));
    }
    std::string saved(const std::string& relativePath) const
    {
        return TestSupport::readFile(editedFolder() + relativePath);
    }

    TestSupport::TestHome home;
    Frame frame{nullptr, nullptr, nullptr, UI::Point(), "Frame", Rect(0, 399, 0, 299)};
    Util::PropertySerializer serializer;
    UI::WindowFactory factory;
    Util::Resources resources;
    UI::LayoutEnvironment environment;
    Probe* main = nullptr;
};

TEST_F(LayoutFiles, AppliesGeometryVisibilityMetricsPropertiesAndNewWindows)
{
    Probe* fixed = new Probe(&frame, main, "Fixed");
    // Setting a width in code makes it fixed, which the layout below then tries to override with
    // 50.
    fixed->setWidth(30);
    embed({{"UI/Layout/Main.layout", layout(R"(
        <Child Name="Main" X="10" Y="20" Width="300" Height="200" Metric0="7" Metric1="-2">
            <Child Name="Fixed" X="1" Y="2" Width="50" Height="60" Hidden="true"/>
            <NewChild Name="Extra" Type="Probe" X="5" Y="6" Width="7" Height="8">
                <Property Name="Beta" Type="String" Value="made"/>
            </NewChild>
            <Property Name="Alpha" Type="Int" Value="3"/>
        </Child>)")}});

    // Without a target window, the children of the file's root element are looked up by name among
    // the frame's top-level windows.
    ASSERT_TRUE(UI::loadLayoutFile(environment, String(), "UI/Layout/Main.layout", nullptr));
    // Rect is left, right, top, bottom with inclusive edges: X 10 and Width 300 end at 10 + 300 -
    // 1 = 309, Y 20 and Height 200 at 219.
    EXPECT_EQ(main->getRect(), Rect(10, 309, 20, 219));
    EXPECT_EQ(main->getLayoutRect(), Rect(10, 309, 20, 219));
    EXPECT_EQ(main->getMetrics(), (std::vector<std::int32_t>{7, -2}));
    EXPECT_EQ(main->GetValue<int>("Alpha"), checked_value<int>(3));

    // A fixed width wins over the file, but the layout rectangle keeps what the file said.
    EXPECT_EQ(fixed->getRect(), Rect(1, 30, 2, 61));
    EXPECT_EQ(fixed->getLayoutRect(), Rect(1, 50, 2, 61));
    EXPECT_FALSE(fixed->isVisible());
    EXPECT_TRUE(fixed->isHiddenByLayout());

    auto* extra = dynamic_cast<Probe*>(main->findChild("Extra"));
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->isCreatedByLayout());
    EXPECT_EQ(extra->getDynamicLayout(), Window::DynamicLayout::Full);
    EXPECT_EQ(extra->getRect(), Rect(5, 11, 6, 13));
    EXPECT_EQ(extra->GetValue<String>("Beta"), checked_value<String>("made"));

    // Children are finished, their properties notified and their layouts reported loaded, before the
    // parent's own properties arrive; metrics notify as they are applied.
    EXPECT_EQ(events,
        (std::vector<std::string>{"Main metric0=7", "Main metric1=-2", "Fixed loaded", "Extra.Beta", "Extra loaded",
            "Main.Alpha", "Main loaded"}));
}

TEST_F(LayoutFiles, NotifiesPropertiesInRegistrationOrderWhateverTheFileOrder)
{
    // The file gives Beta first. Since Alpha is still reported first, no notification may go out
    // until all the properties of the element have been read.
    embed({{"UI/Layout/Main.layout", layout(R"(<Child Name="Main">
        <Property Name="Beta" Type="String" Value="second"/>
        <Property Name="Alpha" Type="Int" Value="1"/>
    </Child>)")}});
    ASSERT_TRUE(UI::loadMediaLayout(environment, String(), "UI/Layout/Main.layout", nullptr));
    EXPECT_EQ(events, (std::vector<std::string>{"Main.Alpha", "Main.Beta", "Main loaded"}));
}

TEST_F(LayoutFiles, AnElementWithoutPositionStillHidesAndAppliesItsInside)
{
    Probe* inner = new Probe(&frame, main, "Inner");
    main->setRect(4, 5, 60, 70);
    // Attribute names are case-sensitive, so the lower-case x, y, width and height do not count
    // and Main has no position. Its metric and layout key are then ignored too, but Hidden and the
    // child elements still apply. The Stray element names an existing window, yet its X must not
    // move it: Inner ends at 3 + 9 - 1 = 11.
    embed({{"UI/Layout/Main.layout", layout(R"(
        <Child Name="Main" Hidden="true" Metric0="9" Layout="Other" x="1" y="1" width="2" height="2">
            <Child Name="Inner" X="3" Y="3" Width="9" Height="9"/>
            <Stray Name="Inner" X="0"/>
        </Child>)")}});
    ASSERT_TRUE(UI::loadMediaLayout(environment, String(), "UI/Layout/Main.layout", nullptr));
    EXPECT_EQ(main->getRect(), Rect(4, 63, 5, 74));
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(main->getMetrics().empty());
    EXPECT_TRUE(main->getLayoutKey().IsEmpty());
    EXPECT_EQ(main->getDynamicLayout(), Window::DynamicLayout::NamedChild);
    EXPECT_EQ(inner->getRect(), Rect(3, 11, 3, 11));
}

TEST_F(LayoutFiles, OnlyWindowsHiddenByALayoutAreShownAgain)
{
    Probe* byCode = new Probe(&frame, main, "ByCode");
    byCode->hide();
    // The value of Hidden must be exactly "true" to hide. "True" neither hides nor shows, so Odd
    // leaves Main as it finds it, visible the first time and hidden the second. Only an element
    // without the attribute, as in Show, brings a window back, and only if a layout hid it; ByCode
    // was hidden by a direct call and stays so.
    embed({{"UI/Layout/Hide.layout", layout(R"(<Child Name="Main" Hidden="true"/>)")},
        {"UI/Layout/Show.layout", layout(R"(<Child Name="Main"><Child Name="ByCode"/></Child>)")},
        {"UI/Layout/Odd.layout", layout(R"(<Child Name="Main" Hidden="True"/>)")}});
    ASSERT_TRUE(UI::loadMediaLayout(environment, String(), "UI/Layout/Odd.layout", nullptr));
    EXPECT_TRUE(main->isVisible());
    ASSERT_TRUE(UI::loadMediaLayout(environment, String(), "UI/Layout/Hide.layout", nullptr));
    EXPECT_FALSE(main->isVisible());
    ASSERT_TRUE(UI::loadMediaLayout(environment, String(), "UI/Layout/Odd.layout", nullptr));
    EXPECT_FALSE(main->isVisible());
    ASSERT_TRUE(UI::loadMediaLayout(environment, String(), "UI/Layout/Show.layout", nullptr));
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isHiddenByLayout());
    EXPECT_FALSE(byCode->isVisible());
}

TEST_F(LayoutFiles, BadElementsAreSkippedAndReportedWhileTheLoadSucceeds)
{
    // Four of these mistakes are reported and the rest pass in silence: a property directly under
    // the root when there is no target, a NewChild without a Type, a comment, loose text and a
    // Child without a name. Lost and Orphan go down with their parents and get no message of their
    // own.
    embed({{"UI/Layout/Main.layout", layout(R"(
        <Property Name="Alpha" Type="Int" Value="5"/>
        <Child Name="Ghost" X="1"><NewChild Name="Lost" Type="Probe"/></Child>
        <Child Name="Main">
            <NewChild Name="Odd" Type="Gadget" X="1"><NewChild Name="Orphan" Type="Probe" X="1"/></NewChild>
            <NewChild Name="Untyped" X="1"/>
            <NewChild Name="After" Type="Probe" X="2" Y="2" Width="3" Height="3"/>
            <Property Name="Alpha" Type="Int" Value="many"/>
        </Child>
        <Legacy/>
        <!-- a comment --> text
        <Child X="1"/>)")}});
    UI::ScopedLayoutDiagnostics diagnostics;
    ASSERT_TRUE(UI::loadLayoutFile(environment, String(), "UI/Layout/Main.layout", nullptr));
    EXPECT_EQ(diagnostics.messages(),
        (std::vector<String>{"Child Ghost not found", "Could not create child Odd of type Gadget",
            "Unhandled property type \"Int\"", "Unknown element \"Legacy\""}));
    EXPECT_EQ(main->getChildren().size(), 1u);
    ASSERT_NE(main->findChild("After"), nullptr);
    EXPECT_EQ(main->findChild("After")->getRect(), Rect(2, 4, 2, 4));
    // Neither value reached the property: the 5 had no window to go to, and "many" is not a
    // number, which is reported as an unhandled type.
    EXPECT_EQ(main->GetValue<int>("Alpha"), checked_value<int>(0));
}

TEST_F(LayoutFiles, ATargetTakesTheRootAndIsToldOnceItsLayoutIsLoaded)
{
    // With a target, the root element itself describes that window, so its position, metrics and
    // properties apply to it as those of a Child would.
    embed({{"UI/Layout/Panel.layout",
        R"(<?xml version="1.0" standalone="yes" ?><HvCanvasLayout-1 X="1" Y="2" Width="3" Height="4" Metric0="8">
            <Property Name="Beta" Type="String" Value="root"/><Child Name="Unknown"/></HvCanvasLayout-1>)"}});
    ASSERT_TRUE(UI::loadLayoutFile(environment, String(), "UI/Layout/Panel.layout", main));
    EXPECT_EQ(main->getRect(), Rect(1, 3, 2, 5));
    EXPECT_EQ(events, (std::vector<std::string>{"Main metric0=8", "Main.Beta", "Main loaded"}));

    events.clear();
    // The same file notifies again although the values have not changed. The final "loaded" report
    // is missing because, for a target, it comes from loadLayoutFile and not from loadMediaLayout.
    ASSERT_TRUE(UI::loadMediaLayout(environment, String(), "UI/Layout/Panel.layout", main));
    EXPECT_EQ(events, (std::vector<std::string>{"Main metric0=8", "Main.Beta"}));
}

TEST_F(LayoutFiles, UnreadableLayoutsFailAndApplyNothing)
{
    // Wrong and Broken both contain an element that would move Main to X 9. Broken is never
    // closed, so the whole text has to be parsed before anything is applied, or the move would
    // show in the final checks.
    embed({{"UI/Layout/Main.layout", layout(R"(<Child Name="Main" X="1" Y="1" Width="1" Height="1"/>)")},
        {"UI/Layout/Wrong.layout", R"(<HvCanvasLayout-2><Child Name="Main" X="9"/></HvCanvasLayout-2>)"},
        {"UI/Layout/Broken.layout", R"(<HvCanvasLayout-1><Child Name="Main" X="9">)"}, {"UI/Layout/Empty.layout", ""}});
    edit("UI/Layout/Empty.layout", "");
    const Rect untouched = main->getRect();
    const struct {
        const char* folder;
        const char* path;
        const char* diagnostic;
    } cases[] = {
        {"", "UI/Layout/main.layout", "Can't load media layout [UI/Layout/main.layout]. This is case-sensitive."},
        {"", "UI/Layout/Wrong.layout", "Invalid document type: HvCanvasLayout-2"},
        {"", "UI/Layout/Broken.layout", "Can't load media layout [UI/Layout/Broken.layout]. This is case-sensitive."},
        {"", "UI/Layout/Empty.layout", "Can't load media layout [UI/Layout/Empty.layout]. This is case-sensitive."},
        {"edited", "UI/Layout/Empty.layout",
            "Can't load media layout [UI/Layout/Empty.layout]. This is case-sensitive."},
    };
    for (const auto& c : cases) {
        // Each case collects its own messages, so one case cannot pass on the message of another.
        UI::ScopedLayoutDiagnostics diagnostics;
        const String folder = c.folder[0] ? edited() : String();
        EXPECT_FALSE(UI::loadLayoutFile(environment, folder, c.path, main)) << c.path;
        EXPECT_TRUE(diagnostics.contains(c.diagnostic)) << c.path;
    }
    UI::ScopedLayoutDiagnostics diagnostics;
    // readLayoutFile takes the full path of a file and does not fall back to the resources, so a
    // missing file has its own message.
    EXPECT_FALSE(UI::readLayoutFile(environment, edited() + "UI/Layout/Absent.layout", main));
    EXPECT_TRUE(diagnostics.contains(String("File %1 does not exist").Arg(edited() + "UI/Layout/Absent.layout")));
    EXPECT_TRUE(main->getMetrics().empty());
    EXPECT_EQ(main->getRect(), untouched);
    EXPECT_TRUE(events.empty());
}

TEST_F(LayoutFiles, EditedCopiesWinAndNameTheirSubLayoutsFromTheResources)
{
    Probe* panel = new Probe(&frame, main, "Panel");
    // Each source leaves a mark that tells which copy was read: Main gets position and size 1 from
    // the embedded file, 2 from the edited one and 3 from Other, while the panel's Beta holds the
    // origin of Sub.
    embed({{"UI/Layout/Main.layout", layout(R"(<Child Name="Main" X="1" Y="1" Width="1" Height="1">
                                                   <Child Name="Panel" X="0" Y="0" Width="5" Height="5" Layout="Sub"/>
                                               </Child>)")},
        {"UI/Layout/Sub.layout",
            R"(<HvCanvasLayout-1><Property Name="Beta" Type="String" Value="embedded"/></HvCanvasLayout-1>)"},
        {"UI/Layout/Other.layout", layout(R"(<Child Name="Main" X="3" Y="3" Width="3" Height="3"/>)")}});
    edit("UI/Layout/Main.layout", layout(R"(<Child Name="Main" X="2" Y="2" Width="2" Height="2">
                                              <Child Name="Panel" X="0" Y="0" Width="5" Height="5" Layout="Sub"/>
                                          </Child>)"));
    edit("UI/Layout/Sub.layout",
        R"(<HvCanvasLayout-1><Property Name="Beta" Type="String" Value="edited"/></HvCanvasLayout-1>)");

    // The edited main layout wins; the sub-layout it names comes from the resources.
    ASSERT_TRUE(UI::loadLayoutFile(environment, edited(), "UI/Layout/Main.layout", nullptr));
    EXPECT_EQ(main->getRect(), Rect(2, 3, 2, 3));
    EXPECT_EQ(panel->GetValue<String>("Beta"), checked_value<String>("embedded"));
    EXPECT_EQ(panel->getLayoutKey(), String("Sub"));
    EXPECT_EQ(panel->getDynamicLayout(), Window::DynamicLayout::SubLayout);

    // A layout the folder lacks comes from the resources, and finds its sub-layouts in the folder first.
    ASSERT_TRUE(UI::loadLayoutFile(environment, edited(), "UI/Layout/Other.layout", nullptr));
    EXPECT_EQ(main->getRect(), Rect(3, 5, 3, 5));
    // With the edited main layout gone, the same call falls back to the embedded one. The search
    // order for sub-layouts flips with it, so Beta changes from "embedded" to "edited".
    std::remove((editedFolder() + "UI/Layout/Main.layout").c_str());
    ASSERT_TRUE(UI::loadLayoutFile(environment, edited(), "UI/Layout/Main.layout", nullptr));
    EXPECT_EQ(main->getRect(), Rect(1, 1, 1, 1));
    EXPECT_EQ(panel->GetValue<String>("Beta"), checked_value<String>("edited"));
}

TEST_F(LayoutFiles, LayoutsNamingThemselvesOrEachOtherApplyOnce)
{
    Probe* panel = new Probe(&frame, main, "Panel");
    // Loop names itself at its root, and A reaches itself through the panel's layout B. Without a
    // record of the layouts being loaded, both would recurse without end. The panel has an X
    // because a Child without a position has its Layout ignored.
    embed({{"UI/Layout/Loop.layout",
               R"(<HvCanvasLayout-1 Layout="Loop"><Property Name="Alpha" Type="Int" Value="1"/></HvCanvasLayout-1>)"},
        {"UI/Layout/A.layout",
            R"(<HvCanvasLayout-1><Child Name="Panel" X="0" Layout="B"/><Property Name="Beta" Type="String" Value="a"/></HvCanvasLayout-1>)"},
        {"UI/Layout/B.layout",
            R"(<HvCanvasLayout-1 Layout="A"><Property Name="Alpha" Type="Int" Value="2"/></HvCanvasLayout-1>)"}});
    UI::ScopedLayoutDiagnostics diagnostics;
    ASSERT_TRUE(UI::loadLayoutFile(environment, String(), "UI/Layout/Loop.layout", main));
    EXPECT_TRUE(diagnostics.contains("Layout Loop is already being loaded; skipped"));
    EXPECT_EQ(events, (std::vector<std::string>{"Main.Alpha", "Main loaded"}));

    events.clear();
    ASSERT_TRUE(UI::loadLayoutFile(environment, String(), "UI/Layout/A.layout", main));
    EXPECT_TRUE(diagnostics.contains("Layout A is already being loaded; skipped"));
    // B is applied to the panel in full before A's own property reaches Main, and only the nested
    // request for A is dropped.
    EXPECT_EQ(events, (std::vector<std::string>{"Panel.Alpha", "Panel loaded", "Main.Beta", "Main loaded"}));
    // The skipped A at the root of B does not replace the key that the panel was given.
    EXPECT_EQ(panel->getLayoutKey(), String("B"));
}

TEST_F(LayoutFiles, KeysThatLeaveTheLayoutFolderAreNeitherReadNorWritten)
{
    Probe* panel = new Probe(&frame, main, "Panel");
    // What a ".." key would reach if it were followed: files beside the layout folder.
    edit("UI/Secret.layout",
        R"(<HvCanvasLayout-1><Property Name="Beta" Type="String" Value="leaked"/></HvCanvasLayout-1>)");
    // Making the edited folder the override folder lets the resources find files there. The key
    // "../Secret" would thus lead to a file that exists, so an untouched Beta shows that the key
    // was refused and not merely that nothing was found.
    resources.SetOverrideFolder({edited(), true});
    edit("UI/Layout/Main.layout",
        layout(R"(<Child Name="Main" X="0"><Child Name="Panel" X="0" Layout="../Secret"/></Child>)"));
    UI::ScopedLayoutDiagnostics diagnostics;
    ASSERT_TRUE(UI::loadLayoutFile(environment, String(), "UI/Layout/Main.layout", nullptr));
    EXPECT_EQ(panel->GetValue<String>("Beta"), checked_value<String>(""));
    EXPECT_TRUE(panel->getLayoutKey().IsEmpty());
    EXPECT_TRUE(diagnostics.contains("Layout key \"../Secret\" leaves the layout folder; skipped"));

    // Saving is tried with the same key, this time set from code. The bytes are taken beforehand
    // so that a write which still returned false would be noticed.
    const std::string secret = saved("UI/Secret.layout");
    panel->setLayoutKey("../Secret");
    EXPECT_FALSE(UI::saveLayoutFile(environment, edited(), "UI/Layout/Main.layout", main, false));
    EXPECT_EQ(saved("UI/Secret.layout"), secret);
}

/// A tree as the designer leaves it: a main window with a sub-layout panel, windows made by layouts,
/// properties set from text, a window hidden by a layout, and windows the writer must leave out.
class SavedLayouts : public LayoutFiles {
protected:
    void buildTree()
    {
        main->setRect(0, 0, 400, 300);
        // Holds each character that needs escaping in this attribute, so that quoting is covered
        // by the comparison of the saved text.
        setFromText(*main, "Beta", "String", "main, \"quoted\" & <tagged>");

        Probe* panel = new Probe(&frame, main, "Panel");
        panel->setRect(10, 20, 200, 100);
        // The key and the SubLayout mode belong together: the panel's own rectangle goes into the
        // main file with the key, and its children go into the file named by that key.
        panel->setLayoutKey("Panel");
        panel->setDynamicLayout(Window::DynamicLayout::SubLayout);
        Probe* knob = new Probe(&frame, panel, "Knob");
        knob->setRect(5, 6, 30, 30);
        setFromText(*knob, "Alpha", "Int", "-12");
        new Probe(&frame, knob, "Quiet"); // nothing to say, so no element
        // A window made by the factory counts as created by a layout, so it is saved as a NewChild
        // with its type. Those made with new are expected to exist already and become a plain
        // Child.
        Window* extra = factory.create("Probe", &frame, panel, "Extra");
        extra->setRect(40, 6, 30, 30);
        setFromText(*extra, "Beta", "String", "Gr\xC3\xBC\xC3\x9F");

        Probe* status = new Probe(&frame, main, "Status");
        status->setDynamicLayout(Window::DynamicLayout::Full);
        status->setRect(0, 280, 400, 20);
        status->hide();
        // hide() alone would count as hidden by code. The flag marks it as the layout's doing.
        status->setHiddenByLayout(true);
        new TestDialog(&frame, main, "Dialog");
    }

    /// Top-level windows beside the main window: one the writer gives only its properties, and a dialog.
    void addTopLevelExtras()
    {
        Window* ring = new Probe(&frame, nullptr, "Ring");
        ring->setDynamicLayout(Window::DynamicLayout::Internal);
        ring->setRect(1, 1, 5, 5);
        setFromText(*ring, "Alpha", "Int", "1");
        // Inside is laid out in full and has a property to write, so its absence from the saved
        // file shows that nothing below an Internal window is written.
        Probe* inside = new Probe(&frame, ring, "Inside");
        inside->setDynamicLayout(Window::DynamicLayout::Full);
        setFromText(*inside, "Alpha", "Int", "2");
        new TestDialog(&frame, nullptr, "TopDialog");
    }

    void setFromText(Window& window, const char* name, const char* type, const char* text)
    {
        // The value arrives as text together with its type name, as it would stand in a file. A
        // failed assertion ends only this helper, so the property name is added to the message.
        ASSERT_TRUE(window.DeserializeProperty(serializer, name, type, text).IsValid()) << name;
    }

    std::string xmllint(const char* file) const
    {
        // "valid" is printed only if xmllint exits with success. Its error output is merged in, so
        // a failed comparison shows what the parser objected to. The tool has to be installed for
        // these checks to pass.
        return TestSupport::commandOutput(
            "xmllint --noout " + TestSupport::shellQuoted(editedFolder() + file) + " 2>&1 && echo valid");
    }
};

TEST_F(SavedLayouts, WriteTheTreeAndEachSubLayoutIntoItsOwnFile)
{
    buildTree();
    addTopLevelExtras();
    ASSERT_TRUE(UI::saveLayoutFile(environment, edited(), "UI/Layout/Main.layout", nullptr, false));
    // Only properties that were set are written: the main window's Beta appears, its other three
    // do not. A value containing double quotes is put between single quotes and has its quotes
    // escaped as well. Quiet has nothing to save, and neither dialog appears.
    EXPECT_EQ(saved("UI/Layout/Main.layout"),
        "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
        "<HvCanvasLayout-1>\n"
        "    <Child Name=\"Main\" X=\"0\" Y=\"0\" Width=\"400\" Height=\"300\">\n"
        "        <Property Name=\"Beta\" Type=\"String\" Value='main, &quot;quoted&quot; &amp; &lt;tagged&gt;' />\n"
        "        <Child Name=\"Panel\" X=\"10\" Y=\"20\" Width=\"200\" Height=\"100\" Layout=\"Panel\" />\n"
        "        <Child Name=\"Status\" X=\"0\" Y=\"280\" Width=\"400\" Height=\"20\" Hidden=\"true\" />\n"
        "    </Child>\n"
        "    <Child Name=\"Ring\">\n"
        "        <Property Name=\"Alpha\" Type=\"Int\" Value=\"1\" />\n"
        "    </Child>\n"
        "</HvCanvasLayout-1>\n");
    // The sub-layout's root stands for the panel but carries nothing of its own.
    EXPECT_EQ(saved("UI/Layout/Panel.layout"),
        "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
        "<HvCanvasLayout-1>\n"
        "    <Child Name=\"Knob\" X=\"5\" Y=\"6\" Width=\"30\" Height=\"30\">\n"
        "        <Property Name=\"Alpha\" Type=\"Int\" Value=\"-12\" />\n"
        "    </Child>\n"
        "    <NewChild Name=\"Extra\" Type=\"Probe\" X=\"40\" Y=\"6\" Width=\"30\" Height=\"30\">\n"
        "        <Property Name=\"Beta\" Type=\"String\" Value=\"Gr\xC3\xBC\xC3\x9F\" />\n"
        "    </NewChild>\n"
        "</HvCanvasLayout-1>\n");
    EXPECT_EQ(xmllint("UI/Layout/Main.layout"), "valid\n");
    EXPECT_EQ(xmllint("UI/Layout/Panel.layout"), "valid\n");
}

TEST_F(SavedLayouts, SaveReloadAndSaveAgainGiveTheSameBytesInAnyLocale)
{
    // As in the editor, the folder saved into is the resources' override folder, where the saved
    // sub-layouts are found again.
    resources.SetOverrideFolder({edited(), true});
    for (const bool comma : {false, true}) {
        SCOPED_TRACE(comma ? "comma separator" : "point separator");
        // The optionals let the comma settings live for just one round of the loop; they are
        // undone at the end of the body, even when an assertion returns early.
        std::optional<TestSupport::ScopedCommaUserSeparator> userSeparator;
        std::optional<TestSupport::ScopedCommaLocale> hostLocale;
        if (comma) {
            userSeparator.emplace();
            hostLocale.emplace();
            // If the comma settings cannot be put in place the test fails, since it would
            // otherwise repeat the first round and prove nothing.
            ASSERT_TRUE(userSeparator->active() && hostLocale->active());
        }
        std::filesystem::remove_all(editedFolder() + "UI/Layout");
        std::filesystem::create_directories(editedFolder() + "UI/Layout");
        // Drops the tree of the fixture, or that of the previous round, so that both rounds build
        // from the same start.
        delete main;
        main = new Probe(&frame, nullptr, "Main");
        buildTree();
        Window* knob = main->findChild("Panel")->findChild("Knob");
        setFromText(*knob, "Scale", "Float", "2.5");
        setFromText(*knob, "Span", "Float Range", "0.25, 0.75");
        ASSERT_TRUE(UI::saveLayoutFile(environment, edited(), "UI/Layout/Main.layout", main, true));
        const std::string first = saved("UI/Layout/Main.layout");
        const std::string firstPanel = saved("UI/Layout/Panel.layout");
        // A single float is written with the user's decimal separator. The equal bytes at the end
        // therefore also show that "2,500000" was read back as 2.5.
        EXPECT_NE(firstPanel.find(comma ? "Value=\"2,500000\"" : "Value=\"2.500000\""), std::string::npos)
            << firstPanel;
        // A range keeps the decimal point in both rounds, because the comma already separates its
        // two numbers.
        EXPECT_NE(firstPanel.find("Value=\"0.250000, 0.750000\""), std::string::npos) << firstPanel;
        EXPECT_EQ(first.find("<Child Name=\"Main\""), std::string::npos) << "the root stands for the main window";
        EXPECT_NE(first.find("<HvCanvasLayout-1 X=\"0\" Y=\"0\" Width=\"400\" Height=\"300\">"), std::string::npos);

        // A fresh tree of the windows that code makes, then the saved layout over it.
        delete main;
        main = new Probe(&frame, nullptr, "Main");
        // Extra is not made here, so finding it after the load shows that its NewChild element
        // created it.
        knob = new Probe(&frame, new Probe(&frame, main, "Panel"), "Knob");
        new Probe(&frame, knob, "Quiet");
        new Probe(&frame, main, "Status");
        main->findChild("Status")->setDynamicLayout(Window::DynamicLayout::Full);
        ASSERT_TRUE(UI::loadLayoutFile(environment, edited(), "UI/Layout/Main.layout", main));
        EXPECT_FALSE(main->findChild("Status")->isVisible());
        ASSERT_NE(main->findChild("Panel")->findChild("Extra"), nullptr);
        EXPECT_EQ(main->findChild("Panel")->getDynamicLayout(), Window::DynamicLayout::SubLayout);

        // The first files are removed so that the comparison below cannot succeed on leftovers of
        // the first save.
        std::filesystem::remove_all(editedFolder() + "UI/Layout");
        std::filesystem::create_directories(editedFolder() + "UI/Layout");
        ASSERT_TRUE(UI::saveLayoutFile(environment, edited(), "UI/Layout/Main.layout", main, true));
        EXPECT_EQ(saved("UI/Layout/Main.layout"), first);
        EXPECT_EQ(saved("UI/Layout/Panel.layout"), firstPanel);
    }
}

TEST_F(SavedLayouts, FailsWhenAnyFileCannotBeWritten)
{
    buildTree();
    // No layout folder: nothing is written and no folder is made.
    std::filesystem::remove_all(editedFolder() + "UI");
    UI::ScopedLayoutDiagnostics diagnostics;
    EXPECT_FALSE(UI::saveLayoutFile(environment, edited(), "UI/Layout/Main.layout", nullptr, false));
    EXPECT_TRUE(diagnostics.contains(String("Can't save XML file %1").Arg(edited() + "UI/Layout/Main.layout")));
    EXPECT_FALSE(std::filesystem::exists(editedFolder() + "UI"));

    // A sub-layout that cannot be written fails the save, though the files that could be written are kept.
    std::filesystem::create_directories(editedFolder() + "UI/Layout");
    // The key names a subfolder that does not exist. The main file is still written and refers to
    // the key, even though the save as a whole reports failure.
    main->findChild("Panel")->setLayoutKey("Missing/Panel");
    EXPECT_FALSE(UI::saveLayoutFile(environment, edited(), "UI/Layout/Main.layout", nullptr, false));
    EXPECT_NE(saved("UI/Layout/Main.layout").find("Layout=\"Missing/Panel\""), std::string::npos);
}

TEST_F(SavedLayouts, LeaveOutWindowsWhoseKindHasNoName)
{
    Window* made = factory.create("Probe", &frame, main, "Made");
    made->setRect(1, 2, 3, 4);
    Window* unnamed = new Unlisted(&frame, made, "Unlisted");
    // Counting as created by a layout, the window needs a NewChild element, and that needs a type
    // name, which an unregistered kind lacks. It is reported and left out together with Below, and
    // the save still succeeds.
    unnamed->setCreatedByLayout(true);
    new Probe(&frame, unnamed, "Below");
    UI::ScopedLayoutDiagnostics diagnostics;
    ASSERT_TRUE(UI::saveLayoutFile(environment, edited(), "UI/Layout/Main.layout", main, false));
    EXPECT_TRUE(diagnostics.contains("Child Unlisted did not have its type registered with the WindowFactory"));
    EXPECT_EQ(saved("UI/Layout/Main.layout"),
        "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
        "<HvCanvasLayout-1>\n"
        "    <NewChild Name=\"Made\" Type=\"Probe\" X=\"1\" Y=\"2\" Width=\"3\" Height=\"4\" />\n"
        "</HvCanvasLayout-1>\n");
}

/// An editor canvas with its frame, where windows and frames reach layouts by key through the program's
/// resources and their override folder.
class KeyedLayouts : public ::testing::Test {
protected:
    KeyedLayouts()
    {
        events.clear();
        UI::registerCanvasWindowTypes(canvas->windowFactory.get());
        std::filesystem::create_directories(home.root() + "override/UI/Layout");
    }
    // The resources are shared by the whole process, so an override folder left in place would
    // reach later tests and point into a home that is gone.
    ~KeyedLayouts() override { Util::Resources::Instance().SetOverrideFolder({}); }

    void useOverride(bool enabled)
    {
        // The folder is passed even when disabled, so a test that fails to load or save then does
        // so because of the flag and not for want of a path.
        Util::Resources::Instance().SetOverrideFolder({String(home.root() + "override/"), enabled});
    }
    std::string saved(const std::string& key) const
    {
        return TestSupport::readFile(home.root() + "override/UI/Layout/" + key + ".layout");
    }

    TestSupport::TestHome home;
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        "Tessaly", 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    // Declared after the canvas it points to, and therefore destroyed before it.
    Frame frame{canvas.get(), nullptr, nullptr, UI::Point(), "Frame", Rect(0, 399, 0, 299)};
};

TEST_F(KeyedLayouts, WindowsSaveOnlyIntoTheOverrideFolderAndLoadBack)
{
    Probe* panel = new Probe(&frame, nullptr, "Panel");
    Window* knob = new Probe(&frame, panel, "Knob");
    knob->setRect(3, 4, 5, 6);
    panel->setLayoutKey("Panel");

    useOverride(false);
    EXPECT_FALSE(panel->saveLayout(true));
    EXPECT_TRUE(saved("Panel").empty());
    useOverride(true);
    // With the override folder enabled, the key is the only thing left to refuse: an empty one and
    // one that leaves the layout folder both fail before the good one succeeds.
    panel->setLayoutKey(String());
    EXPECT_FALSE(panel->saveLayout(true));
    panel->setLayoutKey("../Panel");
    EXPECT_FALSE(panel->saveLayout(true));
    panel->setLayoutKey("Panel");
    ASSERT_TRUE(panel->saveLayout(true));
    EXPECT_NE(saved("Panel").find(R"(<Child Name="Knob" X="3" Y="4" Width="5" Height="6" />)"), std::string::npos)
        << saved("Panel");

    // The knob is moved away so that the load has something to restore. An empty key passed to
    // loadLayout fails, while the call without an argument uses the window's own key and gives 3 +
    // 5 - 1 = 7 and 4 + 6 - 1 = 9.
    knob->setRect(0, 0, 1, 1);
    EXPECT_FALSE(panel->loadLayout(String()));
    ASSERT_TRUE(panel->loadLayout());
    EXPECT_EQ(knob->getRect(), Rect(3, 7, 4, 9));
    EXPECT_EQ(events.back(), "Panel loaded");

    // Without the override folder only the built-in layouts are searched, and they have none of this key.
    useOverride(false);
    EXPECT_FALSE(panel->loadLayout());
}

TEST_F(KeyedLayouts, AFrameLayoutAddressesTheTopLevelWindows)
{
    Window* top = new Probe(&frame, nullptr, "Top");
    top->setRect(10, 10, 50, 50);
    // The frame's layout has no single target window, so each top-level window gets a Child
    // element under the root and is found again by its name.
    frame.layoutKey = "Frame";
    useOverride(true);
    ASSERT_TRUE(frame.saveLayout());
    EXPECT_NE(saved("Frame").find(R"(<Child Name="Top" X="10" Y="10" Width="50" Height="50" />)"), std::string::npos)
        << saved("Frame");

    top->setRect(0, 0, 1, 1);
    ASSERT_TRUE(frame.loadLayout());
    EXPECT_EQ(top->getRect(), Rect(10, 59, 10, 59));
    // Without a key the frame has no file to use, so loading and saving both fail even though the
    // override folder is enabled.
    frame.layoutKey = String();
    EXPECT_FALSE(frame.loadLayout());
    EXPECT_FALSE(frame.saveLayout());
}

} // namespace
