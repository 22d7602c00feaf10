#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/browser/FileExplorer.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace UI {

class DIBits;
class ScrollBar;

/// The file explorer's tree list: one row per special entry, folder and accepted file of its model,
/// indented by depth, with expand arrows, a folder icon and a vertical scroll bar. It keeps a selection
/// of files and folders, answers the mouse and the keyboard (expanding, selecting, dragging the selection
/// onto a folder, renaming in place), and performs the few file operations a user starts from it: rename,
/// new folder, move and move to the Trash. A failed operation leaves the files as they were and shows
/// nothing. It is the sorter of its model. UI thread, inside the UI code token.
class FileExplorerView : public Window {
public:
    static constexpr int kRowHeight = 19;
    /// Enter as the key tables number it.
    static constexpr std::uint32_t kEnterKey = VirtualKey::Enter;
    /// Only the Enter key renames or opens a row. Return is a key of its own and is left to the frame: a
    /// screen reader's user presses it to choose a preset and must not find the name field open and typed into.
    static constexpr bool isEnterKey(std::uint32_t key) { return key == kEnterKey; }

    /// Icons 1 and 3 are the collapsed and expanded arrows, icon 6 the folder icon; the width of icon 4
    /// is the indent unit. Icons 2 and 5 are kept for subclasses. The second text is not read here.
    FileExplorerView(Frame* frame, Window* parent, const String& name, Util::ConfigFile* config,
        const String& configKey, const String& secondText, std::shared_ptr<DIBits> icon1, std::shared_ptr<DIBits> icon2,
        std::shared_ptr<DIBits> icon3, std::shared_ptr<DIBits> icon4, std::shared_ptr<DIBits> icon5,
        std::shared_ptr<DIBits> icon6, bool scrollBarOutside);
    ~FileExplorerView() override;

    // ---- window --------------------------------------------------------------------------------
    void draw(DrawContext& context) override;
    bool hasAccessibleChildren() override { return false; }
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override { return true; }
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;

    // ---- operations subclasses may change ------------------------------------------------------
    /// The root folder, normalised, ending in "/"; empty before one is set.
    virtual String getRootFolder() const;
    /// Orders one folder's files; the model calls it while scanning.
    virtual void sortEntries(std::vector<FileExplorerEntry>& entries);
    /// Makes "New Folder" (numbered when taken) in the target folder and starts its rename.
    virtual void newFolder();
    virtual void onScrolled() { }
    virtual void onFolderExpansionChanged(const String& folder, bool expanded) { }

    // ---- signals -------------------------------------------------------------------------------
    Signal<const String&, bool>& fileSelected() { return fileSelected_; }
    Signal<const String&, bool>& folderSelected() { return folderSelected_; }
    Signal<>& selectionChanged() { return selectionChanged_; }
    Signal<const String&, const String&>& fileRenamed() { return fileRenamed_; }
    /// A folder was renamed in place or moved into another folder.
    Signal<const String&, const String&>& folderRenamed() { return folderRenamed_; }
    Signal<const String&, bool>& fileActivated() { return fileActivated_; }
    Signal<const String&, bool>& folderActivated() { return folderActivated_; }

    // ---- tree and rows -------------------------------------------------------------------------
    void rescan(const String& folder);
    void refresh();
    void reload();
    void addSpecialEntry(const String& name, std::shared_ptr<DIBits> selectedIcon, std::shared_ptr<DIBits> icon);
    void topLevelNames(std::vector<String>& names) const { model_.topFolderNames(names); }
    void setShowFolderIcons(bool show);
    FileExplorer& getModel() { return model_; }
    const FileExplorer& getModel() const { return model_; }
    const std::vector<FileExplorerRow>& getRows() const { return rows_; }

    // ---- selection -----------------------------------------------------------------------------
    void selectFile(const checked_value<String>& path);
    void selectFolder(const checked_value<String>& path);
    void clearSelectedFiles() { selectedFiles_.clear(); }
    void clearSelectedFolders() { selectedFolders_.clear(); }
    bool hasSelectedFolders() const { return !selectedFolders_.empty(); }
    const std::vector<String>& getSelectedFiles() const { return selectedFiles_; }
    const std::vector<String>& getSelectedFolders() const { return selectedFolders_; }
    void extendFileSelection();
    checked_value<unsigned> anchorRow() const;
    bool isSpecialEntrySelected() const;
    checked_value<String> lastSelected() const;
    void scrollToSelection();

    // ---- rows, scrolling and hit testing -------------------------------------------------------
    unsigned getFirstVisibleRow() const { return firstRow_; }
    int getVisibleRowCount() const;
    checked_value<unsigned> rowAt(Point point) const;
    checked_value<unsigned> findRow(const String& path) const;
    void scrollToPath(const String& path);
    void scrollRowIntoView(int row);
    void updateScrollBar();
    void scrollBarMoved();
    ScrollBar* getScrollBar() const { return scrollBar_; }

    // ---- remembered expanded folders -----------------------------------------------------------
    void addExpandedFolder(const String& path) { expandedFolders_.push_back(path); }
    void removeExpandedFolder(const String& path);
    void collectExpandedFolders();
    void applyExpandedFolders() { model_.applyExpandedList(expandedFolders_); }
    void saveExpandedFolders();
    const std::vector<String>& getExpandedFolders() const { return expandedFolders_; }

    // ---- editing -------------------------------------------------------------------------------
    /// Lets the user rename the row in place; the row's path afterwards (the new one on success), empty
    /// for a row out of range. Whenever another file or folder already has the new name, the user is
    /// asked before it is replaced, whatever `askBeforeOverwrite` says: the list does not show every
    /// file that the folder holds.
    String renameRow(unsigned row, bool askBeforeOverwrite);
    String renameRowAtPath(const String& path, bool askBeforeOverwrite);
    String getTargetFolder() const;
    void moveSelectionTo(const String& folder);
    void deleteSelection();
    bool canDeleteSelection() const;
    void setForbiddenCharacters(std::vector<char> characters) { forbiddenCharacters_ = std::move(characters); }
    const std::vector<char>& getForbiddenCharacters() const { return forbiddenCharacters_; }
    /// A committed name that would leave its folder or that the user could not have typed.
    bool isAcceptableName(const String& name) const;
    /// Why a file or folder cannot take `name` (ending in `extension` on the disk), in words for the user;
    /// empty when it can: not acceptable, only blanks (a blank row), or longer than a name may be.
    String whyNameIsRefused(const String& name, const String& extension) const;

    // ---- public state --------------------------------------------------------------------------
    bool editable = false;
    /// The row with this path is drawn with a "*" before its name.
    checked_value<String> flaggedPath;

protected:
    /// Says in a message box why what the user asked cannot be done.
    static void tellWhy(const char* title, const String& message);
    /// Rows, scroll bar and redraw after the model changed.
    void rebuild();
    const FileExplorerRow* rowAtIndex(checked_value<unsigned> row) const;
    /// Left edge of a row's indentation.
    int indentOf(const FileExplorerRow& row) const { return (row.depth - 1) * (indentUnit_ + 2); }
    bool inArrowBox(const FileExplorerRow& row, unsigned index, Point point) const;
    int scrollBarWidthInside() const;
    bool isRowSelected(const FileExplorerRow& row) const;
    void toggleFolderFromArrow(const FileExplorerRow& row);
    /// Follows an expansion in the remembered list: appended when expanded, removed when collapsed.
    void rememberExpansion(const String& path, bool expanded);
    void selectRowByKey(unsigned target);

private:
    void registerProperties();
    void addColorProperty(const String& name, std::uint32_t fallback, checked_value<std::uint32_t>& field);
    std::uint32_t colorOr(const checked_value<std::uint32_t>& colour, std::uint32_t fallback) const
    {
        return colour.IsValid() ? colour.Value() : fallback;
    }
    /// Replaces a renamed path (or a path inside a renamed folder) in a list of paths.
    static void replacePathIn(std::vector<String>& list, const String& from, const String& to);

    Signal<const String&, bool> fileSelected_;
    Signal<const String&, bool> folderSelected_;
    Signal<> selectionChanged_;
    Signal<const String&, const String&> fileRenamed_;
    Signal<const String&, const String&> folderRenamed_;
    Signal<const String&, bool> fileActivated_;
    Signal<const String&, bool> folderActivated_;
    FileExplorer model_;
    bool allowEnter_ = false;
    std::vector<String> selectedFiles_;
    std::vector<String> selectedFolders_;
    std::vector<FileExplorerRow> rows_;
    Util::ConfigFile* config_ = nullptr;
    String configKey_;
    bool scrollBarOutside_ = false;
    bool dragging_ = false;
    checked_value<unsigned> pressedRow_;
    checked_value<unsigned> dropTarget_;
    DefaultFont folderFont_ = DefaultFont::Normal;
    DefaultFont fileFont_ = DefaultFont::Normal;
    checked_value<std::uint32_t> textColor_{0xFFFFFFFFu};
    checked_value<std::uint32_t> selectedTextColor_{0xFFFFFFFFu};
    checked_value<std::uint32_t> selectedFillColor_{0xFF00FF00u};
    checked_value<std::uint32_t> highlightFillColor_{0xFF008800u};
    checked_value<std::uint32_t> outlineColor_{0xFF00FF00u};
    checked_value<std::uint32_t> alternateRowColor_{0xFFFFFFFFu};
    unsigned selectedFillAlpha_ = 130;
    std::vector<char> forbiddenCharacters_;
    ScrollBar* scrollBar_ = nullptr;
    unsigned firstRow_ = 0;
    unsigned borderWidth_ = 1;
    int textXOffset_ = 0;
    Point iconOffset_{5, 4};
    std::shared_ptr<DIBits> icons_[6];
    bool showFolderIcons_ = true;
    bool alternateRows_ = false;
    int indentUnit_ = 11;
    std::vector<String> expandedFolders_;
};

} // namespace UI
