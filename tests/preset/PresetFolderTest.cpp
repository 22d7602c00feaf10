/*
 * Checks how the preset folder is resolved from the access object's template and the stored
 * "PresetFolder" setting. One rig goes through the steps in order, and later steps rely on folders
 * and settings left by earlier ones. A chosen folder wins while it exists; otherwise the template
 * decides.
 */
#include "PresetRig.h"

#include "base/SystemFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace PresetTest;

TEST(PresetFolder, DefaultLivesInTheDocumentsFolderUnlessTheUserChoseAnother)
{
    Rig rig;
    const std::string documents = Util::GetDocumentsFolder().ToStdString();
    const std::string standard = documents + "Halvorn/Tessaly/Global Presets";
    std::filesystem::remove_all(standard);
    // %FULLPATH% takes the rest literally, so the later %USERDOCS% stays in the result unexpanded.
    rig.access.folderTemplate = String("%FULLPATH%/opt/presets%USERDOCS%");
    EXPECT_EQ(Preset::PresetFileFactoryBase::getPresetFolder(rig.access), String("/opt/presets%USERDOCS%"));
    rig.access.folderTemplate = String("%USERDOCS%Halvorn/Tessaly/Global Presets");
    EXPECT_EQ(Preset::PresetFileFactoryBase::getPresetFolder(rig.access), String(standard.c_str()));
    // Creating the folder changes the answer: the same path now ends in a slash.
    std::filesystem::create_directories(standard);
    EXPECT_EQ(Preset::PresetFileFactoryBase::getPresetFolder(rig.access), String((standard + "/").c_str()));

    const std::string chosen = TestSupport::tempPath("chosen");
    std::filesystem::create_directories(chosen);
    std::string backslashed = chosen;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    for (const std::string& setting : {chosen, chosen + "/", backslashed}) {
        rig.access.setPresetFolderSetting(String(setting.c_str()));
        EXPECT_EQ(Preset::PresetFileFactoryBase::getPresetFolder(rig.access), String((chosen + "/").c_str()))
            << setting;
    }
    // A chosen folder that was deleted falls back to the standard one, as computed.
    std::filesystem::remove_all(chosen);
    // Falling back leaves the stored setting alone; it still holds the backslashed spelling
    // written by the loop's last pass.
    EXPECT_EQ(Preset::PresetFileFactoryBase::getPresetFolder(rig.access), String(standard.c_str()));
    EXPECT_EQ(rig.access.getSettings().GetString(String("PresetFolder"), String()), String(backslashed.c_str()));
}
