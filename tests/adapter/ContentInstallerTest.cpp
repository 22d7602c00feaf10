#include "AdapterError.h"
#include "ContentInstaller.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using Adapter::ContentInstaller;
namespace fs = std::filesystem;

TEST(ContentInstaller, CopiesOnlyTheFoldersTheUserLacks)
{
    TestSupport::TestHome home;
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
    TestSupport::writeFile(user + "Impulses/Hall.wav", "my hall");

    auto copied = ContentInstaller::InstallMissing(factory, user, home.documentsFolder() + "Presets/");
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Wavetables"}));
    EXPECT_EQ(TestSupport::readFile(user + "Patches/Lead.lcpatch"), "my lead");
    EXPECT_FALSE(fs::exists(user + "Impulses/Room.wav"));
    EXPECT_EQ(TestSupport::readFile(user + "Wavetables/Saw/1.wav"), "factory saw");
    EXPECT_FALSE(fs::exists(user + "README"));

    EXPECT_TRUE(ContentInstaller::InstallMissing(factory, user, home.documentsFolder()).empty())
        << "a second run copies nothing";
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

    auto copied = ContentInstaller::InstallForUser(factory);
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Patches", "Presets"}));
    EXPECT_EQ(TestSupport::readFile(browsed + "Harmony.xml"), "factory harmony");
    EXPECT_FALSE(fs::exists(ContentInstaller::UserContentFolder() + "Presets"));

    // A preset folder the user already has is theirs: nothing is added to it or replaced in it.
    TestSupport::writeFile(browsed + "Harmony.xml", "my harmony");
    TestSupport::writeFile(factory + "Presets/Talkbox.xml", "factory talkbox");
    EXPECT_TRUE(ContentInstaller::InstallForUser(factory).empty());
    EXPECT_EQ(TestSupport::readFile(browsed + "Harmony.xml"), "my harmony");
    EXPECT_FALSE(fs::exists(browsed + "Talkbox.xml"));
}

TEST(ContentInstaller, FollowsTheDocumentsFolderOfTheUserDirsFile)
{
    TestSupport::TestHome home;
    unsetenv("XDG_DOCUMENTS_DIR");
    TestSupport::writeFile(home.configFolder() + "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    const std::string homeFolder = std::getenv("HOME");
    EXPECT_EQ(ContentInstaller::UserPresetFolder(), homeFolder + "/Papers/Halvorn/Tessaly/Global Presets/");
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

    EXPECT_EQ(ContentInstaller::InstallForUser(factory), std::vector<std::string>{"Help"});
    EXPECT_EQ(TestSupport::readFile(documents + "Tessaly Help.pdf"), "factory guide");
    EXPECT_EQ(TestSupport::readFile(content + "Tessaly Help.pdf"), "factory guide");
    EXPECT_FALSE(fs::exists(content + "Help")) << "the guide is a document, not a content folder";

    // A copy the user has (or removed from one place only) is theirs: only the missing one comes back.
    TestSupport::writeFile(documents + "Tessaly Help.pdf", "my notes");
    fs::remove(content + "Tessaly Help.pdf");
    TestSupport::writeFile(factory + "Help/Tessaly Help.pdf", "newer factory guide");
    EXPECT_EQ(ContentInstaller::InstallForUser(factory), std::vector<std::string>{"Help"});
    EXPECT_EQ(TestSupport::readFile(documents + "Tessaly Help.pdf"), "my notes");
    EXPECT_EQ(TestSupport::readFile(content + "Tessaly Help.pdf"), "newer factory guide");
    EXPECT_TRUE(ContentInstaller::InstallForUser(factory).empty());
    for (const auto& entry : fs::directory_iterator(documents))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "no partial file is left";
}
