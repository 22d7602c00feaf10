/*
 * Keeps a copy of the host's transport record for the current block and answers timing questions
 * from it. beginBlock comes first in a block; advance then moves a second copy's position forward,
 * which getSamplePosition reads, while the other getters go on describing the block's start.
 * Without a record the checked values come back invalid and the transport state is 0.
 */
#include "plugin/HostTime.h"

#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t kTransportStates = 5;

checked_value<std::int64_t> HostValue(std::uint64_t bits, std::uint32_t valid, bool hasRecord)
{
    if (!hasRecord || valid == 0)
        return {};
    std::int64_t value = 0;
    // Copies the bits unchanged into a signed integer, so all ones comes out as -1.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void HostTime::beginBlock(const Record* record) noexcept
{
    hasRecord_ = record != nullptr;
    if (record) {
        std::memcpy(&blockStart_, record, sizeof blockStart_);
    } else {
        std::memset(&blockStart_, 0, sizeof blockStart_);
    }
    running_ = blockStart_;
    inBlock_ = true;
}

void HostTime::advance(std::uint32_t frames) noexcept
{
    if (hasRecord_ && running_.samplePositionValid != 0)
        running_.samplePosition += frames;
}

std::uint32_t HostTime::getTransportState() const noexcept
{
    if (!hasRecord_ || blockStart_.transportState >= kTransportStates)
        return 0;
    return blockStart_.transportState;
}

checked_value<double> HostTime::getTempo() const noexcept
{
    // The negated test rejects NaN along with zero and negative tempos.
    if (!hasRecord_ || !(blockStart_.tempo > 0.0))
        return {};
    return blockStart_.tempo;
}

void HostTime::getLoopRange(
    bool& looping, bool& loopingValid, checked_value<float>& start, checked_value<float>& end) const noexcept
{
    // Cleared first, so an early return leaves no stale values. Looping, start and end have
    // separate validity flags, so one may be known without the others.
    looping = false;
    loopingValid = false;
    start = {};
    end = {};
    if (!hasRecord_)
        return;
    if (blockStart_.loopingValid != 0) {
        looping = blockStart_.looping != 0;
        loopingValid = true;
    }
    if (blockStart_.loopStartValid != 0)
        start = static_cast<float>(blockStart_.loopStart);
    if (blockStart_.loopEndValid != 0)
        end = static_cast<float>(blockStart_.loopEnd);
}

void HostTime::getTimeSignature(checked_value<int>& numerator, checked_value<int>& denominator) const noexcept
{
    numerator = {};
    denominator = {};
    // A zero in either half makes both invalid, so a caller gets a whole signature or none.
    if (!hasRecord_ || blockStart_.timeSigNumerator == 0 || blockStart_.timeSigDenominator == 0)
        return;
    numerator = static_cast<int>(blockStart_.timeSigNumerator);
    denominator = static_cast<int>(blockStart_.timeSigDenominator);
}

checked_value<std::int64_t> HostTime::getSamplePosition() const noexcept
{
    const Record& record = inBlock_ ? running_ : blockStart_;
    if (!hasRecord_ || record.samplePositionValid == 0 || !std::isfinite(record.samplePosition))
        return {};
    const double p = record.samplePosition;
    // The cast truncates toward zero, so half is added with the matching sign: 2.5 gives 3 and
    // -2.5 gives -3.
    return static_cast<std::int64_t>(p >= 0.0 ? p + 0.5 : p - 0.5);
}

checked_value<std::int64_t> HostTime::getHostTimeValue1() const noexcept
{
    return HostValue(blockStart_.hostValue1, blockStart_.hostValue1Valid, hasRecord_);
}
checked_value<std::int64_t> HostTime::getHostTimeValue2() const noexcept
{
    return HostValue(blockStart_.hostValue2, blockStart_.hostValue2Valid, hasRecord_);
}
checked_value<std::int64_t> HostTime::getHostTimeValue3() const noexcept
{
    return HostValue(blockStart_.hostValue3, blockStart_.hostValue3Valid, hasRecord_);
}
checked_value<std::int64_t> HostTime::getHostTimeValue4() const noexcept
{
    return HostValue(blockStart_.hostValue4, blockStart_.hostValue4Valid, hasRecord_);
}

checked_value<double> HostTime::getSamplesToNextBeat(double sampleRate) const noexcept
{
    if (!hasRecord_)
        return {};
    if (blockStart_.samplesToNextBeatValid != 0)
        return blockStart_.samplesToNextBeat;
    if (blockStart_.samplePositionValid == 0 || !(blockStart_.tempo > 0.0) || !(sampleRate > 0.0))
        return {};
    // Samples per beat: tempo 120 at 48000 Hz gives 24000. At position 60000 the remainder is
    // 12000, so 12000 are left; at -6000 it is -6000, wrapped to 18000, so 6000 are left.
    const double beat = (1.0 / blockStart_.tempo) * 60.0 * sampleRate;
    if (!std::isfinite(beat) || !std::isfinite(blockStart_.samplePosition))
        return {};
    double into = std::fmod(blockStart_.samplePosition, beat);
    // A position before the origin still lies within one beat of the next one.
    if (into < 0.0)
        into += beat;
    // On the beat the answer is 0, not a whole beat. Wrapping a tiny negative remainder can round
    // up to beat itself, which counts as the same case.
    if (into == 0.0 || into >= beat)
        return 0.0;
    return beat - into;
}

checked_value<HostTime::PlayState> HostTime::getPlayState() const noexcept
{
    // State 0 also stands for a missing record or an out-of-range state, so it gives an invalid
    // value.
    switch (getTransportState()) {
    case 1:
    case 4:
        return PlayState::Stopped;
    case 2:
    case 3:
        return PlayState::Playing;
    default:
        return {};
    }
}
