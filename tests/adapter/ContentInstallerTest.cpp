#include "AdapterError.h"
#include "ContentInstaller.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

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

    auto copied = ContentInstaller::InstallMissing(factory, user);
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Wavetables"}));
    EXPECT_EQ(TestSupport::readFile(user + "Patches/Lead.lcpatch"), "my lead");
    EXPECT_FALSE(fs::exists(user + "Impulses/Room.wav"));
    EXPECT_EQ(TestSupport::readFile(user + "Wavetables/Saw/1.wav"), "factory saw");
    EXPECT_FALSE(fs::exists(user + "README"));

    EXPECT_TRUE(ContentInstaller::InstallMissing(factory, user).empty()) << "a second run copies nothing";
    EXPECT_TRUE(ContentInstaller::InstallMissing(home.root() + "nowhere/", user).empty());
}
