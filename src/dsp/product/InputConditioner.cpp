#include "dsp/product/InputConditioner.h"

#include "dsp/blocks/IIRDesignSet.h"
#include "dsp/blocks/MultibandParamMapper.h"
#include "dsp/framework/ElementDispatcher.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace DSP {

namespace {

// Parameter indices of the dynamics element.
constexpr unsigned kGlobalGain = 0;
constexpr unsigned kGlobalMix = 1;
constexpr unsigned kLookahead = 2;
constexpr unsigned kAutoGainCompensation = 8;
constexpr unsigned kCurveLevelMeter = 9;
constexpr unsigned kMultiband = 12;
constexpr unsigned kMode = 13;
constexpr unsigned kDetectionMethod = 15;
constexpr unsigned kSidechainFilterMode = 17;
constexpr int32_t kFirstBandParam = 21;
constexpr int32_t kCompThreshold = 23;
constexpr int32_t kCompRatio = 24;
constexpr int32_t kCompAttack = 25;
constexpr int32_t kCompRelease = 26;
constexpr int32_t kCompSoftKnee = 27;

constexpr unsigned kModeDigital = 1;
constexpr unsigned kDetectionPeak = 0;
constexpr unsigned kSidechainFilterNone = 0;
constexpr float kModeBusMakeUpDb = 11.0f;

void registerChild(ElementDispatcher& child, const ChildRegistration& registration)
{
    if (!registration)
        throw std::bad_function_call();
    registration(child);
}

} // namespace

Dynamics::Dynamics::Options FixedCompressorOptions() noexcept
{
    Dynamics::Dynamics::Options options;
    options.bandCount = 1;
    options.compPresent = true;
    options.gatePresent = false;
    options.limPresent = false;
    options.minMaxStream = false;
    options.holdMs = 600.0f;
    options.releaseMs = 300.0f;
    options.grHoldMs = 0.0f;
    options.grReleaseMs = 0.0f;
    return options;
}

DynamicsFactory MakeDynamicsFactory(ElementHost* host, std::shared_ptr<IIRDesignSet> designs, float sampleRate)
{
    if (!designs)
        designs = std::make_shared<IIRDesignSet>();
    return [host, designs, sampleRate](ChannelConfig config, const Dynamics::Dynamics::Options& options) {
        std::shared_ptr<const Dynamics::ExcitationLookupTable> excitation;
        return std::unique_ptr<ElementDispatcher>(
            std::make_unique<Dynamics::Dynamics>(host, config, designs.get(), excitation, sampleRate, options));
    };
}

void WriteDynamicsPreset(ElementDispatcher& child, DynamicsPreset preset)
{
    const bool modeBus = preset == DynamicsPreset::ModeBus;
    // Per-band parameters are placed by the child's own band layout; a child without one has one band.
    const MultibandParamMapper single(1, kFirstBandParam);
    const auto* mapper = dynamic_cast<const MultibandParamMapper*>(&child);
    const MultibandParamMapper& bands = mapper ? *mapper : single;
    auto band = [&bands](int32_t param) { return static_cast<unsigned>(bands.GetParamIndex(0, param)); };

    child.SetFloatParamValue(kDSPThread, kGlobalMix, 100.0f);
    if (modeBus)
        child.SetFloatParamValue(kDSPThread, kGlobalGain, kModeBusMakeUpDb);
    // The conditioner levels the voice for analysis; the mode bus keeps its make-up gain fixed instead.
    child.SetBoolParamValue(kDSPThread, kAutoGainCompensation, !modeBus);
    child.SetFloatParamValue(kDSPThread, kLookahead, 0.0f);
    child.SetBoolParamValue(kDSPThread, kCurveLevelMeter, false);
    child.SetBoolParamValue(kDSPThread, kMultiband, false);
    child.SetEnumParamValue(kDSPThread, kMode, kModeDigital);
    child.SetEnumParamValue(kDSPThread, kDetectionMethod, kDetectionPeak);
    child.SetEnumParamValue(kDSPThread, kSidechainFilterMode, kSidechainFilterNone);
    child.SetFloatParamValue(kDSPThread, band(kCompThreshold), -40.0f);
    child.SetFloatParamValue(kDSPThread, band(kCompRatio), 2.2f);
    child.SetFloatParamValue(kDSPThread, band(kCompAttack), 2.0f);
    child.SetFloatParamValue(kDSPThread, band(kCompRelease), 60.0f);
    child.SetFloatParamValue(kDSPThread, band(kCompSoftKnee), 10.0f);
}

std::unique_ptr<ElementDispatcher> CreateModeBusDynamics(
    ChannelConfig config, const DynamicsFactory& factory, const ChildRegistration& registration)
{
    auto dynamics = factory(config, FixedCompressorOptions());
    registerChild(*dynamics, registration);
    WriteDynamicsPreset(*dynamics, DynamicsPreset::ModeBus);
    return dynamics;
}

InputConditioner::InputConditioner(float sampleRate)
{
    const double piOverRate = std::numbers::pi / static_cast<double>(sampleRate);
    highPassChannel_.piOverSampleRate = piOverRate;
    highPassChannel_.state.Resize(1);
    highPassG_ = Filter::FastTan(kHighPassHz * piOverRate);
    shelfChannel_.piOverSampleRate = piOverRate;
    shelfChannel_.state.Resize(1);
    shelfG_ = Filter::FastTan(kShelfHz * piOverRate) * kShelfGainRoot;
}

InputConditioner::~InputConditioner() = default;

std::unique_ptr<InputConditioner> InputConditioner::Create(
    float sampleRate, const DynamicsFactory& factory, const ChildRegistration& registration)
{
    std::unique_ptr<InputConditioner> conditioner(new InputConditioner(sampleRate));
    conditioner->compressor_ = factory(ChannelConfig{0}, FixedCompressorOptions());
    registerChild(*conditioner->compressor_, registration);
    WriteDynamicsPreset(*conditioner->compressor_, DynamicsPreset::InputConditioner);
    return conditioner;
}

void InputConditioner::Process(const float* input, float* output, unsigned frames) noexcept
{
    // The compressor child is deliberately not run over this buffer: the filters overwrite it from the
    // input anyway, and running it would only feed it whatever the scratch memory held before.
    Filter::ProcessSvfHighPassThenHighShelf(frames, input, output, highPassChannel_.state, highPassG_, kHighPassK,
        shelfChannel_.state, kShelfGainRoot, shelfG_, kShelfK);
    restartIfNotFinite();
}

Filter::HighPassThenShelfPass InputConditioner::Pass(const float* input, float* output, unsigned frames) noexcept
{
    Filter::HighPassThenShelfPass pass;
    pass.frames = frames;
    pass.input = input;
    pass.output = output;
    pass.highPass = &highPassChannel_.state;
    pass.highPassG = highPassG_;
    pass.highPassK = kHighPassK;
    pass.shelf = &shelfChannel_.state;
    pass.shelfGainRoot = kShelfGainRoot;
    pass.shelfG = shelfG_;
    pass.shelfK = kShelfK;
    return pass;
}

void InputConditioner::Finish(Filter::HighPassThenShelfPass& pass) noexcept
{
    if (!pass.done)
        Filter::RunPass(pass);
    restartIfNotFinite();
}

void InputConditioner::restartIfNotFinite() noexcept
{
    // Both filters feed their memory back into itself, and the harmonies follow the analysis signal: a value
    // that is not a number, once in that memory, would silence them for good. The next block starts clean.
    const bool finite = std::isfinite(highPassChannel_.state.first[0])
        && std::isfinite(highPassChannel_.state.second[0]) && std::isfinite(shelfChannel_.state.first[0])
        && std::isfinite(shelfChannel_.state.second[0]);
    if (!finite) {
        highPassChannel_.state.Zero();
        shelfChannel_.state.Zero();
    }
}

void InputConditioner::Reset()
{
    highPassChannel_.state.Zero();
    shelfChannel_.state.Zero();
    if (compressor_)
        compressor_->Reset();
}

} // namespace DSP
