// The file explorer's operations on the file system: rename in place, new folder, moves and the Trash.

#include "base/File.h"
#include "base/Folder.h"
#include "base/Path.h"
#include "ui/browser/FileExplorerView.h"
#include "ui/browser/ScopedCursor.h"
#include "ui/core/Frame.h"
#include "ui/native/Alerts.h"
#include "ui/native/PlatformSupport.h"

#include <algorithm>

namespace UI {

namespace {

/// The informational look of the questions.
constexpr unsigned kQuestionStyle = 3;

bool askOkCancel(const char* title, const String& message)
{
    return Native::askOkCancel(nullptr, String(title), message, false, 0, kQuestionStyle);
}

bool askYesNo(const char* title, const String& message)
{
    return Native::askYesNo(nullptr, String(title), message, false, 0, kQuestionStyle);
}

/// The warning look of what cannot be done.
constexpr unsigned kRefusalStyle = 2;
// The longest name, in bytes, that the file systems of the preset folders take.
constexpr unsigned kLongestName = 255;

} // namespace

// Unlike refresh, has the model load its tree again. The remembered folders are applied to the new
// tree before rebuild makes rows of it; applied later, they would not show. The selection lists
// are not touched.
void FileExplorerView::reload()
{
    ScopedCursor cursor = ScopedCursor::wait();
    model_.reloadTree();
    applyExpandedFolders();
    rebuild();
}

// A slash would carry the joined path into another folder and a NUL would end it early, so both
// are refused whatever the forbidden set holds. Blanks and length are left to whyNameIsRefused.
bool FileExplorerView::isAcceptableName(const String& name) const
{
    // A name is committed as a whole, so what the editor filters key by key can still arrive pasted.
    if (name.IsEmpty() || name == String(".") || name == String(".."))
        return false;
    for (char c : name.View()) {
        if (c == '/' || c == '\0')
            return false;
        if (std::find(forbiddenCharacters_.begin(), forbiddenCharacters_.end(), c) != forbiddenCharacters_.end())
            return false;
    }
    return true;
}

void FileExplorerView::tellWhy(const char* title, const String& message)
{
    Native::showMessageBox(nullptr, String(title), message, 0, kRefusalStyle);
}

// The first test that fails gives the words. "." and ".." are tested ahead of isAcceptableName to
// get a text of their own, so a refusal by that method can only mean a character that is not
// allowed.
String FileExplorerView::whyNameIsRefused(const String& name, const String& extension) const
{
    if (name.Trimmed().IsEmpty())
        return String("A name of only spaces would show as a blank row: type a name.");
    if (name == String(".") || name == String(".."))
        return String("A name cannot be . or .. : type another.");
    if (!isAcceptableName(name)) {
        // The slash is refused even when the set lacks it, so it is shown first and skipped in the
        // loop.
        String shown("/");
        for (char c : forbiddenCharacters_)
            if (c != '/') {
                shown += ' ';
                shown += c;
            }
        return String("A name cannot hold any of these: %1").Arg(shown);
    }
    // The extension counts towards the limit: one of 5 bytes leaves 250 for the name.
    if (name.Length() + extension.Length() > kLongestName)
        return String("The name is too long: a name may have at most %1 letters (fewer with accented ones).")
            .Arg(kLongestName - extension.Length());
    return {};
}

// Runs the editor over the row, checks the name and renames on the disk; the lists and rows follow
// last, so each earlier way out leaves them as they were.
String FileExplorerView::renameRow(unsigned rowIndex, bool)
{
    if (rowIndex >= rows_.size())
        return String("");
    // A copy, because its fields are read after the editor has closed, and a rebuild in the
    // meantime would refill rows_.
    const FileExplorerRow row = rows_[rowIndex];
    if (row.special)
        return row.path; // a name, not a file
    Frame* frame = getFrame();
    const Point origin = getAbsolutePosition();
    const int w = getWidth();
    const int s = scrollBarWidthInside();
    // The middle of the row without the bar: a width of 200 with a bar of 10 gives 95. The casts
    // to int let a row above firstRow_ give a negative offset.
    const Point centre(origin.x + w / 2 - s / 2,
        origin.y + (static_cast<int>(rowIndex) - static_cast<int>(firstRow_)) * kRowHeight + 9);
    String text = row.name;
    const Native::InlineEditorPurpose purpose(String("Rename ") + row.name);
    const bool confirmed
        = Native::runInlineEditor(frame, centre, text, checked_value<int>(w - s), forbiddenCharacters_, false, 0);
    if (!confirmed || text == row.name || text.IsEmpty())
        return row.path;
    if (const String why = whyNameIsRefused(text, row.folder ? String() : model_.firstExtension()); !why.IsEmpty()) {
        tellWhy("Name Not Changed", why);
        return row.path;
    }

    const String dir = Util::Path::Normalize(Util::Path::Directory(Util::Path::MakeAbsolute(row.path)));
    const String oldPath = row.path;
    // The editor's text goes without an extension, so a file gets the model's first one, the same
    // that whyNameIsRefused counted.
    const String newPath = row.folder ? dir + text : dir + text + model_.firstExtension();
    const String oldAbsolute = Util::Path::MakeAbsolute(oldPath);
    const String newAbsolute = Util::Path::MakeAbsolute(newPath);

    // rename(2) replaces what is there without a word, and the list does not show every file a folder
    // holds, so the file system is asked.
    if (Util::File::Exists(newAbsolute)
        && Util::Path::NormalizeFile(newAbsolute) != Util::Path::NormalizeFile(oldAbsolute)
        && !askOkCancel("Overwrite?", String("Do you want to overwrite %1 ?").Arg(newPath)))
        return oldPath;

    if (!Util::File::Rename(oldAbsolute, newAbsolute)) {
        tellWhy(
            "Name Not Changed", String("%1 could not be renamed: check that its folder may be written.").Arg(row.name));
        return oldPath;
    }

    if (row.folder) {
        // reload opens folders by the paths in expandedFolders_, so the new paths must be in place
        // before it runs.
        replacePathIn(expandedFolders_, oldPath, newPath);
        replacePathIn(selectedFolders_, oldPath, newPath);
        replacePathIn(selectedFiles_, oldPath, newPath);
        folderRenamed_.emit(oldPath, newPath);
        reload();
        return newPath;
    }

    // The old path must leave the selection: a later Delete would otherwise reach a new file of that name.
    selectedFiles_.erase(std::remove(selectedFiles_.begin(), selectedFiles_.end(), newPath), selectedFiles_.end());
    // Writing over the old entry keeps its place in the order of selection. If the overwritten
    // file was selected too, its entry is already gone, so the new path is not listed twice.
    const auto old = std::find(selectedFiles_.begin(), selectedFiles_.end(), oldPath);
    if (old != selectedFiles_.end())
        *old = newPath;
    else
        selectFile(newPath);
    model_.rescanFolder({});
    // scrollToSelection looks for the new path in rows_, so the rows are built before it.
    rebuild();
    scrollToSelection();
    fileRenamed_.emit(oldPath, newPath);
    return newPath;
}

String FileExplorerView::renameRowAtPath(const String& path, bool askBeforeOverwrite)
{
    const checked_value<unsigned> row = findRow(path);
    return row.IsValid() ? renameRow(row.Value(), askBeforeOverwrite) : path;
}

void FileExplorerView::newFolder()
{
    const String target = getTargetFolder();
    const checked_value<String> created = model_.createFolder(Util::Path::Normalize(target), {});
    // The target is remembered as expanded so that the new folder can get a row in the reloaded
    // list. Its slash is stripped because replacePathIn matches entries without one.
    addExpandedFolder(FileExplorer::stripTrailingSlash(Util::Path::Normalize(target)));
    reload();
    if (!created.IsValid())
        return;
    const checked_value<unsigned> row = findRow(created.Value());
    if (!row.IsValid())
        return;
    scrollRowIntoView(static_cast<int>(row.Value()));
    // Scrolling may have rebuilt rows_, so the index is looked up again. It comes before the
    // editor, which is placed by the row's position relative to firstRow_.
    if (const checked_value<unsigned> shown = findRow(created.Value()); shown.IsValid())
        renameRow(shown.Value(), false);
}

// The last selected folder wins over the last selected file, which stands for the folder it lies
// in. A special entry is no file on the disk, so it gives the root, as an empty selection does.
String FileExplorerView::getTargetFolder() const
{
    if (!selectedFolders_.empty())
        return Util::Path::MakeFolder(selectedFolders_.back());
    if (!selectedFiles_.empty() && !selectedFiles_.back().IsEmpty()) {
        if (isSpecialEntrySelected())
            return Util::Path::MakeFolder(getRootFolder());
        return Util::Path::Directory(Util::Path::MakeAbsolute(selectedFiles_.back()));
    }
    return Util::Path::MakeFolder(getRootFolder());
}

void FileExplorerView::moveSelectionTo(const String& folder)
{
    const String destination = Util::Path::MakeFolder(folder);
    std::vector<String> newFiles;
    std::vector<String> newFolders;
    unsigned moved = 0;
    // The signals below run listeners in the middle of the loops, and these can change the
    // selection; iterating over copies is not upset by that.
    const std::vector<String> files = selectedFiles_;
    const std::vector<String> folders = selectedFolders_;
    for (const String& file : files) {
        // "<Default>" and the like are names, not files: as paths they would be taken in the working folder.
        if (model_.isSpecialEntry(file))
            continue;
        const String source = Util::Path::MakeAbsolute(file);
        const String target = Util::Path::Join(destination, Util::Path::FileName(source));
        // A file dropped on its own folder would otherwise ask to replace itself.
        if (Util::Path::Equals(source, target))
            continue;
        const String shownTarget = Util::Path::NormalizeFile(target);
        if (Util::File::Exists(target)
            && !askYesNo("Replace file?", String("File %1 already exists. Replace?").Arg(shownTarget))) {
            newFiles.push_back(shownTarget);
            continue;
        }
        if (Util::File::Rename(source, target)) {
            newFiles.push_back(shownTarget);
            fileRenamed_.emit(Util::Path::NormalizeFile(source), shownTarget);
            ++moved;
        }
    }
    for (const String& folderPath : folders) {
        const String target
            = Util::Path::Normalize(destination) + Util::Path::DisplayName(Util::Path::MakeFolder(folderPath));
        if (target == folderPath)
            continue;
        if (Util::Folder::Exists(Util::Path::MakeFolder(target))
            && !askYesNo("Replace folder?", String("Folder %1 already exists. Replace?").Arg(target))) {
            newFolders.push_back(target);
            continue;
        }
        if (Util::File::Rename(Util::Path::MakeAbsolute(folderPath), Util::Path::MakeAbsolute(target))) {
            newFolders.push_back(target);
            // Done before reload, so that the moved folder and those inside it are looked for at
            // their new paths.
            replacePathIn(expandedFolders_, folderPath, target);
            // The owner forgets what it kept of the presets that moved with the folder.
            folderRenamed_.emit(folderPath, target);
            ++moved;
        }
    }
    // With nothing moved, the selection and rows stay and the tree is not loaded again.
    if (moved == 0)
        return;
    selectedFiles_ = newFiles;
    selectedFolders_ = newFolders;
    reload();
}

void FileExplorerView::deleteSelection()
{
    // Taken before the question, so what goes to the Trash is the selection the user was asked
    // about.
    const std::vector<String> files = selectedFiles_;
    const std::vector<String> folders = selectedFolders_;
    if (!askYesNo("Delete selection?", String("Are you sure you want to delete the selection?")))
        return;
    {
        ScopedCursor cursor = ScopedCursor::wait();
        for (const String& file : files)
            if (!model_.isSpecialEntry(file) && !file.IsEmpty())
                Util::File::MoveToTrash(file);
        for (const String& folderPath : folders)
            if (!folderPath.IsEmpty())
                Util::File::MoveToTrash(folderPath);
    }
    reload();
}

// One selected folder is enough. Files count when deleteSelection would not skip them, so a
// selection of special entries alone gives false.
bool FileExplorerView::canDeleteSelection() const
{
    if (!selectedFolders_.empty())
        return true;
    return std::any_of(selectedFiles_.begin(), selectedFiles_.end(),
        [this](const String& file) { return !file.IsEmpty() && !model_.isSpecialEntry(file); });
}

} // namespace UI
