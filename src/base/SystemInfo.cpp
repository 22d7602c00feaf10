/*
 * Answers questions about the process and the kernel through the platform layer, finds free file
 * names, and turns paths, links and help pages into URLs for the desktop's opener. Both ways of
 * opening share urlToOpen, which escapes file paths in full but checks and only lightly escapes
 * text that is already a URL. The watched variant also leaves a descriptor with the shared run
 * loop, whose callback reports a failed opener later. The one piece of changing shared state is
 * the atomic owner thread mark.
 */
#include "base/SystemInfo.h"

#include "base/File.h"
#include "base/LCGRandom.h"
#include "base/Path.h"
#include "platform/Desktop.h"
#include "platform/RunLoop.h"
#include "platform/SystemQueries.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace Util {

namespace {

// Relaxed order is enough for the number itself, but reading it makes no other data written by the
// marking thread visible.
std::atomic<std::int64_t> ownerThread{0};

// Random suffixes run from 0 to 65534, so at most four hexadecimal digits, "fffe" being the
// largest.
constexpr unsigned kRandomSuffixModulus = 65535;

// Keeps this module's code mapped even after the host lets go of it: timers and callbacks that outlive the
// host's handle would otherwise jump into unmapped memory.
const bool pinned = [] {
    // The constant exists for its initialiser, which runs during the module's static
    // initialisation.
    Platform::System::pinModuleContaining(reinterpret_cast<const void*>(&GetProcessId));
    return true;
}();

bool isUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
        || byte == '_' || byte == '.' || byte == '~';
}

// Writes the high half of the byte first: 0xC3 has halves 12 and 3 and becomes "%C3".
void appendEscaped(std::string& out, unsigned char byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

// A scheme, then anything but control bytes. Blanks are escaped, and so are bytes beyond ASCII, which a URL
// cannot hold as they are.
bool makeURL(std::string_view text, std::string& url)
{
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const auto schemeByte = [](unsigned char c, bool first) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    // The scheme must start with a letter, so "mailto:x" passes and "1a:x" is refused.
    for (std::size_t i = 0; i < colon; ++i)
        if (!schemeByte(static_cast<unsigned char>(text[i]), i == 0))
            return false;
    // May hold a partial result when a later control byte makes the function return false, so
    // callers use it only after true.
    url.clear();
    for (const unsigned char byte : text) {
        if (byte < 0x20 || byte == 0x7F)
            return false;
        // A '%' passes unchanged, so text escaped beforehand is not escaped twice: "a b%20c"
        // becomes "a%20b%20c".
        if (byte == ' ' || byte >= 0x80)
            appendEscaped(url, byte);
        else
            url += char(byte);
    }
    return true;
}

} // namespace

unsigned GetProcessorCount() { return Platform::System::processorCount(); }

int GetProcessId() { return Platform::System::processId(); }

String GetHostProcessName()
{
    const std::string name = Platform::System::processName();
    return name.empty() ? String() : String(name);
}

String GetBundleDisplayName() { return GetHostProcessName(); }

String GetBundleVersion() { return String(); }

bool IsGuiSessionAvailable() { return Platform::Desktop::graphicalSessionAvailable(); }

bool GetOSVersion(int& major, int& minor, int& bugfix)
{
    Platform::System::KernelRelease release;
    if (!Platform::System::kernelRelease(release))
        return false;
    int numbers[3] = {0, 0, 0};
    // Parsing stops at the first mismatch: "6.1.0-13" gives 6, 1, 0, and a bare "6.1" keeps 0 for
    // the third number. The caller's variables are written only once at least one number was read.
    const int found = std::sscanf(release.release.c_str(), "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    if (found < 1)
        return false;
    major = numbers[0];
    minor = numbers[1];
    bugfix = numbers[2];
    return true;
}

String GetOSVersionText()
{
    Platform::System::KernelRelease release;
    int major = 0, minor = 0, bugfix = 0;
    if (!Platform::System::kernelRelease(release) || !GetOSVersion(major, minor, bugfix))
        return String();
    return String("%1 %2.%3.%4").Arg(String(release.name)).Arg(major).Arg(minor).Arg(bugfix);
}

int OSVersionCodeFor(int major, int minor)
{
    constexpr int kFirstMinor = 3;
    constexpr int kLastMinor = 11;
    if (major != 10 || minor < kFirstMinor || minor > kLastMinor)
        return 0;
    // 10.3 to 10.10 count from 1; 10.11 follows as 9.
    return minor - kFirstMinor + 1;
}

int GetOSVersionCode() { return 0; }

std::int64_t GetOwnerThread() { return ownerThread.load(std::memory_order_relaxed); }

void SetOwnerThread(std::int64_t thread) { ownerThread.store(thread, std::memory_order_relaxed); }

int QueryPlatformValue(int selector, std::int64_t& value)
{
    value = 0;
    return 0;
}

String MakeUniqueFileName(const String& templatePath, bool removeExisting, unsigned maxAttempts, bool randomSuffix)
{
    const String folder = Path::Directory(templatePath);
    const String baseName = Path::FileNameWithoutExtension(templatePath);
    const String extension = Path::Extension(templatePath);
    // The pieces are joined as they are: a name that happens to hold "%1" must not be taken for a template.
    const String ending = extension.IsEmpty() ? String("") : String(".") + extension;

    LCGRandom random;
    random.Seed(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));

    // With "Take.wav" taken, the second round tries "Take 2.wav", because attempt 1 is written as
    // 2. With randomSuffix even the first name carries a suffix. The limit is tested after a name
    // was tried, so a maxAttempts of 0 still tries one.
    for (unsigned attempt = 0;; ++attempt) {
        String suffix("");
        if (randomSuffix)
            suffix = String::Number(random.Next() % kRandomSuffixModulus, 16);
        else if (attempt > 0)
            suffix = String(" ") + String::Number(attempt + 1);

        const String candidate = Path::Join(folder, baseName + suffix + ending);
        if (!File::Exists(candidate))
            return candidate;
        // When the removal fails the name counts as taken and the search goes on.
        if (removeExisting && File(candidate).Remove())
            return candidate;
        if (attempt + 1 >= maxAttempts)
            return String();
    }
}

String FileURLFromPath(const String& absolutePath)
{
    std::string url = "file://";
    for (const unsigned char byte : absolutePath.View()) {
        if (isUnreserved(byte) || byte == '/')
            url += char(byte);
        else
            appendEscaped(url, byte);
    }
    return String(std::move(url));
}

namespace {

/// The URL that `OpenURL` hands over for `text`; false when there is none.
bool urlToOpen(const String& text, bool isFilePath, std::string& url)
{
    if (!isFilePath)
        return makeURL(text.View(), url);
    const String path = Path::NormalizeFile(Path::MakeAbsolute(text));
    if (path.IsEmpty())
        return false;
    url = FileURLFromPath(path).ToStdString();
    return true;
}

} // namespace

bool OpenURL(const String& text, bool isFilePath)
{
    std::string url;
    return urlToOpen(text, isFilePath, url) && Platform::Desktop::openWithDesktop(url);
}

bool OpenURLWatched(const String& text, bool isFilePath, std::weak_ptr<void> owner, std::function<void()> failed)
{
    std::string url;
    // Text that gives no URL takes the same negative result as an opener that could not be
    // started.
    const int ended = urlToOpen(text, isFilePath, url) ? Platform::Desktop::openWithDesktopWatched(url) : -1;
    if (ended < 0)
        return false;
    Platform::RunLoop& loop = Platform::RunLoop::shared();
    // The callback needs its own registration id, which is known only after addDescriptor returns;
    // the shared cell, held by the callback too, carries it there.
    const auto watcher = std::make_shared<Platform::RunLoop::Id>(0);
    *watcher = loop.addDescriptor(ended, Platform::RunLoop::Watch::Readable,
        [ended, watcher, owner = std::move(owner), failed = std::move(failed)] {
            // Unregistering comes first, so the watch fires once. The opener's result is then
            // asked for even when the owner has gone; only the call to failed depends on the
            // owner.
            Platform::RunLoop::shared().removeDescriptor(*watcher);
            if (!Platform::Desktop::openerSucceeded(ended) && !owner.expired() && failed)
                failed();
        });
    // Unwatched, the opener still runs; only its failure goes unheard.
    if (*watcher == 0)
        ::close(ended);
    return true;
}

namespace Help {

String PageURL(const String& helpFile, checked_value<int> pageId, unsigned count, const PageEntry* pages)
{
    const String file = Path::NormalizeFile(helpFile);
    String pageName;
    if (pageId.m_bValid && pages) {
        // The first entry with the id wins; an id without an entry leaves the name null and the
        // URL at the bare help file.
        for (unsigned i = 0; i < count; ++i) {
            if (pages[i].pageId == pageId.m_val) {
                pageName = String(pages[i].pageName);
                break;
            }
        }
    }
    String url = file;
    // For "/h/index.html", the name "Mixer" gives "/h/index.html?page=pages/mixer", while "#Mixer"
    // gives "/h/index.html#Mixer" with its case kept.
    if (!pageName.IsEmpty())
        url = pageName.FindChar('#').m_bValid ? file + pageName
                                              : file + String("?page=pages/%1").Arg(pageName.ToLower());
    return String("file://") + url;
}

bool OpenPage(const String& helpFile, checked_value<int> pageId, unsigned count, const PageEntry* pages)
{
    // Passed as a URL, not as a file path: the path route would escape the '?' or '#' that selects
    // the page.
    return OpenURL(PageURL(helpFile, pageId, count, pages), false);
}

} // namespace Help
} // namespace Util
