#include "base/SystemInfo.h"
#include "base/DataMux.h"
#include "base/DynamicLibrary.h"
#include "base/File.h"
#include "base/SystemFolders.h"
#include "support/FakeOpener.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace {

std::string commandOutput(const char* command)
{
    std::string output;
    if (FILE* pipe = ::popen(command, "r")) {
        char buffer[256];
        while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        ::pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

} // namespace

TEST(SystemFolders, FollowTheEnvironmentAtEachCall)
{
    TestSupport::TestHome home;
    EXPECT_EQ(Util::GetTempFolder(), String(home.tempFolder()));
    EXPECT_EQ(Util::GetApplicationSupportFolder(), String(home.dataFolder()));
    EXPECT_EQ(Util::GetDocumentsFolder(), String(home.documentsFolder()));

    unsetenv("TMPDIR");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(Util::GetTempFolder(), "/tmp/");
    EXPECT_EQ(Util::GetApplicationSupportFolder(), String(home.root() + "home/.local/share/"));
    EXPECT_EQ(Util::GetDocumentsFolder(), String(home.root() + "home/Documents/"));
    TestSupport::writeFile(home.configFolder() + "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(Util::GetDocumentsFolder(), String(home.root() + "home/Papers/"));

    // The machine folder is the first data folder that holds ours.
    const std::string withOurs = home.root() + "machine";
    std::filesystem::create_directories(withOurs + "/Halvorn");
    setenv("XDG_DATA_DIRS", (home.root() + "share:" + withOurs + ":/usr/share").c_str(), 1);
    EXPECT_EQ(Util::GetLocalApplicationSupportFolder(), String(withOurs + "/"));
    setenv("XDG_DATA_DIRS", (home.root() + "share").c_str(), 1);
    EXPECT_EQ(Util::GetLocalApplicationSupportFolder(), "/usr/local/share/");

    EXPECT_EQ(Util::GetFontFolders(),
        (std::vector<String>{
            "/usr/local/share/fonts/", "/usr/share/fonts/", String(home.root() + "home/.local/share/fonts/")}));
    EXPECT_EQ(Util::GetFontFolder(12345, "/elsewhere/"), "/elsewhere/");
}

TEST(SystemFolders, TheBundleIsTheModulesFolderOrItsPackage)
{
    EXPECT_EQ(Util::BundleFolderOf("/opt/X/Tessaly.bundle/Contents/Linux/core.so", true), "/opt/X/Tessaly.bundle/");
    EXPECT_EQ(Util::BundleFolderOf("/opt/X/Tessaly.bundle/Contents/Linux/core.so", false), "/opt/X/");
    EXPECT_EQ(Util::BundleFolderOf("/opt/X/Tessaly.bundle/Contents/core.so", true), "/opt/X/Tessaly.bundle/");
    EXPECT_EQ(Util::BundleFolderOf("/build/Tessaly/tessaly-core.so", true), "/build/Tessaly/");

    // This test program is not inside a package: its own folder.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(Util::GetBundleFolder(true), String(self));
}

TEST(SystemInfo, AnswersFromTheKernelAndTheProcess)
{
    EXPECT_EQ(std::to_string(Util::GetProcessorCount()), commandOutput("nproc"));
    EXPECT_EQ(Util::GetProcessId(), int(::getpid()));
    EXPECT_EQ(Util::GetHostProcessName(), "test_base");
    EXPECT_EQ(Util::GetBundleDisplayName(), "test_base");
    EXPECT_TRUE(Util::GetBundleVersion().IsNull());

    int major = -1, minor = -1, bugfix = -1;
    ASSERT_TRUE(Util::GetOSVersion(major, minor, bugfix));
    const std::string release = commandOutput("uname -r");
    EXPECT_EQ(release.rfind(std::to_string(major) + "." + std::to_string(minor) + ".", 0), 0u) << release;
    EXPECT_EQ(Util::GetOSVersionText().ToStdString(),
        commandOutput("uname -s") + " " + std::to_string(major) + "." + std::to_string(minor) + "."
            + std::to_string(bugfix));
    EXPECT_EQ(Util::GetOSVersionCode(), 0);
    for (auto [major, minor, code] :
        {std::tuple{10, 3, 1}, {10, 9, 7}, {10, 10, 8}, {10, 11, 9}, {10, 12, 0}, {10, 2, 0}, {11, 0, 0}})
        EXPECT_EQ(Util::OSVersionCodeFor(major, minor), code) << major << "." << minor;

    std::int64_t value = 99;
    EXPECT_EQ(Util::QueryPlatformValue(3, value), 0);
    EXPECT_EQ(value, 0);
    Util::SetOwnerThread(42);
    EXPECT_EQ(Util::GetOwnerThread(), 42);
    Util::SetOwnerThread(0);
}

TEST(SystemInfo, AGraphicalSessionIsToldByEitherDisplayVariable)
{
    // Both variables are put back afterwards: window tests of this program may run under a display.
    struct Saved {
        const char* name;
        bool wasSet;
        std::string value;
    } saved[] = {{"DISPLAY", false, {}}, {"WAYLAND_DISPLAY", false, {}}};
    for (Saved& s : saved)
        if (const char* value = std::getenv(s.name)) {
            s.wasSet = true;
            s.value = value;
        }

    struct Case {
        const char* display;
        const char* wayland;
        bool expected;
    };
    for (const Case& c : {Case{nullptr, nullptr, false}, Case{"", "", false}, Case{":0", nullptr, true},
             Case{nullptr, "wayland-0", true}}) {
        for (auto [name, value] : {std::pair{"DISPLAY", c.display}, std::pair{"WAYLAND_DISPLAY", c.wayland}})
            value ? setenv(name, value, 1) : unsetenv(name);
        EXPECT_EQ(Util::IsGuiSessionAvailable(), c.expected)
            << "DISPLAY " << (c.display ? c.display : "unset") << ", WAYLAND_DISPLAY "
            << (c.wayland ? c.wayland : "unset");
    }

    for (const Saved& s : saved)
        s.wasSet ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
}

TEST(MakeUniqueFileName, CountsUpRandomisesOrRemoves)
{
    TestSupport::TestHome home;
    const std::string folder = home.tempFolder();
    for (const char* name : {"a.wav", "a 2.wav", "50%1 off.wav", "plain"})
        TestSupport::writeFile(folder + name, "x");

    struct Case {
        const char* templateName;
        unsigned attempts;
        const char* expected; // null: no name was free
    };
    for (const Case c : {Case{"a.wav", 5, "a 3.wav"}, {"a.wav", 2, nullptr}, {"a.wav", 1, nullptr},
             {"free.wav", 0, "free.wav"}, {"50%1 off.wav", 3, "50%1 off 2.wav"}, {"plain", 3, "plain 2"}}) {
        const String made = Util::MakeUniqueFileName(String(folder + c.templateName), false, c.attempts, false);
        if (c.expected)
            EXPECT_EQ(made, String(folder + c.expected)) << c.templateName;
        else
            EXPECT_TRUE(made.IsNull()) << c.templateName << " gave " << made.c_str();
    }

    const String random = Util::MakeUniqueFileName(String(folder + "a.wav"), false, 10, true);
    const std::string name = random.ToStdString().substr(folder.size());
    EXPECT_EQ(name.rfind("a", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".wav");
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 1), name.size() - 4) << name;
    EXPECT_FALSE(Util::File::Exists(random));

    EXPECT_EQ(Util::MakeUniqueFileName(String(folder + "a.wav"), true, 1, false), String(folder + "a.wav"));
    EXPECT_FALSE(Util::File::Exists(String(folder + "a.wav")));
}

TEST(OpenURL, HandsEscapedLinksToTheDesktop)
{
    TestSupport::TestHome home;
    TestSupport::FakeOpener opener(home);

    struct Case {
        const char* text;
        bool isFile;
        const char* opened;
    };
    for (const Case c :
        {Case{"https://example.invalid/a b?x=1", false, "https://example.invalid/a%20b?x=1"},
            {"/Apps/X/Help Book.pdf", true, "file:///Apps/X/Help%20Book.pdf"}, {"/a/b/../c#d", true, "file:///a/c%23d"},
            {"mailto:someone@example.invalid", false, "mailto:someone@example.invalid"}}) {
        ASSERT_TRUE(Util::OpenURL(c.text, c.isFile)) << c.text;
        EXPECT_EQ(opener.takeArguments(), std::string(c.opened) + "\n");
    }
    for (const char* bad : {"no scheme here", "", "1http://x", "http://x/\n"})
        EXPECT_FALSE(Util::OpenURL(bad, false)) << bad;
}

TEST(OpenURL, HelpPagesOpenInTheHelpFile)
{
    const Util::Help::PageEntry pages[] = {{1, "Pitch Correction"}, {2, "Index#top"}, {3, ""}};
    const String help = "/Apps/X/Other/../Help/index.html";
    struct Case {
        checked_value<int> id;
        const char* url;
    };
    for (const Case c : {Case{1, "file:///Apps/X/Help/index.html?page=pages/pitch correction"},
             {2, "file:///Apps/X/Help/index.htmlIndex#top"}, {3, "file:///Apps/X/Help/index.html"},
             {9, "file:///Apps/X/Help/index.html"}, {{}, "file:///Apps/X/Help/index.html"}})
        EXPECT_EQ(Util::Help::PageURL(help, c.id, 3, pages), c.url);
    EXPECT_EQ(Util::Help::PageURL(help, 1, 0, pages), "file:///Apps/X/Help/index.html");

    TestSupport::TestHome home;
    TestSupport::FakeOpener opener(home);
    ASSERT_TRUE(Util::Help::OpenPage("/Apps/X/Help/index.html", 1, 3, pages));
    EXPECT_EQ(opener.takeArguments(), "file:///Apps/X/Help/index.html?page=pages/pitch%20correction\n");
}

TEST(DynamicLibrary, LoadsLooksUpAndUnloads)
{
    Util::DynamicLibrary maths("libm.so.6");
    EXPECT_EQ(maths.GetSymbol("cos"), nullptr);
    ASSERT_TRUE(maths.Load());
    EXPECT_TRUE(maths.Load());
    using Cosine = double (*)(double);
    const auto cosine = reinterpret_cast<Cosine>(maths.GetSymbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(maths.GetSymbol("no_such_symbol_anywhere"), nullptr);
    maths.Unload();
    EXPECT_FALSE(maths.IsLoaded());

    EXPECT_FALSE(Util::DynamicLibrary(String()).Load());
    EXPECT_FALSE(Util::DynamicLibrary("/nowhere/libnothing.so").Load());
}

namespace {

std::uint32_t* fakeEntry(
    void* handle, void* (*allocate)(std::size_t), std::uint32_t* count, double first, double second)
{
    auto* ids = static_cast<std::uint32_t*>(allocate(3 * sizeof(std::uint32_t)));
    ids[0] = 7;
    ids[1] = std::uint32_t(first);
    ids[2] = std::uint32_t(second);
    *count = 3;
    return ids;
}

} // namespace

TEST(DataMux, GivesIdsOnlyWithAHandleAndABoundLibrary)
{
    int token = 0;
    const Util::DataMux::Connection connected{nullptr, &token};
    EXPECT_TRUE(Util::DataMux::GetIds(connected, 1, 2).empty());
    Util::DataMux::SetEntryPoint(&fakeEntry);
    EXPECT_EQ(Util::DataMux::GetIds(connected, 4, 5), (std::vector<std::uint32_t>{7, 4, 5}));
    EXPECT_TRUE(Util::DataMux::GetIds(Util::DataMux::Connection{}, 4, 5).empty());
    Util::DataMux::SetEntryPoint(nullptr);
    EXPECT_TRUE(Util::DataMux::GetIds(connected, 4, 5).empty());
    EXPECT_STREQ(Util::DataMux::kLibraryName, "HalvornDataMux");
}
