/*
 * Edits the UI copy of the waveshape through pointers it does not own and switches it between
 * symmetric and bipolar form. A switch converts the points, moves the selection along and signals
 * the change; the handler connected in the constructor then publishes the result. Edits by a view
 * reach the same publishing step through the edited signal.
 */
#include "dsp/effects/waveshaper/WaveshaperController.h"

#include "dsp/effects/waveshaper/Waveshaper.h"

#include <algorithm>

namespace Controller {

using DSP::Waveshaper::AnyCurve;
using DSP::Waveshaper::AsCurve;
using DSP::Waveshaper::Point;

class WaveshaperController::BipolarController final : public BoolParam {
public:
    BipolarController(WaveshaperController& owner, bool defaultValue)
        : owner_(owner)
        , default_(defaultValue)
    {
    }
    void Set(const bool& value) override
    {
        // Converting an already bipolar curve again would replace its negative half with a fresh
        // mirror of the positive one.
        if (value == *owner_.bipolar_)
            return;
        *owner_.bipolar_ = value;
        const int pointsBefore = static_cast<int>(owner_.curve_->GetPointCount());
        if (value)
            owner_.ConvertToBipolar();
        else
            owner_.ConvertToSymmetric();
        const int points = static_cast<int>(owner_.curve_->GetPointCount());
        // Follow the selected point across the points added or removed on the left.
        const int moved = static_cast<int>(owner_.selectedPoint_) + (points - pointsBefore);
        // Going from 2 to 3 points moves selection 1 to 2, which is still the same point. A result
        // of 0 or less, from a point that was removed, becomes 1.
        owner_.selectedPoint_ = moved <= 0 ? 1u : static_cast<unsigned>(std::min(moved, points - 1));
        EmitValueChanged(value);
    }
    bool Get() const override { return *owner_.bipolar_; }
    bool GetDefault() const override { return default_; }

private:
    WaveshaperController& owner_;
    bool default_;
};

WaveshaperController::WaveshaperController(DSP::Waveshaper::Waveshaper* element, bool* bipolar, bool defaultBipolar,
    DSP::Waveshaper::PiecewiseCurve* curve, DSP::Waveshaper::CurveTable* table)
    : element_(element)
    , bipolar_(bipolar)
    , curve_(curve)
    , table_(table)
    , bipolarParam_(std::make_unique<BipolarController>(*this, defaultBipolar))
{
    edited_.connect(this, [this] { OnEdited(); });
    bipolarParam_->ValueChangedSignal().connect(this, [this](bool value) { OnBipolarChanged(value); });
}

WaveshaperController::~WaveshaperController() = default;

BoolParam& WaveshaperController::GetBipolarParam() { return *bipolarParam_; }

void WaveshaperController::SetSelectedPoint(unsigned index)
{
    selectedPoint_ = index == 0 ? 1 : std::min(index, curve_->GetPointCount() - 1);
    selectionChanged_.emit();
}

void WaveshaperController::Publish()
{
    // The rebuild comes first because the posted copy includes the table.
    table_->Rebuild(*curve_, *bipolar_);
    element_->UpdateExtraParams();
}

void WaveshaperController::OnEdited()
{
    Publish();
    waveshapeChanged_.emit();
}

void WaveshaperController::OnBipolarChanged(bool)
{
    Publish();
    waveshapeChanged_.emit();
    selectionChanged_.emit();
}

unsigned WaveshaperController::ZeroPoint()
{
    const auto& points = curve_->GetPoints();
    for (unsigned i = 0; i < points.size(); ++i)
        if (points[i].x == 0.0f)
            return i;
    // The height is read off the curve before the insertion, so the new point lies on the existing
    // shape.
    return curve_->InsertPoint({0.0f, curve_->Evaluate(0.0f)});
}

void WaveshaperController::RemoveLeadingPoints(unsigned count)
{
    // Stops at two points, where RemovePoint would throw.
    for (unsigned i = 0; i < count && curve_->GetPointCount() > 2; ++i)
        curve_->RemovePoint(0);
}

void WaveshaperController::ConvertToBipolar()
{
    // Only the half from zero up survives, then it is mirrored through the origin.
    RemoveLeadingPoints(ZeroPoint());
    const unsigned n = curve_->GetPointCount();
    for (unsigned i = 0; i < n; ++i) {
        // With the kept points at x >= 0, each insertion lands in front of the rest, so after i
        // insertions the original point i sits at 2 * i.
        const unsigned source = 2 * i;
        const Point p = curve_->GetPoint(source);
        AnyCurve copy = source == 0 ? curve_->GetCurves().front() : curve_->GetCurve(source);
        const unsigned inserted = curve_->InsertPoint({-p.x, -p.y});
        DSP::Waveshaper::Curve& c = AsCurve(copy);
        // The first mirror creates the joint between the two zero points, which gets the middle
        // tension 0.5. Later ones are reversed, so 0.7 becomes 0.3.
        if (i == 0)
            c.SetTension(0.5f);
        else if (c.IsBendable())
            c.SetTension(1.0f - c.GetTension());
        curve_->SetCurve(inserted + 1, copy);
    }
    // The mirror of a zero point at the origin takes its place.
    if (curve_->GetPointCount() > 2 && curve_->GetPoint(n).y == 0.0f)
        curve_->RemovePoint(n);
}

void WaveshaperController::ConvertToSymmetric()
{
    const unsigned k = ZeroPoint();
    // Two points at zero form a step, and the right one starts the positive half. Removing the
    // left one moves the right one to index k, so dropping k leading points puts it first.
    if (k + 1 < curve_->GetPointCount() && curve_->GetPoint(k + 1).x == 0.0f && curve_->GetPointCount() > 2) {
        curve_->RemovePoint(k);
    }
    RemoveLeadingPoints(k);
}

} // namespace Controller
