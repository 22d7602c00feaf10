#pragma once

#include "MidiFile.h"
#include "Module.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Adapter {

/// What `tessaly render` was asked to do.
struct RenderOptions {
    std::string input;
    std::string output;
    std::string midiFile;
    std::string sidechainFile;
    std::vector<std::string> assignments; // "NAME=VALUE"
    std::string stateFile;
    std::string preset; // a preset file's path, or a factory or user preset's name
    std::string saveStateFile;
    double tempoBpm = 120.0;
    std::uint32_t blockFrames = 512;
    double tailSeconds = 0.0;
    /// A mono instance and a mono OUT; otherwise the instance and OUT are stereo, whatever the input.
    bool mono = false;
};

/// What a render reports as it goes: the seconds of OUT written, and of the whole OUT.
using RenderProgress = std::function<void(double doneSeconds, double totalSeconds)>;
/// A one-line notice for the user, without an ending: settings that cannot be heard, before the render
/// starts, and an output beyond full scale, once it is written.
using RenderNotice = std::function<void(const std::string& line)>;

/// Renders a voice file through one instance, offline and streaming: a block is read, its MIDI events
/// are sent, it is processed in place and written, and the module's timers move on by the block's audio
/// time. The reported latency is removed, so the output lines up with the input, and the tail is rendered
/// after the input ends. Everything the user gave (files, names, values) is checked before the instance
/// runs; OUT and the saved state are written beside their final names and renamed only once complete, so
/// a failure leaves every file as it was. Failures are AdapterErrors with a one-line message.
class FileBeside;

class OfflineRender {
public:
    /// A preset is applied over the state (or the defaults), and the `--set` values over both.
    static void Run(const Module& module, const RenderOptions& options, const RenderProgress& progress = {},
        const RenderNotice& notice = {});

    /// Reads the text given to `--tempo`, `--block` or `--tail` into `options`. Gives the mistake, saying what
    /// the option takes, when the text is no number in the option's range; empty when it is one.
    static std::string ReadNumberOption(const std::string& option, const std::string& text, RenderOptions& options);

    /// Where `--preset NAME` looks: the user's preset folder, then the module's factory presets.
    static std::vector<std::string> PresetFolders(const Module& module);

    /// The MIDI channel messages of a standard MIDI file, at their frames for `sampleRate`, in time order.
    using TimedEvent = MidiFile::TimedEvent;
    static std::vector<TimedEvent> ReadMidiFile(const std::string& path, double sampleRate);

    /// The file format for an output name, from its extension, keeping the input's encoding where the
    /// format can hold it. Throws AdapterError for an extension it does not know.
    static int OutputFormat(const std::string& path, int inputFormat, int channels, int sampleRate);

    /// The last step of a render: writes the state (when there is one to save) from `stateBytes`, then keeps
    /// OUT and the state together. Throws AdapterError, with OUT and the state as they were, when either
    /// cannot be written or kept.
    static void KeepOutputs(
        FileBeside& output, FileBeside* savedState, const std::function<std::vector<std::uint8_t>()>& stateBytes);
};

} // namespace Adapter
