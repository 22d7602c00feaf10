#pragma once

#include "dsp/voice/ShapeSequence.h"

#include <cstddef>
#include <cstdint>

namespace DSP::Envelope {

/// A gated envelope generator computed sample by sample: one curve for attack, hold, decay and
/// sustain, a second for the release, which starts from wherever the first had reached. Lengths
/// are whole samples. Audio thread only; nothing allocates after construction.
class PerSampleEG {
public:
    PerSampleEG();
    virtual ~PerSampleEG() = default;

    float tick(bool gate);
    void processBlock(bool gate, unsigned count, float* out);
    /// Moves on as `processBlock` would, writing nothing: for a block that nobody hears.
    void skipBlock(bool gate, unsigned count);
    /// Whether the gate is held past its first tick in the attack, decay or sustain: there `skipBlock` only
    /// moves the position on, so that one skip of many frames moves it as skips of their parts would.
    bool holds(bool gate) const noexcept { return gate && lastGate_ && inAttackDecay_; }

    void setAttackLength(float samples);
    void setHoldLength(float samples);
    void setDecayLength(float samples);
    void setReleaseLength(float samples);
    void setAttackShape(ShapeSequence::Shape shape);
    void setDecayShape(ShapeSequence::Shape shape);
    void setReleaseShape(ShapeSequence::Shape shape);
    void setSustainLevel(float level);

    bool isFinished() const;
    void reset();

    const ShapeSequence& attackDecay() const { return sequence_; }
    const ShapeSequence& release() const { return release_; }

private:
    // Points of the attack/decay curve: start, attack end, hold end, and the sustain point twice.
    static constexpr unsigned kAttackEnd = 1;
    static constexpr unsigned kHoldEnd = 2;
    static constexpr unsigned kSustainStart = 3;
    static constexpr unsigned kSustainEnd = 4;

    float AttackDecayValue();
    /// How many of the next `limit` ticks of a held gate fall inside one level stretch of the attack and
    /// decay curve (writing that level), so that they can be written without evaluating the curve.
    /// `last` is the stretch's last position where every position up to it is exact as a float, else 0.
    unsigned levelRun(unsigned limit, float& level, std::uint32_t& last) const;
    /// The curve changed: the level stretch found last no longer stands.
    void forgetLevelStretch() noexcept
    {
        levelFrom_ = 1;
        levelUntil_ = 0;
    }
    float ReleaseValue();
    /// The position after `count` ticks of a held gate in the attack and decay, which waits in the sustain.
    std::uint32_t heldPositionAfter(unsigned count) const;

    float sustain_ = 1.0f;
    std::uint32_t position_ = 0;
    /// Where the attack and decay curve's last look-up ended.
    std::size_t segmentHint_ = 0;
    /// The positions from `levelFrom_` to `levelUntil_` (none while the first is above the second) lie in a
    /// level stretch of the attack and decay curve at `levelValue_`, as `levelRun` found it: a held note
    /// there needs no look-up. It depends on the curve alone, so it stands from note to note.
    std::uint32_t levelFrom_ = 1;
    std::uint32_t levelUntil_ = 0;
    float levelValue_ = 0.0f;
    bool inAttackDecay_ = true;
    std::uint32_t releasePosition_ = 0;
    bool lastGate_ = false;
    ShapeSequence sequence_{5};
    ShapeSequence release_{1};
};

} // namespace DSP::Envelope
