#pragma once

#include <cstdint>

namespace MIDI {

/// One channel message, decoded from a host event word.
struct MIDIMessage {
    static constexpr std::uint8_t kNoteOff = 0x80;
    static constexpr std::uint8_t kNoteOn = 0x90;
    static constexpr std::uint8_t kControlChange = 0xB0;
    static constexpr std::uint8_t kPitchWheel = 0xE0;

    std::uint32_t reserved = 0;
    std::uint8_t channel = 0;
    std::uint8_t type = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;

    /// The host word carries the status byte in bits 24 to 31 and the data bytes below it.
    static MIDIMessage FromWord(std::uint32_t word)
    {
        MIDIMessage message;
        const std::uint8_t status = static_cast<std::uint8_t>(word >> 24);
        message.channel = status & 0x0F;
        message.type = status & 0xF0;
        message.data1 = static_cast<std::uint8_t>(word >> 16);
        message.data2 = static_cast<std::uint8_t>(word >> 8);
        return message;
    }
};

} // namespace MIDI
