#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <memory>
#include <vector>

namespace Controller {
class BoolParam;
}

namespace UI {

class LCButtonGroupParamView;
class PitchWindow;

/// Twelve toggle buttons, "Note Button 0" (C) to "Note Button 11" (B), each switching one note of the
/// custom scale in or out. UI thread only.
class CustomScaleKeyboard : public Window {
public:
    static constexpr unsigned kNoteCount = 12;

    CustomScaleKeyboard(Frame* frame, PitchWindow* parent, String name);
    ~CustomScaleKeyboard() override;

    void resized() override { }

    /// The vocal element's switch of one note (0 = C); null when the editor has none.
    Controller::BoolParam* findNoteParam(unsigned note) const;
    static String noteName(unsigned note);
};

/// The scale panel of the vocal element: root, scale, custom scale and vocal range, and the lead voice's
/// correction. The layout gives the root and scale boxes and the correction controls; the panel adds the
/// custom-scale keyboard and the two selectors, and keeps the controls in step with the settings: the
/// root counts only for a major or minor scale under correction, the keyboard replaces root and scale
/// while the custom scale is in use, and the correction's amount and time count only while it is on.
/// Parameters are reached by key path ("dsp.Loomcraft." and the name) through the canvas. UI thread only.
class PitchWindow : public Window {
public:
    static inline const String kLayoutKey{"Layout_PitchAndHarmonyWindow"};
    static inline const String kKeyboardName{"Pitch Custom Scale Keyboard"};
    static inline const String kRootName{"Pitch Root"};
    static inline const String kScaleName{"Pitch Scale"};
    static inline const String kCorrectionAmountName{"Pitch Lead Voice Correction Amount"};
    static inline const String kCorrectionTimeName{"Pitch Lead Voice Correction Time"};

    PitchWindow(Frame* frame, Window* parent, String name);
    ~PitchWindow() override;

    void layoutLoaded() override;
    void resized() override { }

    CustomScaleKeyboard* getKeyboard() const { return keyboard_; }

    /// The vocal element's parameter `name` when it is exactly of type `P`; null otherwise.
    template <class P> P* findParam(const char* name) const;

private:
    CustomScaleKeyboard* keyboard_ = nullptr;
    std::unique_ptr<LCButtonGroupParamView> customScaleSelector_;
    std::unique_ptr<LCButtonGroupParamView> vocalRangeSelector_;
    /// What the last layout connected; a new layout ends them before connecting again.
    std::vector<ScopedConnection> layoutConnections_;
};

} // namespace UI
