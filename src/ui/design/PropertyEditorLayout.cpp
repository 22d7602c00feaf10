// The property editor's upper strip: the parent and reparent buttons, the layout key with its file chooser,
// loading and saving the layout file and the save-mode read-out.

#include "base/Path.h"
#include "base/Resources.h"
#include "ui/core/Canvas.h"
#include "ui/core/LayoutFormat.h"
#include "ui/design/DesignAid.h"
#include "ui/design/DesignSession.h"
#include "ui/design/PropertyEditor.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <array>

namespace UI {

namespace {

// Pixels added to the measured caption width, so the parent button's text doesn't touch its edges.
constexpr int kParentCaptionPadding = 10;

struct SaveModeText {
    const char* name;
    const char* toolTip;
};

// Indexed by the numeric value of DynamicLayout, so the entries must stay in the enum's order. A
// reordered or inserted enum value would show the wrong name and tool tip without any error.
constexpr std::array<SaveModeText, 5> kSaveModes{{
    {"Save", "This window serializes the geometry of all its children to a layout file."},
    {"Save with root geometry",
        "This window serializes its own geometry and the geometry of all its children to a layout file."},
    {"Save children separately",
        "This window serializes its children's geometries to a different layout file than its own."},
    {"Save children only", "This window serializes its children's geometries, but not its own."},
    {"No save", "This window never serializes its geometry."},
}};

const String kNoOverrideToolTip{"Set Resource Override Folder to specify where to save layout files"};
const String kSetKeyToolTip{"Set Layout Key to save layout file"};
const String kSaveFileToolTip{"Save Layout File"};

} // namespace

// Records what the edited windows permit. Whether the button is really enabled also depends on the
// override folder, which updateSaveButton combines with this.
void PropertyEditor::setSaveState(bool allowed, const String& toolTip)
{
    saveAllowed_ = allowed;
    saveToolTip_ = toolTip;
    updateSaveButton();
}

// Brings the strip in line with the edited windows in two independent steps: first the parent,
// key, load and save controls, which depend on a shared parent, then the save-mode text and
// reparent button, which depend on a shared mode. With nothing edited it blanks and disables the
// controls and returns early, so the code below may rely on a first window.
void PropertyEditor::updateLayoutControls()
{
    const std::vector<Window*> edited = getEditedWindows();
    if (edited.empty()) {
        parentButton_->setCaptionText(String());
        parentButton_->setEnabled(false);
        dynamicLayoutText_->setText(String());
        reparentButton_->hide();
        layoutKeyEdit_->setText(String());
        layoutKeyEdit_->setEnabled(false);
        loadButton_->setEnabled(false);
        setSaveState(false, String("No Window selected"));
        return;
    }

    Window* first = edited.front();
    Window* parent = first->getParent();
    // Windows that all lack a parent also count as sharing one, since null equals null; the
    // caption then reads "Select Parent: none".
    const bool oneParent
        = std::all_of(edited.begin(), edited.end(), [parent](Window* window) { return window->getParent() == parent; });
    auto captionParent = [this](const String& caption) {
        parentButton_->setCaptionText(caption);
        const Rect& r = parentButton_->getRect();
        // The button grows to fit but doesn't shrink: at width 120, a caption of 130 makes it 140,
        // and a later caption of 60 leaves it at 140.
        parentButton_->setRect(r.left, r.top,
            std::max(r.width(), parentButton_->getCaptionTextWidth() + kParentCaptionPadding), r.height());
    };
    if (!oneParent) {
        captionParent(String("Multiple parents"));
        parentButton_->setEnabled(false);
        layoutKeyEdit_->setText(String());
        layoutKeyEdit_->setEnabled(false);
        loadButton_->setEnabled(false);
        setSaveState(false, String("Cannot Save layout with multiple windows selected"));
    } else {
        captionParent(String("Select Parent: ") + (parent ? parent->getName() : String("none")));
        parentButton_->setEnabled(true);
        layoutKeyEdit_->setText(first->getLayoutKey());
        layoutKeyEdit_->setEnabled(true);
        // Loading and saving both need a key to name the file, so an empty key disables the two
        // buttons while the key field stays editable.
        const bool hasKey = !first->getLayoutKey().IsEmpty();
        loadButton_->setEnabled(hasKey);
        setSaveState(hasKey, hasKey ? kSaveFileToolTip : kSetKeyToolTip);
    }

    const DynamicLayout mode = first->getDynamicLayout();
    const bool oneMode = std::all_of(
        edited.begin(), edited.end(), [mode](Window* window) { return window->getDynamicLayout() == mode; });
    bool reparentAllowed = false;
    if (!oneMode) {
        dynamicLayoutText_->setText(String("Multiple dynamic layouts"));
    } else {
        const auto index = static_cast<std::size_t>(mode);
        // A mode beyond the table yields an empty name and tool tip instead of reading past the
        // array.
        String name = index < kSaveModes.size() ? String(kSaveModes[index].name) : String();
        const String toolTip = index < kSaveModes.size() ? String(kSaveModes[index].toolTip) : String();
        if (first->isCreatedByLayout())
            name += String(" : Created From Layout");
        dynamicLayoutText_->setText(String("Dynamic layout: ") + name);
        dynamicLayoutText_->setToolTip(toolTip);
        reparentAllowed = first->isCreatedByLayout();
    }
    reparentButton_->show();
    reparentButton_->setEnabled(reparentAllowed);
    reparentButton_->setToolTip(reparentAllowed
            ? String("Reparent the chosen windows")
            : String("Select one or more dynamically created windows to reparent them"));
}

// Needs both a usable override folder and permission from the selection. The missing folder wins
// the tool tip, because without it no choice of window or key would enable the button.
void PropertyEditor::updateSaveButton()
{
    saveButton_->setEnabled(overrideFolderUsable_ && saveAllowed_);
    saveButton_->setToolTip(overrideFolderUsable_ ? saveToolTip_ : kNoOverrideToolTip);
}

// Keeps the folder state in a flag, so later selection changes can refresh the save button without
// asking the resources again. The folder must be both switched on and non-empty.
void PropertyEditor::onOverrideFolderChanged()
{
    const Util::Resources::OverrideFolder folder = Util::Resources::Instance().GetOverrideFolder();
    overrideFolderUsable_ = folder.enabled && !folder.folder.IsEmpty();
    updateSaveButton();
}

void PropertyEditor::onLayoutKeyEdited()
{
    // The field's text belongs to the windows cached earlier. If the selection has moved on since,
    // the text is dropped and the sheet refreshed, so the key isn't written to a different window.
    if (!editedWindowsUnchanged()) {
        updateProperties();
        return;
    }
    const std::vector<Window*> edited = getEditedWindows();
    if (edited.size() != 1)
        return;
    Window* window = edited.front();
    const String key = layoutKeyEdit_->getText();
    window->setLayoutKey(key);
    if (key.IsEmpty()) {
        // The key also decides the save mode: clearing it puts the window back to Full, while any
        // non-empty key makes it SubLayout.
        window->setDynamicLayout(DynamicLayout::Full);
        loadButton_->setEnabled(false);
        setSaveState(false, kSetKeyToolTip);
    } else {
        window->setDynamicLayout(DynamicLayout::SubLayout);
        loadButton_->setEnabled(true);
        setSaveState(true, kSaveFileToolTip);
    }
}

// With layout folder "UI/Layout", a chosen file whose relative path is "UI/Layout/Main/Hud" plus
// the extension gives the key "Main/Hud". The layout folder is only taken off for files under the
// initial folder.
String PropertyEditor::layoutKeyForFile(
    const String& chosen, const String& initialFolder, const String& baseFolder, const String& layoutFolder)
{
    String key;
    // The folder comparison ignores case, and an empty initial folder never matches, which sends
    // the file down the base-folder branch.
    const bool underInitial = !initialFolder.IsEmpty() && chosen.Length() >= initialFolder.Length()
        && chosen.Left(initialFolder.Length()).ToLower() == initialFolder.ToLower();
    if (underInitial) {
        key = resourceRelativePath(chosen, initialFolder, baseFolder);
        if (!layoutFolder.IsEmpty() && key.Left(layoutFolder.Length()) == layoutFolder)
            key = key.Mid(layoutFolder.Length() + 1);
    } else {
        key = resourceRelativePath(chosen, String(), baseFolder);
    }
    const String extension(LayoutFormat::kFileExtension);
    if (key.Length() >= extension.Length() && key.Right(extension.Length()) == extension)
        key = key.Left(key.Length() - extension.Length());
    // Turns a null string into an empty one, so callers get a non-null key.
    return key.IsNull() ? String("") : key;
}

void PropertyEditor::browseLayoutFile()
{
    const String initial = overrideFolderForPanels();
    // Caches the windows before the dialog opens, so onLayoutKeyEdited can tell whether the
    // selection changed while it was up.
    cachedWindows_ = getEditedWindows();
    const String chosen = chooseFile(
        initial, String("Layout Files"), String(LayoutFormat::kFileExtension), String("Select Layout file"));
    if (chosen.IsEmpty())
        return;
    Canvas* canvas = getCanvas();
    const String key = layoutKeyForFile(
        chosen, initial, canvas ? canvas->fileBaseFolder : String(), canvas ? canvas->layoutFolder : String());
    layoutKeyEdit_->setText(key);
    onLayoutKeyEdited();
}

// Removes the dynamic children before loading, so the file's windows replace them. With an empty
// key the children are still removed and nothing is loaded, and the aid is notified either way.
void PropertyEditor::loadLayout()
{
    const std::vector<Window*> edited = getEditedWindows();
    if (edited.size() != 1)
        return;
    Window* window = edited.front();
    window->destroyDynamicChildren();
    if (!window->getLayoutKey().IsEmpty())
        window->loadLayout();
    if (aid_)
        aid_->notifyLayoutLoaded();
}

// Saves through the nearest ancestor that has a layout key, and through the window itself only if
// no ancestor has one. For a keyed window inside an unkeyed panel inside a keyed root, the root is
// saved.
void PropertyEditor::saveLayout()
{
    const std::vector<Window*> edited = getEditedWindows();
    if (edited.size() != 1)
        return;
    Window* window = edited.front();
    Window* target = nullptr;
    for (Window* ancestor = window->getParent(); ancestor && !target; ancestor = ancestor->getParent())
        if (!ancestor->getLayoutKey().IsEmpty())
            target = ancestor;
    if (!target && !window->getLayoutKey().IsEmpty())
        target = window;
    if (!target)
        return;
    // A key that climbs out of the layout folder would write wherever it points; such a key is never saved.
    Canvas* canvas = getCanvas();
    if (!LayoutFormat::pathForKey(canvas ? canvas->layoutFolder : String("UI/Layout"), target->getLayoutKey()).m_bValid)
        return;
    target->saveLayout(false);
    if (aid_)
        aid_->notifyLayoutLoaded();
}

// Moves the selection to the parent of the first edited window that has one; windows without a
// parent are skipped.
void PropertyEditor::selectParent()
{
    DesignSession* session = aid_ ? aid_->getLiveSession() : nullptr;
    if (!session)
        return;
    for (Window* window : getEditedWindows())
        if (Window* parent = window->getParent()) {
            session->selectOnly(parent);
            return;
        }
}

// Only starts the operation: the edited windows are handed to the live session, and without a
// session or any windows nothing happens.
void PropertyEditor::reparent()
{
    DesignSession* session = aid_ ? aid_->getLiveSession() : nullptr;
    const std::vector<Window*> edited = getEditedWindows();
    if (session && !edited.empty())
        session->beginReparent(edited);
}

} // namespace UI
