#include "ui/browser/LCPresetWindow.h"

#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetHubBase.h"
#include "preset/PresetPluginAccess.h"
#include "ui/browser/LCPresetExplorerView.h"
#include "ui/core/Frame.h"
#include "ui/draw/PNGImage.h"
#include "ui/product/LCCheckbox.h"
#include "ui/product/LCPushButton.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/ButtonGroup.h"
#include "ui/widgets/buttons/RadioButton.h"
#include "ui/widgets/display/Menu.h"
#include "ui/widgets/display/StretchableBitmap.h"
#include "ui/widgets/display/Text.h"

namespace UI {

namespace {

std::shared_ptr<DIBits> image(const char* name) { return loadEmbeddedImage(String(name)); }

} // namespace

LCPresetWindow::LCPresetWindow(
    Frame* frame, Window* parent, Preset::PresetPluginAccess* plugin, Preset::PresetHubBase* hub)
    : PresetWindowBase(frame, parent, &plugin->getSettings(), 0, hub)
    , plugin_(plugin)
{
    setDynamicLayout(DynamicLayout::Full);
    background_ = new StretchableBitmap(frame, this, String("Preset Background Bitmap"),
        String("UI/png/Preset Browser/Preset BG Blank.png"), 0, 20, 29, 100, DynamicLayout::Internal);
    hub->getAppliedSignal().connect(this, [this] { presetApplied_.emit(); });
    // Without a parent the menu goes with this window, which the editor moves into a host window of its own.
    // Framed: the plain look draws no ground of its own, and its items would float over the list's rows.
    menu_ = new Menu(frame, parent ? parent : this, String("Preset Window Menu"), MenuStyle::Framed);
    // The menu may go first with the parent's children; the frame must not keep pointing at it.
    menu_->destroyedSignal().connect(this, [this, menu = menu_] {
        if (Frame* owner = menu->getFrame(); owner && owner->getMenuWindow() == menu)
            owner->setMenuWindow(nullptr);
        menu_ = nullptr;
        if (auto* view = dynamic_cast<LCPresetExplorerView*>(getExplorerView()))
            view->setContextMenu(nullptr);
    });
    // The list makes the menu its frame's own when it opens it, in whichever frame the window is by then:
    // naming it the building frame's menu here would leave that frame pointing into another one.
    init();
}

LCPresetWindow::~LCPresetWindow()
{
    // Its destroyed handler releases the frame's pointer to it.
    if (menu_ && !menu_->isDestroying())
        delete menu_;
}

void LCPresetWindow::init()
{
    PresetWindowBase::init();
    if (commentEdit_) {
        commentEdit_->dimWhenDisabled = false;
        commentEdit_->setAlpha(255);
    }
    for (Window* window : std::initializer_list<Window*>{sortByLabel_, compareButton_, attachmentButton_, helpButton_,
             showAtStartupCheckBox_, updateButton_, changeFolderButton_, closeButton_})
        if (window)
            window->hide();
    if (sortGroup_)
        sortGroup_->setAllVisible(false);
    setAttached(false);
    updatePresetList();
    setLayoutKey(kLayoutKey);
    loadLayout();
}

void LCPresetWindow::layoutLoaded()
{
    const auto relay = [this](const char* labelName, PushButton* button) {
        Text* label = dynamic_cast<Text*>(findChild(String(labelName)));
        if (label && button)
            label->mouseDownSignal().connect(this, [button] { button->clickedSignal().emit(); });
    };
    relay("Add Label", addButton_);
    relay("Delete Label", deleteButton_);
    relay("New Label", newFolderButton_);
}

void LCPresetWindow::draw(DrawContext& context) { Window::draw(context); }

void LCPresetWindow::resized() { layoutControls(); }

void LCPresetWindow::layoutControls()
{
    if (!background_)
        return;
    const Rect rect = background_->getRect();
    background_->setRect(rect.left, rect.top, getWidth(), getHeight());
}

void LCPresetWindow::applyWindowSize()
{
    const Rect rect = getRect();
    setRect(rect.left, rect.top, kWidth, kHeight);
}

void LCPresetWindow::collectTabOrder(std::vector<Window*>& windows)
{
    if (PresetExplorerViewBase* view = getExplorerView()) {
        windows.push_back(view);
        view->appendTabWindows(windows);
    }
    for (Window* window :
        std::initializer_list<Window*>{addButton_, deleteButton_, newFolderButton_, changeFolderButton_})
        if (window)
            windows.push_back(window);
}

PushButton* LCPresetWindow::makeButton(Frame* frame, Window* parent, const String& name, const String& label)
{
    return new LCPushButton(frame, parent, name, label, 0);
}

CheckBox* LCPresetWindow::makeCheckBox(
    Frame* frame, Window* parent, const String& name, const String&, Controller::BoolParam* param)
{
    return new LCCheckbox(frame, parent, name, String("Show at startup"), param);
}

RadioButton* LCPresetWindow::makeRadioButton(Frame* frame, Window* parent, const String& name, const String& label)
{
    return new RadioButton(frame, parent, name, label);
}

Edit* LCPresetWindow::makeEdit(Frame* frame, Window* parent, const String& name, const String& text)
{
    // A comment runs over several lines (the layout gives it room for four), so the field is multi-line.
    return new Edit(frame, parent, name, text, true);
}

PresetExplorerViewBase* LCPresetWindow::makeExplorerView(Frame* frame, Window* parent, const String& name,
    Util::ConfigFile* config, const String& presetFolder, Preset::PresetFileFactoryBase* factory)
{
    PresetExplorerViewSettings settings;
    settings.explorerIcons[0] = image("UI/png/Preset Browser/Presets List ICO Folder Closed.png");
    settings.explorerIcons[1] = settings.explorerIcons[0];
    settings.explorerIcons[2] = image("UI/png/Preset Browser/Presets List ICO Folder Open.png");
    settings.explorerIcons[3] = settings.explorerIcons[2];
    settings.explorerIcons[4] = std::make_shared<DIBits>();
    settings.explorerIcons[5] = std::make_shared<DIBits>();
    settings.workingSettingsIcons[0] = image("UI/png/Preset Browser/Presets List ICO WorkingSettings.png");
    settings.workingSettingsIcons[1] = settings.workingSettingsIcons[0];
    settings.defaultIcons[0] = image("UI/png/Preset Browser/Presets List ICO Default.png");
    settings.defaultIcons[1] = settings.defaultIcons[0];
    settings.showSpecialEntries = true;
    settings.scrollBarOutside = true;
    settings.clickPairing = true;
    auto* view = new LCPresetExplorerView(frame, parent, name, config, presetFolder, factory, settings, 1);
    view->setContextMenu(menu_);
    view->setShowFolderIcons(false);
    view->setDynamicLayout(DynamicLayout::Full);
    return view;
}

String LCPresetWindow::getPresetFolder() { return Preset::PresetFileFactoryBase::getPresetFolder(*plugin_); }

void LCPresetWindow::setPresetFolder(const String& folder) { plugin_->setPresetFolderSetting(folder); }

} // namespace UI
