/*
 * Works out folder paths afresh from the environment at each call and keeps no state. Most results
 * pass through Path::MakeFolder or Path::Normalize, while the fixed folders are literals that
 * already end in a slash. The user's fonts and application support share one base, userDataFolder.
 * The bundle lookup finds the file of the running module and leaves the package rule to
 * BundleFolderOf, which works on any path given to it.
 */
#include "base/SystemFolders.h"

#include "base/Path.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/SystemQueries.h"

namespace Util {

namespace {

namespace desktop = Platform::Desktop;

const char* const kMakerFolder = "Halvorn";
const char* const kDefaultDataFolders = "/usr/local/share:/usr/share";
const char* const kLocalDataFolder = "/usr/local/share/";
const char* const kPackageContents = "Contents";

String userDataFolder()
{
    const std::string data = desktop::baseFolder("XDG_DATA_HOME", "/.local/share");
    return data.empty() ? Path::ExpandHome("~/.local/share") : String(data);
}

bool isFolder(const std::string& path)
{
    // A failed status query gives an empty entry, so a missing path counts as no folder.
    const auto entry = Platform::FileSystem::status(path);
    return entry && entry->kind == Platform::FileSystem::EntryKind::Folder;
}

} // namespace

String GetTempFolder()
{
    const std::string temp = desktop::environment("TMPDIR");
    return Path::MakeFolder(String(temp.empty() ? std::string("/tmp") : temp));
}

String GetApplicationSupportFolder() { return Path::MakeFolder(userDataFolder()); }

String GetLocalApplicationSupportFolder()
{
    for (const std::string& folder : desktop::searchPath("XDG_DATA_DIRS", kDefaultDataFolders)) {
        // Relative entries are skipped, since they would depend on the current directory.
        if (folder.front() == '/' && isFolder(folder + "/" + kMakerFolder))
            return Path::MakeFolder(String(folder));
    }
    return String(kLocalDataFolder);
}

String GetDocumentsFolder()
{
    const std::string documents = desktop::userFolder("XDG_DOCUMENTS_DIR");
    if (!documents.empty())
        return Path::MakeFolder(String(documents));
    const std::string home = desktop::homeFolder();
    if (home.empty())
        return String();
    return Path::MakeFolder(String(home + "/Documents"));
}

String GetFontFolder(int domain, const String& defaultFolder)
{
    switch (domain) {
    case kLocalDomain:
        return String("/usr/local/share/fonts/");
    case kSystemDomain:
        return String("/usr/share/fonts/");
    case kUserDomain:
        return Path::MakeFolder(userDataFolder() + "/fonts");
    default:
        return defaultFolder;
    }
}

std::vector<String> GetFontFolders()
{
    // All three domains have their own case in GetFontFolder, so the defaults passed here are
    // never returned.
    return {GetFontFolder(kLocalDomain, "/usr/local/share/fonts/"), GetFontFolder(kSystemDomain, "/usr/share/fonts/"),
        GetFontFolder(kUserDomain, Path::ExpandHome("~/.local/share/fonts/"))};
}

String GetBundleFolder(bool packageItself)
{
    // The function's own address selects the module, so code in a plug-in gets the plug-in's file
    // rather than the host's executable.
    const std::string module = Platform::System::modulePathContaining(reinterpret_cast<const void*>(&GetBundleFolder));
    if (module.empty())
        return Path::MakeFolder("~");
    return BundleFolderOf(String(module), packageItself);
}

String BundleFolderOf(const String& modulePath, bool packageItself)
{
    const String moduleFolder = Path::Directory(Path::MakeAbsolute(modulePath));
    // The package is the nearest folder above the module whose "Contents" folder the module lies in.
    for (String folder = moduleFolder; !folder.IsNull() && !Path::IsRoot(folder); folder = Path::ParentFolder(folder)) {
        if (Path::FileName(folder) == kPackageContents) {
            const String package = Path::ParentFolder(folder);
            if (package.IsNull())
                break;
            // For "/opt/Synth/Contents/x86/synth.so" the walk stops at "/opt/Synth/Contents"; the
            // package is "/opt/Synth", and without packageItself the result is "/opt/".
            return Path::Normalize(packageItself ? package : Path::ParentFolder(package));
        }
    }
    // No "Contents" folder above the module: its own folder is the answer, whatever packageItself
    // says.
    return Path::Normalize(moduleFolder);
}

} // namespace Util
