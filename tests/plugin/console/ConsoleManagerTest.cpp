/*
 * Runs command lines through a real manager and checks what reached the recording delegate and
 * surface, the clipboard, the configuration file or the disk. Most tests build their own Console,
 * so its records start empty. Some state belongs to the whole process, namely the clipboard, the
 * factory's editor parts and the URL opener; the tests that install editor parts or an opener take
 * them out again before they end. Messages sent through showMessageLater appear only after
 * TurnRunLoop, while the others checked here are there as soon as execute returns.
 */
#include "ConsoleFixture.h"

#include "base/Clipboard.h"
#include "base/ConfigFile.h"
#include "base/Exception.h"
#include "base/File.h"
#include "base/Folder.h"
#include "base/Path.h"
#include "base/Resources.h"
#include "plugin/PluginFactoryImpl.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using ConsoleCommand::Manager;
using ConsoleCommand::MessageKind;
using ConsoleTest::Console;

TEST(ConsoleDispatch, LinesGoToTheirCommandOrUnchangedToTheDelegate)
{
    // The table lookup is exact: capitals, a leading blank and the empty line name no command.
    for (const char* line : {"HELP", " help", "", "scramble2", "nosuchcommand with words"}) {
        // A new console for each line, so that the record of unknown commands holds this line and
        // nothing from the pass before.
        Console console;
        console.manager.execute(line);
        EXPECT_EQ(console.delegate.unknown, std::vector<std::string>{line}) << '"' << line << '"';
        EXPECT_TRUE(console.messages().empty()) << '"' << line << '"';
    }
    Console console;
    console.manager.execute("editpalette");
    // Only the first word picks the command; the extra word does not send the line to the
    // delegate.
    console.manager.execute("scriptconsole now");
    EXPECT_EQ(console.delegate.paletteEditors, 1);
    EXPECT_EQ(console.delegate.scriptConsoles, 1);
    EXPECT_TRUE(console.delegate.unknown.empty());
}

// The expected text is the complete table, so adding, renaming or removing a built-in command
// changes it. Byte order puts "preset" before "preventdesign", since 's' comes before 'v'.
TEST(ConsoleDispatch, HelpListsEveryCommandInByteOrder)
{
    Console console;
    console.manager.execute("help");
    ASSERT_EQ(console.messages().size(), 1u);
    EXPECT_EQ(console.messages()[0].title, "Console Commands List");
    EXPECT_EQ(console.messages()[0].text,
        "Type \"help <command>\" for more information on a command:\n"
        "bug\ncomptodefault\ncomptoseed\ncrash2001\ncrash2002\ncv\ndefault\ndesignaid\ndisabledesign\n"
        "dumpparams\neditpalette\nenabledesign\nhelp\nhotdraw\nparampanel\nperf\npreset\npreventdesign\n"
        "preventdesignoff\nresourcedir\nscramble\nscriptconsole\nsnapshot\n");
}

TEST(ConsoleDispatch, HelpForOneNameTakesTheWholeRestOfTheLine)
{
    struct Case {
        const char* line;
        MessageKind kind;
        const char* title;
        const char* text;
    };
    // Exactly one blank after "help" is taken as the separator, and the rest is the name as it
    // stands. So "help  scramble" looks up " scramble" and fails, and "help " looks up the empty
    // name and gets a warning, whereas plain "help" prints the list.
    const Case cases[] = {
        {"help scramble", MessageKind::Information, "Console Command Help for \"scramble\"",
            "Sets all parameters to random values using the given seed, or time of day as the seed if none is given. "
            "Usage: scramble [session|config|all] [nondefault] [random seed] [<repetition count>x]"},
        {"help hotdraw", MessageKind::Information, "Console Command Help for \"hotdraw\"",
            "Allows us to see how often we're drawing so we can avoid extra drawing. Usage: hotdraw "
            "[on|caps|cursor|off] OR hotdraw textonly [0|1]"},
        {"help ", MessageKind::Warning, "Console Command Help", "\"\" is not a console command."},
        {"help  scramble", MessageKind::Warning, "Console Command Help", "\" scramble\" is not a console command."},
        {"help cv extra", MessageKind::Warning, "Console Command Help", "\"cv extra\" is not a console command."},
    };
    for (const Case& c : cases) {
        Console console;
        console.manager.execute(c.line);
        // Stops the test here when the count is wrong, because the lines below index the first
        // message.
        ASSERT_EQ(console.messages().size(), 1u) << c.line;
        EXPECT_EQ(console.messages()[0].kind, c.kind) << c.line;
        EXPECT_EQ(console.messages()[0].title, c.title) << c.line;
        EXPECT_EQ(console.messages()[0].text, c.text) << c.line;
    }
}

TEST(ConsoleDispatch, NamesWithBlanksOrTakenAreRefused)
{
    Console console;
    int calls = 0;
    // Every callback raises the same counter, so the final count of 1 shows that only "mine" was
    // registered: a replaced "cv" would have made it 2.
    EXPECT_FALSE(console.manager.addCommand("two words", "", [&](const String&) { ++calls; }));
    EXPECT_FALSE(console.manager.addCommand("cv", "replaced?", [&](const String&) { ++calls; }));
    EXPECT_TRUE(console.manager.addCommand("mine", "Mine.", [&](const String&) { ++calls; }));
    console.manager.execute("cv");
    console.manager.execute("mine");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Util::Clipboard::GetText(), "Tessaly 1.00\nhost 2.1\nplatform 6.1") << "the first cv stays";
}

TEST(ConsoleDispatch, ADeferredMessageShowsOnTheNextLoopTurnAndTheFirstOneWins)
{
    Console console;
    console.manager.showMessageLater("First", "one");
    // Dropped, since "First" is still waiting. Messages are not queued: there is one place, and it
    // is free again once its message has been shown.
    console.manager.showMessageLater("Second", "two");
    EXPECT_TRUE(console.messages().empty()) << "nothing before the loop turns";
    ConsoleTest::TurnRunLoop();
    ASSERT_EQ(console.messages().size(), 1u);
    EXPECT_EQ(console.messages()[0].title, "First");
    console.manager.showMessageLater("Third", "three");
    ConsoleTest::TurnRunLoop();
    ASSERT_EQ(console.messages().size(), 2u) << "a shown message makes room for the next";
    EXPECT_EQ(console.messages()[1].title, "Third");
    // One waiting when the console goes is dropped, not shown later by a dangling timer.
    {
        Console leaving;
        leaving.manager.showMessageLater("Lost", "never shown");
    }
    // No expectation can follow, because the surface that would have recorded "Lost" is gone with
    // its console. The point is that this turn runs without reaching into the destroyed manager.
    ConsoleTest::TurnRunLoop();
}

TEST(ConsoleCommands, HotDrawWordsSetTheProcessSwitches)
{
    struct Case {
        const char* line;
        std::uint32_t mode;
        bool textOnly;
    };
    // The cases run in order on one console and the switches keep their values between them, so
    // each row gives the state after its line and not just what the line sets. "hotdraw" and
    // "hotdraw on now" leave everything as it was: had the last one been accepted, the mode would
    // be 3. The modes combine as bits, caps 1 and cursor 2, with "on" giving 1 + 2 = 3.
    const Case cases[] = {
        {"hotdraw on", 3, false},
        {"hotdraw   CAPS ", 1, false},
        {"hotdraw cursor", 2, false},
        {"hotdraw off", 0, false},
        {"hotdraw textonly 1", 0, true},
        {"hotdraw textonly yes", 0, true},
        {"hotdraw textonly 0", 0, false},
        {"hotdraw", 0, false},
        {"hotdraw on now", 0, false},
    };
    // The switches belong to the editor layer; a stand-in for its parts records them.
    struct Switches final : PluginEditorParts {
        void setCanvasTheme(UI::Canvas*) override { }
        std::unique_ptr<PluginEditor> createEditor(Plugin&, const PluginEditor::Placement&) override { return nullptr; }
        void setHotDrawMode(std::uint32_t mode) override { *modeSeen = mode; }
        void setHotDrawTextOnly(bool textOnly) override { *textOnlySeen = textOnly; }
        // Point at the test's locals, because the test gives the Switches object away and can't
        // ask it afterwards.
        std::uint32_t* modeSeen = nullptr;
        bool* textOnlySeen = nullptr;
    };
    std::uint32_t mode = 0;
    bool textOnly = false;
    auto switches = std::make_unique<Switches>();
    switches->modeSeen = &mode;
    switches->textOnlySeen = &textOnly;
    PluginFactoryImpl::getInstance().setEditorParts(std::move(switches));
    Console console;
    for (const Case& c : cases) {
        console.manager.execute(c.line);
        EXPECT_EQ(mode, c.mode) << c.line;
        EXPECT_EQ(textOnly, c.textOnly) << c.line;
    }
    // The factory is shared by the whole process and its parts hold pointers to the locals above,
    // so they must be taken out before this function returns.
    PluginFactoryImpl::getInstance().setEditorParts(nullptr);
}

TEST(ConsoleCommands, PresetWordsReachTheDelegate)
{
    Console console;
    for (const char* line : {"preset status", "preset SaveAll", "preset verbose on", "preset verbose off",
             "preset verbose", "preset", "preset status now", "preset delete"})
        console.manager.execute(line);
    // Four of the eight lines get through. The first number is the command, 0 for status, 1 for
    // SaveAll and 2 for verbose, and the flag carries on or off for verbose and is true for the
    // other two. A missing, extra or unknown word makes no call at all.
    EXPECT_EQ(console.delegate.presetCommands,
        (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, true}, {2, false}}));
}

TEST(ConsoleCommands, DesignGatesAreStoredAndReadAgainAtOnce)
{
    TestSupport::TestHome home;
    {
        Util::ConfigFile gates("com.halvorn");
        gates.SetBool("RuntimeDesignEnable", false);
        gates.SetBool("PreventRuntimeDesign", false);
    }
    Console console;
    struct Case {
        const char* line;
        bool enable;
        bool prevent;
    };
    // Each row gives both gates after its line, building on the row before: "preventdesign" leaves
    // the enable gate true from "enabledesign", and "preventdesignoff" clears only its own gate.
    const Case cases[] = {{"enabledesign", true, false}, {"preventdesign", true, true},
        {"preventdesignoff", true, false}, {"disabledesign", false, false}};
    int reads = 0;
    for (const Case& c : cases) {
        console.manager.execute(c.line);
        // A new object for each pass, so that the values come from what the command stored and not
        // from an object read earlier.
        Util::ConfigFile gates("com.halvorn");
        // The fallback is the opposite of the expected value, so a key that was never written
        // fails the check instead of passing by luck. For "enabledesign" the fallback is false and
        // the expected value true.
        EXPECT_EQ(gates.GetBool("RuntimeDesignEnable", !c.enable), c.enable) << c.line;
        EXPECT_EQ(gates.GetBool("PreventRuntimeDesign", !c.prevent), c.prevent) << c.line;
        // Counts one further read per command, so both a missed and a doubled refresh would show.
        EXPECT_EQ(console.delegate.surface.designReads, ++reads) << c.line;
    }
    console.manager.execute("designaid");
    EXPECT_EQ(console.delegate.surface.designAids, 1);
}

TEST(ConsoleCommands, TheParamPanelIsBuiltOnceAndThenToggled)
{
    Console console;
    ConsoleTest::FakeSurface& surface = console.delegate.surface;
    console.manager.execute("parampanel");
    ASSERT_NE(surface.panel, nullptr);
    EXPECT_TRUE(surface.panel->isOpen());
    const auto& request = surface.panel->lastRequest;
    EXPECT_EQ(request.title, "Param Panel");
    // The edges are inclusive, hence the + 1: a panel with its left edge at 0 has its right edge
    // at 849 for a width of 850.
    EXPECT_EQ(request.right - request.left + 1, 850);
    EXPECT_EQ(request.bottom - request.top + 1, 600);
    EXPECT_EQ(surface.panelStyle.minimumWidth, 680);
    EXPECT_EQ(surface.panelStyle.minimumHeight, 400);
    // Indexed by flag number. The loop runs to kFlagCount, so a flag added to the style needs an
    // entry here as well.
    const bool expectedFlags[] = {false, true, true, false, true, true, false, false, false, false, false};
    for (int flag = 0; flag < ConsoleCommand::ParamPanelStyle::kFlagCount; ++flag)
        EXPECT_EQ(surface.panelStyle.flags[flag], expectedFlags[flag]) << "style flag " << flag;

    console.manager.execute("parampanel");
    EXPECT_FALSE(surface.panel->isOpen());
    console.manager.execute("parampanel");
    EXPECT_TRUE(surface.panel->isOpen());
    EXPECT_EQ(surface.panelsMade, 1);
    // The first and third commands open the panel and the second closes it, so one panel sees two
    // openings.
    EXPECT_EQ(surface.panel->opens, 2);
}

TEST(ConsoleCommands, ResourceDirSetsClearsAsksAndDumps)
{
    TestSupport::TestHome home;
    const String base = Util::Path::MakeFolder(String(home.root()));
    const String existing = Util::Path::JoinFolder(base, "existing");
    ASSERT_TRUE(Util::Folder::Create(existing, true));

    Console console;
    ConsoleTest::FakeSurface& surface = console.delegate.surface;
    console.manager.execute("resourcedir");
    console.manager.execute("resourcedir   ");
    EXPECT_EQ(console.delegate.overrides, (std::vector<std::string>{"", ""})) << "no argument clears the override";

    console.delegate.overrides.clear();
    console.manager.execute(String("resourcedir ") + existing);
    EXPECT_EQ(console.delegate.overrides, std::vector<std::string>{existing.ToStdString()});
    EXPECT_TRUE(surface.questions.empty()) << "an existing folder needs no question";

    console.delegate.overrides.clear();
    const String missing = Util::Path::JoinFolder(base, "missing");
    // With the answer no, the command must leave the disk and the override alone and only show a
    // note.
    surface.answer = false;
    console.manager.execute(String("resourcedir ") + missing);
    EXPECT_EQ(surface.questions.size(), 1u);
    ASSERT_EQ(surface.messages.size(), 1u);
    EXPECT_EQ(surface.messages[0].kind, MessageKind::Note);
    EXPECT_NE(surface.messages[0].text.find("was not created"), std::string::npos);
    EXPECT_TRUE(console.delegate.overrides.empty()) << "the previous override stays";
    EXPECT_FALSE(Util::Folder::Exists(missing));

    surface.answer = true;
    console.manager.execute(String("resourcedir ") + missing);
    EXPECT_TRUE(Util::Folder::Exists(missing));
    EXPECT_EQ(console.delegate.overrides, std::vector<std::string>{missing.ToStdString()});

    // A folder that cannot be made reports the failure and does not become the override.
    console.delegate.overrides.clear();
    // A plain file stands where the parent folder would have to be, so creating "inside" below it
    // has to fail. The answer is still yes from the step before, so the command gets as far as
    // trying.
    const String blockedFile = Util::Path::Join(base, "plain-file");
    {
        Util::File file(blockedFile);
        ASSERT_TRUE(file.Open(Util::File::OpenRead | Util::File::OpenWrite | Util::File::OpenTruncate));
    }
    console.manager.execute(String("resourcedir ") + blockedFile + "/inside");
    ASSERT_FALSE(surface.messages.empty());
    // The note from the refused folder is still in the list, so the new message is looked for at
    // the end.
    EXPECT_EQ(surface.messages.back().kind, MessageKind::Critical);
    EXPECT_EQ(surface.messages.back().title, "Error!");
    EXPECT_TRUE(console.delegate.overrides.empty());
}

TEST(ConsoleCommands, TheResourceDumpWritesEveryResourceBelowTheFolder)
{
    TestSupport::TestHome home;
    const std::string tree = home.root() + "tree/";
    // Covers nested folders, binary content and an empty file. The length is passed for the binary
    // entry because its first byte is zero, where a plain C string would end.
    const std::vector<std::pair<std::string, std::string>> files = {{"DSP/AutomatableParamList.txt", "Gain\n"},
        {"UI/Layout/Deep/Main.layout", "<layout/>"}, {"UI/png/a.png", std::string("\0\1\2", 3)}, {"UI/Empty.txt", ""}};
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE(TestSupport::writeFile(tree + name, bytes));
    const std::string base = home.root() + "bundle/";
    // The shell echoes "packed" only if the packer succeeds, and the exact comparison also fails
    // if the packer prints anything of its own.
    ASSERT_EQ(TestSupport::commandOutput(std::string(TESSALY_RESOURCE_PACKER) + " " + TestSupport::shellQuoted(tree)
                  + " " + TestSupport::shellQuoted(base + "Resources/resources.resembed") + " && echo packed"),
        "packed\n");
    Util::Resources resources;
    ASSERT_TRUE(resources.SetBaseLocation(String(base)));

    const String target = Util::Path::MakeFolder(String(home.root() + "dump/a/b"));
    String failure;
    ASSERT_TRUE(Manager::dumpResources(resources, target, failure)) << failure;
    for (const auto& [name, bytes] : files) {
        const std::string path = target.ToStdString() + name;
        // Existence has its own check because the empty file's expected content could look the
        // same as that of a file which was never written.
        EXPECT_TRUE(Util::File::Exists(String(path))) << name;
        EXPECT_EQ(TestSupport::readFile(path), bytes) << name;
    }

    // A target below a plain file cannot be made: the failure names why, and nothing is claimed written.
    const std::string blocker = home.root() + "blocker";
    ASSERT_TRUE(TestSupport::writeFile(blocker, "x"));
    EXPECT_FALSE(Manager::dumpResources(resources, String(blocker + "/inside/"), failure));
    EXPECT_FALSE(failure.IsEmpty());
}

TEST(ConsoleCommands, BugReportFieldsAreEncodedInKeyOrderWithPlusForBlanks)
{
    std::map<String, String> fields{{"summary", "Knob & slider\nstuck"}, {"os", "linux"}, {"build", "14"}};
    // The map sorts its keys, so "build" comes first although it was inserted last. In the value,
    // blanks become "+", "&" becomes "%26" so that it does not start a new field, and the line
    // feed becomes "%0A".
    EXPECT_EQ(Manager::bugReportAddress("http://bugs.test/postbug", fields),
        "http://bugs.test/postbug?build=14&os=linux&summary=Knob+%26+slider%0Astuck");

    // This build names no page, so the command opens nothing.
    Console console;
    int opened = 0;
    Manager::setUrlOpener([&](const String&) { return ++opened != 0; });
    console.manager.execute("bug Something broke");
    // The opener is static and its lambda refers to a local counter, so it must be removed before
    // the test ends.
    Manager::setUrlOpener({});
    EXPECT_EQ(opened, Manager::bugReportPage().IsEmpty() ? 0 : 1);
}

TEST(ConsoleCommands, TheCrashCommandThrowsToTheCaller)
{
    Console console;
    // The exception has to pass through execute uncaught; a type derived from Exception::Base
    // counts too.
    EXPECT_THROW(console.manager.execute("crash2001"), Exception::Base);
}
