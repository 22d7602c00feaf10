#pragma once

#include "base/Object.h"
#include "base/Signal.h"
#include "base/String.h"
#include "controller/FloatParamMemory.h"

#include <memory>
#include <utility>

namespace UI {

/// Places frequencies along an analyser's frequency axis: a range in hertz held in two parameters, one of
/// six warpings (linear, mel, Bark and three logarithms), and the display's pixel count and point spacing.
/// Positions are in display points, so rounding one gives the point it falls on. UI thread only.
class FreqScale : public Object {
public:
    enum Mode : int { Linear = 0, Mel = 1, Bark = 2, LogPlus100 = 3, LogPlus20 = 4, Log = 5 };
    static constexpr int kModeCount = 6;
    /// Ranges the parameters accept, in hertz.
    static constexpr float kMaxHz = 20000.0f;

    explicit FreqScale(String name);
    ~FreqScale() override;

    /// After any change of the mode, the range or either range parameter.
    Signal<>& changed() { return changed_; }
    /// After a change of the mode, right after `changed`.
    Signal<>& modeChanged() { return modeChanged_; }

    /// Ignores modes above the last and the current one.
    void setMode(int mode);
    int getMode() const { return mode_; }
    /// Ignores sizes below 1.
    void setSize(int pixels);
    int getSize() const { return size_; }

    /// Owners set the spacing directly; nothing is announced.
    int pointSpacing = 0;

    /// Points along the axis at the current size and spacing; none without a spacing.
    int pointCount() const;

    /// Sets the axis to {low, high} Hz. An inverted request stores the no-range pair (minimum 1, maximum 0);
    /// a normal range under 1 Hz wide is refused; without `force` an unchanged range, or an inverted one
    /// over an inverted one, does nothing. Announces `changed` once when anything was written.
    void setRange(std::pair<float, float> lowHigh, bool force);

    /// The minimum maps to -0.4999 and the maximum to N - 1 + 0.4999 (N points); nothing is clamped.
    double freqToPosition(double frequencyHz) const;

    Controller::FloatParamMemory& minFrequency() { return *minFrequency_; }
    Controller::FloatParamMemory& maxFrequency() { return *maxFrequency_; }
    std::shared_ptr<Controller::FloatParamMemory> minFrequencyParam() const { return minFrequency_; }
    std::shared_ptr<Controller::FloatParamMemory> maxFrequencyParam() const { return maxFrequency_; }

    /// The warping of `mode` in double precision, with the guard values for arguments near zero.
    static double warp(int mode, double frequencyHz);

private:
    void onParamChanged();

    Signal<> changed_;
    Signal<> modeChanged_;
    int mode_ = Mel;
    int size_ = 1;
    std::shared_ptr<Controller::FloatParamMemory> maxFrequency_;
    std::shared_ptr<Controller::FloatParamMemory> minFrequency_;
    /// While setRange writes both ends, their own change announcements are held back.
    bool muted_ = false;
    ScopedConnection maxConnection_;
    ScopedConnection minConnection_;
};

} // namespace UI
