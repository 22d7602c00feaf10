#include "dsp/voice/modes/VocoderBandBank.h"

#include "base/TargetClones.h"

#include "dsp/framework/ElementHost.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/StateVariableFilter.h"
#include "dsp/voice/modes/ScratchBlocks.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace DSP {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kDbToNat = 0.115129255f;
constexpr float kMaxBandHz = 20000.0f;
constexpr float kHighestFraction = 0.49f;
constexpr float kDefaultQ = 15.0f;
constexpr float kDefaultSibilanceHz = 6000.0f;
constexpr float kSibilanceOffDb = -50.0f;
constexpr float kPeakFallLevel = 0.03f;
constexpr float kPeakFallSeconds = 0.05f;
constexpr double kEnvelopeSeconds = 0.02;
// Below this the envelope and filter states are flushed to zero so that silence costs no denormals.
constexpr double kFlushBelow = 1e-30;

constexpr float kDefaultFrequencies[VocoderBandBank::kMaxBands]
    = {150, 220, 350, 500, 750, 1100, 1600, 2200, 3600, 5000, 8200, 10500, 12500, 15000, 17500};

float DbToGain(float dB, float offBelow) noexcept { return dB < offBelow ? 0.0f : std::exp(dB * kDbToNat); }

/// The float whose bits are trunc(x * 2^23 / ln 2 + bias): a cheap e^x for the envelope curve.
float CurveExp(float x) noexcept
{
    return std::bit_cast<float>(static_cast<int32_t>(static_cast<double>(x) * 12102203.0 + 1065292800.0));
}

void Flush(FilterStatePair& state) noexcept
{
    for (double& s : state.first)
        if (std::fabs(s) < kFlushBelow)
            s = 0.0;
    for (double& s : state.second)
        if (std::fabs(s) < kFlushBelow)
            s = 0.0;
}

} // namespace

float HighestFilterFrequency(float sampleRate) noexcept { return kHighestFraction * sampleRate; }

VocoderBand::VocoderBand(ElementHost& host, uint32_t channels, uint32_t maxBlock, float sampleRate)
    : sampleRate_(sampleRate)
    , channels_(channels)
    , maxBlock_(maxBlock)
    , voicePeak_(1)
{
    voiceBandPass_.Resize(1);
    voiceHighPass_.Resize(1);
    for (FilterStatePair* s : {&carrierBandPass1_, &carrierHighPass1_, &carrierBandPass2_, &carrierHighPass2_})
        s->Resize(channels);
    envelopeCoefficient_ = static_cast<float>(1.0 - std::exp(-1.0 / (kEnvelopeSeconds * sampleRate)));
    voicePeak_.SetDecay(sampleRate, kPeakFallSeconds, kPeakFallLevel);
    host.ReserveScratch(8 * maxBlock + 8);
}

float VocoderBand::coefficientFor(float hz) const noexcept
{
    const float capped = std::min(hz, HighestFilterFrequency(sampleRate_));
    return static_cast<float>(Filter::FastTan(kPi * capped / sampleRate_));
}

void VocoderBand::SetAnalysisFrequency(float hz) noexcept { voiceCoefficient_ = coefficientFor(hz); }

void VocoderBand::SetSynthesisFrequency(float hz) noexcept { carrierCoefficient_ = coefficientFor(hz); }

void VocoderBand::SetGain(float dB) noexcept { gain_ = DbToGain(dB, -400.0f); }

void VocoderBand::SetEnvelopeCurve(float amount) noexcept
{
    if (amount >= 0.0f)
        envelopeCurve_ = amount;
}

void VocoderBand::SetEnvelopeSpeed(float speed) noexcept
{
    envelopeCoefficient_
        = speed > 0.0f ? static_cast<float>(1.0 - std::exp(-static_cast<double>(speed) / sampleRate_)) : 1.0f;
}

void VocoderBand::Reset() noexcept
{
    envelopeLevel_ = envelopeStart_;
    for (FilterStatePair* s : {&voiceBandPass_, &voiceHighPass_, &carrierBandPass1_, &carrierHighPass1_,
             &carrierBandPass2_, &carrierHighPass2_})
        s->Zero();
    voicePeak_.Reset();
}

void VocoderBand::Process(float* band, const float* voice, const float* carrier, float* m, uint32_t frames) noexcept
{
    const double gv = voiceCoefficient_;
    const double gc = carrierCoefficient_;
    if (!highPass_) {
        Filter::ProcessSvfBandPass(frames, voice, m, voiceBandPass_, gv, voiceDamping_);
        float level = envelopeLevel_;
        const float coefficient = envelopeCoefficient_;
        for (uint32_t i = 0; i < frames; ++i) {
            level += (std::fabs(m[i]) - level) * coefficient;
            m[i] = level;
        }
        envelopeLevel_ = level < static_cast<float>(kFlushBelow) ? 0.0f : level;
        Filter::ProcessSvfBandPass(frames, carrier, band, carrierBandPass1_, gc, firstCarrierDamping_);
    } else {
        Filter::ProcessSvfHighPass(
            frames, voice, m, voiceHighPass_.first.data(), voiceHighPass_.second.data(), 1, gv, voiceDamping_);
        const float* inputs[1] = {m};
        voicePeak_.Process(frames, inputs, m);
        Filter::ProcessSvfHighPass(frames, carrier, band, carrierHighPass1_.first.data(),
            carrierHighPass1_.second.data(), channels_, gc, firstCarrierDamping_);
    }

    const float c = envelopeCurve_;
    const float e0 = CurveExp(0.0f);
    const float ec = CurveExp(c);
    for (uint32_t i = 0; i < frames; ++i) {
        float e = m[i];
        if (e < 1.0f && c > 0.0f)
            e = ec == e0 ? 0.0f : (CurveExp(c * e) - e0) / (ec - e0);
        const float scale = gain_ * e;
        float* frame = band + static_cast<std::size_t>(i) * channels_;
        for (uint32_t ch = 0; ch < channels_; ++ch)
            frame[ch] *= scale;
    }

    if (secondCarrierFilter_) {
        if (!highPass_)
            Filter::ProcessSvfBandPass(frames, band, band, carrierBandPass2_, gc, secondCarrierDamping_);
        else
            Filter::ProcessSvfHighPass(frames, band, band, carrierHighPass2_.first.data(),
                carrierHighPass2_.second.data(), channels_, gc, secondCarrierDamping_);
    }
    for (FilterStatePair* s : {&voiceBandPass_, &voiceHighPass_, &carrierBandPass1_, &carrierHighPass1_,
             &carrierBandPass2_, &carrierHighPass2_})
        Flush(*s);
}

void VocoderBandBank::Create(std::unique_ptr<VocoderBandBank>& holder, ElementHost& host, uint32_t channels,
    uint32_t maxBlock, uint32_t bands, float sampleRate)
{
    holder = std::make_unique<VocoderBandBank>(host, channels, maxBlock, bands, sampleRate);
}

VocoderBandBank::VocoderBandBank(
    ElementHost& host, uint32_t channels, uint32_t maxBlock, uint32_t bands, float sampleRate)
    : host_(&host)
    , sampleRate_(sampleRate)
    , channels_(channels)
    , maxBlock_(maxBlock)
    , piOverSampleRate_(kPi / sampleRate)
    , carrierPeak_(channels)
{
    bands = std::min(bands, kMaxBands);
    sibilance1_.Resize(1);
    sibilance2_.Resize(1);
    for (uint32_t i = 0; i < bands; ++i) {
        auto band = std::make_unique<VocoderBand>(host, channels, maxBlock, sampleRate);
        frequencies_.push_back(kDefaultFrequencies[i]);
        qs_.push_back(kDefaultQ);
        band->SetSynthesisFrequency(kDefaultFrequencies[i]);
        band->SetAnalysisFrequency(kDefaultFrequencies[i]);
        band->SetQ(kDefaultQ);
        band->SetFirstCarrierQ(kDefaultQ * firstCarrierQFactor_);
        band->SetSecondCarrierQ(kDefaultQ * secondCarrierQFactor_);
        bands_.push_back(std::move(band));
    }
    activeBands_ = std::min(activeBands_, bands);
    carrierPeak_.SetDecay(sampleRate, kPeakFallSeconds, kPeakFallLevel);
    SetSibilanceFrequency(kDefaultSibilanceHz);
    host.ReserveScratch(GetScratchSize());
}

void VocoderBandBank::Reset() noexcept
{
    for (auto& band : bands_)
        band->Reset();
    carrierPeak_.Reset();
    sibilance1_.Zero();
    sibilance2_.Zero();
}

uint32_t VocoderBandBank::GetScratchSize() const noexcept
{
    return (8 * maxBlock_ + 8) + 12 * maxBlock_ * (channels_ + 1);
}

void VocoderBandBank::Process(const MultichannelBufferView<float>& output,
    const MultichannelBufferView<const float>& voice, const MultichannelBufferView<const float>& carrier)
{
    const uint32_t frames = output.GetNumFrames();
    const uint32_t channels = channels_;
    ProcessingMemoryPool& pool = *host_;

    ScratchFloats voiceBlock(pool, frames, 0, true);
    float* v = voiceBlock.Data();
    const uint32_t voiceChannels = voice.GetNumChannels();
    const uint32_t voiceFrames = std::min(frames, voice.GetNumFrames());
    for (uint32_t c = 0; c < voiceChannels; ++c) {
        const float* x = voice.GetChannel(c);
        for (uint32_t i = 0; i < voiceFrames; ++i)
            v[i] += x[i];
    }
    if (voiceChannels > 1) {
        const float scale = 1.0f / static_cast<float>(voiceChannels);
        for (uint32_t i = 0; i < frames; ++i)
            v[i] *= scale;
    }

    ScratchFloats sibilanceBlock(pool, frames);
    ScratchFloats gateBlock(pool, frames);
    float* s = sibilanceBlock.Data();
    float* e = gateBlock.Data();
    const bool sibilance = sibilanceGain_ > 0.0f;
    if (sibilance) {
        const double g = sibilanceCoefficient_;
        Filter::ProcessSvfHighPass(
            frames, v, s, sibilance1_.first.data(), sibilance1_.second.data(), 1, g, sibilanceDamping_);
        Filter::ProcessSvfHighPass(
            frames, s, s, sibilance2_.first.data(), sibilance2_.second.data(), 1, g, sibilanceDamping_);
        carrierPeak_.Process(frames, carrier.GetChannelPointers(), e);
        for (uint32_t i = 0; i < frames; ++i)
            s[i] *= e[i] * sibilanceGain_;
        Flush(sibilance1_);
        Flush(sibilance2_);
    }

    const uint32_t wide = frames * channels;
    ScratchFloats carrierBlock(pool, wide, 0, false);
    ScratchFloats sumBlock(pool, wide);
    ScratchFloats bandBlock(pool, wide);
    float* x = carrierBlock.Data();
    float* y = sumBlock.Data();
    float* b = bandBlock.Data();
    for (uint32_t c = 0; c < channels; ++c) {
        const float* in = carrier.GetChannel(c);
        for (uint32_t i = 0; i < frames; ++i)
            x[i * channels + c] = in[i];
    }
    // One envelope block serves every band in turn: a pool call per band would cost a lock each.
    ScratchFloats envelopeBlock(pool, frames, 8, false);
    if (!processSideBySide(y, v, x, envelopeBlock.Data(), b, frames))
        for (uint32_t j = 0; j < activeBands_; ++j) {
            bands_[j]->Process(b, v, x, envelopeBlock.Data(), frames);
            for (uint32_t i = 0; i < wide; ++i)
                y[i] += b[i];
        }

    for (uint32_t c = 0; c < std::min(channels, output.GetNumChannels()); ++c) {
        float* out = output.GetChannel(c);
        for (uint32_t i = 0; i < frames; ++i) {
            float value = y[i * channels + c];
            if (sibilance)
                value += s[i];
            out[i] = value * outputGain_;
        }
    }
}

TESSALY_AVX2_CLONES bool VocoderBandBank::processSideBySide(
    float* y, const float* v, const float* x, float* envelope, float* highPassBand, uint32_t frames) noexcept
{
    // Each band's filters are recursions that wait on their own last result; run one band after another
    // and the processor idles on that wait. Side by side, frame by frame, the bands' recursions overlap.
    // Every band still does exactly its own arithmetic in its own order, and the sum adds the bands in
    // band order, so the result is the same to the bit as the band-by-band loop.
    constexpr uint32_t kMaxLanes = 2;
    constexpr uint32_t kStretch = 32;
    const uint32_t lanes = channels_;
    const uint32_t active = activeBands_;
    if (lanes == 0 || lanes > kMaxLanes || active == 0)
        return false;
    VocoderBand* last = bands_[active - 1].get();
    VocoderBand* highPass = last->highPass_ ? last : nullptr;
    const uint32_t count = highPass ? active - 1 : active;
    for (uint32_t j = 0; j < count; ++j)
        if (bands_[j]->highPass_ || !bands_[j]->secondCarrierFilter_)
            return false;
    if (highPass)
        highPass->Process(highPassBand, v, x, envelope, frames);

    // Bands go in pairs, one per lane of a two-double vector: each lane does the scalar recursion's
    // operations in the scalar's order. An odd count leaves a spare lane whose zero coefficients keep
    // it at rest; it is never read back.
    using Pair = double __attribute__((vector_size(16)));
    constexpr uint32_t kMaxPairs = (kMaxBands + 1) / 2;
    constexpr uint32_t kPadded = 2 * kMaxPairs;
    const uint32_t pairs = (count + 1) / 2;
    struct Coefficients {
        Pair g{}, gk{}, d{}, twoG{};
    };
    Coefficients voiceFilter[kMaxPairs], firstFilter[kMaxPairs], secondFilter[kMaxPairs];
    Pair va[kMaxPairs]{}, vb[kMaxPairs]{};
    Pair a1[kMaxLanes][kMaxPairs]{}, b1[kMaxLanes][kMaxPairs]{}, a2[kMaxLanes][kMaxPairs]{}, b2[kMaxLanes][kMaxPairs]{};
    float level[kPadded]{}, speed[kPadded]{};
    auto set = [](Coefficients& f, uint32_t lane, double g, double k) {
        f.g[lane] = g;
        f.gk[lane] = g + k;
        f.d[lane] = 1.0 / (1.0 + g * (g + k));
        f.twoG[lane] = 2.0 * g;
    };
    for (uint32_t p = 0; p < pairs; ++p)
        for (Coefficients* f : {&voiceFilter[p], &firstFilter[p], &secondFilter[p]})
            for (uint32_t lane = 0; lane < 2; ++lane)
                set(*f, lane, 0.0, 0.0);
    for (uint32_t j = 0; j < count; ++j) {
        VocoderBand& band = *bands_[j];
        const uint32_t p = j / 2, lane = j % 2;
        set(voiceFilter[p], lane, band.voiceCoefficient_, band.voiceDamping_);
        set(firstFilter[p], lane, band.carrierCoefficient_, band.firstCarrierDamping_);
        set(secondFilter[p], lane, band.carrierCoefficient_, band.secondCarrierDamping_);
        va[p][lane] = band.voiceBandPass_.first[0];
        vb[p][lane] = band.voiceBandPass_.second[0];
        for (uint32_t c = 0; c < lanes; ++c) {
            a1[c][p][lane] = band.carrierBandPass1_.first[c];
            b1[c][p][lane] = band.carrierBandPass1_.second[c];
            a2[c][p][lane] = band.carrierBandPass2_.first[c];
            b2[c][p][lane] = band.carrierBandPass2_.second[c];
        }
        level[j] = band.envelopeLevel_;
        speed[j] = band.envelopeCoefficient_;
    }

    float m[kStretch * kPadded];
    float out[kPadded][kStretch * kMaxLanes];
    for (uint32_t start = 0; start < frames; start += kStretch) {
        const uint32_t n = std::min(kStretch, frames - start);
        // The voice's band-pass and the envelope that follows its magnitude.
        for (uint32_t i = 0; i < n; ++i) {
            const double sample = v[start + i];
            const Pair input = {sample, sample};
            float* envelopes = m + i * kPadded;
            for (uint32_t p = 0; p < pairs; ++p) {
                const Coefficients& f = voiceFilter[p];
                const Pair hp = (input - f.gk * va[p] - vb[p]) * f.d;
                const Pair bp = f.g * hp + va[p];
                vb[p] += f.twoG * bp;
                va[p] += f.twoG * hp;
                for (uint32_t lane = 0; lane < 2; ++lane) {
                    float& e = level[2 * p + lane];
                    e += (std::fabs(static_cast<float>(bp[lane])) - e) * speed[2 * p + lane];
                    envelopes[2 * p + lane] = e;
                }
            }
        }
        // The carrier's first band-pass, every band and lane on the same input frame.
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t c = 0; c < lanes; ++c) {
                const double sample = x[(start + i) * lanes + c];
                const Pair input = {sample, sample};
                for (uint32_t p = 0; p < pairs; ++p) {
                    const Coefficients& f = firstFilter[p];
                    const Pair hp = (input - f.gk * a1[c][p] - b1[c][p]) * f.d;
                    const Pair bp = f.g * hp + a1[c][p];
                    b1[c][p] += f.twoG * bp;
                    a1[c][p] += f.twoG * hp;
                    out[2 * p][i * lanes + c] = static_cast<float>(bp[0]);
                    out[2 * p + 1][i * lanes + c] = static_cast<float>(bp[1]);
                }
            }
        // The envelope, bent by the curve and scaled by the gain, on every lane.
        for (uint32_t j = 0; j < count; ++j) {
            const VocoderBand& band = *bands_[j];
            const float curve = band.envelopeCurve_;
            const float e0 = CurveExp(0.0f);
            const float ec = CurveExp(curve);
            for (uint32_t i = 0; i < n; ++i) {
                float e = m[i * kPadded + j];
                if (e < 1.0f && curve > 0.0f)
                    e = ec == e0 ? 0.0f : (CurveExp(curve * e) - e0) / (ec - e0);
                const float scale = band.gain_ * e;
                for (uint32_t c = 0; c < lanes; ++c)
                    out[j][i * lanes + c] *= scale;
            }
        }
        // The carrier's second band-pass, each band on its own signal.
        for (uint32_t i = 0; i < n * lanes; ++i) {
            const uint32_t c = i % lanes;
            for (uint32_t p = 0; p < pairs; ++p) {
                const Coefficients& f = secondFilter[p];
                const Pair input = {static_cast<double>(out[2 * p][i]), static_cast<double>(out[2 * p + 1][i])};
                const Pair hp = (input - f.gk * a2[c][p] - b2[c][p]) * f.d;
                const Pair bp = f.g * hp + a2[c][p];
                b2[c][p] += f.twoG * bp;
                a2[c][p] += f.twoG * hp;
                out[2 * p][i] = static_cast<float>(bp[0]);
                out[2 * p + 1][i] = static_cast<float>(bp[1]);
            }
        }
        for (uint32_t i = 0; i < n * lanes; ++i) {
            float sum = y[start * lanes + i];
            for (uint32_t j = 0; j < count; ++j)
                sum += out[j][i];
            if (highPass)
                sum += highPassBand[start * lanes + i];
            y[start * lanes + i] = sum;
        }
    }

    for (uint32_t j = 0; j < count; ++j) {
        VocoderBand& band = *bands_[j];
        const uint32_t p = j / 2, lane = j % 2;
        band.voiceBandPass_.first[0] = va[p][lane];
        band.voiceBandPass_.second[0] = vb[p][lane];
        for (uint32_t c = 0; c < lanes; ++c) {
            band.carrierBandPass1_.first[c] = a1[c][p][lane];
            band.carrierBandPass1_.second[c] = b1[c][p][lane];
            band.carrierBandPass2_.first[c] = a2[c][p][lane];
            band.carrierBandPass2_.second[c] = b2[c][p][lane];
        }
        band.envelopeLevel_ = level[j] < static_cast<float>(kFlushBelow) ? 0.0f : level[j];
        for (FilterStatePair* s : {&band.voiceBandPass_, &band.voiceHighPass_, &band.carrierBandPass1_,
                 &band.carrierHighPass1_, &band.carrierBandPass2_, &band.carrierHighPass2_})
            Flush(*s);
    }
    return true;
}

void VocoderBandBank::updateFrequencies() noexcept
{
    if (frequencies_.empty())
        return;
    const float highest = std::min(kMaxBandHz, HighestFilterFrequency(sampleRate_));
    const float f0 = frequencies_[0];
    for (size_t i = 0; i < bands_.size(); ++i) {
        float analysis = frequencies_[i];
        float synthesis = frequencyRatio_ * frequencies_[i];
        if (i > 0) {
            analysis = f0 * std::pow(frequencies_[i] / f0, analysisSpread_);
            synthesis = frequencyRatio_ * f0 * std::pow(frequencies_[i] / f0, synthesisSpread_);
        }
        bands_[i]->SetAnalysisFrequency(std::min(analysis, highest));
        bands_[i]->SetSynthesisFrequency(std::min(synthesis, highest));
    }
}

void VocoderBandBank::applyQ(uint32_t band) noexcept
{
    const float q = qs_[band];
    bands_[band]->SetQ(q);
    bands_[band]->SetFirstCarrierQ(q * firstCarrierQFactor_);
    bands_[band]->SetSecondCarrierQ(q * secondCarrierQFactor_);
}

void VocoderBandBank::SetBandFrequency(uint32_t band, float hz)
{
    if (!(hz > 0.0f) || band >= bands_.size())
        return;
    frequencies_[band] = hz;
    updateFrequencies();
}

void VocoderBandBank::SetBandQ(uint32_t band, float q)
{
    if (!(q > 0.0f) || band >= bands_.size())
        return;
    qs_[band] = q;
    applyQ(band);
}

void VocoderBandBank::SetFrequencyRatio(float ratio)
{
    frequencyRatio_ = ratio;
    updateFrequencies();
}

void VocoderBandBank::SetSynthesisSpread(float exponent)
{
    synthesisSpread_ = exponent;
    updateFrequencies();
}

void VocoderBandBank::SetFirstCarrierQFactor(float factor)
{
    firstCarrierQFactor_ = factor;
    for (uint32_t i = 0; i < bands_.size(); ++i)
        applyQ(i);
}

void VocoderBandBank::SetSecondCarrierQFactor(float factor)
{
    secondCarrierQFactor_ = factor;
    for (uint32_t i = 0; i < bands_.size(); ++i)
        applyQ(i);
}

void VocoderBandBank::SetBandCount(uint32_t count)
{
    if (count < 1 || count > kMaxBands || count > bands_.size())
        return;
    if (lastBandHighPass_) {
        bands_[activeBands_ - 1]->SetHighPassMode(false);
        bands_[count - 1]->SetHighPassMode(true);
    }
    activeBands_ = count;
}

void VocoderBandBank::SetLastBandHighPass(bool on)
{
    lastBandHighPass_ = on;
    if (activeBands_ > 0)
        bands_[activeBands_ - 1]->SetHighPassMode(on);
}

void VocoderBandBank::SetBandGain(uint32_t band, float dB)
{
    if (band >= bands_.size())
        return;
    bands_[band]->SetGain(dB);
}

void VocoderBandBank::SetOutputGain(float dB) { outputGain_ = DbToGain(dB, -400.0f); }

void VocoderBandBank::SetSibilanceGain(float dB)
{
    sibilanceGain_ = dB <= kSibilanceOffDb ? 0.0f : std::exp(dB * kDbToNat);
}

void VocoderBandBank::SetSibilanceFrequency(float hz)
{
    const float capped = std::min(hz, HighestFilterFrequency(sampleRate_));
    sibilanceCoefficient_ = static_cast<float>(Filter::FastTan(piOverSampleRate_ * capped));
}

void VocoderBandBank::SetEnvelopeCurve(float amount)
{
    for (auto& band : bands_)
        band->SetEnvelopeCurve(amount);
}

void VocoderBandBank::SetEnvelopeSpeed(float speed)
{
    for (auto& band : bands_)
        band->SetEnvelopeSpeed(speed);
}

} // namespace DSP
