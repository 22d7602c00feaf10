#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/browser/FileExplorerNode.h"

#include <memory>
#include <utility>
#include <vector>

namespace UI {

class DIBits;
class FileExplorer;
class FileExplorerView;

/// An entry listed above the tree that is not a file ("<Default>"); either icon may be null.
struct FileExplorerSpecialEntry {
    String name;
    std::shared_ptr<DIBits> selectedIcon;
    std::shared_ptr<DIBits> icon;
};

/// One line of the flat list the view draws.
struct FileExplorerRow {
    bool special = false;
    int depth = 0;
    bool folder = false;
    bool expanded = false;
    String name;
    /// Folders: the folder's path; files: the full path; special rows: the entry's name.
    String path;
};

/// The model behind the file explorer view: the folder tree below one root folder, down to a fixed depth,
/// with the accepted files of every folder, an expanded flag per folder and a few special entries above the
/// tree. It turns the tree into rows, makes unique names for new folders and files, and orders names so
/// that runs of digits compare by value. It draws nothing and reads the file system only when asked to
/// scan. UI thread.
class FileExplorer {
public:
    /// A scan stops adding folders and files after this many.
    static constexpr unsigned kMaxScanEntries = 9999;
    /// Folders deeper than this keep no subfolders.
    static constexpr int kMaxDepth = 8;
    /// Later folders get no rows once this many are built.
    static constexpr std::size_t kMaxRows = 3000;
    /// New names are numbered "Name 2" up to this before giving up.
    static constexpr unsigned kMaxNumberedName = 999;

    FileExplorer();
    virtual ~FileExplorer() = default;
    FileExplorer(const FileExplorer&) = delete;
    FileExplorer& operator=(const FileExplorer&) = delete;

    // ---- tree ----------------------------------------------------------------------------------
    void setRootFolder(const String& folder);
    /// Reads the whole tree again; folders below the root come back collapsed.
    void reloadTree();
    /// Reads again the files (not the subfolders) of the folder, or of every folder when unset.
    void rescanFolder(const checked_value<String>& folder);
    void sortAll();
    void buildRows(std::vector<FileExplorerRow>& rows) const;
    void topFolderNames(std::vector<String>& names) const;

    // ---- expanded flags ------------------------------------------------------------------------
    bool toggleExpanded(const String& path);
    bool setExpanded(const String& path, bool expanded);
    /// The folder and every folder below it get the flag (the root always stays expanded); their paths
    /// are appended to `paths`, each folder before its subfolders.
    void setExpandedRecursive(const String& path, bool expanded, std::vector<String>& paths);
    /// Expands the folders that hold one of the files; every other folder is expanded exactly when it
    /// has subfolders. True when a file was found.
    bool setExpandedPaths(const std::vector<String>& paths);
    void applyExpandedList(const std::vector<String>& list);
    void collectExpandedList(std::vector<String>& list) const;

    // ---- special entries -----------------------------------------------------------------------
    void addSpecialEntry(const String& name, std::shared_ptr<DIBits> selectedIcon, std::shared_ptr<DIBits> icon);
    void findSpecialEntry(
        const String& name, std::shared_ptr<DIBits>& selectedIcon, std::shared_ptr<DIBits>& icon) const;
    bool isSpecialEntry(const String& name) const;
    const std::vector<FileExplorerSpecialEntry>& getSpecialEntries() const { return specialEntries_; }

    // ---- new names -----------------------------------------------------------------------------
    /// The new folder's path without trailing separator; unset when it could not be made.
    checked_value<String> createFolder(const String& parentFolder, const checked_value<String>& name);
    /// A folder path, ending in "/", at which nothing exists yet (the first candidate when all exist).
    String makeUniqueFolderName(const String& parentFolder, const String& name) const;
    /// A file path with the first accepted extension at which nothing exists yet; empty when every
    /// candidate is taken, so that no caller can write over an existing file.
    String makeUniqueName(const String& folder, const String& name) const;

    // ---- access --------------------------------------------------------------------------------
    void setSorter(FileExplorerView* sorter) { sorter_ = sorter; }
    FileExplorerView* getSorter() const { return sorter_; }
    const checked_value<String>& getRootFolder() const { return rootFolder_; }
    const FileExplorerNode& getRootNode() const { return rootNode_; }
    const std::vector<String>& getAcceptedExtensions() const { return acceptedExtensions_; }
    void setAcceptedExtensions(std::vector<String> extensions);
    /// The first accepted extension, or the empty text.
    String firstExtension() const;
    /// Whether the full path ends in one of the accepted extensions (exactly, so ".XML" is not ".xml").
    bool acceptsFile(const String& path) const;

    /// Counts one folder or file met by the running scan; false once the scan is over its limit.
    bool countScanEntry();

    // ---- static helpers ------------------------------------------------------------------------
    static bool naturalLess(const String& a, const String& b);
    static bool lessByFileName(const FileExplorerEntry& a, const FileExplorerEntry& b);
    static String stripTrailingSlash(const String& text);
    static String stripExtension(const String& name);

private:
    FileExplorerView* sorter_ = nullptr;
    checked_value<String> rootFolder_;
    std::vector<String> acceptedExtensions_{String(".xml")};
    FileExplorerNode rootNode_;
    std::vector<FileExplorerSpecialEntry> specialEntries_;
    unsigned scanCount_ = 0;
};

} // namespace UI
