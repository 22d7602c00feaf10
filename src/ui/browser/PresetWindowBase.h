#pragma once

#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/Window.h"

#include <memory>
#include <vector>

namespace Controller {
class BoolParam;
class BoolParamConfigFile;
} // namespace Controller

namespace Preset {
class PresetDSPInterfaceBase;
class PresetFileBase;
class PresetFileFactoryBase;
class PresetHubBase;
} // namespace Preset

namespace Util {
class ConfigFile;
}

namespace UI {

class ButtonGroup;
class CheckBox;
class Edit;
class PresetExplorerViewBase;
class PushButton;
class RadioButton;
class Text;

/// The editor's preset browser: a tree of preset files with buttons to add, delete, update and compare
/// presets, make folders and edit a preset's comment. It loads, applies and forgets presets only through
/// the instance's preset hub, and captures, compares and watches parameter values only through the hub's
/// DSP interface. Besides the files it keeps two presets: "<Working Settings>", the values the user had
/// before switching away, and "<Default>", the values when the window was built. It tracks whether the
/// values differ from the current preset and marks that preset's row. A save that fails leaves the preset
/// and the modified state as they were. The control kinds and the preset folder's storage belong to a
/// subclass, which calls `init` once it is set up. UI thread.
class PresetWindowBase : public Window {
public:
    static constexpr int kDetachedWidth = 471;
    static constexpr int kButtonWidth = 65;
    static constexpr int kButtonHeight = 20;
    static constexpr int kWideButtonWidth = 85;
    static constexpr int kCommentHeight = 48;
    /// "New Folder" is offered only while the preset folder holds fewer folders than this.
    static constexpr std::size_t kMaxTopLevelFolders = 20;
    static inline const String kWorkingSettingsComment{"Settings based on the last change that you made"};
    static inline const String kDefaultComment{"Factory default settings"};
    static inline const String kCommentPlaceholder{"[Click here to enter a comment]"};

    PresetWindowBase(Frame* frame, Window* parent, Util::ConfigFile* config, int helpTopic, Preset::PresetHubBase* hub);
    ~PresetWindowBase() override;

    void draw(DrawContext& context) override;
    void resized() override;

    // ---- operations a subclass may change ------------------------------------------------------
    virtual Size getPreferredSize() const;
    virtual void collectTabOrder(std::vector<Window*>& windows);
    virtual void setCurrentPreset(const String& path, const std::shared_ptr<Preset::PresetFileBase>& preset);
    virtual String getCurrentPresetPath() const;
    virtual void updatePreset();
    virtual void onListRescanned();
    virtual void init();
    virtual void onAttachmentChanged() { }
    virtual void onPresetLoading(const std::shared_ptr<Preset::PresetFileBase>& preset) { }
    virtual void prepareToShow();
    virtual void layoutControls();
    virtual bool usesSpecialEntries() const { return true; }
    virtual String getInvalidPresetMessage() const { return String("Error: invalid preset, please select another."); }
    virtual void applyWindowSize();
    virtual PushButton* makeButton(Frame* frame, Window* parent, const String& name, const String& label) = 0;
    virtual CheckBox* makeCheckBox(
        Frame* frame, Window* parent, const String& name, const String& label, Controller::BoolParam* param)
        = 0;
    virtual RadioButton* makeRadioButton(Frame* frame, Window* parent, const String& name, const String& label) = 0;
    virtual Edit* makeEdit(Frame* frame, Window* parent, const String& name, const String& text) = 0;
    virtual PresetExplorerViewBase* makeExplorerView(Frame* frame, Window* parent, const String& name,
        Util::ConfigFile* config, const String& presetFolder, Preset::PresetFileFactoryBase* factory);
    virtual String getPresetFolder() = 0;
    virtual void setPresetFolder(const String& folder) = 0;
    virtual void getMargins(int& left, int& top, int& right, int& bottom) const;

    // ---- for the owner ---------------------------------------------------------------------------
    /// Before every showing and whenever the list may have changed.
    void updatePresetList();
    void setAttached(bool attached);
    bool isAttached() const;
    bool isModified() const { return modified_; }
    /// The name of the preset file the hub holds as current; empty when there is none, when it cannot be
    /// read, and for the working settings and the default, which name no file.
    String getCurrentPresetName() const;
    /// True while the list marks the current preset as modified (special entries never are).
    bool isMarkedModified() const;
    void refreshState();

    Signal<bool>& dockRequested() { return dockRequested_; }
    Signal<>& closeRequested() { return closeRequested_; }
    Signal<int>& helpRequested() { return helpRequested_; }
    Signal<>& paramChanged() { return paramChanged_; }
    Signal<const String&>& presetRenamed() { return presetRenamed_; }
    /// The name of the preset that became current: one loaded, or the working settings once the current
    /// preset was deleted.
    Signal<const String&>& presetLoaded() { return presetLoaded_; }
    Signal<const String&, const String&>& presetLocated() { return presetLocated_; }
    Signal<bool>& modifiedChanged() { return modifiedChanged_; }

    // ---- parts, for the subclass and for tests ----------------------------------------------------
    PresetExplorerViewBase* getExplorerView() const { return explorerView_; }
    Preset::PresetHubBase* getHub() const { return hub_; }
    const std::shared_ptr<Preset::PresetFileBase>& getWorkingSettings() const { return workingSettings_; }
    const std::shared_ptr<Preset::PresetFileBase>& getDefaultPreset() const { return defaultPreset_; }
    PushButton* getCloseButton() const { return closeButton_; }
    PushButton* getAddButton() const { return addButton_; }
    PushButton* getNewFolderButton() const { return newFolderButton_; }
    PushButton* getDeleteButton() const { return deleteButton_; }
    PushButton* getUpdateButton() const { return updateButton_; }
    PushButton* getCompareButton() const { return compareButton_; }
    PushButton* getHelpButton() const { return helpButton_; }
    PushButton* getChangeFolderButton() const { return changeFolderButton_; }
    PushButton* getAttachmentButton() const { return attachmentButton_; }
    CheckBox* getShowAtStartupCheckBox() const { return showAtStartupCheckBox_; }
    Edit* getCommentEdit() const { return commentEdit_; }
    Text* getSortByLabel() const { return sortByLabel_; }
    ButtonGroup* getSortGroup() const { return sortGroup_.get(); }

    // ---- actions -----------------------------------------------------------------------------------
    void onCloseClicked();
    void onAddClicked();
    void onNewFolderClicked();
    void onDeleteClicked();
    void onCompareClicked();
    void onHelpClicked();
    void onChangeFolderClicked();
    void onFileSelected(const String& path);
    void onSelectionChanged();
    void onFileRenamed(const String& oldPath, const String& newPath);
    void onFolderRenamed(const String& oldFolder, const String& newFolder);
    void onCommentCommitted();
    void onParamChanged() { setModified(true); }
    void rebuildTabOrder();

    std::shared_ptr<Preset::PresetFileBase> presetFileFor(const String& path) const;
    /// The file of the hub's current preset, unless that path may not be opened (see the hub).
    std::shared_ptr<Preset::PresetFileBase> currentPresetFile() const;
    std::shared_ptr<Preset::PresetFileBase> currentPreset() const;

protected:
    bool isBuilding() const { return building_; }
    /// The working settings take the current parameter values.
    void recordWorkingSettings();
    void setModified(bool modified);
    void showPresetState(const std::shared_ptr<Preset::PresetFileBase>& preset, bool folderSelected);
    void showComment(const std::shared_ptr<Preset::PresetFileBase>& preset);
    void markPresetUsed();
    /// Saves a preset over its file; false, with nothing written, when that fails.
    bool savePresetInPlace(const std::shared_ptr<Preset::PresetFileBase>& preset, bool stampModified);
    /// Only a file read whole under the product's own root element may be written back: anything else
    /// (another product's file, a damaged one) would be replaced by defaults.
    static bool isOwnReadablePreset(const std::shared_ptr<Preset::PresetFileBase>& preset);
    static bool isSpecial(const std::shared_ptr<Preset::PresetFileBase>& preset);
    static bool isReadOnly(const std::shared_ptr<Preset::PresetFileBase>& preset);
    /// Forgets a renamed or moved preset under both paths, reads it at its new one and stamps it there.
    void followMovedPreset(const String& oldPath, const String& newPath);

    PushButton* closeButton_ = nullptr;
    PushButton* addButton_ = nullptr;
    PushButton* newFolderButton_ = nullptr;
    PushButton* deleteButton_ = nullptr;
    PushButton* updateButton_ = nullptr;
    PushButton* compareButton_ = nullptr;
    PushButton* attachmentButton_ = nullptr;
    PushButton* helpButton_ = nullptr;
    PushButton* changeFolderButton_ = nullptr;
    CheckBox* showAtStartupCheckBox_ = nullptr;
    Edit* commentEdit_ = nullptr;
    Text* sortByLabel_ = nullptr;
    std::unique_ptr<ButtonGroup> sortGroup_;

private:
    Signal<bool> dockRequested_;
    Signal<> closeRequested_;
    Signal<int> helpRequested_;
    Signal<> paramChanged_;
    Signal<const String&> presetRenamed_;
    Signal<const String&> presetLoaded_;
    Signal<const String&, const String&> presetLocated_;
    Signal<bool> modifiedChanged_;
    PresetExplorerViewBase* explorerView_ = nullptr;
    Preset::PresetHubBase* hub_ = nullptr;
    Preset::PresetFileFactoryBase* factory_ = nullptr;
    Preset::PresetDSPInterfaceBase* dspInterface_ = nullptr;
    Util::ConfigFile* config_ = nullptr;
    bool building_ = true;
    std::shared_ptr<Preset::PresetFileBase> workingSettings_;
    std::shared_ptr<Preset::PresetFileBase> defaultPreset_;
    String lastComment_;
    bool commentRecorded_ = false;
    int helpTopic_ = 0;
    int detachedWidth_ = kDetachedWidth;
    bool modified_ = false;
    std::unique_ptr<Controller::BoolParamConfigFile> showAtStartup_;
    std::unique_ptr<Controller::BoolParamConfigFile> attached_;
};

} // namespace UI
