#pragma once

#include <string>
#include <vector>

/// What the desktop session tells about the user's folders, and handing a link to the user's own programs.
/// The environment is read at each call, so a redirected HOME or XDG variable takes effect at once. Any thread,
/// as long as nobody changes the environment meanwhile.
namespace Platform::Desktop {

/// The value of an environment variable; empty when it is unset.
std::string environment(const char* name);

/// HOME without a trailing separator; empty when it is unset or empty.
std::string homeFolder();

/// An XDG base folder variable such as XDG_DATA_HOME, else HOME followed by `fallbackUnderHome` (for example
/// "/.local/share"). Relative values are ignored, as the base-folder convention demands. No trailing separator.
std::string baseFolder(const char* variable, const char* fallbackUnderHome);

/// A user folder of the XDG user-dirs convention (`key` such as "XDG_DOCUMENTS_DIR"): the environment variable
/// of that name, else the entry in `$XDG_CONFIG_HOME/user-dirs.dirs` with "$HOME" expanded. Empty when neither
/// gives an absolute path. No trailing separator.
std::string userFolder(const char* key);

/// The entries of a colon-separated list variable such as XDG_DATA_DIRS, empty entries dropped;
/// `fallback` when the variable is unset or empty.
std::vector<std::string> searchPath(const char* variable, const char* fallback);

/// Hands `target` (a URL or a file path) to `xdg-open`, found along PATH, as one argument: no shell ever sees it.
/// The opener runs detached, so neither a zombie nor a wait is left behind. True when it could be started.
bool openWithDesktop(const std::string& target);

/// As `openWithDesktop`, for a caller that wants to hear how the opener ended (it fails where the desktop has
/// no program for the target). Returns a descriptor that becomes readable once it has ended, or -1 when it could
/// not be started. The opener may run as long as the program it starts, so the descriptor is for a run loop to
/// watch, never to wait on; `openerSucceeded` reads it. Closing it unread leaves nothing behind either.
int openWithDesktopWatched(const std::string& target);

/// Whether the opener of a readable descriptor of `openWithDesktopWatched` ended with success; closes it.
bool openerSucceeded(int descriptor);

/// Whether a graphical session is reachable (DISPLAY or WAYLAND_DISPLAY is set).
bool graphicalSessionAvailable();

} // namespace Platform::Desktop
