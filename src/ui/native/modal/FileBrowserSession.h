#pragma once

#include "ui/native/FilePanels.h"
#include "ui/native/modal/ModalPanelWindow.h"
#include "ui/native/modal/TextEditBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace UI::Native {

/// The file browser behind the file panels: a grabbed panel of our own in the middle of the primary
/// screen with the folder's entries (folders first, files of the allowed types), a name field when saving,
/// the caller's check boxes and format chooser, and the buttons New Folder, Cancel and the confirming
/// one. Double clicks open folders and confirm files; Backspace (outside the name field) and "Up" go to
/// the parent. Ctrl- and Shift-clicks add to the selection when several files may be chosen. Main thread.
class FileBrowserSession {
public:
    enum class Mode { Save, Open, Folder };
    enum class Control { Up, NewFolder, Cancel, Confirm, Format, OutputOptions };

    static constexpr int kWidthPx = 560;
    static constexpr int kListHeightPx = 260;
    static constexpr int kMarginPx = 12;
    static constexpr int kRowPx = 20;
    static constexpr int kButtonHeightPx = 26;

    struct Setup {
        Mode mode = Mode::Open;
        String title;
        String message;
        String nameLabel;
        std::string folder;
        std::string fileName;
        std::vector<String> types;
        bool multiple = false;
        std::vector<FileDialog::CheckboxWidget> checkboxes; ///< copies, toggled here
        OutputOptionsWidget output;
        void* parent = nullptr;
        bool askBeforeReplacing = true;
        void* selectionInstance = nullptr;
        void (*selectionCallback)(void*, const String&) = nullptr;
    };

    FileBrowserSession(Platform::WindowSystem& system, Setup setup);
    ~FileBrowserSession();
    FileBrowserSession(const FileBrowserSession&) = delete;
    FileBrowserSession& operator=(const FileBrowserSession&) = delete;

    /// The chosen paths, in list order; empty when cancelled.
    std::vector<std::string> run();

    // For inspection while it runs.
    ModalPanelWindow* window() const { return window_.get(); }
    const std::string& folder() const { return folder_; }
    struct Entry {
        std::string name;
        bool isFolder = false;
        bool selected = false;
    };
    const std::vector<Entry>& entries() const { return entries_; }
    Rect rowRect(int index) const;
    Rect controlRect(Control control) const;
    Rect checkboxRect(int index) const;
    const std::vector<String>& currentTypes() const { return types_; }
    const std::string& nameText() const { return name_.text(); }

private:
    void layout();
    void list(const std::string& folder);
    void paint(DrawContext& context, Size size);
    void handle(const Platform::WindowEvent& event);
    void click(Point at, const Platform::WindowEvent& event);
    void key(const Platform::WindowEvent& event);
    void selectRow(int row, bool add, bool range);
    void enter(int row);
    void confirm();
    void pickFormat(unsigned index);
    void makeNewFolder();
    void announceSelection();

    Platform::WindowSystem& system_;
    Setup setup_;
    std::string folder_;
    std::vector<Entry> entries_;
    std::vector<String> types_;
    TextEditBuffer name_;
    int firstRow_ = 0;
    int lastClicked_ = -1;
    std::unique_ptr<ModalPanelWindow> window_;
    Size size_;
    int listTop_ = 0;
    int nameTop_ = 0;
    int accessoryTop_ = 0;
    int buttonsTop_ = 0;
    bool done_ = false;
    std::vector<std::string> result_;
};

/// The path a save panel returns for a typed name: in `folder`, with the first type's extension added
/// when the name has none of the types.
std::string resolveSaveName(const std::string& folder, const std::string& name, const std::vector<String>& types);
/// Asks before replacing a file; true when `path` is free or may be replaced.
bool confirmReplace(const std::string& path);

} // namespace UI::Native
