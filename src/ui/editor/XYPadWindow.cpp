/*
 * Lets the two axes of a pad move parameters chosen in two combo boxes. A change of a box's
 * parameter runs setTarget, which turns the index into a key path, finds the parameter through the
 * frame and binds that axis's controller to it; the pad is given only the two controllers. A
 * user's pick also runs onPicked, which puts the box back when the other box has the same row
 * selected. The delay time can instead be driven as a tempo division, and updateHostSync switches
 * between the two forms.
 */
#include "ui/editor/XYPadWindow.h"
#include "ui/editor/XYPadTargetNames.h"

#include "controller/EnumToFloat.h"
#include "controller/Param.h"
#include "ui/core/Frame.h"
#include "ui/product/LCCombobox.h"
#include "ui/product/LCXYPad.h"
#include "ui/widgets/Box.h"

#include <any>

namespace UI {

namespace {

// Index order is the order of the vocal element's pad target choices.
const char* const kTargetPaths[XYPadWindow::kTargetCount] = {
    "dsp.Loomcraft.Harmonizer Mode Gain",
    "dsp.Loomcraft.CompuSpeak Mode Gain",
    "dsp.Loomcraft.Vocoder Mode Gain",
    "dsp.Loomcraft.Talkbox Mode Gain",
    "dsp.Loomcraft.Lead Voice Wet Gain (how much of lead voice goes to wet signal)",
    "dsp.Loomcraft.Harmonizer Mode Formant Shift",
    "dsp.Loomcraft.Formant Scaling",
    "dsp.Loomcraft.Harmonizer Mode Humanize",
    "dsp.Loomcraft.Vocoder Mode Param 1",
    "dsp.Loomcraft.Vocoder Mode Param 2",
    "dsp.Loomcraft.Vocoder Mode Param 3",
    "dsp.Loomcraft.CompuSpeak Bits",
    "dsp.Loomcraft.CompuSpeak Bytes",
    "dsp.Loomcraft.CompuSpeak Bats",
    "dsp.Loomcraft.Talkbox Mode Drive",
    "dsp.Loomcraft.Talkbox Mode Speaker",
    "dsp.Loomcraft.Talkbox Mode Shift",
    "dsp.Loomcraft.Lead Voice Wet/Dry (Lead Voice Gain In TDSP)",
    "dsp.Filter.Cutoff Frequency",
    "dsp.Filter.Resonance",
    "dsp.Filter.Wet Dry Mix",
    "dsp.Distort.Drive",
    "dsp.Distort.Tone",
    "dsp.Distort.Wet Dry",
    "dsp.Shred.Manual Tempo",
    "dsp.Shred.Shred Length",
    "dsp.Shred.Wet/Dry",
    "dsp.Convolve.Spread",
    "dsp.Convolve.Wet/Dry",
    "dsp.Delay.Delay Time",
    "dsp.Delay.Delay Spread",
    "dsp.Delay.Feedback Amount",
    "dsp.Delay.Delay Wet Dry",
};

// Only the count is checked. Entry i of the shown names and entry i of kTargetPaths must mean the
// same target, so reordering one table needs the same change in the other: row 18 shows "filter
// cutoff" and leads to "dsp.Filter.Cutoff Frequency".
static_assert(kXYPadShownTargetCount == XYPadWindow::kTargetCount, "a shown name for every target");

constexpr value_range<float> kFreeRange{0.0f, 100.0f};

// Null for a missing frame, an empty path or a value not held as exactly P*: any_cast does not
// convert between related pointer types, so a parameter of another kind counts as absent.
template <class P> P* lookUp(Frame* frame, const String& keyPath)
{
    if (frame == nullptr || keyPath.IsEmpty())
        return nullptr;
    const std::any found = frame->ValueForKeyPath(keyPath);
    P* const* param = std::any_cast<P*>(&found);
    return param ? *param : nullptr;
}

int taperFor(const String& keyPath)
{
    if (keyPath == XYPadWindow::kDelayTimePath)
        return AxisController::CubeRoot;
    if (keyPath == XYPadWindow::kCutoffPath)
        return AxisController::QuarticRoot;
    return AxisController::Linear;
}

} // namespace

XYPadWindow::XYPadWindow(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
    // First made, so that it lies under every control, whether code or layout made it; the layout gives
    // its look and place.
    new Box(frame, this, String("Background"), false, DynamicLayout::Full);
    pad_ = new LCXYPad(frame, this, String("XYPad"));
    xAxis_ = std::make_shared<AxisController>(kFreeDefault, kFreeRange);
    yAxis_ = std::make_shared<AxisController>(kFreeDefault, kFreeRange);
    setDynamicLayout(DynamicLayout::Full);
    setLayoutKey(kLayoutKey);
    targets_.reserve(kTargetCount);
    for (unsigned i = 0; i < kTargetCount; ++i)
        targets_.push_back({static_cast<int>(i), String(kTargetPaths[i])});

    // Without the delay's tempo parameters the pad still works; only the tempo divisions are missing.
    if (auto* syncRate = lookUp<Controller::EnumParam>(frame, kSyncRatePath))
        syncRateView_ = std::make_shared<Controller::EnumToFloat>(*syncRate);
    if (auto* hostSync = lookUp<Controller::BoolParam>(frame, kHostSyncPath))
        hostSyncConnection_ = hostSync->ValueChangedSignal().connect(this, [this](bool) { updateHostSync(); });

    // The pad gets plain pointers while this window keeps ownership, which is why the destructor
    // has to take them back.
    pad_->SetAxisController(0, xAxis_.get());
    pad_->SetAxisController(1, yAxis_.get());
    // The layout designer may delete the pad; nothing may reach it afterwards.
    pad_->destroyedSignal().connect(this, [this] { pad_ = nullptr; });
}

XYPadWindow::~XYPadWindow()
{
    layoutConnections_.clear();
    hostSyncConnection_.Disconnect();
    // The pad goes with the window tree after this body; it must not reach the axes on the way.
    if (pad_ != nullptr) {
        pad_->SetAxisController(0, nullptr);
        pad_->SetAxisController(1, nullptr);
    }
    syncRateView_.reset();
}

// Looked up anew on each call, so a box that a layout replaced leaves no stale pointer here. Null
// when the child is missing or of another type.
LCCombobox* XYPadWindow::box(Axis axis) const
{
    return dynamic_cast<LCCombobox*>(findChild(axis == Axis::X ? kXBoxName : kYBoxName));
}

void XYPadWindow::layoutLoaded()
{
    // Every application of a layout wires the boxes afresh; the handlers of the last one must not stay.
    layoutConnections_.clear();
    for (Axis axis : {Axis::X, Axis::Y}) {
        LCCombobox* combo = box(axis);
        if (combo == nullptr)
            continue;
        layoutConnections_.emplace_back(
            combo->userSelectedIndexSignal().connect(this, [this, axis](unsigned row) { onPicked(axis, row); }));
        if (Controller::EnumParam* param = combo->getController())
            layoutConnections_.emplace_back(
                param->ValueChangedSignal().connect(this, [this, axis](unsigned index) { setTarget(axis, index); }));
    }
    // Applies what the parameters already hold, so that the axes are bound at once and not only at
    // the next change.
    for (Axis axis : {Axis::X, Axis::Y})
        if (LCCombobox* combo = box(axis); combo != nullptr && combo->getController() != nullptr) {
            showTargetLabels(*combo);
            setTarget(axis, combo->getController()->Get());
        }
}

void XYPadWindow::showTargetLabels(LCCombobox& combo)
{
    Controller::EnumParam* param = combo.getController();
    // Rows stand for target indexes, so a list of another length keeps its own texts.
    if (combo.getItems().size() != kTargetCount || param == nullptr)
        return;
    std::vector<String> labels;
    labels.reserve(kTargetCount);
    for (const char* label : kXYPadShownTargets)
        labels.emplace_back(label);
    combo.setItems(labels);
    // New items clear the selection; the parameter still holds it.
    combo.setSelectedIndex(checked_value<unsigned>(param->Get() - param->GetRange().min));
}

void XYPadWindow::setXTarget(unsigned index) { setTarget(Axis::X, index); }
void XYPadWindow::setYTarget(unsigned index) { setTarget(Axis::Y, index); }
void XYPadWindow::onXPicked(unsigned row) { onPicked(Axis::X, row); }
void XYPadWindow::onYPicked(unsigned row) { onPicked(Axis::Y, row); }

// The result is not valid for a path outside the table, such as the empty one of an axis without a
// target.
checked_value<unsigned> XYPadWindow::tableIndexOf(const String& keyPath) const
{
    for (const Target& target : targets_)
        if (target.keyPath == keyPath)
            return checked_value<unsigned>(static_cast<unsigned>(target.index), true);
    return {};
}

Controller::FloatParam* XYPadWindow::findFloat(const String& keyPath) const
{
    return lookUp<Controller::FloatParam>(getFrame(), keyPath);
}

// An index outside the table leaves the key path empty; the lookup then gives null and the axis is
// bound to no parameter, with a linear taper.
void XYPadWindow::setTarget(Axis axis, unsigned index)
{
    String keyPath;
    for (const Target& target : targets_)
        if (target.index == static_cast<int>(index))
            keyPath = target.keyPath;

    // All rows are enabled first to release the one this axis blocked before. Moving X from 18 to
    // 20 frees row 18 in the Y box and blocks row 20 there.
    if (LCCombobox* other = box(axis == Axis::X ? Axis::Y : Axis::X)) {
        const std::size_t items = other->getItems().size();
        for (unsigned i = 0; i < items; ++i)
            other->setItemEnabled(i, true);
        if (index < items)
            other->setItemEnabled(index, false);
    }

    AxisController& controller = axis == Axis::X ? *xAxis_ : *yAxis_;
    checked_value<unsigned>& previous = axis == Axis::X ? previousX_ : previousY_;
    // Has to be read before setTargetKeyPath below replaces the path: a move from 18 to 20 records
    // 18, the row onPicked can go back to.
    previous = tableIndexOf(controller.getTargetKeyPath());

    Controller::FloatParam* target = findFloat(keyPath);
    controller.setTaper(taperFor(keyPath));
    controller.Bind(target);
    controller.setTargetKeyPath(keyPath);
    // updateHostSync picks axes by their stored key path, so it must run after setTargetKeyPath or
    // it would pass this axis over. It replaces the plain binding made above when the delay
    // follows the tempo.
    if (keyPath == kDelayTimePath)
        updateHostSync();
    // An axis that had no target before records its new one, so that onPicked has a row to return
    // to.
    if (!previous.m_bValid)
        previous = tableIndexOf(controller.getTargetKeyPath());
}

void XYPadWindow::onPicked(Axis axis, unsigned row)
{
    LCCombobox* picked = box(axis);
    LCCombobox* other = box(axis == Axis::X ? Axis::Y : Axis::X);
    if (picked == nullptr || other == nullptr)
        return;
    // Two axes may not share a target. With Y on row 20, picking 20 for X puts the X box back on
    // the row setTarget recorded as previous.
    const checked_value<unsigned> otherSelection = other->getSelectedIndex();
    if (otherSelection.m_bValid && otherSelection.m_val == row)
        picked->setSelectedIndex(axis == Axis::X ? previousX_ : previousY_);
}

// Runs on a change of the host sync parameter and whenever an axis takes the delay time. It reads
// the parameter itself, so both callers get the same result; a missing parameter counts as sync
// off.
void XYPadWindow::updateHostSync()
{
    auto* hostSync = lookUp<Controller::BoolParam>(getFrame(), kHostSyncPath);
    const bool followsTempo = hostSync != nullptr && hostSync->Get();
    Controller::FloatParam* target = findFloat(kDelayTimePath);
    if (followsTempo && syncRateView_)
        target = syncRateView_.get();
    // Axes on other targets keep their binding and taper.
    for (AxisController* controller : {xAxis_.get(), yAxis_.get()}) {
        if (controller->getTargetKeyPath() != kDelayTimePath)
            continue;
        controller->setTaper(followsTempo ? AxisController::Linear : AxisController::CubeRoot);
        controller->Bind(target);
    }
}

} // namespace UI
