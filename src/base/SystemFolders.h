#pragma once

#include "base/String.h"

#include <vector>

/// Where things live on this machine. Every function returns a folder path ending in '/' (or the null String
/// where said), reads the environment at each call so that a redirected HOME or XDG variable takes effect at
/// once, and creates nothing. Any thread, while nobody changes the environment.
namespace Util {

/// Domains of `GetFontFolder`.
constexpr int kUserDomain = -32763;
constexpr int kLocalDomain = -32765;
constexpr int kSystemDomain = -32766;

/// `$TMPDIR`, else "/tmp/".
String GetTempFolder();
/// The user's data folder, `$XDG_DATA_HOME`, else "~/.local/share/". Our content goes into "Halvorn/Tessaly/"
/// below it, made by whoever first writes there.
String GetApplicationSupportFolder();
/// The machine's data folder: the first `$XDG_DATA_DIRS` entry that holds a "Halvorn" folder, else
/// "/usr/local/share/".
String GetLocalApplicationSupportFolder();
/// The user's documents: the XDG documents folder, else "$HOME/Documents/"; null without a home folder.
String GetDocumentsFolder();
/// The fonts of a domain: local "/usr/local/share/fonts/", system "/usr/share/fonts/", user
/// "$XDG_DATA_HOME/fonts/"; `defaultFolder` unchanged for any other domain. The folders hold subfolders.
String GetFontFolder(int domain, const String& defaultFolder);
/// The local, system and user font folders, in that order.
std::vector<String> GetFontFolders();
/// The folder of the module this code is linked into. When the module sits inside a package (a folder whose
/// "Contents" holds it), the package itself with `packageItself`, else the folder that holds the package.
/// The home folder when the module cannot be found.
String GetBundleFolder(bool packageItself);
/// The rule of `GetBundleFolder` for a given module file.
String BundleFolderOf(const String& modulePath, bool packageItself);

} // namespace Util
