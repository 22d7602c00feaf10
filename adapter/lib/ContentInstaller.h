#pragma once

#include <string>
#include <vector>

namespace Adapter {

/// Gives the user the factory content: each folder of the module's "Content" folder that the user's content
/// folder ("$XDG_DATA_HOME/Halvorn/Tessaly/", else "~/.local/share/Halvorn/Tessaly/") lacks is copied there
/// whole. What the user has is never overwritten, not even a single file inside a folder they have.
class ContentInstaller {
public:
    /// The user's content folder, from the environment as it is now.
    static std::string UserContentFolder();

    /// Copies the missing folders of `factoryFolder` into `userFolder`; returns the names of those copied.
    /// A missing factory folder copies nothing (an instance starts without its content). Throws AdapterError
    /// when a copy fails; a half-copied folder is removed again so the next run tries afresh.
    static std::vector<std::string> InstallMissing(const std::string& factoryFolder, const std::string& userFolder);
};

} // namespace Adapter
