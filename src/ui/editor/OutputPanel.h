#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <memory>

class Plugin;

namespace DSP {
class Element;
namespace Meter::Level {
class Level;
}
} // namespace DSP

namespace UI {

class Box;
class IOReadoutPanel;
class LCIOLevelMeter;

/// The "Output Gain Panel": the editor's output level meter ("Output IOLevelMeter", on the DSP set's
/// "Level Meter Output"), the readout panel it writes (hidden in the product) and the hidden "Clipping
/// Rect" that marks where a press clears the clip light. A press anywhere else on the panel resets the
/// peaks. The main window calls `updateMeter` from its periodic update. Main thread only; the resets
/// reach the audio side as requests the element applies at its next block.
class OutputPanel : public Window {
public:
    static constexpr int kMeterWidth = 44;
    static constexpr int kMeterHeight = 133;
    /// Double clicks in the rows above this one are left alone.
    static constexpr int kDoubleClickTop = 34;

    /// `plugin` must run the product's DSP set.
    OutputPanel(Frame* frame, Window* parent, const String& name, Plugin* plugin);
    ~OutputPanel() override;

    void resetPeaks();
    void resetClipping();
    void updateMeter();

    LCIOLevelMeter* getMeter() const { return meter_; }
    IOReadoutPanel* getReadoutPanel() const { return readoutPanel_; }
    Box* getClippingRect() const { return clippingRect_; }

    Signal<> peakResetSignal;
    Signal<> clipResetSignal;

    void layoutLoaded() override;
    void resized() override { }
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;

private:
    std::shared_ptr<DSP::Meter::Level::Level> levelElement_;
    // Held so that the gain element lives as long as the panel that shows its output.
    std::shared_ptr<DSP::Element> gainElement_;
    LCIOLevelMeter* meter_ = nullptr; // a child, deleted first by the destructor
    IOReadoutPanel* readoutPanel_ = nullptr;
    Box* clippingRect_ = nullptr;
};

} // namespace UI
