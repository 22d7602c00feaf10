#pragma once

#include <string>
#include <vector>

/// Starting another program from inside the host's process without making it our child for long.
namespace Platform::ProcessLaunch {

/// Starts the executable at `path` (taken as it is, never searched for, never given to a shell) with
/// `arguments` after its name, in a session of its own. A short-lived intermediate process starts it and exits
/// at once, so the program is adopted by the system: nothing waits for it and no zombie is left behind. True
/// when the program could be started. Any thread.
bool launchDetached(const std::string& path, const std::vector<std::string>& arguments);

} // namespace Platform::ProcessLaunch
