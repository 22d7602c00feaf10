/*
 * Works out which folder a product's presets live in, tests whether a path lies inside it, and
 * builds prepared file objects. The default folder comes from the product's template; a stored
 * user choice replaces it only while that folder still exists. The path test accepts the default
 * folder as well as the chosen one.
 */
#include "preset/PresetFileFactoryBase.h"

#include "base/ConfigFile.h"
#include "base/Folder.h"
#include "base/Path.h"
#include "base/SystemFolders.h"
#include "preset/PluginPresetFileBase.h"
#include "preset/PresetPluginAccess.h"

namespace Preset {

namespace {

const String kUserDocs("%USERDOCS%");
const String kFullPath("%FULLPATH%");

/// The product's own preset folder, from the definition's template.
String DefaultPresetFolder(PresetPluginAccess& plugin)
{
    String fallback = String("%1\\Presets\\").Arg(plugin.getProductDataFolder());
    const String folderTemplate = plugin.getPresetFolderTemplate();
    if (folderTemplate.StartsWith(kUserDocs)) {
        fallback = folderTemplate.ReplaceString(kUserDocs, Util::Path::Normalize(Util::GetDocumentsFolder()));
    } else if (folderTemplate.StartsWith(kFullPath)) {
        // The marker is dropped and the rest is taken as a complete path: "%FULLPATH%/Sounds/"
        // gives "/Sounds/".
        fallback = folderTemplate.ReplaceString(kFullPath, String(""));
    } else if (!folderTemplate.IsEmpty() && !plugin.getProductFolderName().IsEmpty()) {
        fallback
            = String("/Library/Application Support/Halvorn/") + plugin.getProductFolderName() + "/" + folderTemplate;
    }
    return fallback;
}

bool IsInside(const String& path, const String& folder)
{
    // Relative paths are refused, because they could not be compared with an absolute folder.
    if (folder.IsEmpty() || path.IsEmpty() || path[0] != '/')
        return false;
    const String inside = Util::Path::Normalize(folder.ReplaceChar('\\', '/'));
    const String file = Util::Path::NormalizeFile(path);
    // The length test keeps the folder itself from counting as a file inside it.
    return file.Length() > inside.Length() && file.StartsWith(inside);
}
} // namespace

String PresetFileFactoryBase::getPresetFolder(PresetPluginAccess& plugin)
{
    const String fallback = DefaultPresetFolder(plugin);
    String chosen = plugin.getSettings().GetString(String(kPresetFolderKey), fallback);
    if (chosen.IsEmpty() || chosen[chosen.Length() - 1] != '\\')
        chosen += "\\";
    const String folder = Util::Path::MakeFolder(chosen.ReplaceChar('\\', '/'));
    if (!folder.IsEmpty() && Util::Folder::Exists(folder))
        return Util::Path::Normalize(folder);
    // Returned as built, so it may still hold backslashes; IsInside converts them before it
    // compares.
    return fallback;
}

bool PresetFileFactoryBase::IsInPresetFolders(PresetPluginAccess& plugin, const String& path)
{
    return IsInside(path, getPresetFolder(plugin)) || IsInside(path, DefaultPresetFolder(plugin));
}

std::shared_ptr<PresetFileBase> LCPluginPresetFileFactory::createPresetFile(PresetPluginAccess& plugin)
{
    auto file = std::make_shared<LCPluginPresetFile>(plugin);
    file->prepare();
    return file;
}

} // namespace Preset
