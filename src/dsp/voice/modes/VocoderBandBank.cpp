#include "dsp/voice/modes/VocoderBandBank.h"

#include "base/TargetClones.h"

#include "dsp/framework/ElementHost.h"
#include "dsp/voice/modes/ModeUtilityProcessor.h"
#include "dsp/voice/modes/ScratchBlocks.h"
#include "dsp/voice/modes/StateVariableFilter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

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
    // Voice, sibilance, gate and envelope runs of a block, the envelope's spare floats, and the carrier,
    // sum and band runs of every channel.
    ownRuns_.assign(size_t{4} * maxBlock + 2 + size_t{3} * maxBlock * channels, 0.0f);
    carrierPeak_.SetDecay(sampleRate, kPeakFallSeconds, kPeakFallLevel);
    SetSibilanceFrequency(kDefaultSibilanceHz);
    host.ReserveScratch(GetScratchSize());
}

void VocoderBandBank::Reset() noexcept
{
    for (auto& band : bands_)
        band->Reset();
    // The bands now hold their states at rest again; whatever was held is dropped, not handed back.
    held_.bands = 0;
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

    const uint32_t wide = frames * channels;
    // The block's seven runs: voice, sibilance, gate, carrier, sum, band, envelope. Only the voice and the
    // sum are added to and start cleared; the others are written whole before any read. They lie in the
    // bank's own memory where the block fits (a pool call a block cost more than carving them), else in
    // one pool call.
    std::optional<ScratchRuns> runs;
    float* v = nullptr;
    float *s = nullptr, *e = nullptr, *x = nullptr, *y = nullptr, *b = nullptr, *envelope = nullptr;
    if (frames <= maxBlock_) {
        v = ownRuns_.data();
        s = v + frames;
        e = s + frames;
        x = e + frames;
        y = x + wide;
        b = y + wide;
        envelope = b + wide;
        std::memset(v, 0, sizeof(float) * frames);
        std::memset(y, 0, sizeof(float) * wide);
    } else {
        const ScratchRuns::Run layout[] = {{frames}, {frames, 0, false}, {frames, 0, false}, {wide, 0, false}, {wide},
            {wide, 0, false}, {frames, 8, false}};
        runs.emplace(pool, layout);
        v = runs->Data(0);
        s = runs->Data(1);
        e = runs->Data(2);
        x = runs->Data(3);
        y = runs->Data(4);
        b = runs->Data(5);
        envelope = runs->Data(6);
    }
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

    const bool sibilance = sibilanceGain_ > 0.0f;
    if (sibilance) {
        const double g = sibilanceCoefficient_;
        Filter::ProcessSvfHighPass(
            frames, v, s, sibilance1_.first.data(), sibilance1_.second.data(), 1, g, sibilanceDamping_);
        Filter::ProcessSvfHighPass(
            frames, s, s, sibilance2_.first.data(), sibilance2_.second.data(), 1, g, sibilanceDamping_);
        carrierPeak_.Process(frames, carrier.GetChannelPointers(), e);
        // The gains in locals: read from the bank, a store into a run may reach them for all the
        // compiler knows, and it reads them again every frame.
        const float sibilanceGain = sibilanceGain_;
        for (uint32_t i = 0; i < frames; ++i)
            s[i] *= e[i] * sibilanceGain;
        Flush(sibilance1_);
        Flush(sibilance2_);
    }

    // The bands side by side read the carrier where it lies; the interleaved copy is made for a band
    // that runs on its own.
    const bool sideBySide = arrangedSideBySide();
    if (!sideBySide || tuning_.highPass)
        for (uint32_t c = 0; c < channels; ++c) {
            const float* in = carrier.GetChannel(c);
            for (uint32_t i = 0; i < frames; ++i)
                x[i * channels + c] = in[i];
        }
    // One envelope run serves every band in turn: a pool call per band would cost a lock each.
    if (sideBySide) {
        processSideBySide(y, v, x, carrier.GetChannelPointers(), envelope, b, frames);
    } else {
        releaseStates();
        for (uint32_t j = 0; j < activeBands_; ++j) {
            bands_[j]->Process(b, v, x, envelope, frames);
            for (uint32_t i = 0; i < wide; ++i)
                y[i] += b[i];
        }
    }

    const float outputGain = outputGain_;
    for (uint32_t c = 0; c < std::min(channels, output.GetNumChannels()); ++c) {
        float* out = output.GetChannel(c);
        if (sibilance)
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = (y[i * channels + c] + s[i]) * outputGain;
        else
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = y[i * channels + c] * outputGain;
    }
}

bool VocoderBandBank::arrangedSideBySide() noexcept
{
    if (channels_ == 0 || channels_ > kMaxSideBySideLanes)
        return false;
    if (!tuning_.valid)
        tuneSideBySide();
    return tuning_.sideBySide;
}

TESSALY_AVX2_CLONES void VocoderBandBank::processSideBySide(float* y, const float* v, const float* x,
    const float* const* carriers, float* envelope, float* highPassBand, uint32_t frames) noexcept
{
    // Each band's filters are recursions that wait on their own last result; run one band after another
    // and the processor idles on that wait. Side by side, frame by frame, the bands' recursions overlap.
    // Every band still does exactly its own arithmetic in its own order, and the sum adds the bands in
    // band order, so the result is the same to the bit as the band-by-band loop.
    constexpr uint32_t kMaxLanes = kMaxSideBySideLanes;
    const uint32_t lanes = channels_;
    // Checked again here, though the arrangement holds it, so that the loops know how few lanes there are.
    if (lanes == 0 || lanes > kMaxLanes)
        return;
    const uint32_t count = tuning_.bands;
    VocoderBand* const highPass = tuning_.highPass;
    if (held_.bands != count)
        holdStates(count);
    if (highPass)
        highPass->Process(highPassBand, v, x, envelope, frames);

    // Bands go in fours, one per lane of a four-double vector: each lane does the scalar recursion's
    // operations in the scalar's order. A count that is not a multiple of four leaves spare lanes whose
    // zero coefficients keep them at rest; they are never read back.
    using Floats4 = float __attribute__((vector_size(16)));
    using Ints4 = int32_t __attribute__((vector_size(16)));
    constexpr uint32_t kWidth = 4;
    constexpr uint32_t kMaxQuads = kQuads;
    constexpr uint32_t kPadded = kWidth * kMaxQuads;
    // At most four quads: the loops over them are unrolled four times, so that a frame does not
    // pay a loop step per quad.
    const uint32_t quads = (count + kWidth - 1) / kWidth;
    static_assert(kWidth * kMaxQuads == kPaddedBands && kMaxQuads * kWidth >= kMaxBands);
    using Coefficients = QuadFilter;
    const Coefficients* const voiceFilter = tuning_.voice.data();
    const Coefficients* const firstFilter = tuning_.firstCarrier.data();
    const Coefficients* const secondFilter = tuning_.secondCarrier.data();
    // The states in locals for the block, so that the compiler knows no store of the loops reaches them:
    // worked on where they lie, the filters cost more a frame than the copies in and out cost a block.
    Quad va[kMaxQuads], vb[kMaxQuads];
    Quad a1[kMaxLanes][kMaxQuads], b1[kMaxLanes][kMaxQuads], a2[kMaxLanes][kMaxQuads], b2[kMaxLanes][kMaxQuads];
    alignas(16) float level[kPadded];
    // Only the quads and lanes in use: the loops read no others.
    for (uint32_t q = 0; q < quads; ++q) {
        va[q] = held_.voiceA[q];
        vb[q] = held_.voiceB[q];
        for (uint32_t c = 0; c < lanes; ++c) {
            a1[c][q] = held_.firstA[c][q];
            b1[c][q] = held_.firstB[c][q];
            a2[c][q] = held_.secondA[c][q];
            b2[c][q] = held_.secondB[c][q];
        }
    }
    std::memcpy(level, held_.level.data(), sizeof(float) * kWidth * quads);
    // Two lanes that start from the same states to the bit and hear the same carrier work out the same
    // values to the bit, as a mono carrier copied to both channels has them do: the first lane's are
    // then the second's too, and only the first is worked out.
    bool mirror = lanes == 2;
    if (mirror) {
        const size_t held = sizeof(Quad) * quads;
        mirror = std::memcmp(held_.firstA[0], held_.firstA[1], held) == 0
            && std::memcmp(held_.firstB[0], held_.firstB[1], held) == 0
            && std::memcmp(held_.secondA[0], held_.secondA[1], held) == 0
            && std::memcmp(held_.secondB[0], held_.secondB[1], held) == 0;
        uint32_t differ = 0;
        if (mirror)
            for (uint32_t i = 0; i < frames; ++i)
                differ |= std::bit_cast<uint32_t>(carriers[0][i]) ^ std::bit_cast<uint32_t>(carriers[1][i]);
        mirror = mirror && differ == 0;
    }
    const uint32_t worked = mirror ? 1 : lanes;
    const float* const speed = tuning_.speed.data();
    const float* const curve = tuning_.curve.data();
    const float* const curveTop = tuning_.curveTop.data();
    const float* const gain = tuning_.gain.data();
    const float e0 = CurveExp(0.0f);
    auto load = [](const float* from) {
        Floats4 v;
        std::memcpy(&v, from, sizeof(v));
        return v;
    };
    auto store = [](float* to, Floats4 v) { std::memcpy(to, &v, sizeof(v)); };

    // Frame by frame: the voice's band-pass and the envelope that follows its magnitude, bent and scaled
    // into each band's gain for the frame; then each lane's carrier through the first band-pass, that
    // gain and the second band-pass; then the lane's sum of the bands. A frame's work goes straight from
    // one stage to the next, so the block needs no run of envelopes or band signals: only a row of each.
    const uint32_t fours = count / 4, rest = count % 4;
    alignas(16) float scale[kPadded]{};
    alignas(16) float row[kPadded]{};
    for (uint32_t i = 0; i < frames; ++i) {
        {
            const double sample = v[i];
            const Quad input = {sample, sample, sample, sample};
#pragma GCC unroll 4
            for (uint32_t q = 0; q < quads; ++q) {
                const Coefficients& f = voiceFilter[q];
                const Quad hp = (input - f.gk * va[q] - vb[q]) * f.d;
                const Quad bp = f.g * hp + va[q];
                vb[q] += f.twoG * bp;
                va[q] += f.twoG * hp;
                // fabs of each lane: its sign bit cleared.
                const Floats4 magnitude
                    = std::bit_cast<Floats4>(std::bit_cast<Ints4>(__builtin_convertvector(bp, Floats4)) & 0x7fffffff);
                Floats4 e = load(level + kWidth * q);
                e += (magnitude - e) * load(speed + kWidth * q);
                store(level + kWidth * q, e);
                // The envelope bent by the curve. A lane left straight works its bent value out from 0
                // and drops it.
                const Floats4 c = load(curve + kWidth * q);
                const Floats4 top = load(curveTop + kWidth * q);
                const Ints4 bent = (e < 1.0f) & (c > 0.0f);
                const Floats4 along = bent ? c * e : Floats4{};
                const Ints4 bits
                    = __builtin_convertvector(__builtin_convertvector(along, Quad) * 12102203.0 + 1065292800.0, Ints4);
                const Floats4 curved = top == e0 ? Floats4{} : (std::bit_cast<Floats4>(bits) - e0) / (top - e0);
                e = bent ? curved : e;
                store(scale + kWidth * q, load(gain + kWidth * q) * e);
            }
        }
        for (uint32_t c = 0; c < worked; ++c) {
            const double sample = carriers[c][i];
            const Quad input = {sample, sample, sample, sample};
#pragma GCC unroll 4
            for (uint32_t q = 0; q < quads; ++q) {
                const Coefficients& f = firstFilter[q];
                const Quad hp = (input - f.gk * a1[c][q] - b1[c][q]) * f.d;
                const Quad bp = f.g * hp + a1[c][q];
                b1[c][q] += f.twoG * bp;
                a1[c][q] += f.twoG * hp;
                const Floats4 band = __builtin_convertvector(bp, Floats4) * load(scale + kWidth * q);
                const Coefficients& s = secondFilter[q];
                const Quad second = __builtin_convertvector(band, Quad);
                const Quad hp2 = (second - s.gk * a2[c][q] - b2[c][q]) * s.d;
                const Quad bp2 = s.g * hp2 + a2[c][q];
                b2[c][q] += s.twoG * bp2;
                a2[c][q] += s.twoG * hp2;
                store(row + kWidth * q, __builtin_convertvector(bp2, Floats4));
            }
            // A mirrored lane's bands are the first lane's: its sum is taken from the same row.
            for (uint32_t lane = c; lane < (mirror ? lanes : c + 1); ++lane) {
                const uint32_t at = i * lanes + lane;
                float sum = y[at];
                // Four bands a step, still added one after another in band order.
                const float* band = row;
                for (uint32_t k = 0; k < fours; ++k, band += 4)
                    sum = (((sum + band[0]) + band[1]) + band[2]) + band[3];
                switch (rest) {
                case 3:
                    sum = ((sum + band[0]) + band[1]) + band[2];
                    break;
                case 2:
                    sum = (sum + band[0]) + band[1];
                    break;
                case 1:
                    sum += band[0];
                    break;
                default:
                    break;
                }
                if (highPass)
                    sum += highPassBand[at];
                y[at] = sum;
            }
        }
    }

    // The states are flushed here as Flush does it (|s| below kFlushBelow, which holds for neither sign
    // of a value that is not a number), a quad at a time, and the levels as a band's own Process flushes
    // its level. A band run side by side never touches its high-pass states: the last call that did, a
    // high-pass band's own Process, flushed them, and a flushed state stays as it is under Flush. Each
    // goes back to where it is held as it is flushed.
    using Longs4 = int64_t __attribute__((vector_size(32)));
    auto flush = [](Quad& to, const Quad& state) {
        // A vector cast keeps the bits: the sign bit cleared is the magnitude.
        const Quad magnitude = (Quad)((Longs4)state & 0x7fffffffffffffff);
        to = magnitude < kFlushBelow ? Quad{} : state;
    };
    for (uint32_t q = 0; q < quads; ++q) {
        flush(held_.voiceA[q], va[q]);
        flush(held_.voiceB[q], vb[q]);
        for (uint32_t c = 0; c < lanes; ++c) {
            const uint32_t from = c < worked ? c : 0;
            flush(held_.firstA[c][q], a1[from][q]);
            flush(held_.firstB[c][q], b1[from][q]);
            flush(held_.secondA[c][q], a2[from][q]);
            flush(held_.secondB[c][q], b2[from][q]);
        }
        Floats4 e = load(level + kWidth * q);
        e = e < static_cast<float>(kFlushBelow) ? Floats4{} : e;
        store(held_.level.data() + kWidth * q, e);
    }
}

void VocoderBandBank::holdStates(uint32_t bands) noexcept
{
    releaseStates();
    // Spare lanes start at rest, as the bands past the count would.
    held_ = SideBySideState{};
    const uint32_t lanes = std::min(channels_, kMaxSideBySideLanes);
    for (uint32_t j = 0; j < bands; ++j) {
        const VocoderBand& band = *bands_[j];
        held_.voiceA[j / 4][j % 4] = band.voiceBandPass_.first[0];
        held_.voiceB[j / 4][j % 4] = band.voiceBandPass_.second[0];
        for (uint32_t c = 0; c < lanes; ++c) {
            held_.firstA[c][j / 4][j % 4] = band.carrierBandPass1_.first[c];
            held_.firstB[c][j / 4][j % 4] = band.carrierBandPass1_.second[c];
            held_.secondA[c][j / 4][j % 4] = band.carrierBandPass2_.first[c];
            held_.secondB[c][j / 4][j % 4] = band.carrierBandPass2_.second[c];
        }
        held_.level[j] = band.envelopeLevel_;
    }
    held_.bands = bands;
}

void VocoderBandBank::releaseStates() noexcept
{
    const uint32_t lanes = std::min(channels_, kMaxSideBySideLanes);
    for (uint32_t j = 0; j < held_.bands; ++j) {
        VocoderBand& band = *bands_[j];
        band.voiceBandPass_.first[0] = held_.voiceA[j / 4][j % 4];
        band.voiceBandPass_.second[0] = held_.voiceB[j / 4][j % 4];
        for (uint32_t c = 0; c < lanes; ++c) {
            band.carrierBandPass1_.first[c] = held_.firstA[c][j / 4][j % 4];
            band.carrierBandPass1_.second[c] = held_.firstB[c][j / 4][j % 4];
            band.carrierBandPass2_.first[c] = held_.secondA[c][j / 4][j % 4];
            band.carrierBandPass2_.second[c] = held_.secondB[c][j / 4][j % 4];
        }
        band.envelopeLevel_ = held_.level[j];
    }
    held_.bands = 0;
}

void VocoderBandBank::tuneSideBySide() noexcept
{
    // Side by side takes every active band but a high-pass last one, each a band-pass with its second
    // carrier filter, on one or two channels.
    tuning_.valid = true;
    tuning_.sideBySide = false;
    const uint32_t active = activeBands_;
    if (channels_ == 0 || channels_ > kMaxSideBySideLanes || active == 0)
        return;
    VocoderBand* last = bands_[active - 1].get();
    tuning_.highPass = last->highPass_ ? last : nullptr;
    const uint32_t bands = tuning_.highPass ? active - 1 : active;
    for (uint32_t j = 0; j < bands; ++j)
        if (bands_[j]->highPass_ || !bands_[j]->secondCarrierFilter_)
            return;
    tuning_.sideBySide = true;
    auto set = [](SideBySideFilter& f, uint32_t j, double g, double k) {
        QuadFilter& quad = f[j / 4];
        quad.g[j % 4] = g;
        quad.gk[j % 4] = g + k;
        quad.d[j % 4] = 1.0 / (1.0 + g * (g + k));
        quad.twoG[j % 4] = 2.0 * g;
    };
    // Spare lanes get zero coefficients, which keep their states at rest.
    const float e0 = CurveExp(0.0f);
    for (uint32_t j = 0; j < kPaddedBands; ++j) {
        for (SideBySideFilter* f : {&tuning_.voice, &tuning_.firstCarrier, &tuning_.secondCarrier})
            set(*f, j, 0.0, 0.0);
        tuning_.speed[j] = 0.0f;
        tuning_.curve[j] = 0.0f;
        tuning_.curveTop[j] = e0;
        tuning_.gain[j] = 0.0f;
    }
    for (uint32_t j = 0; j < bands; ++j) {
        const VocoderBand& band = *bands_[j];
        set(tuning_.voice, j, band.voiceCoefficient_, band.voiceDamping_);
        set(tuning_.firstCarrier, j, band.carrierCoefficient_, band.firstCarrierDamping_);
        set(tuning_.secondCarrier, j, band.carrierCoefficient_, band.secondCarrierDamping_);
        tuning_.speed[j] = band.envelopeCoefficient_;
        tuning_.curve[j] = band.envelopeCurve_;
        tuning_.curveTop[j] = CurveExp(band.envelopeCurve_);
        tuning_.gain[j] = band.gain_;
    }
    tuning_.bands = bands;
}

void VocoderBandBank::updateFrequencies() noexcept
{
    tuning_.valid = false;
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
    tuning_.valid = false;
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
    tuning_.valid = false;
}

void VocoderBandBank::SetLastBandHighPass(bool on)
{
    lastBandHighPass_ = on;
    if (activeBands_ > 0)
        bands_[activeBands_ - 1]->SetHighPassMode(on);
    tuning_.valid = false;
}

void VocoderBandBank::SetBandGain(uint32_t band, float dB)
{
    if (band >= bands_.size())
        return;
    bands_[band]->SetGain(dB);
    tuning_.valid = false;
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
    tuning_.valid = false;
}

void VocoderBandBank::SetEnvelopeSpeed(float speed)
{
    for (auto& band : bands_)
        band->SetEnvelopeSpeed(speed);
    tuning_.valid = false;
}

} // namespace DSP
