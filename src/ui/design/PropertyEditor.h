#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/core/Window.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace Controller {
class KeyValueCoding;
}

namespace UI {

class ColorPicker;
class ComboBox;
class DesignAid;
class PushButton;
class ScrollView;
class SimpleEdit;
class SimplePushButton;
class Text;

namespace Native {
class HostWindowBase;
class PopupMenu;
} // namespace Native

/// The designer's property sheet: lists the typed properties that every window it edits shares, in the text
/// form layout files use, and writes a committed text back into each of them, with a drop-down for named
/// enums, the colour picker for colours, a menu of key paths and a file chooser for images. Its upper strip
/// deals with the layout files and the place in the tree of the edited windows. It follows the design aid's
/// selection and lives in a host window of its own, which the aid makes once. Main thread only.
class PropertyEditor : public Window {
public:
    static constexpr unsigned kRowCount = 64;
    static constexpr int kRowHeight = 19;
    /// What a row shows when the edited windows disagree; it is never written back.
    static inline const String kMixedValue{"[\xE2\x80\xA6]"};
    static inline const String kHostWindowName{"Property Editor"};

    /// One property as the edited windows share it.
    struct CommonProperty {
        String type; ///< the type the first window's property serialised under; empty without a serializer
        String shownType; ///< the declared type, else `type`
        String text; ///< the text form, "--" without a serializer, the mixed marker once windows disagree
        unsigned count = 0;
    };

    PropertyEditor(Frame* frame, DesignAid* aid);
    ~PropertyEditor() override;

    void resized() override;

    // ---- what is edited -----------------------------------------------------------------------
    /// Nothing, the one selected window, or with several the combo box's choice: all of them or one.
    std::vector<Window*> getEditedWindows() const;
    void updateSelection();
    void updateProperties();
    std::map<String, CommonProperty> collectProperties() const;
    /// Writes the text (the row's own editor's when unset) into the row's property of every edited window.
    void applyProperty(unsigned row, const checked_value<String>& text);
    void layoutRows(unsigned count);
    void updateTabOrder();

    // ---- per-row tools --------------------------------------------------------------------------
    void editColor(unsigned row);
    void showKeyPathMenu(unsigned row);
    void browseImage(unsigned row);
    void onPickerColorChanged();
    void onPickerAccepted();
    void onPickerCancelled();
    std::shared_ptr<Native::PopupMenu> buildKeyPathMenu(
        Controller::KeyValueCoding* object, unsigned row, const String& prefix);

    // ---- layout strip -------------------------------------------------------------------------
    void updateLayoutControls();
    void updateSaveButton();
    void onOverrideFolderChanged();
    void onLayoutKeyEdited();
    void browseLayoutFile();
    void loadLayout();
    void saveLayout();
    void selectParent();
    void reparent();

    // ---- read-outs for the tools that sit beside it -------------------------------------------
    const std::vector<String>& getRowNames() const { return rowNames_; }
    const std::vector<String>& getRowTypes() const { return rowTypes_; }
    SimpleEdit* getLabelCell(unsigned row) const { return labels_[row]; }
    SimpleEdit* getValueCell(unsigned row) const { return values_[row]; }
    ComboBox* getEnumBox(unsigned row) const { return enums_[row]; }
    PushButton* getSwatch(unsigned row) const { return swatches_[row]; }
    SimplePushButton* getKeyPathButton(unsigned row) const { return keyPathButtons_[row]; }
    SimplePushButton* getResourceButton(unsigned row) const { return resourceButtons_[row]; }
    ComboBox* getSelectionBox() const { return selectionBox_; }
    ScrollView* getScrollView() const { return scrollView_; }
    ColorPicker* getColorPicker() const { return picker_; }
    Native::HostWindowBase* getColorPickerHost() const { return pickerHost_.get(); }
    /// Whether a row's window is part of the sheet now, scrolled into view or not.
    bool isRowWindowShown(const Window* window) const;
    bool isColorEditing() const { return colorEditing_; }
    bool hasExtraColumn() const { return extraColumn_; }
    const String& getSaveToolTip() const { return saveToolTip_; }

    /// The chosen file as a resource-relative path: the initial folder, then the canvas's resource base
    /// folder taken off its front, or else everything up to the base folder wherever it occurs.
    static String resourceRelativePath(const String& chosen, const String& initialFolder, const String& baseFolder);
    /// The key of a chosen layout file: `resourceRelativePath`, then the layout folder and the extension off.
    static String layoutKeyForFile(
        const String& chosen, const String& initialFolder, const String& baseFolder, const String& layoutFolder);

private:
    Text* makeText(const String& name, const String& text, Point at);
    SimplePushButton* makeButton(const String& name, const String& caption, const String& toolTip);
    void fitToCaption(SimplePushButton* button, int x, int y);
    void cacheEditedWindows() { cachedWindows_ = getEditedWindows(); }
    bool editedWindowsUnchanged() const { return cachedWindows_ == getEditedWindows(); }
    void endColorEditIfWindowsChanged();
    void writeColorToRow(unsigned color);
    void setSaveState(bool allowed, const String& toolTip);
    String overrideFolderForPanels() const;
    /// Asks for one file ending in `extension` (with its dot), starting in `folder`: the chosen path
    /// normalised, or empty when the dialog was cancelled.
    static String chooseFile(
        const String& folder, const String& description, const String& extension, const String& title);

    DesignAid* aid_ = nullptr;
    Text* selectedText_ = nullptr;
    Text* dynamicLayoutText_ = nullptr;
    Text* layoutEditText_ = nullptr;
    SimpleEdit* layoutKeyEdit_ = nullptr;
    SimplePushButton* layoutBrowseButton_ = nullptr;
    SimplePushButton* loadButton_ = nullptr;
    SimplePushButton* saveButton_ = nullptr;
    SimplePushButton* reparentButton_ = nullptr;
    SimplePushButton* parentButton_ = nullptr;
    Text* noPropertiesText_ = nullptr;
    ComboBox* selectionBox_ = nullptr;
    ScrollView* scrollView_ = nullptr;
    std::array<SimpleEdit*, kRowCount> labels_{};
    std::array<SimpleEdit*, kRowCount> values_{};
    std::array<ComboBox*, kRowCount> enums_{};
    std::array<PushButton*, kRowCount> swatches_{};
    std::array<SimplePushButton*, kRowCount> keyPathButtons_{};
    std::array<SimplePushButton*, kRowCount> resourceButtons_{};
    // Rows whose value is chosen from the drop-down rather than typed into the cell.
    std::array<bool, kRowCount> enumRows_{};
    bool extraColumn_ = false;
    std::vector<String> rowNames_;
    std::vector<String> rowTypes_;
    std::vector<Window*> cachedWindows_;
    ColorPicker* picker_ = nullptr;
    std::unique_ptr<Native::HostWindowBase> pickerHost_;
    unsigned colorRow_ = 0;
    bool colorEditing_ = false;
    std::uint32_t colorBeforeEdit_ = 0;
    // The windows the colour edit was started on; the edit ends when the edited windows change.
    std::vector<Window*> colorWindows_;
    String colorProperty_;
    bool overrideFolderUsable_ = false;
    bool saveAllowed_ = false;
    String saveToolTip_{"Save all layouts"};
};

/// Makes the aid build property editors like this one.
void installPropertyEditor();

} // namespace UI
