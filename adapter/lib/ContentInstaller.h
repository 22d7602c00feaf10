#pragma once

#include <string>
#include <vector>

namespace Adapter {

/// Gives the user the factory content: each folder of the module's "Content" folder that the user's content
/// folder ("$XDG_DATA_HOME/Halvorn/Tessaly/", else "~/.local/share/Halvorn/Tessaly/") lacks is copied there
/// whole. A folder the user has is brought up to date file by file: a file that is still the factory's own
/// copy, as a record in the content folder (".factory-content") shows, is replaced by a newer build's, and a
/// file the factory has added is copied; a file the user changed, or removed, stays as the user left it, and
/// so does any file of the user's own.
/// The factory "Presets" folder is the exception to the destination: presets are documents, so it becomes the
/// folder that the preset browser lists, "<documents>/Halvorn/Tessaly/Global Presets/". The factory "Help"
/// folder holds documents too: each of its files that the user lacks is copied on its own into
/// "<documents>/Halvorn/Tessaly/", where the user finds the guide, and into the content folder, where the
/// editor's Help button opens it. Main thread only; installers in other processes (or threads) may work on the
/// same folders at once, one after the other by a lock beside the record (".factory-content.lock").
class ContentInstaller {
public:
    /// The name of the factory folder that holds the presets.
    static constexpr const char* kFactoryPresetFolderName = "Presets";
    /// The name of the factory folder that holds the user guide.
    static constexpr const char* kFactoryHelpFolderName = "Help";

    /// The user's content folder, from the environment as it is now.
    static std::string UserContentFolder();

    /// The user's preset folder: the XDG documents folder (else "~/Documents") with "Halvorn/Tessaly/Global Presets/".
    static std::string UserPresetFolder();

    /// Copies the missing folders of `factoryFolder` into `userFolder`, and its presets folder to `presetFolder`
    /// when that is missing, and refreshes the factory's own copies in the folders the user has; returns the
    /// names of the factory folders that anything was copied from. A missing factory folder copies nothing (an
    /// instance starts without its content). A half-copied folder is removed again so the next run tries
    /// afresh. A copy that fails throws AdapterError; given `notInstalled`, the rest is still copied and every
    /// copy that failed is said there in one line instead (empty when none did), for a command that can do
    /// its work without them.
    static std::vector<std::string> InstallMissing(const std::string& factoryFolder, const std::string& userFolder,
        const std::string& presetFolder, std::string* notInstalled = nullptr);

    /// `InstallMissing` into the current user's folders.
    static std::vector<std::string> InstallForUser(
        const std::string& factoryFolder, std::string* notInstalled = nullptr);
};

} // namespace Adapter
