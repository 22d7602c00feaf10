#pragma once

#include <string>

namespace Adapter {

/// Why a file that was to be read as sound could not be, in words that say what to check: "does not exist",
/// "is a folder", "cannot be opened (no permission to read it)" or "is not a sound file this build reads".
/// Any thread.
std::string WhyUnreadable(const std::string& path);

} // namespace Adapter
