// Standard MIDI files through the adapter's reader: refused with a reason, or read into channel
// messages in time order.

#include "MidiFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const auto events = Adapter::MidiFile::Parse(std::span<const uint8_t>(data, size), 48000.0);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto status = std::uint32_t(events[i].message) >> 24;
            if (status < 0x80 || status > 0xEF || (i > 0 && events[i].frame < events[i - 1].frame))
                std::abort();
        }
    } catch (const Adapter::MidiFile::Damaged&) {
        // Refused: what the render reports in one line.
    }
    return 0;
}
