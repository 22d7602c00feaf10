#pragma once

#include "base/Signal.h"
#include "base/Trackable.h"
#include "controller/Param.h"
#include "dsp/effects/waveshaper/CurveTable.h"

#include <memory>

namespace DSP::Waveshaper {
class Waveshaper;
}

namespace Controller {

/// The editing model of a waveshaper's waveshape, for views: the curve, the selected point and the
/// symmetric/bipolar switch. After each edit it rebuilds the UI copy's table and hands the waveshape
/// to the audio thread through the element. Made by the element, over its UI-thread copy. UI thread only.
class WaveshaperController : public Trackable {
public:
    WaveshaperController(DSP::Waveshaper::Waveshaper* element, bool* bipolar, bool defaultBipolar,
        DSP::Waveshaper::PiecewiseCurve* curve, DSP::Waveshaper::CurveTable* table);
    ~WaveshaperController();

    /// Keeps the selection on a point that has a curve (1 ... points - 1).
    void SetSelectedPoint(unsigned index);
    unsigned GetSelectedPoint() const { return selectedPoint_; }

    DSP::Waveshaper::PiecewiseCurve& GetCurve() { return *curve_; }
    const DSP::Waveshaper::CurveTable& GetTable() const { return *table_; }
    BoolParam& GetBipolarParam();

    /// Fired when the waveshape, the tension scale or the smoothing changed.
    Signal<>& WaveshapeChangedSignal() { return waveshapeChanged_; }
    Signal<>& SelectionChangedSignal() { return selectionChanged_; }
    /// Views fire this after they changed the curve.
    Signal<>& EditedSignal() { return edited_; }

private:
    class BipolarController;

    void OnEdited();
    void OnBipolarChanged(bool value);
    /// Rebuilds the UI table and sends the state down.
    void Publish();
    void ConvertToBipolar();
    void ConvertToSymmetric();
    /// The index of the first point at x = 0, inserting one on the curve when there is none.
    unsigned ZeroPoint();
    void RemoveLeadingPoints(unsigned count);

    DSP::Waveshaper::Waveshaper* element_;
    bool* bipolar_;
    DSP::Waveshaper::PiecewiseCurve* curve_;
    DSP::Waveshaper::CurveTable* table_;
    std::unique_ptr<BipolarController> bipolarParam_;
    unsigned selectedPoint_ = 1;
    Signal<> waveshapeChanged_;
    Signal<> selectionChanged_;
    Signal<> edited_;
};

} // namespace Controller
