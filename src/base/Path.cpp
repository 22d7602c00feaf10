/*
 * Turns path text into absolute, folder and folded forms, and answers questions about names,
 * parents and equality from them. Expansion and folding are separate steps: ExpandHome puts in the
 * home or working folder but leaves dots alone, while FoldDots works on the text and expands
 * nothing. MakeAbsolute, MakeFolder and Directory build on the first; Normalize, IsRoot, Equals
 * and Less build on the second. Links on disk are not followed, so "a/link/.." folds to "a/" by
 * name alone.
 */
#include "base/Path.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace Util::Path {
namespace {

constexpr std::size_t kWorkingFolderBufferBytes = 1024;

bool isBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }

// An empty path counts as blank too, because the loop finds no byte to object to.
bool isBlankPath(const String& path)
{
    for (char c : path.View()) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Only the colon in second place is checked, so the byte before it need not be a letter.
bool hasDrivePrefix(std::string_view text) { return text.size() >= 2 && text[1] == ':'; }

/// A component that ".." may cancel: not the root's empty one, not "." and not another "..".
bool isName(const std::string& component) { return !component.empty() && component != "." && component != ".."; }

// The result ends in '/', which lets ExpandHome append the rest of a path directly.
String homeFolder()
{
    const char* home = std::getenv("HOME");
    return home ? String(home) + "/" : String("/");
}

String workingFolder()
{
    char buffer[kWorkingFolderBufferBytes];
    // With 1023 bytes offered, terminator included, a folder path longer than 1022 bytes makes
    // getcwd fail, and the root stands in for it.
    if (!::getcwd(buffer, sizeof buffer - 1))
        return String("/");
    return String(static_cast<const char*>(buffer)) + "/";
}

std::string_view withoutTrailingSeparators(std::string_view text)
{
    while (!text.empty() && isSeparator(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

String MakeAbsolute(const String& path)
{
    if (isBlankPath(path))
        return String();
    return ExpandHome(path);
}

String ExpandHome(const String& path)
{
    std::string_view text = path.View();
    if (text == "~")
        return homeFolder();
    // Mid(2) drops "~/" because the home folder brings its own slash: with HOME=/home/u, "~/a"
    // gives "/home/u/a". A form such as "~x/a" matches neither test and is treated as a relative
    // path.
    if (text.size() >= 2 && text[0] == '~' && isSeparator(text[1]))
        return homeFolder() + path.Mid(2);
    if (!text.empty() && !isSeparator(text[0]))
        return workingFolder() + path;
    return path;
}

String MakeFolder(const String& path)
{
    if (isBlankPath(path))
        return String();
    String expanded = ExpandHome(path);
    std::string_view text = expanded.View();
    if (!text.empty() && isSeparator(text.back()))
        return expanded;
    return expanded + "/";
}

String FoldDots(const String& path)
{
    std::string text(path.c_str());
    if (!text.empty()) {
        for (char& c : text) {
            if (c == '\\')
                c = '/';
        }
        // Trailing slashes must go before the split, or they would add an empty last component.
        // The size test keeps "/" from becoming empty.
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();

        // Collapse runs of separators, keeping a leading "//" as it is.
        std::string collapsed;
        collapsed.reserve(text.size());
        std::size_t start = 0;
        // Just two leading slashes are kept, so "//a" stays, while "///a" falls through to the
        // loop and becomes "/a".
        if (text.size() >= 2 && text[0] == '/' && text[1] == '/' && (text.size() == 2 || text[2] != '/')) {
            collapsed = "//";
            start = 2;
        }
        for (std::size_t i = start; i < text.size(); ++i) {
            if (text[i] == '/' && !collapsed.empty() && collapsed.back() == '/')
                continue;
            collapsed.push_back(text[i]);
        }

        std::vector<std::string> components;
        std::size_t begin = 0;
        while (true) {
            // A leading '/' produces an empty first component ("/a" splits into "" and "a"), and
            // that is how an absolute path is recognised below.
            std::size_t end = collapsed.find('/', begin);
            components.push_back(collapsed.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
            if (end == std::string::npos)
                break;
            begin = end + 1;
        }

        // A ".." cancels the nearest name before it, together with any "." in between. Before the root it
        // is dropped: nothing lies above "/". With no name to cancel (a leading "..", or one after another
        // ".."), it stays, so a relative path never turns into a different one.
        const bool absolute = components.size() > 1 && components.front().empty();
        std::vector<std::string> folded;
        for (std::size_t i = 0; i < components.size(); ++i) {
            const std::string& component = components[i];
            if (component != ".." || i == 0) {
                folded.push_back(component);
                continue;
            }
            // For "/a/./../b" the list holds "", "a" and "." when ".." arrives. The scan steps
            // back over "." to "a", the resize drops both, and the result is "/b/".
            std::size_t back = folded.size();
            while (back > 0 && folded[back - 1] == ".")
                --back;
            if (back > 0 && isName(folded[back - 1])) {
                folded.resize(back - 1);
            } else if (absolute && back > 0 && folded[back - 1].empty()) {
                // At the root: the ".." goes, the root stays.
            } else {
                folded.push_back(component);
            }
        }

        text.clear();
        for (std::size_t i = 0; i < folded.size(); ++i) {
            if (i > 0)
                text.push_back('/');
            text.append(folded[i]);
        }
        // A relative path whose names all cancelled is the folder it started in, not the root.
        if (text.empty() && !absolute)
            text = ".";
    }

    // The slash is added without a test and doubled ones are then trimmed, so "/" stays "/". An
    // absolute path that folded to nothing, such as "/a/..", becomes the root here.
    text.push_back('/');
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "//") == 0)
        text.pop_back();
    return String(std::move(text));
}

String Normalize(const String& path) { return FoldDots(path.ReplaceChar('\\', '/')); }

String NormalizeFile(const String& path)
{
    String normalized = Normalize(path);
    std::string_view text = normalized.View();
    if (!text.empty() && isSeparator(text.back()))
        return normalized.Left(normalized.Length() - 1);
    return normalized;
}

// The whole path is folded on the way, not just trimmed: "a/../b/" gives "b".
String StripFolderSlash(const String& path)
{
    String normalized = Normalize(path);
    std::string_view text = normalized.View();
    if (!text.empty() && text.back() == '/')
        return normalized.Left(normalized.Length() - 1);
    return normalized;
}

String FileName(const String& path)
{
    if (path.IsNull())
        return String();
    std::string_view text = withoutTrailingSeparators(path.View());
    std::size_t separator = text.find_last_of("/\\");
    if (separator != std::string_view::npos)
        return String(std::string(text.substr(separator + 1)));
    // Reached only when no separator is left, so "C:x.txt" gives "x.txt".
    if (hasDrivePrefix(text))
        return String(std::string(text.substr(2)));
    return String(std::string(text));
}

String FileNameWithoutExtension(const String& path)
{
    String name = FileName(path);
    // A leading dot counts as well: ".profile" has nothing before the dot, and its extension is
    // "profile".
    checked_value<unsigned> dot = name.FindCharFrom('.');
    return dot.m_bValid ? name.Left(dot.m_val) : name;
}

String Extension(const String& path)
{
    String name = FileName(path);
    checked_value<unsigned> dot = name.FindCharFrom('.');
    if (!dot.m_bValid)
        return String("");
    String extension = name.Mid(dot.m_val + 1);
    // A name ending in a dot, such as "a.", has nothing after it; this keeps the result non-null
    // in that case too.
    return extension.IsNull() ? String("") : extension;
}

String Directory(const String& path)
{
    if (path.IsEmpty())
        return String();
    std::string_view text = withoutTrailingSeparators(path.View());
    // The position of the last separator picks the case. "/usr/lib/" is trimmed to "/usr/lib", the
    // separator is at 4, and the folder is "/usr". At 0 the slash itself must be kept, since the
    // text before it is empty; at 2 after a drive colon it is kept as part of "C:/".
    std::size_t g = text.find_last_of("/\\");
    String folder;
    if (g == std::string_view::npos)
        folder = hasDrivePrefix(text) ? String(std::string(text.substr(0, 2))) + "/" : String(".");
    else if (g == 2 && text[1] == ':')
        folder = String(std::string(text.substr(0, 3)));
    else if (g == 0)
        folder = String("/");
    else
        folder = String(std::string(text.substr(0, g)));
    return MakeFolder(folder);
}

String ParentFolder(const String& path)
{
    if (path.IsEmpty() || IsRoot(path))
        return String();
    // Expanding first gives "~" a real parent: with HOME=/home/u it becomes "/home/u/", whose
    // folder is "/home/". Unexpanded, "~" would look like a plain name in the working folder.
    return Directory(MakeAbsolute(path));
}

bool IsRoot(const String& path)
{
    if (path.IsEmpty())
        return true;
    String folded = FoldDots(path);
    // "./" is what a relative path folds to when its names all cancel, so "a/.." counts as a root
    // just as "/a/.." does.
    return folded == "/" || folded == "./";
}

String DisplayName(const String& path)
{
    if (path.IsEmpty())
        return String();
    // The path is made absolute first so that "~" shows the home folder's own name.
    if (!IsRoot(path))
        return FileName(MakeAbsolute(path));
    return String();
}

// Neither side is expanded, so "~" and the home folder's full path differ. "." is kept by folding,
// so "a/./b" and "a/b" differ too, while "a//b/" equals "a/b".
bool Equals(const String& a, const String& b)
{
    String foldedA = FoldDots(a);
    String foldedB = FoldDots(b);
    if (foldedA == foldedB)
        return true;
    // Folding twice settles forms that one pass leaves open.
    return FoldDots(foldedA) == FoldDots(foldedB);
}

// Spellings that fold alike, such as "a/b" and "a//b/", are equivalent in this order and so share
// one key in a map.
bool Less(const String& a, const String& b) { return FoldDots(a) < FoldDots(b); }

// No separator is inserted: "/a" and "b" give "/ab", while "/a/" and "b" give "/a/b".
String Join(const String& folder, const String& name) { return MakeAbsolute(folder + name); }

String JoinFolder(const String& folder, const String& name) { return MakeFolder(folder + name); }

} // namespace Util::Path
