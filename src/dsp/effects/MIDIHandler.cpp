/*
 * Routes queued MIDI messages to a synth voice controller. The constructor registers a callback
 * for each message kind with the dispatcher; a host block then goes through `queueMIDI`,
 * `beginHostBlock` and a `process` call per slice, whose `dispatch` leads back into the handlers.
 * Each handler checks `attached_` before it touches `controller_`, which is not owned here and has
 * to outlive its attachment.
 */
#include "dsp/effects/MIDIHandler.h"

#include "dsp/voice/MIDIDispatcher.h"
#include "dsp/voice/SynthVoiceController.h"

namespace DSP::LoomcraftElements {

namespace {
// Controllers 123 and 124 are All Notes Off and Omni Off in the MIDI standard; here both lead to
// `allNotesOff`.
constexpr unsigned kAllSoundOff = 123;
constexpr unsigned kOmniOff = 124;
constexpr unsigned kSustainThreshold = 63;
constexpr float kWheelCentre = 8192.0f;
} // namespace

MIDIHandler::MIDIHandler()
    : dispatcher_(std::make_shared<Instrument::MIDIDispatcher>())
{
    using Callback = Instrument::MIDIDispatcher::MessageCallback;
    using Instrument::MIDIListenerKind;
    // The callbacks hold a raw `this`, which keeps pointing at the handler because the class can
    // be neither copied nor moved.
    auto bind = [this](void (MIDIHandler::*member)(const MIDI::MIDIMessage&, unsigned)) {
        return std::any(
            Callback([this, member](const MIDI::MIDIMessage& m, unsigned offset) { (this->*member)(m, offset); }));
    };
    dispatcher_->addListener(
        Instrument::MIDI_FILTER_NOTE_ON_RANGE{0, 127}, bind(&MIDIHandler::onNoteOn), MIDIListenerKind::Message);
    dispatcher_->addListener(
        Instrument::MIDI_FILTER_NOTE_OFF_RANGE{0, 127}, bind(&MIDIHandler::onNoteOff), MIDIListenerKind::Message);
    dispatcher_->addListener(
        Instrument::MIDI_Filter_PitchWheel{}, bind(&MIDIHandler::onPitchWheel), MIDIListenerKind::Message);
    dispatcher_->addListener(
        Instrument::MIDI_Filter_ModWheel{}, bind(&MIDIHandler::onModWheel), MIDIListenerKind::Message);
    dispatcher_->addListener(
        Instrument::MIDI_Filter_Sustain{}, bind(&MIDIHandler::onSustain), MIDIListenerKind::Message);
    dispatcher_->addListener(
        [](const MIDI::MIDIMessage& m) {
            return m.type == MIDI::MIDIMessage::kControlChange && (m.data1 == kAllSoundOff || m.data1 == kOmniOff);
        },
        std::any(Callback([this](const MIDI::MIDIMessage&, unsigned) {
            if (attached_)
                controller_->allNotesOff();
        })),
        MIDIListenerKind::Message);
}

MIDIHandler::~MIDIHandler() = default;

float MIDIHandler::PitchBend(unsigned lowBits, unsigned highBits)
{
    // Joins the two 7-bit halves into 0 to 16383. A high half of 32 gives 4096 and so -0.5, 64
    // gives 8192 and so 0, and 16383 gives 8191 / 8191 = 1.
    const float v = static_cast<float>(highBits * 128 + lowBits);
    if (v >= kWheelCentre)
        return (v - kWheelCentre) / 8191.0f;
    return v * (1.0f / kWheelCentre) - 1.0f;
}

void MIDIHandler::queueMIDI(int count, const int* messages, const int* offsets)
{
    // A negative count would turn into a huge unsigned one, so it becomes 0.
    dispatcher_->queueMessages(count < 0 ? 0u : static_cast<unsigned>(count), messages, offsets);
}

void MIDIHandler::beginHostBlock(unsigned frames) { dispatcher_->limitOffsets(frames); }

void MIDIHandler::process(unsigned frames)
{
    if (attached_)
        controller_->resumeMode(frames);
    dispatcher_->dispatch(frames);
}

void MIDIHandler::setVoiceController(std::pair<Instrument::SynthVoiceController*, bool> controller)
{
    controller_ = controller.first;
    // A null pointer counts as detached even when the flag is set.
    attached_ = controller.second && controller.first != nullptr;
}

void MIDIHandler::onNoteOn(const MIDI::MIDIMessage& m, unsigned offset)
{
    if (attached_)
        controller_->noteOn({m.data1, m.data2}, offset);
}

void MIDIHandler::onNoteOff(const MIDI::MIDIMessage& m, unsigned offset)
{
    if (attached_)
        controller_->noteOff({m.data1, m.data2}, offset);
}

void MIDIHandler::onPitchWheel(const MIDI::MIDIMessage& m, unsigned offset)
{
    if (attached_)
        controller_->pitchWheel(PitchBend(m.data1, m.data2), offset);
}

void MIDIHandler::onModWheel(const MIDI::MIDIMessage& m, unsigned offset)
{
    if (attached_)
        controller_->modWheel(static_cast<float>(m.data2) / 127.0f, offset);
}

void MIDIHandler::onSustain(const MIDI::MIDIMessage& m, unsigned offset)
{
    // Pedal values 64 to 127 hold, 0 to 63 release.
    if (attached_)
        controller_->setSustain(m.data2 > kSustainThreshold, offset);
}

} // namespace DSP::LoomcraftElements
