#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <utility>
#include <vector>

namespace UI {

class FileExplorer;

/// One accepted file of a folder: (full path, file name).
using FileExplorerEntry = std::pair<String, String>;

/// One folder of the explorer's tree: its subfolders in natural order and its accepted files in the
/// sorter's order. Built and rebuilt by scans of its model. UI thread.
class FileExplorerNode {
public:
    FileExplorerNode(bool root, FileExplorer* model, unsigned depth, std::vector<String> acceptedExtensions);
    virtual ~FileExplorerNode() = default;
    FileExplorerNode(const FileExplorerNode&) = default;
    FileExplorerNode& operator=(const FileExplorerNode&) = default;
    FileExplorerNode(FileExplorerNode&&) = default;
    FileExplorerNode& operator=(FileExplorerNode&&) = default;

    /// Gives the node its path and name and scans it: subfolders first, then files.
    void setPath(const String& path, const String& name);
    void scanFolders();
    void readFiles();
    void sortFiles();

    std::vector<FileExplorerNode> children;
    std::vector<FileExplorerEntry> files;
    bool root = false;
    FileExplorer* model = nullptr;
    unsigned depth = 0;
    std::vector<String> acceptedExtensions;
    checked_value<String> path;
    String name;
    bool expanded = false;
};

} // namespace UI
