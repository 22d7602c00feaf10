/*
 * Runs the preset window: it builds the controls around a preset tree, lays them out for a docked
 * or detached window, and turns clicks into loads, saves, deletions and renames. The hub holds the
 * current preset path and the loaded presets, while the tree holds the selection; refreshState()
 * brings the tree back in line with the hub. Two in-memory presets serve as the "<Working
 * Settings>" and "<Default>" entries. init() must run after construction, since it creates the
 * controls and ends the building phase. The modified flag decides what Update and Compare do and
 * whether a preset may be saved silently after use.
 */
#include "ui/browser/PresetWindowBase.h"

#include "base/File.h"
#include "base/Folder.h"
#include "base/Path.h"
#include "controller/BoolParamConfigFile.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileBase.h"
#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetHubBase.h"
#include "ui/browser/PresetExplorerViewBase.h"
#include "ui/core/Frame.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/PNGImage.h"
#include "ui/native/FilePanels.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/ButtonGroup.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/buttons/RadioButton.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>

namespace UI {

namespace {

const String kShowAtStartupKey("PresetShowAtStartup");
const String kAttachedKey("PresetAttached");
const String kComments(Preset::PresetFileBase::kComments);
const String kLastModified(Preset::PresetFileBase::kLastModified);

/// Every ".xml" file below a folder, its subfolders included.
void collectPresetFiles(const String& folder, std::vector<String>& out)
{
    // Joins names with its own "/", so the folder must come without a trailing slash; both callers
    // strip it. onFolderRenamed() also counts on each result starting with exactly the folder text
    // it passed in.
    std::vector<String> names;
    Util::Folder::ListEntries(folder, names, String(), false, false);
    for (const String& name : names)
        if (Util::Path::Extension(name) == String("xml"))
            out.push_back(folder + "/" + name);
    std::vector<String> folders;
    Util::Folder::ListFolders(folder, folders, String(), false);
    for (const String& name : folders)
        collectPresetFiles(folder + "/" + name, out);
}

// Controls may be null, because the make functions can return nothing, so layoutControls() places
// them through these helpers without testing each one.
void place(Window* window, int x, int y, int width, int height)
{
    if (window)
        window->setRect(x, y, width, height);
}

void move(Window* window, int x, int y)
{
    if (window)
        window->setRect(x, y, window->getWidth(), window->getHeight());
}

// A missing window counts as bottom 0, so whatever is stacked below it is placed from the top of
// this window.
int bottomOf(Window* window) { return window ? window->getRect().bottom : 0; }

} // namespace

// The hub is dereferenced in the initializer list and must not be null. factory_ and dspInterface_
// point to objects obtained from it, so they have to stay valid as long as this window uses them.
PresetWindowBase::PresetWindowBase(
    Frame* frame, Window* parent, Util::ConfigFile* config, int helpTopic, Preset::PresetHubBase* hub)
    : Window(frame, parent, String("Preset Window Base"))
    , hub_(hub)
    , factory_(&hub->getFactory())
    , dspInterface_(&hub->getDSPInterface())
    , config_(config)
    , helpTopic_(helpTopic)
    , showAtStartup_(std::make_unique<Controller::BoolParamConfigFile>(true, config, kShowAtStartupKey, true))
    , attached_(std::make_unique<Controller::BoolParamConfigFile>(true, config, kAttachedKey, false))
{
    setDynamicLayout(DynamicLayout::Internal);
    // Captures the parameter values as they are at this moment. Marking the preset as in memory is
    // what makes isSpecial() true for it and keeps savePresetInPlace() from writing it. The result
    // is null when the factory makes nothing, which is why later code tests workingSettings_.
    const auto makeSpecial = [this](const String& name, const String& comment) {
        std::shared_ptr<Preset::PresetFileBase> preset = factory_->newPresetFile();
        if (preset) {
            preset->setInMemory(true);
            preset->captureCurrentValues();
            preset->setName(name);
            preset->setMetadata(kComments, comment);
        }
        return preset;
    };
    workingSettings_ = makeSpecial(PresetExplorerViewBase::kWorkingSettingsName, kWorkingSettingsComment);
    // "<Default>" is thus the state at construction, and nothing in this code captures it again,
    // unlike the working settings.
    defaultPreset_ = makeSpecial(PresetExplorerViewBase::kDefaultName, kDefaultComment);
    hub_->setCurrentPresetLabel(PresetExplorerViewBase::kDefaultName, false);
    // Tracked by this window: the elements outlive every editor.
    dspInterface_->watchParamChanges(paramChanged_, this);
    paramChanged_.connect(this, [this] { onParamChanged(); });
    hub_->getPresetLoadedSignal().connect(this, [this] { refreshState(); });
}

PresetWindowBase::~PresetWindowBase() = default;

// ---- building ------------------------------------------------------------------------------------

void PresetWindowBase::init()
{
    Frame* frame = getFrame();
    const auto button = [&](const char* name, const char* label, auto action) {
        PushButton* made = makeButton(frame, this, String(name), String(label));
        if (made)
            made->clickedSignal().connect(this, action);
        return made;
    };
    closeButton_ = button("Close Button", "Close", [this] { onCloseClicked(); });
    addButton_ = button("Add Button", "Add", [this] { onAddClicked(); });
    newFolderButton_ = button("New Folder Button", "New Folder", [this] { onNewFolderClicked(); });
    deleteButton_ = button("Delete Button", "Delete", [this] { onDeleteClicked(); });
    updateButton_ = button("Update Button", "Update", [this] { updatePreset(); });
    compareButton_ = button("Compare Button", "Compare", [this] { onCompareClicked(); });
    // The click only asks for the opposite state. The mode itself, the caption and the layout
    // change in setAttached().
    attachmentButton_
        = button("Attachment Button", isAttached() ? "Undock" : "Dock", [this] { dockRequested_.emit(!isAttached()); });
    helpButton_ = button("Help Button", "?", [this] { onHelpClicked(); });
    changeFolderButton_ = button("Change Folder Button", "Change folder...", [this] { onChangeFolderClicked(); });

    showAtStartupCheckBox_ = makeCheckBox(
        frame, this, String("Show At Startup CheckBox"), String("Show at\nstartup"), showAtStartup_.get());
    if (showAtStartupCheckBox_) {
        if (MultiText* label = showAtStartupCheckBox_->getLabel())
            label->setJustification(Justification::Left);
        showAtStartupCheckBox_->setLabelGap(5);
    }
    sortByLabel_ = new Text(
        frame, this, String("Sort By Label"), String("Sort by:"), {}, DynamicLayout::Internal, {}, {}, {}, true);
    sortGroup_ = std::make_unique<ButtonGroup>(frame, this, String("Sort Group"), true);
    const char* const sortNames[]
        = {"Alpha Sort Radio Button", "Last Modified Sort Radio Button", "Last Used Sort Radio Button"};
    const char* const sortLabels[] = {"name", "last modified", "last used"};
    // The ids double as PresetSortMode values: 0 is name, 1 last modified, 2 last used. The
    // selection handler casts them straight to the mode, so the order of these arrays must follow
    // the enum.
    for (unsigned id = 0; id < 3; ++id)
        if (RadioButton* radio = makeRadioButton(frame, this, String(sortNames[id]), String(sortLabels[id])))
            sortGroup_->addButton(radio, id);
    // Selected before the handler is connected and before the tree exists. Nothing is lost, as the
    // tree starts out sorted by name as well.
    sortGroup_->selectID(0);
    sortGroup_->selectedSignal().connect(this, [this](unsigned id) {
        if (explorerView_)
            explorerView_->setSortMode(static_cast<int>(id));
    });

    explorerView_ = makeExplorerView(frame, this, String("Preset FileExplorer"), config_, getPresetFolder(), factory_);
    if (explorerView_) {
        explorerView_->fileSelected().connect(this, [this](const String& path, bool) { onFileSelected(path); });
        explorerView_->selectionChanged().connect(this, [this] { onSelectionChanged(); });
        explorerView_->listRescanned().connect(this, [this] { onListRescanned(); });
        explorerView_->currentPresetChanged().connect(this, [this] { rebuildTabOrder(); });
        explorerView_->fileRenamed().connect(
            this, [this](const String& from, const String& to) { onFileRenamed(from, to); });
        explorerView_->folderRenamed().connect(
            this, [this](const String& from, const String& to) { onFolderRenamed(from, to); });
        // Activating a preset with a double-click counts as being done, so it takes the same path
        // as the Close button.
        explorerView_->presetActivated().connect(this, [this] { onCloseClicked(); });
        explorerView_->setForbiddenCharacters({'/', '\\', ':', '*', '?', '"', '<', '>', '|'});
    }

    commentEdit_ = makeEdit(frame, this, String("Comment Edit"), String(""));
    if (commentEdit_) {
        commentEdit_->setHeight(kCommentHeight);
        commentEdit_->textEnteredSignal().connect(this, [this] { onCommentCommitted(); });
        const Rect rect = commentEdit_->getRect();
        commentEdit_->setRect(rect.left, rect.top + 7, rect.width(), rect.height());
    }

    applyWindowSize();
    layoutControls();
    rebuildTabOrder();

    // Without a usable current preset the window falls back to "<Default>" and tells the hub, so
    // that the tree and the hub agree before the first refreshState(). Windows without special
    // entries just start with nothing selected.
    if (!currentPresetFile() && explorerView_) {
        explorerView_->clearSelectedFiles();
        if (usesSpecialEntries()) {
            explorerView_->selectFile(PresetExplorerViewBase::kDefaultName);
            hub_->onPresetLoaded(PresetExplorerViewBase::kDefaultName, defaultPreset_);
        }
    }
    // From here on resized() lays out the controls itself. Earlier size changes are skipped
    // because the controls did not all exist yet; layoutControls() above made up for them.
    building_ = false;
    refreshState();
}

PresetExplorerViewBase* PresetWindowBase::makeExplorerView(Frame* frame, Window* parent, const String& name,
    Util::ConfigFile* config, const String& presetFolder, Preset::PresetFileFactoryBase* factory)
{
    const auto image = [](const char* file) { return loadEmbeddedImage(String(file)); };
    return new PresetExplorerViewBase(frame, parent, name, config, presetFolder, factory,
        image("UI/png/FileExplorer_ArrowRight_Unselected.png"), image("UI/png/FileExplorer_ArrowRight_Selected.png"),
        image("UI/png/FileExplorer_ArrowDown_Unselected.png"), image("UI/png/FileExplorer_ArrowDown_Selected.png"),
        image("UI/png/FileExplorer_Folder_Unselected.png"), image("UI/png/FileExplorer_Folder_Selected.png"));
}

void PresetWindowBase::getMargins(int& left, int& top, int& right, int& bottom) const
{
    left = 10;
    top = 8;
    right = 10;
    bottom = 8;
}

// ---- size and layout -----------------------------------------------------------------------------

Size PresetWindowBase::getPreferredSize() const { return isAttached() ? Size(471, 318) : Size(722, 328); }

// Keeps the top left corner and changes only the size: fixed when docked, while the detached width
// comes from detachedWidth_.
void PresetWindowBase::applyWindowSize()
{
    const Rect rect = getRect();
    if (isAttached())
        setRect(rect.left, rect.top, 471, 318);
    else
        setRect(rect.left, rect.top, detachedWidth_, 326);
}

bool PresetWindowBase::isAttached() const { return attached_->Get(); }

void PresetWindowBase::resized()
{
    if (!building_)
        layoutControls();
}

// Works from top to bottom, each part placed from the one before: sort row, tree, comment box,
// then the button column beside the tree and the bottom row. The order matters because positions
// are read back from controls already placed. Docked mode uses fixed insets in place of those from
// getMargins().
void PresetWindowBase::layoutControls()
{
    const int W = getRect().right - getRect().left;
    const int H = getRect().bottom - getRect().top;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getMargins(left, top, right, bottom);
    const bool attached = isAttached();
    const int x0 = attached ? 7 : left;
    const int m = attached ? 9 : right;
    const int y0 = attached ? 38 : top;
    const int g = attached ? 19 : 17;
    // Offset of the bottom row's lower edge from the window height. Docked at height 318 it ends
    // at 312; detached with a bottom margin of 8 it ends at H - 7.
    const int q = attached ? -6 : 1 - bottom;

    move(sortByLabel_, x0, y0);
    if (sortGroup_) {
        std::vector<Window*> radios;
        sortGroup_->getButtons(radios);
        // Each radio button starts 10 pixels after the one before it, so the row adapts to the
        // label widths. The group holds no null buttons, since init() adds only those that were
        // made.
        int previousRight = sortByLabel_ ? sortByLabel_->getRect().right : x0;
        for (Window* radio : radios) {
            move(radio, previousRight + 10, y0 + 1);
            previousRight = radio->getRect().right;
        }
    }
    int viewTop = y0 + g;
    int viewWidth = W - m - x0 - kButtonWidth - 9;
    int viewHeight = 0;
    if (explorerView_) {
        // The 84 pixels are held back for what lies below the tree. Docked at height 318 this
        // gives 318 - 38 - 19 - 84 = 177, which is then rounded down to whole rows so that no row
        // is cut at the lower edge.
        const int t = H - y0 - g - (attached ? 0 : 10) - 84;
        viewHeight = t - t % FileExplorerView::kRowHeight;
        explorerView_->setRect(x0, viewTop, viewWidth, viewHeight);
        // Reads back the rectangle the tree really has, so the comment box and the button column
        // line up with it and not with the requested one.
        viewTop = explorerView_->getRect().top;
        viewHeight = explorerView_->getHeight();
        viewWidth = explorerView_->getWidth();
    }
    place(commentEdit_, x0, viewTop + viewHeight + 5, viewWidth, kCommentHeight);

    // The column is fixed to the right edge, and viewWidth above was reduced by the same button
    // width, which keeps the tree clear of it.
    const int column = W - m + 1 - kButtonWidth;
    place(addButton_, column, viewTop, kButtonWidth, kButtonHeight);
    place(deleteButton_, column, bottomOf(addButton_) + 5, kButtonWidth, kButtonHeight);
    place(updateButton_, column, bottomOf(deleteButton_) + 5, kButtonWidth, kButtonHeight);
    place(compareButton_, column, bottomOf(updateButton_) + 5, kButtonWidth, kButtonHeight);
    place(newFolderButton_, column, bottomOf(compareButton_) + 5, kButtonWidth, kButtonHeight);
    move(showAtStartupCheckBox_, column, bottomOf(newFolderButton_) + 11);

    const int bottomRow = q + H - kButtonHeight;
    place(changeFolderButton_, x0, bottomRow, kWideButtonWidth, kButtonHeight);
    place(attachmentButton_, x0 + 90, bottomRow, kWideButtonWidth, kButtonHeight);
    place(helpButton_, W - m - 89, bottomRow, kButtonHeight, kButtonHeight);
    place(closeButton_, column, bottomRow, kButtonWidth, kButtonHeight);
}

// Draws the faint fill and the line above the bottom buttons in a detached window; a docked one
// adds nothing of its own. The base class draws last, on top of both.
void PresetWindowBase::draw(DrawContext& context)
{
    if (!isAttached()) {
        const std::uint8_t alpha = getEffectiveAlpha();
        // The guard prevents an unsigned wrap: alpha 255 gives a fill of 25 and 230 gives 0, but
        // 200 would turn into 226 without it.
        const std::uint8_t fillAlpha = alpha >= 230 ? static_cast<std::uint8_t>(alpha - 230) : 0;
        const int w = getWidth();
        const int h = getHeight();
        context.drawRect(Rect(0, w - 1, 0, h - 1), 1, getColor(), fillAlpha);
        // Sits 36 pixels above the last row; a window 326 high gets the line at y 289.
        const int y = (h - 1) - 36;
        context.drawLine(Point(0, y), Point(w - 1, y), getColor(), false, alpha);
    }
    Window::draw(context);
}

// The order follows the window from the tree down the button column, then the comment box and the
// bottom row. The sort buttons come last although they are at the top.
void PresetWindowBase::collectTabOrder(std::vector<Window*>& windows)
{
    if (explorerView_) {
        windows.push_back(explorerView_);
        explorerView_->appendTabWindows(windows);
    }
    for (Window* window :
        std::initializer_list<Window*>{addButton_, deleteButton_, updateButton_, compareButton_, newFolderButton_,
            showAtStartupCheckBox_, commentEdit_, changeFolderButton_, attachmentButton_, helpButton_, closeButton_})
        if (window)
            windows.push_back(window);
    // getButtons() has to append here, since the list already holds the other controls.
    if (sortGroup_)
        sortGroup_->getButtons(windows);
}

// Replaces the frame's whole order. It runs again when the tree's current preset changes, because
// the windows that appendTabWindows() contributes may depend on it.
void PresetWindowBase::rebuildTabOrder()
{
    std::vector<Window*> order;
    collectTabOrder(order);
    if (Frame* frame = getFrame())
        frame->setTabOrder(order);
}

// Sets the parameter first, because size, caption and layout all ask isAttached(). Size comes
// before layout, as layoutControls() works from the window's rectangle. On detaching, no size is
// applied here and the controls are laid out in the rectangle the window has.
void PresetWindowBase::setAttached(bool attached)
{
    attached_->Grab();
    attached_->Set(attached);
    attached_->Ungrab();
    if (isAttached())
        applyWindowSize();
    if (attachmentButton_)
        attachmentButton_->setCaptionText(String(isAttached() ? "Undock" : "Dock"));
    layoutControls();
    refreshState();
    rebuildTabOrder();
    onAttachmentChanged();
}

void PresetWindowBase::prepareToShow()
{
    if (isAttached())
        recordWorkingSettings();
    else
        resized();
    if (explorerView_)
        explorerView_->scrollToSelection();
}

// Readies the list for use: rescan if stale, then select, scroll and take the focus. The rescan
// must come first, or the selection and scrolling would work on outdated rows. Docked windows also
// capture the working settings here, while detached ones are shown and laid out.
void PresetWindowBase::updatePresetList()
{
    if (!explorerView_)
        return;
    if (!explorerView_->isUpToDate())
        explorerView_->rescanIfNeeded();
    if (isAttached()) {
        recordWorkingSettings();
    } else {
        show();
        resized();
        layoutControls();
    }
    explorerView_->updateScrollBar();
    const String current = getCurrentPresetPath();
    if (!current.IsEmpty())
        explorerView_->selectFile(current);
    explorerView_->scrollToSelection();
    if (Frame* frame = getFrame())
        frame->setFocusWindow(explorerView_);
    refreshState();
}

// ---- presets and state ---------------------------------------------------------------------------

void PresetWindowBase::setCurrentPreset(const String& path, const std::shared_ptr<Preset::PresetFileBase>& preset)
{
    hub_->onPresetLoaded(path, preset);
}

String PresetWindowBase::getCurrentPresetPath() const { return hub_->getCurrentPresetPath(); }

// Resolves a path or one of the two entry names. The names are tested before the hub is asked,
// since they stand for no file. Null means an empty path or a preset that the hub did not deliver.
std::shared_ptr<Preset::PresetFileBase> PresetWindowBase::presetFileFor(const String& path) const
{
    if (path == PresetExplorerViewBase::kWorkingSettingsName)
        return workingSettings_;
    if (path == PresetExplorerViewBase::kDefaultName)
        return defaultPreset_;
    if (path.IsEmpty())
        return nullptr;
    return hub_->loadPreset(path);
}

// Goes by the hub's current path, whereas currentPreset() goes by the last row selected in the
// tree. The two can differ while the user moves through the list, so choose with care. The hub's
// permission is asked for files but not for the in-memory entries.
std::shared_ptr<Preset::PresetFileBase> PresetWindowBase::currentPresetFile() const
{
    const String path = getCurrentPresetPath();
    const bool inMemory
        = path == PresetExplorerViewBase::kWorkingSettingsName || path == PresetExplorerViewBase::kDefaultName;
    if (!inMemory && !hub_->mayOpenCurrentPreset())
        return nullptr;
    return presetFileFor(path);
}

String PresetWindowBase::getCurrentPresetName() const
{
    const std::shared_ptr<Preset::PresetFileBase> preset = currentPresetFile();
    return preset && !isSpecial(preset) ? preset->getName() : String();
}

// Needs both the flag and a flagged row. With "<Default>" or "<Working Settings>" selected
// modified_ can be true, but no row is flagged and this stays false.
bool PresetWindowBase::isMarkedModified() const
{
    return modified_ && explorerView_ && explorerView_->flaggedPath.IsValid();
}

std::shared_ptr<Preset::PresetFileBase> PresetWindowBase::currentPreset() const
{
    if (!explorerView_)
        return nullptr;
    const checked_value<String> last = explorerView_->lastSelected();
    return last.IsValid() ? presetFileFor(last.Value()) : nullptr;
}

// Null counts as not special, so callers that go on to use the preset must test for null
// themselves.
bool PresetWindowBase::isSpecial(const std::shared_ptr<Preset::PresetFileBase>& preset)
{
    return preset && preset->isInMemory();
}

bool PresetWindowBase::isReadOnly(const std::shared_ptr<Preset::PresetFileBase>& preset)
{
    return preset && preset->getMetadata(String(Preset::PresetFileBase::kReadOnly)) == String("1");
}

// Guards saves the user did not ask for, after use and after a rename: a file with an older
// layout, a foreign root element or a failed load is left as it is on disk.
bool PresetWindowBase::isOwnReadablePreset(const std::shared_ptr<Preset::PresetFileBase>& preset)
{
    return preset && !preset->isInMemory() && preset->isLoaded() && !preset->isOlderLayout()
        && preset->getRootName() == preset->getRootElementName();
}

// Refuses presets without a file behind them, so callers can treat false as "not stored" and roll
// back.
bool PresetWindowBase::savePresetInPlace(const std::shared_ptr<Preset::PresetFileBase>& preset, bool stampModified)
{
    if (!preset || preset->isInMemory() || preset->getPath().IsEmpty())
        return false;
    return static_cast<bool>(preset->saveInPlace(stampModified));
}

void PresetWindowBase::recordWorkingSettings()
{
    if (workingSettings_)
        workingSettings_->captureCurrentValues();
}

// Takes the hub's path as the truth and rebuilds the selection from it, so a row that was selected
// but not loaded loses its highlight.
void PresetWindowBase::refreshState()
{
    if (!explorerView_)
        return;
    const String path = getCurrentPresetPath();
    const std::shared_ptr<Preset::PresetFileBase> preset = currentPresetFile();
    // Asked before the selection is cleared two lines on; afterwards hasSelectedFolders() could no
    // longer tell.
    showPresetState(preset, explorerView_->hasSelectedFolders());
    explorerView_->clearSelectedFiles();
    explorerView_->clearSelectedFolders();
    if (preset) {
        // Must precede setModified(), which finds its preset through the last selected row.
        explorerView_->selectFile(path);
        const Preset::PresetValues current = dspInterface_->collectValues();
        // compareValues() is read as true for equal, hence the negation. The flag is worked out
        // afresh from the live values each time, so turning a parameter back to its stored value
        // clears it at the next refresh.
        setModified(!dspInterface_->compareValues(preset->getValues(), current, true));
    }
    explorerView_->invalidate();
    if (newFolderButton_) {
        std::vector<String> names;
        explorerView_->topLevelNames(names);
        // Disabled once the top level holds kMaxTopLevelFolders names or more, which keeps New
        // Folder from passing the limit.
        newFolderButton_->setEnabled(names.size() < kMaxTopLevelFolders);
    }
}

void PresetWindowBase::setModified(bool modified)
{
    // While the hub applies a preset, parameters move without the user's doing, and those changes
    // must not mark the preset as edited. The same test makes repeated calls with one value cheap.
    if (hub_->isApplying() || modified == modified_)
        return;
    modified_ = modified;
    if (!explorerView_)
        return;
    const checked_value<String> before = explorerView_->flaggedPath;
    const std::shared_ptr<Preset::PresetFileBase> preset = currentPreset();
    // Only a preset with a file can be flagged and updated. For the special entries, or with no
    // preset, the flag is cleared and the Update button is left as showPresetState() set it.
    if (preset && !isSpecial(preset)) {
        explorerView_->flaggedPath = modified ? explorerView_->lastSelected() : checked_value<String>();
        if (updateButton_)
            updateButton_->setEnabled(modified);
    } else {
        explorerView_->flaggedPath = {};
    }
    if (!(before == explorerView_->flaggedPath)) {
        explorerView_->invalidate();
        modifiedChanged_.emit(true);
    }
    if (!modified)
        modifiedChanged_.emit(false);
}

// Sets the three controls that depend on the preset and fills the comment box. Special and
// read-only presets can be neither deleted, updated nor commented on. Without a preset, deletion
// depends on the tree's selection, which may be a folder, and the box stays empty for a folder or
// shows a message for a file that did not load.
void PresetWindowBase::showPresetState(const std::shared_ptr<Preset::PresetFileBase>& preset, bool folderSelected)
{
    const auto enable = [](Window* window, bool enabled) {
        if (window)
            window->setEnabled(enabled);
    };
    if (preset) {
        if (isSpecial(preset) || isReadOnly(preset)) {
            enable(deleteButton_, false);
            enable(updateButton_, false);
            enable(commentEdit_, false);
        } else {
            enable(deleteButton_, true);
            enable(updateButton_, modified_);
            enable(commentEdit_, true);
        }
        const String comments = preset->getMetadata(kComments);
        // commentRecorded_ tells a real comment from the placeholder text. lastComment_ is not
        // cleared here, so it means something only while that flag is set.
        if (comments.IsEmpty()) {
            commentRecorded_ = false;
        } else {
            lastComment_ = comments;
            commentRecorded_ = true;
        }
        showComment(preset);
        return;
    }
    enable(deleteButton_, explorerView_ && explorerView_->canDeleteSelection());
    enable(updateButton_, false);
    enable(commentEdit_, false);
    if (!commentEdit_)
        return;
    if (folderSelected)
        commentEdit_->setText(String(""));
    else if (hub_->getInfoText().has_value())
        commentEdit_->setText(*hub_->getInfoText());
    else
        commentEdit_->setText(getInvalidPresetMessage());
}

void PresetWindowBase::showComment(const std::shared_ptr<Preset::PresetFileBase>& preset)
{
    if (commentEdit_)
        commentEdit_->setText(commentRecorded_ ? preset->getMetadata(kComments) : kCommentPlaceholder);
}

// Notes the time of use, and writes it only when there are no unsaved edits and the file is one
// this program can rewrite. Passing false keeps mere use from counting as a modification, which
// would upset sorting by last modified.
void PresetWindowBase::markPresetUsed()
{
    const std::shared_ptr<Preset::PresetFileBase> preset = currentPreset();
    if (!preset || isSpecial(preset))
        return;
    preset->touchLastUsed();
    if (!modified_ && isOwnReadablePreset(preset))
        savePresetInPlace(preset, false);
}

// Loads the clicked preset in a fixed order: keep the edits, tell the hub, clear the flag,
// combine, convert, apply, announce, mark as used. With no preset the hub still learns the path,
// nothing is applied and the comment box explains why.
void PresetWindowBase::onFileSelected(const String& path)
{
    // Unsaved edits are captured before anything is applied, so they can be had back through
    // "<Working Settings>" or Compare.
    if (modified_)
        recordWorkingSettings();
    const std::shared_ptr<Preset::PresetFileBase> preset = presetFileFor(path);
    setCurrentPreset(path, preset);
    setModified(false);
    if (preset && workingSettings_) {
        onPresetLoading(preset);
        // Starts from a copy of the working values under the preset's own categories, so that what
        // the preset does not supply can come from the current state.
        Preset::PresetValues values(workingSettings_->getValues());
        values.categories = preset->getValues().categories;
        values = preset->combineValues(values, 1);
        const checked_value<std::uint32_t> version = preset->getParamsVersion();
        // Values from another parameter version are converted before they are applied. The result
        // and the current version number go back into the loaded preset, so it is not converted
        // twice when selected again.
        if (version.IsValid() && version.Value() != preset->getCurrentParamsVersion()) {
            hub_->convertValues(values, version.Value());
            preset->setParamsVersion(preset->getCurrentParamsVersion());
            preset->getValues() = values;
        }
        hub_->applyPreset(preset, values);
        presetLoaded_.emit(preset->getName());
        const String folder = Util::Path::Directory(preset->getPath());
        if (!folder.IsEmpty())
            presetLocated_.emit(Util::Path::DisplayName(folder), preset->getName());
        markPresetUsed();
    }
    showPresetState(preset, explorerView_ && explorerView_->hasSelectedFolders());
}

// Moving the selection refreshes the buttons and the comment but applies nothing; loading happens
// in onFileSelected().
void PresetWindowBase::onSelectionChanged()
{
    showPresetState(currentPreset(), explorerView_ && explorerView_->hasSelectedFolders());
}

// ---- actions -------------------------------------------------------------------------------------

void PresetWindowBase::onAddClicked()
{
    if (!explorerView_ || !workingSettings_)
        return;
    recordWorkingSettings();
    const Preset::PresetHubBase::CategoryMap categories = hub_->getEnabledCategories();
    Preset::PresetValues values(workingSettings_->getValues());
    values.categories = categories;
    workingSettings_->getValues() = workingSettings_->combineValues(values, 1);
    const checked_value<String> path = explorerView_->newPreset(workingSettings_, categories);
    if (path.IsValid()) {
        // Taken from the tree and not from the returned path, because the user may have renamed
        // the file during newPreset().
        const checked_value<String> shown = explorerView_->lastSelected();
        if (shown.IsValid())
            setCurrentPreset(shown.Value(), workingSettings_);
    }
    setModified(false);
    explorerView_->invalidate();
    refreshState();
}

void PresetWindowBase::updatePreset()
{
    if (!modified_)
        return;
    recordWorkingSettings();
    const std::shared_ptr<Preset::PresetFileBase> preset = currentPreset();
    if (!preset || isSpecial(preset) || isReadOnly(preset) || !workingSettings_)
        return;
    // A failed save must leave the cached preset as the file still has it, or the edits would look stored.
    const Preset::PresetValues oldValues(preset->getValues());
    const String oldComments = preset->getMetadata(kComments);
    const String oldLastModified = preset->getMetadata(kLastModified);

    // The hub's enabled categories stand in just for the merge. The preset's own map is put back
    // afterwards, so an update changes values but not which categories the preset covers.
    const Preset::PresetValues::CategoryMap kept = preset->getValues().categories;
    preset->getValues().categories = hub_->getEnabledCategories();
    preset->getValues() = workingSettings_->combineValues(preset->getValues(), 1);
    preset->getValues().categories = kept;
    if (commentRecorded_)
        preset->setMetadata(kComments, lastComment_);
    preset->touchLastModified();
    // On failure modified_ stays true, so the row remains flagged and the user can try again.
    if (!savePresetInPlace(preset, true)) {
        preset->getValues() = oldValues;
        preset->setMetadata(kComments, oldComments);
        preset->setMetadata(kLastModified, oldLastModified);
        return;
    }
    setModified(false);
}

// Switches between the edits and the stored preset. With edits pending, a click captures them and
// applies the stored values; the next click finds the flag clear and brings the captured edits
// back. The flag is set before applyPreset() both times, since setModified() ignores calls while
// the hub is applying.
void PresetWindowBase::onCompareClicked()
{
    if (!modified_) {
        setModified(true);
        if (workingSettings_)
            hub_->applyPreset(workingSettings_, workingSettings_->getValues());
        return;
    }
    recordWorkingSettings();
    if (const std::shared_ptr<Preset::PresetFileBase> preset = currentPreset()) {
        setModified(false);
        hub_->applyPreset(preset, preset->getValues());
    }
}

void PresetWindowBase::onDeleteClicked()
{
    if (!explorerView_)
        return;
    // Every preset that may go, so the hub can forget all of those that went: a new file at such a path
    // must not load the values it kept.
    std::vector<String> candidates;
    for (const String& file : explorerView_->getSelectedFiles())
        if (!explorerView_->getModel().isSpecialEntry(file) && !file.IsEmpty())
            candidates.push_back(file);
    for (const String& folder : explorerView_->getSelectedFolders())
        collectPresetFiles(FileExplorer::stripTrailingSlash(folder), candidates);

    // The candidates had to be gathered before this call, as a deleted folder can no longer be
    // listed.
    explorerView_->deleteSelection();

    for (const String& path : candidates)
        if (!Util::File::Exists(path)) {
            // Files that still exist, such as those the user chose to keep or that could not be
            // deleted, stay in the hub. Both spellings are removed because the hub may know the
            // preset under either one.
            hub_->removePreset(path);
            hub_->removePreset(Util::Path::NormalizeFile(path));
        }
    const checked_value<String> last = explorerView_->lastSelected();
    // If the last selected file survived, the selection is left alone. Otherwise the window falls
    // back to "<Working Settings>", so the hub does not go on pointing to a deleted file.
    if (last.IsValid() && !explorerView_->getModel().isSpecialEntry(last.Value()) && Util::File::Exists(last.Value()))
        return;
    explorerView_->clearSelectedFiles();
    explorerView_->clearSelectedFolders();
    if (usesSpecialEntries()) {
        explorerView_->selectFile(PresetExplorerViewBase::kWorkingSettingsName);
        hub_->onPresetLoaded(PresetExplorerViewBase::kWorkingSettingsName, workingSettings_);
        // Whoever shows the current preset's name must not go on naming the one that went.
        presetLoaded_.emit(PresetExplorerViewBase::kWorkingSettingsName);
    }
    explorerView_->setFocus();
    refreshState();
}

// Resets the tree to the hub's current preset before asking to close, so the window does not
// reopen on a row that was selected but not loaded.
void PresetWindowBase::onCloseClicked()
{
    refreshState();
    if (explorerView_) {
        explorerView_->refresh();
        explorerView_->scrollToSelection();
    }
    closeRequested_.emit();
}

void PresetWindowBase::onNewFolderClicked()
{
    if (explorerView_)
        explorerView_->newFolder();
    refreshState();
}

void PresetWindowBase::onHelpClicked() { helpRequested_.emit(helpTopic_); }

void PresetWindowBase::onChangeFolderClicked()
{
    if (!explorerView_)
        return;
    Frame* frame = getFrame();
    const String chosen = Native::chooseFolderDialog(Util::Path::MakeFolder(explorerView_->getRootFolder()),
        String("Choose a preset folder"), frame ? frame->getNativeView() : nullptr);
    // An empty result means no folder was chosen, and both the stored folder and the tree stay as
    // they are.
    if (chosen.IsEmpty())
        return;
    const String folder = Util::Path::Normalize(chosen);
    setPresetFolder(folder);
    // Rescans at once and clears the tree's selection. The slash that MakeFolder() adds is
    // stripped again inside.
    explorerView_->setPresetFolder(Util::Path::MakeFolder(folder));
}

// Moves the hub's knowledge of a preset to its new path. The old entry goes because its file is
// gone, and the new one so that loadPreset() cannot return a copy left from an earlier file there.
// Presets that cannot be rewritten or saved stop here: the current path is not moved and
// presetRenamed_ is not emitted.
void PresetWindowBase::followMovedPreset(const String& oldPath, const String& newPath)
{
    hub_->removePreset(oldPath);
    hub_->removePreset(newPath);
    const std::shared_ptr<Preset::PresetFileBase> preset = hub_->loadPreset(newPath);
    if (!isOwnReadablePreset(preset))
        return;
    if (!savePresetInPlace(preset, true))
        return;
    // The hub still names the old file as current; it now lives at the new path.
    if (getCurrentPresetPath() == oldPath)
        hub_->onPresetLoaded(newPath, preset);
    presetRenamed_.emit(newPath);
}

void PresetWindowBase::onFileRenamed(const String& oldPath, const String& newPath)
{
    followMovedPreset(oldPath, newPath);
}

// Runs after the rename on disk, so the files are listed under the new name and their old paths
// are worked out from it. With "P/Bass" renamed to "P/Low", "P/Low/Sub/a.xml" loses its first 5
// characters and becomes "P/Bass/Sub/a.xml". Both folders must be without a trailing slash for the
// lengths to fit.
void PresetWindowBase::onFolderRenamed(const String& oldFolder, const String& newFolder)
{
    const String from = FileExplorer::stripTrailingSlash(oldFolder);
    const String to = FileExplorer::stripTrailingSlash(newFolder);
    std::vector<String> files;
    collectPresetFiles(to, files);
    for (const String& path : files)
        followMovedPreset(from + path.Mid(to.Length()), path);
}

void PresetWindowBase::onCommentCommitted()
{
    const std::shared_ptr<Preset::PresetFileBase> preset = currentPreset();
    if (!preset || !commentEdit_)
        return;
    const String text = commentEdit_->getText();
    const String oldComments = preset->getMetadata(kComments);
    // An unchanged comment is not saved again, which would only alter the file's modified time.
    // The next test keeps the placeholder from being stored as if the user had typed it.
    if (text == oldComments && commentRecorded_)
        return;
    if (text == kCommentPlaceholder && !commentRecorded_)
        return;
    commentEdit_->setToolTip(text);
    lastComment_ = text;
    commentRecorded_ = true;
    preset->setMetadata(kComments, text);
    // Special presets keep the comment in memory alone. For a file, a failed save puts the old
    // text back, so the loaded preset matches what is on disk.
    if (!isSpecial(preset) && !savePresetInPlace(preset, true))
        preset->setMetadata(kComments, oldComments);
    if (explorerView_)
        explorerView_->setFocus();
}

void PresetWindowBase::onListRescanned()
{
    if (!explorerView_)
        return;
    // Handing over the preset emits currentPresetChanged(), which init() tied to
    // rebuildTabOrder(), so each scan also renews the tab order.
    explorerView_->setCurrentPreset(currentPreset());
    explorerView_->scrollToSelection();
}

} // namespace UI
