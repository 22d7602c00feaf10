#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Adapter {

/// Reads a standard MIDI file (format 0 or 1) from its bytes: the channel messages of all its tracks,
/// merged in time order, at their frames under the file's tempo changes. The bytes may come from anyone:
/// every length is checked against what is left, tick counts are summed where they cannot overflow, and
/// the events, the file and the time they span are bounded, so a damaged file is refused with a reason
/// and never read past. Any thread; no state.
class MidiFile {
public:
    struct TimedEvent {
        std::uint64_t frame = 0;
        std::int32_t message = 0; ///< status << 24 | data1 << 16 | data2 << 8
    };

    /// Why the bytes are no standard MIDI file that can be played: a clause such as "its track 2 ends
    /// without its End-of-Track event".
    class Damaged : public std::runtime_error {
    public:
        explicit Damaged(const std::string& reason)
            : std::runtime_error(reason)
        {
        }
    };

    static constexpr std::size_t kMaxBytes = std::size_t(16) << 20;
    static constexpr std::size_t kMaxEvents = 1000000;
    static constexpr double kMaxSeconds = 24.0 * 3600.0;

    /// The channel messages (status 0x80 to 0xEF) at their frames for `sampleRate`, in time order; where
    /// two share a frame, the earlier track's come first. Meta events other than tempo changes, system
    /// exclusive messages and chunks of unknown kinds are passed over. Throws Damaged.
    static std::vector<TimedEvent> Parse(std::span<const std::uint8_t> bytes, double sampleRate);
};

} // namespace Adapter
