/*
 * Shows one of two knobs, and the ring that goes with it, according to a toggle's state. The
 * constructor makes the children with the sync pair hidden; layoutLoaded then fixes the toggle's
 * looks and matches the visibility to its state. From then on the toggle's signals drive
 * updateSyncVisibility, which reads the state afresh instead of keeping a mode of its own.
 */
#include "ui/product/LCToggleKnob.h"

#include "ui/product/EnabledController.h"
#include "ui/product/LCButton.h"
#include "ui/product/LCSnapKnob.h"
#include "ui/product/PixmapKnob.h"
#include "ui/widgets/Bitmap.h"

namespace UI {

LCToggleKnob::LCToggleKnob(Frame* frame, Window* parent, const String& name)
    : Window(frame, parent, name)
{
    init();
}

// The controller listens on the window's behalf, so it goes while the window is whole.
LCToggleKnob::~LCToggleKnob() { enabledController_.reset(); }

void LCToggleKnob::init()
{
    setDynamicLayout(DynamicLayout::Full);
    enabledController_ = std::make_unique<EnabledController>(this);
    Frame* frame = getFrame();
    for (auto [field, name] : {std::pair{&shadow_, "Shadow"}, std::pair{&syncRing_, "Sync Ring"},
             std::pair{&nonSyncRing_, "Non-sync Ring"}}) {
        *field = new Bitmap(frame, this, String(name), DynamicLayout::NamedChild);
        (*field)->setDynamicLayout(DynamicLayout::Full);
    }
    hostSyncRateKnob_ = new LCSnapKnob(frame, this, String("Host Sync Rate Knob"), String());
    hostSyncRateKnob_->moveAbove(nullptr);
    hostSyncRateKnob_->hide();
    syncRing_->hide();
    rateKnob_ = new PixmapKnob(frame, this, String("Rate Knob"));
    rateKnob_->moveAbove(nullptr);
    hostSyncToggle_ = new LCButton(frame, this, String("Host Sync Toggle"));
    hostSyncToggle_->setDynamicLayout(DynamicLayout::Full);
    hostSyncToggle_->moveAbove(nullptr);
    // Every change of the toggle's state switches the knobs, so automation and presets that move host
    // sync show the right knob too, not only clicks.
    hostSyncToggle_->stateChangedSignal().connect(
        this, [this](MouseOverPixmapButton::State) { updateSyncVisibility(); });
    // A click that also changes the state runs the update twice, which does no harm because
    // visibility is set from the state and not flipped.
    hostSyncToggle_->clickedSignal().connect(this, [this] { updateSyncVisibility(); });
}

void LCToggleKnob::updateSyncVisibility()
{
    // The toggle is the last child init makes, so once it exists the knobs and rings used below
    // exist too.
    if (hostSyncToggle_ == nullptr)
        return;
    const bool sync = hostSyncToggle_->getState();
    hostSyncRateKnob_->setVisible(sync);
    syncRing_->setVisible(sync);
    rateKnob_->setVisible(!sync);
    nonSyncRing_->setVisible(!sync);
}

// Runs after the layout's own values are in, so the settings made here win over what a layout gave
// the toggle for the same properties. One icon serves the pressed and unpressed states; the
// overlay colour is what tells on from off.
void LCToggleKnob::layoutLoaded()
{
    if (hostSyncToggle_ == nullptr)
        return;
    using Names = MouseOverPixmapButton::PropertyIndex;
    const auto& names = MouseOverPixmapButton::propertyNames;
    LCButton& toggle = *hostSyncToggle_;
    toggle.SetValue<ButtonMode>(names[Names::kButtonMode], ButtonMode::ToggleOnMousePress);
    toggle.SetValue<bool>(names[Names::kAutoResize], true);
    for (int index : {Names::kPressedImage, Names::kPressedMouseOverImage, Names::kNotPressedImage,
             Names::kNotPressedMouseOverImage})
        toggle.SetValue<String>(names[index], kSyncIcon);
    toggle.SetValue<bool>(names[Names::kUseOverlays], true);
    for (auto [index, colour] :
        {std::pair{Names::kPressedOverlay, kSyncOnOverlay}, std::pair{Names::kPressedMouseOverOverlay, kSyncOnOverlay},
            std::pair{Names::kNotPressedOverlay, kSyncOffOverlay},
            std::pair{Names::kNotPressedMouseOverOverlay, kSyncOffOverlay}})
        toggle.SetValue<checked_value<unsigned>>(names[index], checked_value<unsigned>(colour));
    shadow_->moveBelow(nullptr);
    syncRing_->moveBelow(nullptr);
    nonSyncRing_->moveBelow(nullptr);
    updateSyncVisibility();
}

void LCToggleKnob::enabledChanged(bool enabled)
{
    // The pointers start as null and the enabled controller is made before the children, so a call
    // that comes early must skip the missing ones. The shadow is left out and keeps its own state.
    for (Window* child :
        std::initializer_list<Window*>{hostSyncRateKnob_, rateKnob_, syncRing_, nonSyncRing_, hostSyncToggle_})
        if (child != nullptr)
            child->setEnabled(enabled);
}

} // namespace UI
