#pragma once

#include "base/String.h"

#include <cstdint>
#include <functional>
#include <memory>

/// Questions about the machine and the host process, and small services of the system: unique file names and
/// opening links with the user's programs. Nothing throws; failures give the null String, 0 or false. Any
/// thread unless said otherwise.
namespace Util {

/// Processors this process may use; at least 1.
unsigned GetProcessorCount();
int GetProcessId();
/// The host process's short name; null when it cannot be read.
String GetHostProcessName();
/// The host application's name to show: its process name here.
String GetBundleDisplayName();
/// The host application's version; null, since a process tells none here.
String GetBundleVersion();
/// A graphical session can be reached.
bool IsGuiSessionAvailable();

/// The kernel's version numbers (the first three of its release).
bool GetOSVersion(int& major, int& minor, int& bugfix);
/// The kernel's name and version, such as "Linux 6.1.0"; null when unknown.
String GetOSVersionText();
/// The code of a desktop release of the maker's first platform (1 for 10.3 up to 9 for 10.11, 0 otherwise).
int OSVersionCodeFor(int major, int minor);
/// 0: this system has no such release number.
int GetOSVersionCode();

/// The thread that runs the instance's settle step, as the instance core marks it (0 when none).
std::int64_t GetOwnerThread();
void SetOwnerThread(std::int64_t thread);

/// Stores 0 and returns 0 for every selector: there are no such values to ask for here.
int QueryPlatformValue(int selector, std::int64_t& value);

/// A free path like `templatePath`: the template itself, else with " 2", " 3"... (or a random hexadecimal
/// suffix) after its base name, trying at most `maxAttempts` names (at least one). With `removeExisting` an
/// existing file is removed and its name used. Null when every name tried is taken.
String MakeUniqueFileName(const String& templatePath, bool removeExisting, unsigned maxAttempts, bool randomSuffix);

/// Opens a link with the user's programs. A file path is made absolute and turned into a file URL; any other
/// text must be a URL (blanks become "%20"). True when it could be handed over. Main thread: it waits until
/// the opener has started.
bool OpenURL(const String& text, bool isFilePath);

/// As `OpenURL`, and should the desktop's opener then fail (where no program takes the file, say), `failed` is
/// called at a pump of the shared run loop, unless `owner` has gone by then. The opener may run as long as the
/// program it starts, so its end is watched, never waited for. Main thread only.
bool OpenURLWatched(const String& text, bool isFilePath, std::weak_ptr<void> owner, std::function<void()> failed);

/// The file URL of an absolute path, with the bytes a URL cannot hold escaped.
String FileURLFromPath(const String& absolutePath);

namespace Help {

struct PageEntry {
    int pageId;
    const char* pageName;
};

/// The help file's URL, at the page named for `pageId` in `pages` when there is one: page names go after
/// "?page=pages/" in lower case, except that a name holding '#' is appended as it is.
String PageURL(const String& helpFile, checked_value<int> pageId, unsigned count, const PageEntry* pages);
/// Opens `PageURL` with `OpenURL`.
bool OpenPage(const String& helpFile, checked_value<int> pageId, unsigned count, const PageEntry* pages);

} // namespace Help
} // namespace Util
