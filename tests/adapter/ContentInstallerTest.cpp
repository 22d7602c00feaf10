/*
 * Sets up small factory folders inside a temporary home, runs ContentInstaller on them and
 * compares what lands in the user's content, preset and documents folders. Most tests follow one
 * path: write the factory tree, install, change both sides as a user and a newer build would,
 * install again, then check the returned folder names and the files' contents. TestHome comes
 * first in each test, because the user folders asked of ContentInstaller afterwards are expected
 * to lie inside it. The last test runs two installers at once on the same targets.
 */
#include "ContentInstaller.h"
#include "AdapterError.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

using Adapter::ContentInstaller;
namespace fs = std::filesystem;

TEST(ContentInstaller, CopiesOnlyTheFoldersTheUserLacks)
{
    TestSupport::TestHome home;
    // Paths are joined by plain concatenation throughout, so every folder string has to end in a
    // slash.
    const std::string factory = home.root() + "build/Tessaly/Content/";
    TestSupport::writeFile(factory + "Impulses/Hall.wav", "factory hall");
    TestSupport::writeFile(factory + "Impulses/Room.wav", "factory room");
    TestSupport::writeFile(factory + "Patches/Lead.lcpatch", "factory lead");
    TestSupport::writeFile(factory + "Wavetables/Saw/1.wav", "factory saw");
    TestSupport::writeFile(factory + "README", "not a folder");

    const std::string user = ContentInstaller::UserContentFolder();
    EXPECT_EQ(user, home.dataFolder() + "Halvorn/Tessaly/");
    // The user changed a patch and removed an impulse: both stay as they are.
    TestSupport::writeFile(user + "Patches/Lead.lcpatch", "my lead");
    // This file is what makes the user's Impulses folder exist. Room.wav is left out on purpose
    // and stands for the impulse that was removed.
    TestSupport::writeFile(user + "Impulses/Hall.wav", "my hall");

    // Of the factory's three folders only Wavetables has no counterpart under user, so it alone is
    // copied and named in the result.
    auto copied = ContentInstaller::InstallMissing(factory, user, home.documentsFolder() + "Presets/");
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Wavetables"}));
    EXPECT_EQ(TestSupport::readFile(user + "Patches/Lead.lcpatch"), "my lead");
    // Room.wav is in the factory and not in the user's folder, yet it must not arrive: here a
    // folder that is already present is left as it is, not filled up.
    EXPECT_FALSE(fs::exists(user + "Impulses/Room.wav"));
    EXPECT_EQ(TestSupport::readFile(user + "Wavetables/Saw/1.wav"), "factory saw");
    EXPECT_FALSE(fs::exists(user + "README"));

    EXPECT_TRUE(ContentInstaller::InstallMissing(factory, user, home.documentsFolder()).empty())
        << "a second run copies nothing";
    // A factory folder that does not exist gives an empty result and not an exception.
    EXPECT_TRUE(ContentInstaller::InstallMissing(home.root() + "nowhere/", user, home.documentsFolder()).empty());
}

TEST(ContentInstaller, PutsTheFactoryPresetsWhereTheBrowserLooks)
{
    TestSupport::TestHome home;
    const std::string factory = home.root() + "build/Tessaly/Content/";
    TestSupport::writeFile(factory + "Presets/Harmony.xml", "factory harmony");
    TestSupport::writeFile(factory + "Patches/Lead.lcpatch", "factory lead");

    // The folder the module's preset browser lists under redirected documents.
    const std::string browsed = home.documentsFolder() + "Halvorn/Tessaly/Global Presets/";
    EXPECT_EQ(ContentInstaller::UserPresetFolder(), browsed);

    // InstallForUser is given no target, so the files have to land in the folders that
    // UserContentFolder and UserPresetFolder name.
    auto copied = ContentInstaller::InstallForUser(factory);
    // Sorted so that this check does not depend on the order of the result. The later tests
    // compare the result unsorted and so expect alphabetical order.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Patches", "Presets"}));
    EXPECT_EQ(TestSupport::readFile(browsed + "Harmony.xml"), "factory harmony");
    // Presets go to the browser's folder instead of the content folder, not to both.
    EXPECT_FALSE(fs::exists(ContentInstaller::UserContentFolder() + "Presets"));

    // A preset the user saved over the factory's is theirs; a preset the factory adds joins the folder.
    TestSupport::writeFile(browsed + "Harmony.xml", "my harmony");
    TestSupport::writeFile(factory + "Presets/Harmony.xml", "newer factory harmony");
    TestSupport::writeFile(factory + "Presets/Talkbox.xml", "factory talkbox");
    // Presets is reported because Talkbox.xml was added, although Harmony.xml in the same folder
    // was kept. Patches has nothing new and is not named.
    EXPECT_EQ(ContentInstaller::InstallForUser(factory), std::vector<std::string>{"Presets"});
    EXPECT_EQ(TestSupport::readFile(browsed + "Harmony.xml"), "my harmony");
    EXPECT_EQ(TestSupport::readFile(browsed + "Talkbox.xml"), "factory talkbox");
}

TEST(ContentInstaller, FollowsTheDocumentsFolderOfTheUserDirsFile)
{
    TestSupport::TestHome home;
    // With the variable gone, the documents folder can come only from the user-dirs file or from
    // the default.
    unsetenv("XDG_DOCUMENTS_DIR");
    // The file holds the text $HOME literally, so the reader has to expand it: "$HOME/Papers"
    // becomes the home folder followed by /Papers.
    TestSupport::writeFile(home.configFolder() + "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    const std::string homeFolder = std::getenv("HOME");
    EXPECT_EQ(ContentInstaller::UserPresetFolder(), homeFolder + "/Papers/Halvorn/Tessaly/Global Presets/");
    // Without the file the answer falls back to Documents in the home folder. The changed answer
    // also shows that the folder is worked out again on each call and not remembered from the
    // first.
    fs::remove(home.configFolder() + "user-dirs.dirs");
    EXPECT_EQ(ContentInstaller::UserPresetFolder(), homeFolder + "/Documents/Halvorn/Tessaly/Global Presets/");
}

TEST(ContentInstaller, PutsTheGuideBesideThePresetsAndInTheContentFolderWithoutReplacingEither)
{
    TestSupport::TestHome home;
    const std::string factory = home.root() + "build/Tessaly/Content/";
    TestSupport::writeFile(factory + "Help/Tessaly Help.pdf", "factory guide");
    const std::string documents = home.documentsFolder() + "Halvorn/Tessaly/";
    const std::string content = ContentInstaller::UserContentFolder();

    // One guide is written to two places, but the result names its factory folder once.
    EXPECT_EQ(ContentInstaller::InstallForUser(factory), std::vector<std::string>{"Help"});
    EXPECT_EQ(TestSupport::readFile(documents + "Tessaly Help.pdf"), "factory guide");
    EXPECT_EQ(TestSupport::readFile(content + "Tessaly Help.pdf"), "factory guide");
    EXPECT_FALSE(fs::exists(content + "Help")) << "the guide is a document, not a content folder";

    // A copy the user has (or removed from one place only) is theirs: only the missing one comes back.
    TestSupport::writeFile(documents + "Tessaly Help.pdf", "my notes");
    fs::remove(content + "Tessaly Help.pdf");
    TestSupport::writeFile(factory + "Help/Tessaly Help.pdf", "newer factory guide");
    // Help is reported even though only one of the two copies was missing. Unlike a removed patch
    // in the next test, a removed guide does come back, and with the factory's current text.
    EXPECT_EQ(ContentInstaller::InstallForUser(factory), std::vector<std::string>{"Help"});
    EXPECT_EQ(TestSupport::readFile(documents + "Tessaly Help.pdf"), "my notes");
    EXPECT_EQ(TestSupport::readFile(content + "Tessaly Help.pdf"), "newer factory guide");
    EXPECT_TRUE(ContentInstaller::InstallForUser(factory).empty());
    for (const auto& entry : fs::directory_iterator(documents))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "no partial file is left";
}

TEST(ContentInstaller, ReplacesOnlyTheFactorysOwnOlderCopiesWithANewerBuildsAndLeavesTheUsersFilesAlone)
{
    TestSupport::TestHome home;
    const std::string factory = home.root() + "build/Tessaly/Content/";
    const std::string user = ContentInstaller::UserContentFolder();
    const std::string presets = ContentInstaller::UserPresetFolder();
    TestSupport::writeFile(factory + "Patches/Vocoder/Lead.patch", "lead 1");
    TestSupport::writeFile(factory + "Patches/Vocoder/Pad.patch", "pad 1");
    TestSupport::writeFile(factory + "Patches/Talkbox/Growl.patch", "growl 1");
    TestSupport::writeFile(factory + "Presets/Harmony.xml", "harmony 1");
    // From an earlier install that kept no record: the same as the factory's, and another of the user's.
    TestSupport::writeFile(user + "Wavetables/Saw.wavetable", "saw 1");
    TestSupport::writeFile(user + "Wavetables/Pulse.wavetable", "pulse as the user drew it");
    TestSupport::writeFile(factory + "Wavetables/Saw.wavetable", "saw 1");
    TestSupport::writeFile(factory + "Wavetables/Pulse.wavetable", "pulse 1");
    // Wavetables is not in the result: the user already has both files, one equal to the factory's
    // and one different, so nothing was copied there.
    ASSERT_EQ(ContentInstaller::InstallForUser(factory), (std::vector<std::string>{"Patches", "Presets"}));

    // The user changes one patch, removes another and saves one of their own; then a newer build comes.
    TestSupport::writeFile(user + "Patches/Vocoder/Pad.patch", "my pad");
    fs::remove(user + "Patches/Talkbox/Growl.patch");
    TestSupport::writeFile(user + "Patches/Vocoder/Mine.patch", "mine");
    // Every factory file changes by a prefix, so "lead 1" becomes "newer lead 1". Any user file
    // without the prefix afterwards was therefore not replaced.
    for (const char* file : {"Patches/Vocoder/Lead.patch", "Patches/Vocoder/Pad.patch", "Patches/Talkbox/Growl.patch",
             "Presets/Harmony.xml", "Wavetables/Saw.wavetable", "Wavetables/Pulse.wavetable"})
        TestSupport::writeFile(factory + file, "newer " + TestSupport::readFile(factory + file));
    TestSupport::writeFile(factory + "Patches/Vocoder/Choir.patch", "choir 2");

    // Patches is named for Lead and Choir, Presets for Harmony and Wavetables for Saw. The files
    // that were left alone add no name.
    EXPECT_EQ(
        ContentInstaller::InstallForUser(factory), (std::vector<std::string>{"Patches", "Presets", "Wavetables"}));
    struct Case {
        std::string path;
        const char* holds; // null: absent
    };
    const Case cases[] = {
        {user + "Patches/Vocoder/Lead.patch", "newer lead 1"}, // the factory's own copy, replaced
        {user + "Patches/Vocoder/Pad.patch", "my pad"},
        {user + "Patches/Talkbox/Growl.patch", nullptr}, // removed by the user, not brought back
        {user + "Patches/Vocoder/Mine.patch", "mine"},
        {user + "Patches/Vocoder/Choir.patch", "choir 2"}, // new in the factory
        {presets + "Harmony.xml", "newer harmony 1"},
        {user + "Wavetables/Saw.wavetable", "newer saw 1"}, // known as the factory's by its contents
        {user + "Wavetables/Pulse.wavetable", "pulse as the user drew it"},
    };
    for (const Case& c : cases) {
        if (c.holds)
            EXPECT_EQ(TestSupport::readFile(c.path), c.holds) << c.path;
        else
            EXPECT_FALSE(fs::exists(c.path)) << c.path;
    }
    EXPECT_TRUE(ContentInstaller::InstallForUser(factory).empty()) << "up to date, a run copies nothing";
    // Goes through the content folder at every depth, since a temporary copy could be left beside
    // any nested file.
    for (const auto& entry : fs::recursive_directory_iterator(user))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
}

TEST(ContentInstaller, TwoInstallersStartingTogetherBothGiveTheWholeFactoryContent)
{
    // Two instances starting at once in a fresh home (a host scanning its plug-ins) install together; each must
    // say it succeeded and leave every file whole. Files large enough that the copies overlap, and several
    // rounds, each into a fresh home, because the overlap is a matter of timing.
    TestSupport::TestHome home;
    const std::string factory = home.root() + "build/Tessaly/Content/";
    const std::vector<std::string> files = {"Help/Tessaly Help.pdf", "Impulses/Convolve/Hall.wav",
        "Impulses/Talkbox/Tube.wav", "Patches/Vocoder/Lead.patch", "Patches/Talkbox/Growl.patch", "Presets/Harmony.xml",
        "Wavetables/Saw.wavetable", "Wavetables/Sine.wavetable"};
    // Each file is 256 KiB of its own letter followed by its own path. A copy that was cut short,
    // mixed with another or put in the wrong place therefore compares unequal.
    for (std::size_t i = 0; i < files.size(); ++i)
        TestSupport::writeFile(factory + files[i], std::string(256 * 1024, char('a' + i)) + files[i]);
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        const std::string user = home.root() + "round" + std::to_string(round) + "/content/";
        const std::string documents = home.root() + "round" + std::to_string(round) + "/documents/";
        const std::string presets = documents + "Halvorn/Tessaly/Global Presets/";
        // Each thread writes only its own string, and both are read only after the joins, so no
        // lock is needed.
        std::string said[2];
        std::thread installers[2];
        for (int i = 0; i < 2; ++i)
            installers[i] = std::thread([&, i] {
                // An exception that left the thread's function would end the whole test program
                // through std::terminate. Its text is kept instead and fails the check for an
                // empty string below.
                try {
                    ContentInstaller::InstallMissing(factory, user, presets, &said[i]);
                } catch (const std::exception& error) {
                    said[i] = error.what();
                }
            });
        for (std::thread& installer : installers)
            installer.join();
        EXPECT_EQ(said[0], "") << "round " << round;
        EXPECT_EQ(said[1], "") << "round " << round;
        for (const std::string& file : files) {
            const std::string name = fs::path(file).filename().string();
            // "Impulses/Convolve/Hall.wav" splits into first "Impulses", rest "Convolve/Hall.wav"
            // and name "Hall.wav". Presets lose their first folder on the way to the preset
            // folder, and the guide is expected in two places under its bare name.
            const std::string first = file.substr(0, file.find('/'));
            const std::string rest = file.substr(first.size() + 1);
            std::vector<std::string> targets = {user + file};
            if (first == "Presets")
                targets = {presets + rest};
            if (first == "Help")
                targets = {user + name, documents + "Halvorn/Tessaly/" + name};
            for (const std::string& target : targets)
                EXPECT_EQ(TestSupport::readFile(target), TestSupport::readFile(factory + file))
                    << target << " in round " << round;
        }
        for (const auto& entry : fs::recursive_directory_iterator(home.root() + "round" + std::to_string(round)))
            EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
        // Stops at the first bad round, so that its messages are not repeated by the following
        // ones.
        if (HasFailure())
            break;
    }
}
