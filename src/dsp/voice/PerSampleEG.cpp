#include "dsp/voice/PerSampleEG.h"

#include "dsp/blocks/Vector.h"
#include "dsp/voice/EnvelopeFunctions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DSP::Envelope {

PerSampleEG::PerSampleEG()
{
    for (unsigned i = 0; i < 5; ++i)
        sequence_.addShape(EnvelopeFunctions::Linear<float>{});
    release_.addShape(EnvelopeFunctions::Linear<float>{});
    sequence_.addPoint(0.0f, 0.0f);
    sequence_.addPoint(1.0f, 1.0f);
    sequence_.addPoint(1.0f, 1.0f);
    sequence_.addPoint(2.0f, sustain_);
    sequence_.addPoint(2.0f, sustain_);
    release_.addPoint(0.0f, 1.0f);
    release_.addPoint(1.0f, 0.0f);
}

void PerSampleEG::setAttackLength(float samples)
{
    forgetLevelStretch();
    sequence_.moveFrom(kAttackEnd, sequence_.getPoint(0).time + samples);
}

void PerSampleEG::setHoldLength(float samples)
{
    forgetLevelStretch();
    sequence_.moveFrom(kHoldEnd, sequence_.getPoint(kAttackEnd).time + samples);
}

void PerSampleEG::setDecayLength(float samples)
{
    forgetLevelStretch();
    sequence_.moveFrom(kSustainStart, sequence_.getPoint(kHoldEnd).time + samples);
}

void PerSampleEG::setReleaseLength(float samples) { release_.moveFrom(1, samples); }

void PerSampleEG::setAttackShape(ShapeSequence::Shape shape)
{
    forgetLevelStretch();
    sequence_.setShape(0, std::move(shape));
}

void PerSampleEG::setDecayShape(ShapeSequence::Shape shape)
{
    forgetLevelStretch();
    sequence_.setShape(2, std::move(shape));
}

void PerSampleEG::setReleaseShape(ShapeSequence::Shape shape) { release_.setShape(0, std::move(shape)); }

void PerSampleEG::setSustainLevel(float level)
{
    forgetLevelStretch();
    sustain_ = level;
    sequence_.setLevel(kSustainStart, level);
    sequence_.setLevel(kSustainEnd, level);
}

bool PerSampleEG::isFinished() const
{
    if (inAttackDecay_)
        return position_ == 0 && !lastGate_;
    return static_cast<std::int64_t>(releasePosition_) > release_.endTime();
}

void PerSampleEG::reset()
{
    position_ = 0;
    inAttackDecay_ = true;
    releasePosition_ = 0;
    lastGate_ = false;
}

float PerSampleEG::AttackDecayValue()
{
    const float t = static_cast<float>(position_);
    // While sustaining the level holds and the position waits: the curve's value would go unused.
    if (sequence_.inRange(kSustainStart, kSustainEnd, t))
        return sustain_;
    float value = sequence_.evaluate(t, segmentHint_);
    if (position_ == 0 && sequence_.inRange(kAttackEnd, kHoldEnd, 0.0f))
        value = sequence_.getPoint(kAttackEnd).level; // no attack: start at its end level
    ++position_;
    return value;
}

unsigned PerSampleEG::levelRun(unsigned limit, float& level, std::uint32_t& lastExact) const
{
    lastExact = 0;
    // The first tick may take the attack's end level instead of the curve's.
    if (position_ == 0 || limit == 0)
        return 0;
    const unsigned points = sequence_.pointCount();
    const float t = static_cast<float>(position_);
    if (points < 2 || !(t > sequence_.getPoint(0).time) || t > sequence_.getPoint(points - 1).time)
        return 0;
    const float sustainStart = sequence_.getPoint(kSustainStart).time;
    if (sequence_.inRange(kSustainStart, kSustainEnd, t))
        return 0;
    // The segment holding t ends at the first point not below it, as the curve's own look-up finds it.
    unsigned n = 1;
    while (n < points && sequence_.getPoint(n).time < t)
        ++n;
    if (n >= points || !sequence_.isLevel(n - 1, level))
        return 0;
    const float end = sequence_.getPoint(n).time;
    // Ticks stay in the stretch while their time is at most its end and short of the sustain, where
    // the position stops. Below 2^24 every position is exact as a float, so the count is a difference;
    // beyond, the ticks' own float conversions are compared one by one.
    constexpr std::uint32_t kExactFloats = 1u << 24;
    if (position_ < kExactFloats && limit <= kExactFloats - position_ && std::isfinite(end)
        && std::isfinite(sustainStart)) {
        const double last = std::min(std::floor(double(end)), std::ceil(double(sustainStart)) - 1.0);
        const double available = last - double(position_) + 1.0;
        if (available < 1.0)
            return 0;
        lastExact = static_cast<std::uint32_t>(std::min(last, double(kExactFloats - 1)));
        return static_cast<unsigned>(std::min(available, double(limit)));
    }
    unsigned run = 0;
    for (std::uint32_t p = position_; run < limit; ++p, ++run) {
        const float x = static_cast<float>(p);
        if (!(x <= end) || x >= sustainStart)
            break;
    }
    return run;
}

float PerSampleEG::ReleaseValue()
{
    const float value = release_.evaluate(static_cast<float>(releasePosition_));
    ++releasePosition_;
    return value;
}

float PerSampleEG::tick(bool gate)
{
    const float sustainStart = sequence_.getPoint(kSustainStart).time;
    if (gate && !lastGate_) {
        position_ = 0;
        inAttackDecay_ = true;
        releasePosition_ = 0;
        lastGate_ = true;
        return AttackDecayValue();
    }
    if (lastGate_ && !gate) {
        const float t = static_cast<float>(position_);
        const bool sustaining
            = sequence_.inRange(kSustainStart, kSustainEnd, t) || (sustainStart == 0.0f && position_ == 0);
        release_.setLevel(0, sustaining ? sustain_ : sequence_.evaluate(t));
        releasePosition_ = 0;
        inAttackDecay_ = false;
        position_ = 0;
        lastGate_ = false;
        return ReleaseValue();
    }
    lastGate_ = gate;
    if (!inAttackDecay_)
        return ReleaseValue();
    if (!gate && position_ == 0 && sustainStart > 0.0f)
        return 0.0f;
    return AttackDecayValue();
}

void PerSampleEG::processBlock(bool gate, unsigned count, float* out)
{
    // A held note in its sustain changes no state from sample to sample: one level fills the block.
    if (gate && lastGate_ && inAttackDecay_
        && sequence_.inRange(kSustainStart, kSustainEnd, static_cast<float>(position_))) {
        std::fill(out, out + count, sustain_);
        return;
    }
    // A held gate in attack or decay: every tick comes down to the next curve value. A stretch where
    // the curve stays level (a decay towards a sustain equal to the peak) is filled at once.
    if (gate && lastGate_ && inAttackDecay_) {
        unsigned i = 0;
        while (i < count) {
            float level = levelValue_;
            unsigned run = 0;
            // Within the stretch found last, each tick's look-up would find it again.
            if (position_ >= levelFrom_ && position_ <= levelUntil_) {
                run = std::min(count - i, levelUntil_ - position_ + 1);
            } else {
                std::uint32_t last = 0;
                run = levelRun(count - i, level, last);
                if (run > 0 && last >= position_) {
                    levelFrom_ = position_;
                    levelUntil_ = last;
                    levelValue_ = level;
                }
            }
            if (run > 0) {
                // The shared fill writes a zero as +0: a -0 level keeps its sign.
                if (std::signbit(level))
                    std::fill(out + i, out + i + run, level);
                else
                    IPP::FillFloat(run, out + i, level);
                position_ += run;
                i += run;
            } else {
                out[i++] = AttackDecayValue();
            }
        }
        return;
    }
    for (unsigned i = 0; i < count; ++i)
        out[i] = tick(gate);
}

std::uint32_t PerSampleEG::heldPositionAfter(unsigned count) const
{
    // Each tick moves the position on by one unless its time lies in the sustain, where it stays. Times
    // grow with the position, so the positions that wait form one run; the answer is its first position
    // when the ticks reach it, else the position after them.
    const auto waits
        = [this](std::uint32_t p) { return sequence_.inRange(kSustainStart, kSustainEnd, static_cast<float>(p)); };
    if (count == 0 || waits(position_))
        return position_;
    if (count > std::numeric_limits<std::uint32_t>::max() - position_) {
        // Where the position would wrap the times no longer grow: tick by tick.
        std::uint32_t p = position_;
        for (unsigned i = 0; i < count && !waits(p); ++i)
            ++p;
        return p;
    }
    const std::uint32_t last = position_ + (count - 1);
    const float sustainStart = sequence_.getPoint(kSustainStart).time;
    // Past the sustain's end (or with no sustain to compare with), no later time waits either; short of
    // its start by the last tick, none reaches it.
    if (!(static_cast<float>(position_) <= sequence_.getPoint(kSustainEnd).time)
        || !(static_cast<float>(last) >= sustainStart))
        return last + 1;
    // The first position whose time reaches the sustain's start lies in (position_, last].
    std::uint32_t below = position_, at = last;
    while (at - below > 1) {
        const std::uint32_t middle = below + (at - below) / 2;
        if (static_cast<float>(middle) >= sustainStart)
            at = middle;
        else
            below = middle;
    }
    return waits(at) ? at : last + 1;
}

void PerSampleEG::skipBlock(bool gate, unsigned count)
{
    // A held gate in attack, decay or sustain only moves the position (the curve's look-up hint aside,
    // which changes no value).
    if (gate && lastGate_ && inAttackDecay_) {
        position_ = heldPositionAfter(count);
        return;
    }
    for (unsigned i = 0; i < count; ++i)
        tick(gate);
}

} // namespace DSP::Envelope
