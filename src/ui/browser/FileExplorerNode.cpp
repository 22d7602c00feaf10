/*
 * Fills one folder of the tree from disk. Setting a path starts a scan that creates a child for
 * each subfolder and sets the child's path in turn, so the recursion reads whole branches before
 * this folder's own files. Every entry met is counted by the shared model, which must therefore be
 * set before a scan and can end it early.
 */
#include "ui/browser/FileExplorerNode.h"

#include "base/Folder.h"
#include "base/Path.h"
#include "ui/browser/FileExplorer.h"
#include "ui/browser/FileExplorerView.h"

#include <algorithm>

namespace UI {

FileExplorerNode::FileExplorerNode(bool isRoot, FileExplorer* owner, unsigned nodeDepth, std::vector<String> extensions)
    : root(isRoot)
    , model(owner)
    , depth(nodeDepth)
    , acceptedExtensions(std::move(extensions))
    , expanded(isRoot)
{
}

void FileExplorerNode::setPath(const String& newPath, const String& newName)
{
    // Works on a copy because reloadTree hands in this node's own path. Each pass removes one
    // backslash of a pair, so a run of any length shrinks to a single one.
    String cleaned = newPath;
    while (cleaned.FindString("\\\\").IsValid()) {
        const unsigned at = cleaned.FindString("\\\\").Value();
        cleaned = cleaned.Left(at) + cleaned.Mid(at + 1);
    }
    path = checked_value<String>(cleaned);
    name = newName;
    scanFolders();
}

void FileExplorerNode::scanFolders()
{
    if (!path.IsValid())
        return;
    // Nodes at kMaxDepth still get children; those, one level deeper, skip this block and only
    // read their files.
    if (static_cast<int>(depth) <= FileExplorer::kMaxDepth) {
        // Destroys the old child nodes together with their expanded flags.
        children.clear();
        std::vector<String> names;
        Util::Folder::ListFolders(path.Value(), names, String(), false);
        std::sort(names.begin(), names.end(), FileExplorer::naturalLess);
        for (const String& folderName : names) {
            // Past the limit nothing more is added anywhere, and this folder keeps the files it had.
            if (!model->countScanEntry())
                return;
            children.emplace_back(false, model, depth + 1, acceptedExtensions);
            children.back().setPath(path.Value() + "/" + folderName, folderName);
        }
    }
    readFiles();
}

void FileExplorerNode::readFiles()
{
    if (!path.IsValid())
        return;
    files.clear();
    std::vector<String> names;
    Util::Folder::ListEntries(path.Value(), names, String(), false, false);
    for (const String& fileName : names) {
        // Counted before the extension filter, so files that are then left out use up the limit
        // too.
        if (!model->countScanEntry())
            return; // what was taken so far stays, unsorted
        const String full = path.Value() + "/" + fileName;
        if (!acceptedExtensions.empty()) {
            const String extension = String(".") + Util::Path::Extension(Util::Path::MakeAbsolute(full));
            if (std::find(acceptedExtensions.begin(), acceptedExtensions.end(), extension) == acceptedExtensions.end())
                continue;
        }
        files.emplace_back(full, fileName);
    }
    sortFiles();
}

void FileExplorerNode::sortFiles()
{
    // A sorter set on the model decides the order; without one, files go by name.
    if (model && model->getSorter())
        model->getSorter()->sortEntries(files);
    else
        std::sort(files.begin(), files.end(), FileExplorer::lessByFileName);
}

} // namespace UI
