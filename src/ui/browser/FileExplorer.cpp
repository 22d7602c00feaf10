/*
 * Keeps a folder tree in memory and turns it into the flat row list that gets drawn. Setting the
 * root or reloading scans the disk through the nodes, which call back to count entries against a
 * shared limit, so each scan starts by resetting that count. The expanded flags live in the nodes
 * and are changed by recursive walks that find folders by path; rows are not updated by this and
 * have to be built again afterwards. Names are ordered by splitting them into number runs and
 * other runs and comparing these pairwise.
 */
#include "ui/browser/FileExplorer.h"

#include "base/File.h"
#include "base/Folder.h"
#include "base/Path.h"

#include <algorithm>

namespace UI {

namespace {

// Digits, and the Latin-1 bytes whose characters are numbers (superscripts and fractions). Bytes are
// classed one by one, so continuation bytes of UTF-8 characters may land here too; stored orders rely on it.
bool isNumberByte(unsigned char byte)
{
    return (byte >= '0' && byte <= '9') || byte == 0xB2 || byte == 0xB3 || byte == 0xB9 || byte == 0xBC || byte == 0xBD
        || byte == 0xBE;
}

// Gives the index just past the run that begins at start, which must lie inside the text. For
// "Track12b", start 0 gives 5 and start 5 gives 7.
std::size_t runEnd(std::string_view text, std::size_t start)
{
    const bool number = isNumberByte(static_cast<unsigned char>(text[start]));
    std::size_t end = start + 1;
    while (end < text.size() && isNumberByte(static_cast<unsigned char>(text[end])) == number)
        ++end;
    return end;
}

// Signed bytes, as the order has always compared them: every byte from 0x80 up sorts before ASCII.
int compareSigned(std::string_view a, std::string_view b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = static_cast<signed char>(a[i]);
        const auto y = static_cast<signed char>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Negative when run a sorts first, positive when b does, 0 when they count as equal.
int compareRuns(std::string_view a, std::string_view b)
{
    // Both runs must be non-empty, since the first byte decides the kind. A number run sorts
    // before any other run.
    const bool numberA = isNumberByte(static_cast<unsigned char>(a[0]));
    const bool numberB = isNumberByte(static_cast<unsigned char>(b[0]));
    if (numberA != numberB)
        return numberA ? -1 : 1;
    if (!numberA) {
        const int bytes = compareSigned(a, b, std::min(a.size(), b.size()));
        if (bytes != 0)
            return bytes;
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return 0;
    }
    // Leading zeros are left out of the value, and with them gone the longer run is the larger
    // number. "007" against "12" compares "7" with "12", so "007" comes first without any
    // conversion that could overflow.
    std::size_t zerosA = 0;
    while (zerosA < a.size() && a[zerosA] == '0')
        ++zerosA;
    std::size_t zerosB = 0;
    while (zerosB < b.size() && b[zerosB] == '0')
        ++zerosB;
    const std::string_view valueA = a.substr(zerosA);
    const std::string_view valueB = b.substr(zerosB);
    if (valueA.size() != valueB.size())
        return valueA.size() < valueB.size() ? -1 : 1;
    // With equal lengths, comparing digits from the left gives the numeric order.
    const int digits = compareSigned(valueA, valueB, valueA.size());
    if (digits != 0)
        return digits;
    // Equal values are told apart by their zeros, so "7" sorts before "007" and the two do not
    // count as equal.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

// Lists a folder before its subfolders, and goes on below collapsed folders, so flags hidden from
// view are kept too.
void collectExpanded(const FileExplorerNode& node, std::vector<String>& list)
{
    if (node.expanded && node.path.IsValid())
        list.push_back(node.path.Value());
    for (const FileExplorerNode& child : node.children)
        collectExpanded(child, list);
}

// Compares the path text exactly, without normalizing. The pointer leads into the children
// vectors, so a scan that rebuilds them leaves it dangling.
FileExplorerNode* findNode(FileExplorerNode& node, const String& path)
{
    if (node.path.IsValid() && node.path.Value() == path)
        return &node;
    for (FileExplorerNode& child : node.children)
        if (FileExplorerNode* found = findNode(child, path))
            return found;
    return nullptr;
}

void setSubtree(FileExplorerNode& node, bool expanded, std::vector<String>& paths)
{
    node.expanded = node.root ? true : expanded;
    paths.push_back(node.path.ValueOr(String()));
    for (FileExplorerNode& child : node.children)
        if (child.path.IsValid())
            setSubtree(child, expanded, paths);
}

// Stops at the first folder that matches. Both sides are compared as absolute paths, so a relative
// and an absolute spelling of one folder can meet. Without a match, neither flags nor paths
// change.
bool setSubtreeMatching(FileExplorerNode& node, const String& absolute, bool expanded, std::vector<String>& paths)
{
    if (node.path.IsValid() && Util::Path::Equals(Util::Path::MakeAbsolute(node.path.Value()), absolute)) {
        setSubtree(node, expanded, paths);
        return true;
    }
    for (FileExplorerNode& child : node.children)
        if (setSubtreeMatching(child, absolute, expanded, paths))
            return true;
    return false;
}

bool expandTowards(FileExplorerNode& node, const std::vector<String>& paths)
{
    bool childMatched = false;
    // The recursive call stands on the left of || on purpose: the other way round, the first match
    // would skip the remaining siblings and leave their old flags in place.
    for (FileExplorerNode& child : node.children)
        childMatched = expandTowards(child, paths) || childMatched;
    if (childMatched) {
        node.expanded = true;
        return true;
    }
    for (const FileExplorerEntry& file : node.files)
        if (std::find(paths.begin(), paths.end(), file.first) != paths.end()) {
            node.expanded = true;
            return true;
        }
    // Reached when neither this folder nor one below it holds a wanted file.
    node.expanded = !node.children.empty();
    return false;
}

// Folders missing from the list are collapsed, so the list replaces the earlier state instead of
// adding to it.
void applyList(FileExplorerNode& node, const std::vector<String>& list)
{
    node.expanded
        = node.root || (node.path.IsValid() && std::find(list.begin(), list.end(), node.path.Value()) != list.end());
    for (FileExplorerNode& child : node.children)
        applyList(child, list);
}

// An unset folder matches every node that has a path. Child nodes and expanded flags stay as they
// are.
void rescanFiles(FileExplorerNode& node, const checked_value<String>& folder)
{
    if (node.path.IsValid() && (!folder.IsValid() || node.path.Value() == folder.Value()))
        node.readFiles();
    for (FileExplorerNode& child : node.children)
        rescanFiles(child, folder);
}

void sortTree(FileExplorerNode& node)
{
    node.sortFiles();
    for (FileExplorerNode& child : node.children)
        sortTree(child);
}

void addRows(const FileExplorerNode& node, int depth, std::vector<FileExplorerRow>& rows)
{
    // Tested only on entering a folder. One entered at exactly kMaxRows still adds its row and all
    // its files, so the list can end up longer than the limit.
    if (rows.size() > FileExplorer::kMaxRows)
        return;
    // The root gets no row of its own. It is walked at depth 0, so its folders and files land at
    // depth 1, level with the special entries.
    if (!node.root)
        rows.push_back({false, depth, true, node.expanded, node.name, node.path.ValueOr(String())});
    if (!node.expanded)
        return;
    for (const FileExplorerNode& child : node.children)
        addRows(child, depth + 1, rows);
    // With a filter set, the extension is dropped from the shown name only; the row's path keeps
    // it.
    const bool filtered = !node.acceptedExtensions.empty();
    for (const FileExplorerEntry& file : node.files)
        rows.push_back({false, depth + 1, false, false,
            filtered ? FileExplorer::stripExtension(file.second) : file.second, file.first});
}

} // namespace

// ---- model ---------------------------------------------------------------------------------------

FileExplorer::FileExplorer()
    : rootNode_(true, this, 0, acceptedExtensions_)
{
}

// Each node holds its own copy of the extensions, and only the root's is replaced here. Existing
// subfolders filter by the old list until reloadTree builds them anew; setRootFolder with the same
// folder returns early and does not do that.
void FileExplorer::setAcceptedExtensions(std::vector<String> extensions)
{
    acceptedExtensions_ = std::move(extensions);
    rootNode_.acceptedExtensions = acceptedExtensions_;
}

// The entry that reaches the limit still counts as allowed: number 9999 gives true, number 10000
// false. The count runs across the whole tree, not per folder.
bool FileExplorer::countScanEntry() { return ++scanCount_ <= kMaxScanEntries; }

void FileExplorer::setRootFolder(const String& folder)
{
    const String stripped = stripTrailingSlash(folder);
    const String folderForm = Util::Path::MakeFolder(stripped);
    // Setting the same folder again does no scan and so keeps the expanded flags.
    if (rootFolder_.IsValid() && Util::Path::Equals(rootFolder_.Value(), folderForm))
        return;
    scanCount_ = 0;
    // The node takes the path without its trailing slash because child paths are built as path +
    // "/" + name. rootFolder_ keeps the folder form.
    rootNode_.setPath(stripped, Util::Path::DisplayName(folderForm));
    rootFolder_ = checked_value<String>(folderForm);
}

void FileExplorer::reloadTree()
{
    scanCount_ = 0;
    if (rootNode_.path.IsValid())
        rootNode_.setPath(rootNode_.path.Value(), rootNode_.name);
}

void FileExplorer::rescanFolder(const checked_value<String>& folder)
{
    scanCount_ = 0;
    checked_value<String> wanted;
    // Node paths are compared as exact text and carry no trailing slash, so "Kits/Rock/" has to
    // become "Kits/Rock" to be found.
    if (folder.IsValid())
        wanted = checked_value<String>(stripTrailingSlash(folder.Value()));
    rescanFiles(rootNode_, wanted);
}

void FileExplorer::sortAll() { sortTree(rootNode_); }

void FileExplorer::buildRows(std::vector<FileExplorerRow>& rows) const
{
    rows.clear();
    for (const FileExplorerSpecialEntry& entry : specialEntries_)
        rows.push_back({true, 1, false, false, entry.name, entry.name});
    addRows(rootNode_, 0, rows);
}

void FileExplorer::topFolderNames(std::vector<String>& names) const
{
    names.clear();
    for (const FileExplorerNode& child : rootNode_.children)
        names.push_back(child.name);
}

bool FileExplorer::toggleExpanded(const String& path)
{
    // An unknown path changes nothing and gives false.
    FileExplorerNode* node = findNode(rootNode_, path);
    if (!node)
        return false;
    node->expanded = !node->expanded;
    return true;
}

bool FileExplorer::setExpanded(const String& path, bool expanded)
{
    FileExplorerNode* node = findNode(rootNode_, path);
    if (!node)
        return false;
    node->expanded = expanded;
    return true;
}

void FileExplorer::setExpandedRecursive(const String& path, bool expanded, std::vector<String>& paths)
{
    setSubtreeMatching(rootNode_, Util::Path::MakeAbsolute(path), expanded, paths);
}

bool FileExplorer::setExpandedPaths(const std::vector<String>& paths) { return expandTowards(rootNode_, paths); }

void FileExplorer::applyExpandedList(const std::vector<String>& list) { applyList(rootNode_, list); }

void FileExplorer::collectExpandedList(std::vector<String>& list) const { collectExpanded(rootNode_, list); }

void FileExplorer::addSpecialEntry(
    const String& name, std::shared_ptr<DIBits> selectedIcon, std::shared_ptr<DIBits> icon)
{
    specialEntries_.push_back({name, std::move(selectedIcon), std::move(icon)});
}

void FileExplorer::findSpecialEntry(
    const String& name, std::shared_ptr<DIBits>& selectedIcon, std::shared_ptr<DIBits>& icon) const
{
    // The first entry with the name wins. If there is none, both icons keep what the caller put in
    // them.
    for (const FileExplorerSpecialEntry& entry : specialEntries_)
        if (entry.name == name) {
            selectedIcon = entry.selectedIcon;
            icon = entry.icon;
            return;
        }
}

bool FileExplorer::isSpecialEntry(const String& name) const
{
    return std::any_of(specialEntries_.begin(), specialEntries_.end(),
        [&](const FileExplorerSpecialEntry& entry) { return entry.name == name; });
}

checked_value<String> FileExplorer::createFolder(const String& parentFolder, const checked_value<String>& name)
{
    const String folderName = name.IsValid() ? name.Value() : String("New Folder");
    const String path = makeUniqueFolderName(Util::Path::MakeFolder(parentFolder), folderName);
    if (!Util::Folder::Create(path, false))
        return {};
    // The last character is cut on the assumption that the normalized path still ends in its
    // separator, as makeUniqueFolderName builds it.
    const String normalized = Util::Path::Normalize(path);
    return checked_value<String>(normalized.Left(normalized.Length() - 1));
}

String FileExplorer::makeUniqueFolderName(const String& parentFolder, const String& name) const
{
    const String parent = Util::Path::Normalize(parentFolder);
    const String first = Util::Path::MakeFolder(parent + name);
    if (!Util::Folder::Exists(first))
        return first;
    // Numbering starts at 2, as the plain name counts as the first: if "New Folder" exists, "New
    // Folder 2" is tried next.
    for (unsigned n = 2; n <= kMaxNumberedName; ++n) {
        const String candidate = Util::Path::MakeFolder(parent + name + " " + String::Number(n));
        if (!Util::Folder::Exists(candidate))
            return candidate;
    }
    return first;
}

String FileExplorer::makeUniqueName(const String& folder, const String& name) const
{
    const String parent = Util::Path::Normalize(folder);
    const String extension = firstExtension();
    const String first = Util::Path::MakeAbsolute(parent + name + extension);
    if (!Util::File::Exists(first))
        return first;
    for (unsigned n = 2; n <= kMaxNumberedName; ++n) {
        // The number goes before the extension, so a taken "Kit.xml" leads to "Kit 2.xml".
        const String candidate = Util::Path::MakeAbsolute(parent + name + " " + String::Number(n) + extension);
        if (!Util::File::Exists(candidate))
            return candidate;
    }
    return String();
}

String FileExplorer::firstExtension() const
{
    return acceptedExtensions_.empty() ? String("") : acceptedExtensions_.front();
}

bool FileExplorer::acceptsFile(const String& path) const
{
    // An empty list means no filter, so every path is accepted.
    if (acceptedExtensions_.empty())
        return true;
    // The accepted extensions are stored with their dot, so it is put in front before comparing.
    const String extension = String(".") + Util::Path::Extension(Util::Path::MakeAbsolute(path));
    return std::find(acceptedExtensions_.begin(), acceptedExtensions_.end(), extension) != acceptedExtensions_.end();
}

bool FileExplorer::naturalLess(const String& a, const String& b)
{
    const std::string_view x = a.View();
    const std::string_view y = b.View();
    // runEnd needs at least one byte, so empty names are settled first. Testing y before x makes
    // two empty names equal, as std::sort requires of a strict order.
    if (y.empty())
        return false;
    if (x.empty())
        return true;
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        // "Kit 2" against "Kit 10": the runs "Kit " are equal, then "2" is shorter than "10", so
        // the result is true.
        const std::size_t endX = runEnd(x, i);
        const std::size_t endY = runEnd(y, j);
        const int order = compareRuns(x.substr(i, endX - i), y.substr(j, endY - j));
        if (order != 0)
            return order < 0;
        i = endX;
        j = endY;
        // y is tested first so that names ending together give false in both directions. If only x
        // has ended, it is a prefix of y and sorts first.
        if (j >= y.size())
            return false;
        if (i >= x.size())
            return true;
    }
}

bool FileExplorer::lessByFileName(const FileExplorerEntry& a, const FileExplorerEntry& b)
{
    // Lower-casing makes file order ignore ASCII case, and the folder part of the path plays no
    // role.
    return naturalLess(Util::Path::FileName(Util::Path::MakeAbsolute(a.first)).ToLower(),
        Util::Path::FileName(Util::Path::MakeAbsolute(b.first)).ToLower());
}

String FileExplorer::stripTrailingSlash(const String& text)
{
    if (text.IsEmpty())
        return String("");
    // Removes one slash at most: "a//" becomes "a/".
    if (text.EndsWith(String("/")))
        return text.Left(text.Length() - 1);
    return text;
}

String FileExplorer::stripExtension(const String& name)
{
    if (name.IsEmpty())
        return String("");
    const std::string_view text = name.View();
    // Only the part after the last dot goes: "kit.v2.xml" becomes "kit.v2", and ".xml" becomes
    // empty.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        return name;
    return String(std::string(text.substr(0, dot)));
}

} // namespace UI
