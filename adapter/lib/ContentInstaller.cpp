#include "ContentInstaller.h"

#include "AdapterError.h"
#include "platform/Desktop.h"

#include <cstdlib>
#include <filesystem>

namespace Adapter {

namespace fs = std::filesystem;

namespace {

/// Throws `problem`, or keeps it in `notInstalled` where the caller goes on without what failed.
void failed(const std::string& problem, std::vector<std::string>* notInstalled)
{
    if (!notInstalled)
        throw AdapterError(problem);
    notInstalled->push_back(problem);
}

/// Copies `source` to `target` unless something is there already, through a hidden file beside it renamed
/// into place, so the user never sees half a document. True when it copied.
bool copyFileIfMissing(const fs::path& source, const fs::path& target, std::vector<std::string>* notInstalled)
{
    std::error_code error;
    if (fs::exists(target, error))
        return false;
    const fs::path parent = target.parent_path();
    const fs::path partial = parent / ("." + target.filename().string() + ".partial");
    fs::create_directories(parent, error);
    fs::remove(partial, error);
    error.clear();
    fs::copy_file(source, partial, error);
    if (!error)
        fs::rename(partial, target, error);
    if (error) {
        fs::remove(partial, error);
        failed("cannot copy " + source.string() + " to " + target.string() + "; check that " + parent.string() +
                   " is writable",
               notInstalled);
        return false;
    }
    return true;
}

/// Each file of the factory help folder into each destination folder that lacks it; true when any was copied.
bool installHelp(const fs::path& helpFolder, const std::vector<fs::path>& destinations,
                 std::vector<std::string>* notInstalled)
{
    bool copied = false;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(helpFolder, error)) {
        if (!entry.is_regular_file())
            continue;
        for (const fs::path& destination : destinations)
            copied = copyFileIfMissing(entry.path(), destination / entry.path().filename(), notInstalled) || copied;
    }
    return copied;
}

} // namespace

std::string ContentInstaller::UserContentFolder()
{
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = fs::path(home) / ".local" / "share";
    else
        throw AdapterError("neither XDG_DATA_HOME nor HOME is set; set one so that Tessaly can keep its content");
    return (data / "Halvorn" / "Tessaly").string() + "/";
}

std::string ContentInstaller::UserPresetFolder()
{
    // The same look-up as the module's own documents folder, so that the browser lists what is installed here.
    std::string documents = Platform::Desktop::userFolder("XDG_DOCUMENTS_DIR");
    if (documents.empty()) {
        const std::string home = Platform::Desktop::homeFolder();
        if (home.empty())
            throw AdapterError("neither XDG_DOCUMENTS_DIR nor HOME is set; set one so that Tessaly can keep its presets");
        documents = home + "/Documents";
    }
    return (fs::path(documents) / "Halvorn" / "Tessaly" / "Global Presets").string() + "/";
}

std::vector<std::string> ContentInstaller::InstallForUser(const std::string& factoryFolder,
                                                          std::vector<std::string>* notInstalled)
{
    return InstallMissing(factoryFolder, UserContentFolder(), UserPresetFolder(), notInstalled);
}

std::vector<std::string> ContentInstaller::InstallMissing(const std::string& factoryFolder,
                                                          const std::string& userFolder,
                                                          const std::string& presetFolder,
                                                          std::vector<std::string>* notInstalled)
{
    std::vector<std::string> copied;
    std::error_code error;
    if (!fs::is_directory(factoryFolder, error))
        return copied;

    for (const fs::directory_entry& entry : fs::directory_iterator(factoryFolder, error)) {
        if (!entry.is_directory())
            continue;
        if (entry.path().filename() == kFactoryHelpFolderName) {
            // "<documents>/Halvorn/Tessaly/" is the parent of the preset folder.
            const fs::path documents = fs::path(presetFolder).parent_path().parent_path();
            if (installHelp(entry.path(), {documents, fs::path(userFolder)}, notInstalled))
                copied.push_back(entry.path().filename().string());
            continue;
        }
        const bool presets = entry.path().filename() == kFactoryPresetFolderName;
        const fs::path target =
            presets ? fs::path(presetFolder).parent_path() : fs::path(userFolder) / entry.path().filename();
        if (fs::exists(target, error))
            continue;
        // Copy into a hidden sibling and rename, so that a folder the user sees is always complete.
        const fs::path parent = target.parent_path();
        const fs::path partial = parent / ("." + target.filename().string() + ".partial");
        fs::remove_all(partial, error);
        fs::create_directories(parent, error);
        fs::copy(entry.path(), partial, fs::copy_options::recursive, error);
        if (!error)
            fs::rename(partial, target, error);
        if (error) {
            fs::remove_all(partial, error);
            failed("cannot copy the factory content " + entry.path().string() + " to " + target.string() +
                       "; check that " + parent.string() + " is writable",
                   notInstalled);
            continue;
        }
        copied.push_back(entry.path().filename().string());
    }
    return copied;
}

} // namespace Adapter
