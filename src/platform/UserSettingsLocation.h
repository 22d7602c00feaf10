#pragma once

#include <string>

namespace Platform {

/// Where the user's settings live, read from the environment at each call so that a test can redirect it.
/// Any thread, as long as nobody changes the environment at the same time.

/// `$XDG_CONFIG_HOME` when it is an absolute path, otherwise `~/.config`; always ends in '/'.
std::string userConfigFolder();

/// This machine's name, usable as one file-name component: bytes other than letters, digits, '-', '_' and '.'
/// become '_', and a missing or hidden-looking name becomes "localhost".
std::string hostName();

} // namespace Platform
