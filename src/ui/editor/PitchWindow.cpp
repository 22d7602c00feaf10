/*
 * Builds the pitch panel and its twelve-note keyboard, and ties the controls' enabled and visible
 * states to the parameters. Parameters are looked up by name through the canvas, and a failed
 * lookup yields null. The constructor makes the parts that do not come from the layout;
 * layoutLoaded then finds the layout's controls by name, applies each rule once and connects it to
 * the parameter's change signal. A rule whose parameters or controls are missing is left out,
 * while the others still work.
 */
#include "ui/editor/PitchWindow.h"

#include "controller/Param.h"
#include "ui/core/Canvas.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/product/LCButton.h"
#include "ui/product/LCButtonGroupParamView.h"
#include "ui/widgets/Box.h"

#include <any>
#include <string>

namespace UI {

namespace {

constexpr const char* kVocalPrefix = "dsp.Loomcraft.";
constexpr const char* kNoteNames[CustomScaleKeyboard::kNoteCount]
    = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// "Scale Type" values that have a root: major and minor (chromatic has none).
constexpr unsigned kMajor = 1;
constexpr unsigned kMinor = 2;

// Gives null without a canvas, and also when the value found is empty or holds another type: the
// pointer form of any_cast reports a mismatch as null instead of throwing. The match is exact, so
// a parameter stored as a pointer to a base or derived class is not found.
template <class P> P* lookUp(const Window& window, const String& name)
{
    Canvas* canvas = window.getCanvas();
    if (canvas == nullptr)
        return nullptr;
    const std::any found = canvas->ValueForKeyPath(String(kVocalPrefix) + name);
    P* const* param = std::any_cast<P*>(&found);
    return param ? *param : nullptr;
}

} // namespace

// ---- keyboard -------------------------------------------------------------------------------------

CustomScaleKeyboard::CustomScaleKeyboard(Frame* frame, PitchWindow* parent, String name)
    : Window(frame, parent, std::move(name))
{
    // The index fixes both the button's name and its note: button 1 gets the parameter for C#.
    for (unsigned note = 0; note < kNoteCount; ++note) {
        auto* button = new LCButton(frame, this, String(("Note Button " + std::to_string(note)).c_str()));
        button->SetValue<ButtonMode>(
            MouseOverPixmapButton::propertyNames[MouseOverPixmapButton::kButtonMode], ButtonMode::ToggleOnMousePress);
        button->setMode(ButtonMode::ToggleOnMousePress);
        button->setController(findNoteParam(note));
        button->setDynamicLayout(DynamicLayout::Full);
    }
}

CustomScaleKeyboard::~CustomScaleKeyboard() = default;

String CustomScaleKeyboard::noteName(unsigned note) { return note < kNoteCount ? String(kNoteNames[note]) : String(); }

Controller::BoolParam* CustomScaleKeyboard::findNoteParam(unsigned note) const
{
    // Checked before the name is built, because noteName gives an empty string past the last note
    // and the key would then lack its note. Note 1 asks for "Custom Scale Note C# Enabled".
    if (note >= kNoteCount)
        return nullptr;
    return lookUp<Controller::BoolParam>(*this, String("Custom Scale Note ") + noteName(note) + String(" Enabled"));
}

// ---- panel ----------------------------------------------------------------------------------------

template <class P> P* PitchWindow::findParam(const char* name) const { return lookUp<P>(*this, String(name)); }

PitchWindow::PitchWindow(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
    // First made, so that it lies under every control, whether code or layout made it; the layout gives
    // its look and place.
    new Box(frame, this, String("Background"), false, DynamicLayout::Full);
    keyboard_ = new CustomScaleKeyboard(frame, this, kKeyboardName);
    keyboard_->moveAbove(nullptr);
    // Stays hidden until layoutLoaded applies the custom scale rule.
    keyboard_->hide();
    // The layout designer may delete the keyboard; the rules then leave it alone.
    keyboard_->destroyedSignal().connect(this, [this] { keyboard_ = nullptr; });
    setDynamicLayout(DynamicLayout::Full);
    setLayoutKey(kLayoutKey);
    customScaleSelector_ = std::make_unique<LCButtonGroupParamView>(frame, this, String("Custom Scale Selector"),
        findParam<Controller::BoolParam>("Use Custom Scale"), String("custom"), String("key"));
    vocalRangeSelector_ = std::make_unique<LCButtonGroupParamView>(
        frame, this, String("Vocal Range Selector"), findParam<Controller::EnumParam>("Vocal Range"));
}

// The handlers capture this, so they are disconnected first; the selectors then go in reverse
// order of making, before the base class is torn down.
PitchWindow::~PitchWindow()
{
    layoutConnections_.clear();
    vocalRangeSelector_.reset();
    customScaleSelector_.reset();
}

void PitchWindow::layoutLoaded()
{
    // Each application of a layout connects the rules again; the last one's handlers must not pile up.
    layoutConnections_.clear();

    // The rules below keep these raw pointers, so the parameters must live as long as the
    // connections.
    auto* scaleType = findParam<Controller::EnumParam>("Scale Type");
    auto* correction = findParam<Controller::BoolParam>("Lead Voice Correction Enabled");
    Window* root = findChild(kRootName);
    if (scaleType != nullptr && correction != nullptr && root != nullptr) {
        // Both settings are read anew each time: either may have changed alone. The controls are looked
        // up anew too, since the layout designer may have deleted one since.
        auto rootRule = [this, scaleType, correction] {
            const unsigned type = scaleType->Get();
            // Type 2 with correction on enables the root; type 0, or any type with correction off,
            // disables it.
            if (Window* control = findChild(kRootName))
                control->setEnabled((type == kMajor || type == kMinor) && correction->Get());
        };
        // Run once here, since the signals report only later changes and the controls must match
        // the current settings from the start.
        rootRule();
        // The new value is dropped because the rule depends on two parameters and reads both
        // itself.
        layoutConnections_.emplace_back(
            scaleType->ValueChangedSignal().connect(this, [rootRule](unsigned) { rootRule(); }));
        layoutConnections_.emplace_back(
            correction->ValueChangedSignal().connect(this, [rootRule](bool) { rootRule(); }));
    }

    auto* useCustom = findParam<Controller::BoolParam>("Use Custom Scale");
    Window* scale = findChild(kScaleName);
    if (root != nullptr && useCustom != nullptr && scale != nullptr) {
        // Reads keyboard_ at each call, so a keyboard deleted since is seen as null. With custom
        // true the keyboard shows and root and scale hide; with false it is the reverse.
        auto customRule = [this](bool custom) {
            if (keyboard_ != nullptr)
                keyboard_->setVisible(custom);
            for (const String& name : {kRootName, kScaleName})
                if (Window* control = findChild(name))
                    control->setVisible(!custom);
        };
        customRule(useCustom->Get());
        layoutConnections_.emplace_back(useCustom->ValueChangedSignal().connect(this, customRule));
    }

    Window* amount = findChild(kCorrectionAmountName);
    Window* time = findChild(kCorrectionTimeName);
    // Needs both controls to be present when the layout loads, though either may disappear
    // afterwards: the rule looks each up again.
    if (correction != nullptr && amount != nullptr && time != nullptr) {
        auto correctionRule = [this](bool on) {
            for (const String& name : {kCorrectionAmountName, kCorrectionTimeName})
                if (Window* control = findChild(name))
                    control->setEnabled(on);
        };
        correctionRule(correction->Get());
        // A second handler on the same parameter, independent of the root rule: switching
        // correction off disables amount and time here and the root there.
        layoutConnections_.emplace_back(correction->ValueChangedSignal().connect(this, correctionRule));
    }
}

} // namespace UI
