/*
 * Runs the waveshaping effect and keeps its two copies of the waveshape in step. Each block goes
 * through the pre gain ramp, the shape table and the post gain ramp. Edits and loaded state change
 * uiState first; UpdateExtraParams then copies it into a command that swaps it into dspState.
 * Tension scale and smoothing travel as plain values instead, and each side updates its own table.
 * A table is derived from its curve and bipolar flag, so it has to be rebuilt before the state is
 * posted.
 */
#include "dsp/effects/waveshaper/Waveshaper.h"

#include "base/ByteStream.h"
#include "base/Exception.h"
#include "controller/Param.h"
#include "dsp/blocks/SmoothExp.h"
#include "dsp/blocks/WaveshaperConstants.h"
#include "dsp/effects/waveshaper/CurveTable.h"
#include "dsp/effects/waveshaper/WaveshaperController.h"
#include "dsp/framework/DSPCommand.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace DSP::Waveshaper {

namespace {
// This is ln(10) / 20, so exp(db * factor) equals 10^(db / 20): 20 dB gives a gain of about 10,
// and 0 dB gives 1.
constexpr float kDbToNepers = 0.1151293f;
constexpr float kSilenceDb = -400.0f;
constexpr float kSmoothingScale = 0.001f;
namespace Ranges = Filter::WaveshaperConstants;

float DbToGain(float db) { return db < kSilenceDb ? 0.0f : std::exp(db * kDbToNepers); }

struct WaveshapeState {
    PiecewiseCurve curve;
    bool bipolar = false;
    CurveTable table;
};

PiecewiseCurve DefaultCurve()
{
    PiecewiseCurve curve;
    curve.SetCurve(1, TensionSpline(0.5f, 0.0f));
    return curve;
}

/// Offsets every segment's tension by the scale, mirrored on falling bendable segments, then resamples.
void ApplyTensionScale(WaveshapeState& state, float scale)
{
    PiecewiseCurve& curve = state.curve;
    for (unsigned i = 1; i < curve.GetPointCount(); ++i) {
        // GetCurve returns a copy, so the changed curve has to be written back with SetCurve.
        AnyCurve copy = curve.GetCurve(i);
        Curve& c = AsCurve(copy);
        const bool falling = curve.GetPoint(i - 1).y > curve.GetPoint(i).y;
        // A scale of 0.3 is passed as -0.3 on a falling bendable segment and as 0.3 on the others,
        // flat ones included. The full offset is given each time, not the change since the last
        // call.
        c.SetTensionOffset(falling && c.IsBendable() ? -scale : scale);
        curve.SetCurve(i, copy);
    }
    state.table.Rebuild(state.curve, state.bipolar);
}

/// One gain ramp shared by all channels.
void ApplyGain(
    SmoothExpParam<float, DenormalPolicy_Signed>& gain, unsigned channels, unsigned frames, float* const* buffers)
{
    gain.SetSnap(false);
    const float start = gain.GetCurrent();
    float reached = start;
    for (unsigned c = 0; c < channels; ++c) {
        // Every channel replays the ramp from the same start. Without this, two channels of 64
        // frames would advance the gain by 128 steps and the second channel would get other gains
        // than the first.
        gain.SetCurrent(start);
        float* x = buffers[c];
        for (unsigned i = 0; i < frames; ++i)
            x[i] *= gain.Next();
        reached = gain.GetCurrent();
    }
    gain.SetCurrent(reached);
}
} // namespace

// The controller keeps raw pointers into uiState, so that member must stay in place for the
// controller's lifetime. Being declared later, the controller is destroyed first.
struct Waveshaper::Impl {
    Impl()
        : dspState{DefaultCurve(), false, CurveTable(DefaultCurve(), false)}
        , uiState(dspState)
    {
    }

    float preGainDb = 0.0f;
    float postGainDb = 0.0f;
    SmoothExpParam<float, DenormalPolicy_Signed> preGain;
    SmoothExpParam<float, DenormalPolicy_Signed> postGain;
    float tensionScale = 0.0f;
    float smoothingAmount = 0.0f;
    bool logMode = false;
    // Has to be declared before uiState, which is copied from it during construction.
    WaveshapeState dspState;
    WaveshapeState uiState;
    std::unique_ptr<Controller::WaveshaperController> controller;
    std::vector<std::uint8_t> defaultBytes;
};

/// Carries a finished waveshape down; the replaced one rides back up and is freed there.
class Waveshaper::UpdateExtraParamsCommand final : public DSPCommand {
public:
    UpdateExtraParamsCommand(const WaveshapeState& state, WaveshapeState* target)
        : state_(state)
        , target_(target)
    {
    }
    bool executeDSP() override
    {
        if (&state_ != target_) {
            // Swapping exchanges the vectors' buffers, so no points or curves are copied here and
            // the old ones leave with the command.
            std::swap(state_.curve, target_->curve);
            target_->bipolar = state_.bipolar;
            target_->table = std::move(state_.table);
        }
        return false;
    }

private:
    WaveshapeState state_;
    WaveshapeState* target_;
};

Waveshaper::Waveshaper(ElementHost* host, ChannelConfig config, float sampleRate)
    : ElementDispatcher(host, String("Waveshaper"), sampleRate, config)
    , impl_(std::make_unique<Impl>())
{
    Impl& d = *impl_;
    d.preGain.SetCoefficient(1.0f);
    d.postGain.SetCoefficient(1.0f);
    d.controller = std::make_unique<Controller::WaveshaperController>(
        this, &d.uiState.bipolar, false, &d.uiState.curve, &d.uiState.table);
    // Taken before a parameter or a load can touch the curve, so these bytes keep describing a
    // fresh element.
    d.defaultBytes = WriteWaveshape(d.uiState.curve, false);

    RegisterFloatParamFn(kPreGain, String("Pre Gain"), {Ranges::kDriveRange.minimum, Ranges::kDriveRange.maximum}, 0.0f,
        &d.preGainDb, [this](float db) { impl_->preGain.SetTarget(DbToGain(db)); });
    RegisterFloatParamFn(kPostGain, String("Post Gain"), {Ranges::kDriveRange.minimum, Ranges::kDriveRange.maximum},
        0.0f, &d.postGainDb, [this](float db) { impl_->postGain.SetTarget(DbToGain(db)); });
    RegisterBoolParamFn(kLogMode, String("Log Mode"), false, &d.logMode, {});
    // The first function updates the audio copy directly; the second starts at the UI copy and
    // posts the value down. A parameter value of 50 becomes a table smoothing of 0.05.
    RegisterFloatParamFn(
        kSmoothing, String("Smoothing"), {Ranges::kAmountRange.minimum, Ranges::kAmountRange.maximum}, 0.0f,
        &d.smoothingAmount, [this](float v) { impl_->dspState.table.SetSmoothing(v * kSmoothingScale); },
        [this](float v) { CustomSetSmoothing(v); });
    RegisterFloatParamFn(
        kTensionScale, String("Tension Scale"), {Ranges::kBiasRange.minimum, Ranges::kBiasRange.maximum}, 0.0f,
        &d.tensionScale, [this](float v) { ApplyTensionScale(impl_->dspState, v / 100.0f); },
        [this](float v) { CustomSetTensionScale(v); });
    CompleteParamRegistration();

    for (const char* name : {"Tension Scale", "Smoothing"}) {
        if (Controller::FloatParam* param = GetFloatController(String(name)))
            param->ValueChangedSignal().connect(
                d.controller.get(), [this](float) { impl_->controller->WaveshapeChangedSignal().emit(); });
    }
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
Waveshaper::~Waveshaper() = default;

Controller::WaveshaperController& Waveshaper::GetController() { return *impl_->controller; }
const PiecewiseCurve& Waveshaper::GetUICurve() const { return impl_->uiState.curve; }
bool Waveshaper::IsUIBipolar() const { return impl_->uiState.bipolar; }
const PiecewiseCurve& Waveshaper::GetDSPCurve() const { return impl_->dspState.curve; }
bool Waveshaper::IsDSPBipolar() const { return impl_->dspState.bipolar; }
float Waveshaper::GetDSPSmoothing() const { return impl_->dspState.table.GetSmoothing(); }
float Waveshaper::GetUISmoothing() const { return impl_->uiState.table.GetSmoothing(); }

// The command's constructor copies uiState at this point, so later edits do not change what was
// posted.
void Waveshaper::UpdateExtraParams() { PostCommand(new UpdateExtraParamsCommand(impl_->uiState, &impl_->dspState)); }

void Waveshaper::processInPlace(unsigned int frames, float* const* channels)
{
    Impl& d = *impl_;
    const unsigned count = GetNumChannels();
    ApplyGain(d.preGain, count, frames, channels);
    if (d.dspState.bipolar)
        ShapeBipolar(count, frames, channels, d.dspState.table, d.logMode);
    else
        ShapeSymmetric(count, frames, channels, d.dspState.table, d.logMode);
    ApplyGain(d.postGain, count, frames, channels);
}

void Waveshaper::OnReset()
{
    for (auto* gain : {&impl_->preGain, &impl_->postGain}) {
        // Jumps to the target so that the next block does not ramp from a gain used before the
        // reset.
        gain->SetCurrent(gain->GetTarget());
        gain->SetSnap(true);
    }
}

void Waveshaper::OnParamsUpdated(bool changed)
{
    if (!changed)
        return;
    Impl& d = *impl_;
    // While a change is pending, the UI copy already has the value from CustomSetTensionScale, and
    // a refresh could put an older one back.
    if (!IsParamChangePending(kTensionScale))
        ApplyTensionScale(d.uiState, GetFloatParamValue(kUIThread, kTensionScale) / 100.0f);
    if (!IsParamChangePending(kSmoothing))
        d.uiState.table.SetSmoothing(GetFloatParamValue(kUIThread, kSmoothing) * kSmoothingScale);
    d.controller->WaveshapeChangedSignal().emit();
}

void Waveshaper::CustomSetTensionScale(float value)
{
    // The change is marked pending before the UI copy is touched, and the mark is cleared in the
    // command only after the new value is stored. A refresh in between therefore leaves the UI
    // copy alone.
    BeginPendingParamChange(kTensionScale);
    ApplyTensionScale(impl_->uiState, value / 100.0f);
    PostCommand(new FunctionObjectCommand([this, value] {
        StoreFloatParamDSPValue(kTensionScale, value);
        EndPendingParamChange(kTensionScale);
        ApplyTensionScale(impl_->dspState, value / 100.0f);
    }));
}

void Waveshaper::CustomSetSmoothing(float value)
{
    BeginPendingParamChange(kSmoothing);
    impl_->uiState.table.SetSmoothing(value * kSmoothingScale);
    PostCommand(new FunctionObjectCommand([this, value] {
        StoreFloatParamDSPValue(kSmoothing, value);
        EndPendingParamChange(kSmoothing);
        impl_->dspState.table.SetSmoothing(value * kSmoothingScale);
    }));
}

std::vector<std::uint8_t> Waveshaper::WriteWaveshape(const PiecewiseCurve& curve, bool bipolar)
{
    Util::ByteStream stream;
    stream.Insert(static_cast<unsigned int>(kMagic));
    stream.Insert(static_cast<unsigned int>(kVersion));
    curve.Serialize(stream);
    stream.Insert(static_cast<unsigned char>(bipolar ? 1 : 0));
    return stream.GetBytes();
}

unsigned Waveshaper::GetExtraBytesSize() const
{
    try {
        return static_cast<unsigned>(WriteWaveshape(impl_->uiState.curve, impl_->uiState.bipolar).size());
    } catch (const Util::Exception::DataStreamIO&) {
        return 0;
    }
}

void Waveshaper::WriteDefaultExtraBytes(std::span<std::uint8_t> buffer)
{
    const auto& bytes = impl_->defaultBytes;
    std::memcpy(buffer.data(), bytes.data(), std::min(buffer.size(), bytes.size()));
}

unsigned Waveshaper::GetDefaultExtraBytesSize() { return static_cast<unsigned>(impl_->defaultBytes.size()); }

void Waveshaper::WriteExtraBytes(std::span<std::uint8_t> buffer)
{
    try {
        const auto bytes = WriteWaveshape(impl_->uiState.curve, impl_->uiState.bipolar);
        // Writes the whole state or nothing: if an edit changed the length since the size was
        // asked for, the buffer stays as it was.
        if (bytes.size() == buffer.size())
            std::memcpy(buffer.data(), bytes.data(), bytes.size());
    } catch (const Util::Exception::DataStreamIO&) {
    }
}

void Waveshaper::ReadExtraBytes(std::span<const std::uint8_t> buffer)
{
    Impl& d = *impl_;
    try {
        Util::ByteStream stream(static_cast<unsigned>(buffer.size()), buffer.data());
        unsigned int magic = 0;
        unsigned int version = 0;
        stream.Extract(magic);
        stream.Extract(version);
        // An unknown format is not an error here: it loads the default waveshape, which is then
        // published like a stored one.
        if (magic != kMagic || (version != 1 && version != 2)) {
            d.uiState.curve = DefaultCurve();
            d.uiState.bipolar = false;
            d.uiState.table = CurveTable(d.uiState.curve, false);
        } else {
            // Everything is parsed into locals before the UI copy is assigned, so a throw for
            // short or bad data leaves the previous curve and flag in place.
            PiecewiseCurve curve = PiecewiseCurve::Read(stream);
            unsigned char flag = 0;
            stream.Extract(flag);
            if (version == 1) {
                // Version 1 has two more floats after the flag; they are consumed and dropped.
                float ignored = 0.0f;
                stream.Extract(ignored);
                stream.Extract(ignored);
            }
            d.uiState.curve = std::move(curve);
            d.uiState.bipolar = flag != 0;
            d.uiState.table.Rebuild(d.uiState.curve, d.uiState.bipolar);
        }
    } catch (const Util::Exception::DataStreamIO&) {
        return;
    } catch (const std::runtime_error& error) {
        // A damaged waveshape is not worth an alert: the previous one simply stays.
        (void)String("Error deserializing piecewise curve: %1").Arg(String(error.what()));
        return;
    }
    UpdateExtraParams();
    // The old selection may lie past the end of the new curve, while point 1 exists in every
    // curve.
    d.controller->SetSelectedPoint(1);
    // Set would return early because the flag already holds this value, so the signal is emitted
    // directly. The controller's own handler answers it by publishing.
    d.controller->GetBipolarParam().ValueChangedSignal().emit(d.uiState.bipolar);
    d.controller->WaveshapeChangedSignal().emit();
}

} // namespace DSP::Waveshaper
