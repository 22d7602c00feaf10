/*
 * Joins Tessaly to a running JACK server and passes each of the server's blocks to a
 * LiveProcessor. `Connect` opens the client, registers the ports and sets the callbacks, but no
 * block runs until `start` has stored the processor and activated the client. From then on
 * `processCallback` works on the server's thread, while `shutdownCallback` tells the main thread
 * of a lost server through an atomic flag and an event descriptor. `stop` ends the blocks and must
 * come before the processor is destroyed, since only a bare pointer to it is kept.
 */
#include "JackDriver.h"

#include "AdapterError.h"
#include "LiveProcessor.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Adapter {

namespace {

// The library reports a missing server on standard error in several lines of its own; our one line says it
// better, and says what to do.
void quiet(const char*) { }

} // namespace

std::unique_ptr<JackDriver> JackDriver::Connect(const std::string& clientName, std::string& whyNot)
{
    // Both hooks hold for the whole process and are set before the open, so that a failed attempt
    // is already silent.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!client) {
        whyNot
            = (status & JackServerFailed) != 0 ? "no JACK server is running" : "the JACK server refused a new client";
        return nullptr;
    }
    std::unique_ptr<JackDriver> driver(new JackDriver);
    // The driver owns the client from here, so each later return of null closes it, and the
    // descriptor, through the destructor.
    driver->client_ = client;
    driver->shutdownEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const unsigned long audioIn = JackPortIsInput, audioOut = JackPortIsOutput;
    driver->voice_ = jack_port_register(client, kVoicePort, JACK_DEFAULT_AUDIO_TYPE, audioIn, 0);
    driver->sidechain_ = jack_port_register(client, kSidechainPort, JACK_DEFAULT_AUDIO_TYPE, audioIn, 0);
    driver->midi_ = jack_port_register(client, kMidiPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    driver->left_ = jack_port_register(client, kLeftPort, JACK_DEFAULT_AUDIO_TYPE, audioOut, 0);
    driver->right_ = jack_port_register(client, kRightPort, JACK_DEFAULT_AUDIO_TYPE, audioOut, 0);
    if (!driver->voice_ || !driver->sidechain_ || !driver->midi_ || !driver->left_ || !driver->right_
        || driver->shutdownEvent_ < 0) {
        whyNot = "the JACK server refused Tessaly's ports";
        return nullptr;
    }
    // The callbacks keep this bare address. It stays good when the `unique_ptr` is moved, because
    // the driver itself stays where it is on the heap.
    jack_set_process_callback(client, &JackDriver::processCallback, driver.get());
    jack_on_shutdown(client, &JackDriver::shutdownCallback, driver.get());
    return driver;
}

JackDriver::~JackDriver()
{
    stop();
    if (client_)
        jack_client_close(client_);
    if (shutdownEvent_ >= 0)
        ::close(shutdownEvent_);
}

double JackDriver::sampleRate() const { return double(jack_get_sample_rate(client_)); }

std::uint32_t JackDriver::blockFrames() const { return std::uint32_t(jack_get_buffer_size(client_)); }

std::string JackDriver::clientName() const { return jack_get_client_name(client_); }

void JackDriver::start(LiveProcessor& processor)
{
    // Set before activation, because the first block may arrive before `jack_activate` returns.
    processor_ = &processor;
    if (jack_activate(client_) != 0)
        throw AdapterError("the JACK server would not start Tessaly's client; check the server's messages");
    active_ = true;
    if (const char** playback
        = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        if (playback[0]) {
            jack_connect(client_, jack_port_name(left_), playback[0]);
            // The list ends with a null, so the second entry may be read once the first is known
            // to exist. With a single playback port both channels go to it, and the server mixes
            // them.
            jack_connect(client_, jack_port_name(right_), playback[1] ? playback[1] : playback[0]);
        }
        jack_free(playback);
    }
}

void JackDriver::stop()
{
    if (!active_)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit `stop`, does
    // nothing.
    active_ = false;
    if (!serverGone())
        jack_deactivate(client_);
}

int JackDriver::processCallback(std::uint32_t frames, void* self)
{
    auto& driver = *static_cast<JackDriver*>(self);
    if (!driver.processor_)
        return 0;
    // The library stops its thread by cancelling it, which takes effect at the next cancellation point,
    // and the module makes such calls. Cancelled inside a block, the thread would unwind through code that
    // must not throw, which ends the process, or leave the instance's locks held. A block always finishes.
    int cancelState = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    void* midi = jack_port_get_buffer(driver.midi_, frames);
    const std::uint32_t count = jack_midi_get_event_count(midi);
    // Events go in before the block they belong to, each with its frame offset within that block.
    for (std::uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, midi, i) == 0)
            driver.processor_->addMidi(event.time, event.buffer, event.size);
    }
    driver.processor_->process(frames, static_cast<const float*>(jack_port_get_buffer(driver.voice_, frames)),
        static_cast<const float*>(jack_port_get_buffer(driver.sidechain_, frames)),
        static_cast<float*>(jack_port_get_buffer(driver.left_, frames)),
        static_cast<float*>(jack_port_get_buffer(driver.right_, frames)));
    pthread_setcancelstate(cancelState, nullptr);
    return 0;
}

void JackDriver::shutdownCallback(void* self)
{
    auto& driver = *static_cast<JackDriver*>(self);
    // The flag is stored before the descriptor is written, so a thread woken by the descriptor
    // finds `serverGone` already true.
    driver.serverGone_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(driver.shutdownEvent_, &one, sizeof one);
}

} // namespace Adapter
