#pragma once

// The product as the benchmarks play it: the module loaded once into a scratch home with the factory
// content, ten seconds of spoken words at 48 kHz, and the settings of each case. Main thread only.

#include "HostedInstance.h"
#include "Module.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Bench {

constexpr float kSampleRate = 48000.0f;

/// The notes of the chord that the cases strike at the start and hold: A3, C4, E4.
constexpr std::uint8_t kChordNotes[3] = {57, 60, 64};

/// The module (the build's own, or the one TESSALY_MODULE names), loaded once. The settings and the content
/// live in a scratch home, which gets the factory content as a user's first run would.
const Adapter::Module& productModule();

/// Ten seconds of spoken words at 48 kHz, made once with espeak-ng; a swept tone when it is missing.
const std::vector<float>& speech();

/// Ten seconds at 48 kHz of one of `tools/bench-voices`' recorded voices (female, male, sung, or speech, the
/// synthetic phrase of `speech`), or of any sound file given by its path; made once a run. Throws
/// std::runtime_error when the voice cannot be made.
const std::vector<float>& voice(const std::string& name);

struct Setting {
    const char* name;
    float value;
};

/// The corrected lead alone: its wet share at full, every voice mode off, a chromatic scale.
const std::vector<Setting>& leadOnly();
/// The lead and two harmony voices at full, the other modes off.
const std::vector<Setting>& leadAndHarmony();
/// Every mode and effect on, the modes played from MIDI.
const std::vector<Setting>& everything();

/// A started stereo instance at 48 kHz with `settings`; the names the module does not list are added to
/// `missing` (and skipped).
std::unique_ptr<Adapter::HostedInstance> makeInstance(const std::vector<Setting>& settings, std::string& missing);

/// Copies `frames` samples of `voice` from `from` on into `out`, going round to its start, and gives the
/// position after them.
std::size_t copyLooped(const std::vector<float>& voice, std::size_t from, std::uint32_t frames, float* out);

/// Feeds an instance blocks of a voice (the speech unless told otherwise, or silence) on both channels, and
/// strikes the chord in the first block and holds it.
class Player {
public:
    Player(Adapter::HostedInstance& hosted, std::uint32_t blockFrames, const std::vector<float>& voice = speech());

    /// One block; `silent` feeds zeros.
    void block(bool silent);
    /// The left channel of the last block played.
    const float* output() const { return left_.data(); }

private:
    Adapter::HostedInstance* hosted_;
    const std::vector<float>* voice_;
    std::vector<float> left_, right_;
    TessalyTimeInfo time_{};
    std::size_t position_ = 0;
    bool chordStruck_ = false;
};

} // namespace Bench
