#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/Window.h"
#include "ui/editor/AxisController.h"

#include <memory>
#include <vector>

namespace Controller {
class EnumToFloat;
class FloatParam;
} // namespace Controller

namespace UI {

class LCCombobox;
class LCXYPad;

/// The XY pad panel: a two-axis pad whose axes drive any two of 33 sound parameters, chosen in the
/// layout's boxes "XParameterCB" and "YParameterCB" (bound to the vocal element's pad target choices).
/// The delay time and the filter cutoff are driven through root tapers; while the delay follows the host
/// tempo, an axis on the delay time moves over the tempo divisions instead. An axis cannot take the
/// other axis's parameter: it is greyed in the other box, and picking it is undone.
/// Parameters are reached by key path through the frame. UI thread only.
class XYPadWindow : public Window {
public:
    static inline const String kLayoutKey{"Layout_XYPad"};
    static inline const String kXBoxName{"XParameterCB"};
    static inline const String kYBoxName{"YParameterCB"};
    static inline const String kDelayTimePath{"dsp.Delay.Delay Time"};
    static inline const String kCutoffPath{"dsp.Filter.Cutoff Frequency"};
    static inline const String kSyncRatePath{"dsp.Delay.Delay Sync Rate"};
    static inline const String kHostSyncPath{"dsp.Delay.Use Host Sync Rate"};
    static constexpr unsigned kTargetCount = 33;
    /// An unbound axis: the middle of 0 to 100.
    static constexpr float kFreeDefault = 50.0f;

    struct Target {
        int index;
        String keyPath;
    };

    XYPadWindow(Frame* frame, Window* parent, String name);
    ~XYPadWindow() override;

    void layoutLoaded() override;

    /// A change of the parameter behind a box: the axis drives that table entry's parameter from now on.
    void setXTarget(unsigned index);
    void setYTarget(unsigned index);
    /// A row the user picked; taking the other axis's parameter is undone.
    void onXPicked(unsigned row);
    void onYPicked(unsigned row);
    /// Rebinds the axes on the delay time to the delay time or to its tempo divisions.
    void updateHostSync();

    const std::vector<Target>& getTargets() const { return targets_; }
    AxisController& getXAxis() { return *xAxis_; }
    AxisController& getYAxis() { return *yAxis_; }
    LCXYPad* getPad() const { return pad_; }

private:
    enum class Axis { X, Y };
    void setTarget(Axis axis, unsigned index);
    void onPicked(Axis axis, unsigned row);
    Controller::FloatParam* findFloat(const String& keyPath) const;
    checked_value<unsigned> tableIndexOf(const String& keyPath) const;
    LCCombobox* box(Axis axis) const;
    /// Replaces the choice names of a target box with the editor's names for the same controls.
    void showTargetLabels(LCCombobox& combo);

    checked_value<unsigned> previousX_;
    checked_value<unsigned> previousY_;
    std::vector<Target> targets_;
    std::shared_ptr<AxisController> xAxis_;
    std::shared_ptr<AxisController> yAxis_;
    std::shared_ptr<Controller::EnumToFloat> syncRateView_;
    LCXYPad* pad_ = nullptr;
    /// What the last layout connected; a new layout ends them before connecting again.
    std::vector<ScopedConnection> layoutConnections_;
    ScopedConnection hostSyncConnection_;
};

} // namespace UI
