#pragma once

#include "TessalyPlugin.h"
#include "base/CheckedValue.h"

#include <cstdint>

/// The host's time record as the instance's elements read it. At the start of each block the host's
/// record is copied twice: once as it came, which every getter reads, and once as a running copy whose
/// sample position advances by each sub-block, which the sample position getter reads inside a block.
/// Keeping copies rather than the host's pointer means nothing here depends on the host keeping its
/// record readable between blocks. A block without a record has no valid field.
///
/// Written on the audio thread by the block road; read by elements on whichever thread they call from
/// (plain fields, no lock: the answers outside a block are hints).
class HostTime {
public:
    using Record = TessalyTimeInfo;
    enum class PlayState { Unknown, Stopped, Playing };

    /// Starts a block; a null record clears what the last block left.
    void beginBlock(const Record* record) noexcept;
    /// Moves the running copy on by a processed sub-block.
    void advance(std::uint32_t frames) noexcept;
    void endBlock() noexcept { inBlock_ = false; }

    bool hasRecord() const noexcept { return hasRecord_; }
    /// 0 to 4; 0 without a record or for codes of 5 and up.
    std::uint32_t getTransportState() const noexcept;
    checked_value<double> getTempo() const noexcept;
    void getLoopRange(
        bool& looping, bool& loopingValid, checked_value<float>& start, checked_value<float>& end) const noexcept;
    void getTimeSignature(checked_value<int>& numerator, checked_value<int>& denominator) const noexcept;
    /// Rounded half away from zero; the running copy inside a block.
    checked_value<std::int64_t> getSamplePosition() const noexcept;
    checked_value<std::int64_t> getHostTimeValue1() const noexcept;
    checked_value<std::int64_t> getHostTimeValue2() const noexcept;
    checked_value<std::int64_t> getHostTimeValue3() const noexcept;
    checked_value<std::int64_t> getHostTimeValue4() const noexcept;
    /// The host's own value when it gives one; otherwise computed from the block's start position, which
    /// needs a positive tempo and sample rate. Always within [0, one beat).
    checked_value<double> getSamplesToNextBeat(double sampleRate) const noexcept;
    checked_value<PlayState> getPlayState() const noexcept;

private:
    Record blockStart_{};
    Record running_{};
    bool hasRecord_ = false;
    bool inBlock_ = false;
};
