#include "dsp/voice/MIDIDispatcher.h"

#include <algorithm>
#include <cmath>

namespace Instrument {

namespace {
constexpr double kNoteZeroHz = 8.175798915643707; // 440 Hz five octaves and a quarter below note 69
constexpr double kOctavesPerNote = 0.08333333333333333;
} // namespace

MIDIDispatcher::MIDIDispatcher() = default;
MIDIDispatcher::~MIDIDispatcher() = default;

float MIDIDispatcher::NoteFrequency(unsigned note)
{
    return static_cast<float>(std::exp2(static_cast<double>(note) * kOctavesPerNote) * kNoteZeroHz);
}

void MIDIDispatcher::addListener(Filter filter, std::any callback, MIDIListenerKind kind)
{
    listeners_.push_back(Listener{std::move(filter), std::move(callback), kind});
}

void MIDIDispatcher::queueMessages(unsigned count, const int* messages, const int* offsets)
{
    for (unsigned i = 0; i < count; ++i) {
        // A negative offset read as unsigned would lie billions of frames ahead, and the event would be
        // carried from slice to slice for ever.
        const MIDIEvent event{
            static_cast<std::uint32_t>(messages[i]), static_cast<std::uint32_t>(std::max(offsets[i], 0))};
        if (!events_.Push(event))
            return;
    }
}

void MIDIDispatcher::limitOffsets(unsigned blockFrames)
{
    if (blockFrames == 0)
        return;
    // Through the staging ring and back, as `dispatch` moves them, so that the order stays as queued.
    MIDIEvent event;
    while (!events_.IsEmpty()) {
        if (!events_.Pop(event) || !staging_.Push(event))
            break;
    }
    while (!staging_.IsEmpty()) {
        if (!staging_.Pop(event))
            break;
        event.offset = std::min<std::uint32_t>(event.offset, blockFrames - 1);
        if (!events_.Push(event))
            return;
    }
}

void MIDIDispatcher::dispatch(unsigned frames)
{
    MIDIEvent event;
    while (!events_.IsEmpty()) {
        if (!events_.Pop(event) || !staging_.Push(event))
            break;
    }
    if (staging_.IsEmpty())
        return;
    for (;;) {
        if (!staging_.Pop(event))
            break;
        if (event.offset < frames) {
            Deliver(event);
        } else {
            // A later slice's event goes back with its offset made relative to that slice.
            event.offset -= frames;
            if (!events_.Push(event))
                return;
        }
        if (staging_.IsEmpty())
            break;
    }
}

void MIDIDispatcher::Deliver(const MIDIEvent& event)
{
    const MIDI::MIDIMessage message = MIDI::MIDIMessage::FromWord(event.message);
    for (const Listener& listener : listeners_) {
        if (!listener.filter(message))
            continue;
        switch (listener.kind) {
        case MIDIListenerKind::Message:
            std::any_cast<const MessageCallback&>(listener.callback)(message, event.offset);
            break;
        case MIDIListenerKind::NoteFrequency:
            std::any_cast<const FrequencyCallback&>(listener.callback)(NoteFrequency(message.data1), event.offset);
            break;
        case MIDIListenerKind::FilterOnly:
            break;
        case MIDIListenerKind::Data1:
            std::any_cast<const Data1Callback&>(listener.callback)(message.data1, event.offset);
            break;
        case MIDIListenerKind::Data1AndData2:
            std::any_cast<const Data2Callback&>(listener.callback)(message.data1, message.data2, event.offset);
            break;
        }
    }
}

} // namespace Instrument
