#pragma once

#include "controller/PersistentFloatParam.h"

namespace UI {

/// One axis of the XY pad: a parameter that can be bound to any float target and bends the pad's straight
/// travel onto it. With a root taper the pad moves evenly in the root of the target's value (a cube root
/// for delay times, a fourth root for filter cutoffs), so that the short times and low frequencies get
/// their share of the travel. Unbound it drives its own value. UI thread only.
class AxisController : public Controller::PersistentFloatParam {
public:
    /// Numbered as the slider scales are; every other value acts as linear.
    enum Taper : int { Linear = 0, CubeRoot = 5, QuarticRoot = 6 };

    AxisController(float defaultValue, value_range<float> range);

    /// `value` lies on the target's range; the target receives it through the taper.
    void Set(const float& value) override;
    /// The target's value brought back onto its range through the taper; whole numbers under the
    /// cube root.
    float Get() const override;

    void setTaper(int taper) { taper_ = taper; }
    int getTaper() const { return taper_; }
    const String& getTargetKeyPath() const { return targetKeyPath_; }
    void setTargetKeyPath(const String& keyPath) { targetKeyPath_ = keyPath; }

private:
    /// The root and its power for the current taper; false when the taper is linear.
    bool rootOf(float& root, int& power) const;

    String targetKeyPath_;
    int taper_ = Linear;
};

} // namespace UI
