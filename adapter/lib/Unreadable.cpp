/*
 * Finds the reason by elimination: existence, then folder, then read permission, so that the last
 * answer is left only when none of those explains it.
 */
#include "Unreadable.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace Adapter {

std::string WhyUnreadable(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return "does not exist";
    if (std::filesystem::is_directory(path, error))
        return "is a folder";
    if (::access(path.c_str(), R_OK) != 0)
        return "cannot be opened (no permission to read it)";
    return "is not a sound file this build reads";
}

} // namespace Adapter
