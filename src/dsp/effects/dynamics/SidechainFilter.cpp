/*
 * Runs each channel through a chain of second-order sections, or copies it when the mode has none.
 * Every setter stores its value and calls update, which designs coefficients or takes the caller's
 * and hands them to the chain with the matching section count. process picks its chain by the same
 * count. All chains are built in the constructor, so a change of mode or slope switches chains
 * without building one.
 */
#include "dsp/effects/dynamics/SidechainFilter.h"

#include "dsp/blocks/BiquadCoefficients.h"
#include "dsp/blocks/IIRDesign.h"
#include "dsp/blocks/IIRDesignSet.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace DSP::Dynamics {

namespace {
constexpr double kTiltGainDb = 12.0;
constexpr double kTiltShelfSlope = 0.31130433;
constexpr double kTiltLowBaseHz = 20.0;
constexpr double kTiltLowSpanHz = 180.0;
constexpr double kTiltHighBaseHz = 20000.0;
constexpr double kTiltHighSpanHz = 8000.0;
} // namespace

std::shared_ptr<IIRDesign> SidechainFilter::makeDesign(int kind, IIRDesignSet* set, float sampleRate)
{
    return IIRDesignSet::Obtain(set, kind, sampleRate);
}

// Has to stay in step with the table in sectionsFor: orders 1 and 2 fit one section, order 4 needs
// two and order 8 needs four.
unsigned SidechainFilter::butterworthOrder(int32_t slopeIndex) noexcept
{
    static constexpr std::array<unsigned, 4> kOrders{1, 2, 4, 8};
    return slopeIndex >= 0 && slopeIndex <= 3 ? kOrders[size_t(slopeIndex)] : 1;
}

// A flat mode with a slope index outside 0 to 3 gets no sections, so design leaves early and
// process passes the audio through.
unsigned SidechainFilter::sectionsFor(uint32_t mode, int32_t slopeIndex) noexcept
{
    switch (mode) {
    case Highpass:
    case Lowpass:
        return 1;
    case HighpassFlat:
    case LowpassFlat: {
        static constexpr std::array<unsigned, 4> kSections{1, 1, 2, 4};
        return slopeIndex >= 0 && slopeIndex <= 3 ? kSections[size_t(slopeIndex)] : 0;
    }
    case HighpassLowpass:
    case Tilt:
        return 2;
    default:
        return 0;
    }
}

SidechainFilter::SidechainFilter(unsigned channels, IIRDesignSet* designSet, float sampleRate)
    : channels_(channels)
{
    design_ = designSet != nullptr ? makeDesign(0, designSet, sampleRate) : std::make_shared<IIRDesign>(sampleRate);
    coefficients_.reserve(kMaxSections * kValuesPerSection);
    // These are the nonzero counts sectionsFor can return, so each of them finds a chain. A new
    // count there needs an entry here.
    for (unsigned sections : {1u, 2u, 4u}) {
        Chain& chain = chains_[sections];
        for (unsigned c = 0; c < channels_; ++c)
            chain.push_back(std::make_unique<IIRFilter>(2, nullptr, sections, 1, IIRFilter::Precision::Single));
    }
    update();
}

SidechainFilter::~SidechainFilter() = default;

// Returns null for a count without a chain, such as 0, and resetChain then does nothing.
SidechainFilter::Chain* SidechainFilter::chainFor(unsigned sections) noexcept
{
    auto found = chains_.find(sections);
    return found == chains_.end() ? nullptr : &found->second;
}

void SidechainFilter::resetChain(unsigned sections) noexcept
{
    if (Chain* chain = chainFor(sections))
        for (auto& filter : *chain)
            filter->Reset();
}

// An empty optional keeps the stored value. The frequency and Q are stored even when explicit
// coefficients override them, so a later call without coefficients designs from them.
void SidechainFilter::setHighpass(std::optional<float> frequencyHz, std::optional<float> q, Coefficients explicitCoeffs)
{
    if (frequencyHz)
        highpassHz_ = *frequencyHz;
    if (q)
        highpassQ_ = *q;
    update(explicitCoeffs);
}

void SidechainFilter::setLowpass(std::optional<float> frequencyHz, std::optional<float> q, Coefficients explicitCoeffs)
{
    if (frequencyHz)
        lowpassHz_ = *frequencyHz;
    if (q)
        lowpassQ_ = *q;
    update(explicitCoeffs);
}

void SidechainFilter::setThrust(float percent, Coefficients explicitCoeffs)
{
    thrustPercent_ = percent;
    update(explicitCoeffs);
}

void SidechainFilter::setMode(uint32_t mode, Coefficients explicitCoeffs)
{
    // Setting the same mode again skips the reset, so the filter memory of the running audio is
    // kept.
    if (mode != filterMode_) {
        filterMode_ = mode;
        // The chain about to run starts from silence rather than from another design's state.
        resetChain(std::max(1u, sectionCount()));
    }
    update(explicitCoeffs);
}

// The reset happens even when the section count stays the same, as from index 0 to 1, where both
// orders use one section but with different coefficients.
void SidechainFilter::setSlope(int32_t slopeIndex, Coefficients explicitCoeffs)
{
    if (slopeIndex != slopeIndex_) {
        slopeIndex_ = slopeIndex;
        resetChain(sectionCount());
    }
    update(explicitCoeffs);
}

void SidechainFilter::design()
{
    const unsigned sections = sectionCount();
    // Within the reserved capacity: never allocates.
    coefficients_.resize(size_t{sections} * kValuesPerSection);
    if (sections == 0)
        return;
    std::array<BiquadCoefficients, kMaxSections> out{};
    switch (filterMode_) {
    case Highpass:
        design_->HighPass(out[0], highpassHz_, highpassQ_);
        break;
    case Lowpass:
        design_->LowPass(out[0], lowpassHz_, lowpassQ_);
        break;
    case HighpassFlat:
        design_->ButterworthHighPass(butterworthOrder(slopeIndex_), out.data(), highpassHz_);
        break;
    case LowpassFlat:
        design_->ButterworthLowPass(butterworthOrder(slopeIndex_), out.data(), lowpassHz_);
        break;
    case HighpassLowpass:
        design_->HighPass(out[0], highpassHz_, highpassQ_);
        design_->LowPass(out[1], lowpassHz_, lowpassQ_);
        break;
    case Tilt: {
        // Thrust moves both shelves inwards: 0 gives 20 Hz and 20000 Hz, 50 gives 110 Hz and 16000
        // Hz, 100 gives 200 Hz and 12000 Hz. The lows drop by 12 dB and the highs rise by 12 dB.
        const double thrust = double(thrustPercent_) / 100.0;
        design_->LowShelf(out[0], kTiltLowBaseHz + kTiltLowSpanHz * thrust, -kTiltGainDb, kTiltShelfSlope);
        design_->HighShelf(out[1], kTiltHighBaseHz - kTiltHighSpanHz * thrust, kTiltGainDb, kTiltShelfSlope);
        break;
    }
    default:
        break;
    }
    // Packs the sections back to back, the layout in which update passes them to each filter.
    for (unsigned s = 0; s < sections; ++s)
        std::memcpy(
            coefficients_.data() + size_t{s} * kValuesPerSection, out[s].data(), kValuesPerSection * sizeof(double));
}

// An empty span means the coefficients are designed here. Explicit ones are cut to what the
// current sections need, which also keeps the assign within the reserved capacity.
void SidechainFilter::update(Coefficients explicitCoeffs)
{
    const unsigned sections = sectionCount();
    if (!explicitCoeffs.empty()) {
        const size_t count = std::min(explicitCoeffs.size(), size_t{sections} * kValuesPerSection);
        coefficients_.assign(explicitCoeffs.begin(), explicitCoeffs.begin() + std::ptrdiff_t(count));
    } else {
        design();
    }
    // Too few explicit values end here, and the chain keeps the coefficients it already had. With
    // two sections, for example, a list for just one is not applied.
    if (filterMode_ == None || coefficients_.size() < size_t{sections} * kValuesPerSection || sections == 0)
        return;
    if (Chain* chain = chainFor(sections))
        for (auto& filter : *chain)
            filter->SetCoefficients(coefficients_.data(), true);
}

void SidechainFilter::process(unsigned frames, const float* const* inputs, float* const* outputs) noexcept
{
    const unsigned sections = sectionCount();
    Chain* chain = filterMode_ == None || sections == 0 ? nullptr : chainFor(sections);
    for (unsigned c = 0; c < channels_; ++c) {
        if (chain == nullptr) {
            // In-place buffers need no copy, and memcpy must not be given overlapping ranges.
            if (inputs[c] != outputs[c])
                std::memcpy(outputs[c], inputs[c], frames * sizeof(float));
        } else {
            (*chain)[c]->ProcessBlock(frames, inputs[c], outputs[c]);
        }
    }
}

// Clears the idle chains as well, whereas setMode and setSlope reset only the one about to run.
void SidechainFilter::reset() noexcept
{
    for (auto& [sections, chain] : chains_)
        for (auto& filter : chain)
            filter->Reset();
}

} // namespace DSP::Dynamics
