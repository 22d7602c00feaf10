#pragma once

#include "dsp/voice/SynthVoiceController.h"

#include <array>
#include <string>
#include <vector>

namespace TestSupport {

/// Voices for a synth voice controller that only record what they are told. A started voice sounds
/// (state 0), a released one releases (1) and a quickly stopped one releases until a test calls
/// `silence`. Retries come after 480 samples (10 ms at 48 kHz).
class FakeVoiceDelegate final : public Instrument::SynthVoiceController::Delegate {
public:
    static constexpr unsigned kMaxVoices = 16;
    static constexpr int kRetrySamples = 480;

    struct Call {
        std::string what;
        unsigned voice = 0;
        unsigned note = 0;
        unsigned velocity = 0;
        unsigned offset = 0;
        bool operator==(const Call&) const = default;
    };

    FakeVoiceDelegate() { states.fill(2); }

    unsigned voiceState(unsigned voice) override { return states[voice]; }
    void startVoice(unsigned voice, unsigned note, unsigned velocity, unsigned offset) override
    {
        states[voice] = 0;
        notes[voice] = note;
        started[voice] = true;
        calls.push_back({"start", voice, note, velocity, offset});
    }
    void releaseVoice(unsigned voice, unsigned velocity, unsigned offset) override
    {
        if (states[voice] == 0)
            states[voice] = 1;
        calls.push_back({"release", voice, 0, velocity, offset});
    }
    void stopVoiceQuickly(unsigned voice) override
    {
        states[voice] = 1;
        calls.push_back({"stop", voice, 0, 0, 0});
    }
    void allVoicesOff() override
    {
        states.fill(2);
        calls.push_back({"all off", 0, 0, 0, 0});
    }
    int pendingRetryDelay() override { return kRetrySamples; }
    void pitchWheel(float bend, unsigned offset) override { bends.push_back(bend); }
    void modWheel(float value, unsigned offset) override { mods.push_back(value); }
    checked_value<unsigned int> currentNote(unsigned voice) override
    {
        return checked_value<unsigned int>(notes[voice], started[voice]);
    }

    void silence(unsigned voice) { states[voice] = 2; }

    std::array<unsigned, kMaxVoices> states{};
    std::array<unsigned, kMaxVoices> notes{};
    std::array<bool, kMaxVoices> started{};
    std::vector<Call> calls;
    std::vector<float> bends;
    std::vector<float> mods;
};

} // namespace TestSupport
