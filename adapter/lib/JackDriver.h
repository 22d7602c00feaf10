#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct _jack_client;
struct _jack_port;

namespace Adapter {

class LiveProcessor;

/// Tessaly as a client of a running JACK server: a voice, a side-chain and a MIDI input and a stereo
/// output. The server's process thread runs each block through a LiveProcessor. It never starts a server
/// of its own. Main thread, except the callbacks, which are the server's.
class JackDriver {
public:
    static constexpr const char* kVoicePort = "voice_in";
    static constexpr const char* kSidechainPort = "sidechain_in";
    static constexpr const char* kMidiPort = "midi_in";
    static constexpr const char* kLeftPort = "out_left";
    static constexpr const char* kRightPort = "out_right";

    /// Connects to the server that JACK_DEFAULT_SERVER names (else the default one) and registers the
    /// ports. Null, with the reason in `whyNot`, when no server answers.
    static std::unique_ptr<JackDriver> Connect(const std::string& clientName, std::string& whyNot);
    ~JackDriver();
    JackDriver(const JackDriver&) = delete;
    JackDriver& operator=(const JackDriver&) = delete;

    double sampleRate() const;
    /// The frames of each block the server asks for.
    std::uint32_t blockFrames() const;
    /// The name the server gave the client (another instance may have taken the one asked for).
    std::string clientName() const;

    /// Starts the blocks and joins the outputs to the first two playback ports, when there are some.
    /// Throws AdapterError when the server refuses to activate the client.
    void start(LiveProcessor& processor);
    /// Stops the blocks; after it returns no block runs. Also done on destruction.
    void stop();

    /// Readable once the server has gone away; from then on no block runs.
    int shutdownDescriptor() const { return shutdownEvent_; }
    bool serverGone() const { return serverGone_.load(std::memory_order_acquire); }

private:
    JackDriver() = default;
    static int processCallback(std::uint32_t frames, void* self);
    static void shutdownCallback(void* self);

    _jack_client* client_ = nullptr;
    _jack_port* voice_ = nullptr;
    _jack_port* sidechain_ = nullptr;
    _jack_port* midi_ = nullptr;
    _jack_port* left_ = nullptr;
    _jack_port* right_ = nullptr;
    LiveProcessor* processor_ = nullptr;
    bool active_ = false;
    int shutdownEvent_ = -1;
    std::atomic<bool> serverGone_{false};
};

} // namespace Adapter
