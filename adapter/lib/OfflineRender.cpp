/*
 * Renders a sound file through a hosted instance of the module, block by block, into an output
 * file, with an optional side-chain, MIDI file, preset and starting state. Run first checks the
 * options and opens the inputs, then makes the instance, gives it its values, and feeds it until
 * the input, the tail and the instance's latency have passed through. Audio is written to a hidden
 * file, and KeepOutputs puts the results in place as the last step that can change them, so a
 * render that throws earlier never reaches it. Remarks that do not stop a render go to the notice
 * callback; failures are thrown as AdapterError.
 */
#include "OfflineRender.h"

#include "AdapterError.h"
#include "ContentInstaller.h"
#include "FileBeside.h"
#include "HostedInstance.h"
#include "MidiFile.h"
#include "Nearest.h"
#include "ParamTable.h"
#include "PresetFile.h"
#include "RenderAdvice.h"
#include "SavedState.h"
#include "SoundSource.h"
#include "WavHeader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace Adapter {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMaxBlockFrames = 65536;
// Ten minutes is far beyond any echo or reverberation; a tail of hours only fills the disk.
constexpr double kMaxTailSeconds = 600.0;
constexpr std::uint32_t kPlayingTransport = 2;

/// What `--block`, `--tail` and `--tempo` take, in words.
std::string NumberTaken(const std::string& option)
{
    if (option == "--block")
        return "1 to " + std::to_string(kMaxBlockFrames) + " frames";
    if (option == "--tail")
        return "0 to " + std::to_string(int(kMaxTailSeconds)) + " seconds";
    return "a number of beats per minute above 0";
}

// The one range test behind both ReadNumberOption and Run, so text and ready-made options meet the
// same limits. NaN fails every comparison here and is refused; a name other than --block or --tail
// gets the tempo rule.
bool NumberInRange(const std::string& option, double value)
{
    if (option == "--block")
        return value >= 1.0 && value <= double(kMaxBlockFrames);
    if (option == "--tail")
        return value >= 0.0 && value <= kMaxTailSeconds;
    return std::isfinite(value) && value > 0.0;
}

// "Take.WAV" gives ".wav"; a name without an extension gives an empty string, which OutputFormat
// refuses. The cast matters because tolower is undefined for negative characters, as bytes above
// 127 can be.
std::string lowerExtension(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

/// Puts the parameters that the module keeps in the user's settings file (the editor's options) back to the
/// values they had when the instance was made, as it goes: a `--set` of one holds for this render only.
class SettingsLeftAsFound {
public:
    // Takes the values at construction, so it has to be made before any assignment reaches the
    // instance.
    explicit SettingsLeftAsFound(const HostedInstance& hosted)
        : hosted_(hosted)
    {
        for (const ParamInfo& param : hosted.params().params())
            if (param.storage == ParamInfo::kSettingsFileStorage)
                found_.emplace_back(param.index, hosted.getParam(param.index));
    }
    ~SettingsLeftAsFound()
    {
        for (const auto& [index, value] : found_) {
            // The try is inside the loop so that one parameter that fails does not keep the others
            // from being restored, and no AdapterError leaves the destructor.
            try {
                if (hosted_.getParam(index) != value)
                    hosted_.setParam(index, value);
            } catch (const AdapterError&) {
                // The instance is going; one it no longer answers keeps what it has.
            }
        }
    }
    SettingsLeftAsFound(const SettingsLeftAsFound&) = delete;
    SettingsLeftAsFound& operator=(const SettingsLeftAsFound&) = delete;

private:
    // A reference, so the instance must outlive this object.
    const HostedInstance& hosted_;
    std::vector<std::pair<std::uint32_t, float>> found_;
};

} // namespace

std::vector<OfflineRender::TimedEvent> OfflineRender::ReadMidiFile(const std::string& path, double sampleRate)
{
    const std::vector<std::uint8_t> bytes = FileBeside::ReadAll(path, "MIDI file", MidiFile::kMaxBytes);
    try {
        // The parser's reason is a clause without the file's name; here it gains the path and
        // becomes the error type that the rest of the render throws.
        return MidiFile::Parse(bytes, sampleRate);
    } catch (const MidiFile::Damaged& damage) {
        throw AdapterError(
            "cannot read the MIDI file " + path + ": " + damage.what() + "; give a standard MIDI file (.mid)");
    }
}

// Picks the container from the name's extension and keeps the input's sample encoding where that
// container can hold it, else uses the fallback. A 16-bit PCM input stays 16-bit in .flac; a float
// input becomes 24-bit there, as FLAC holds no float samples; a PCM input written to .ogg becomes
// Vorbis.
int OfflineRender::OutputFormat(const std::string& path, int inputFormat, int channels, int sampleRate)
{
    const std::string extension = lowerExtension(path);
    int major = 0;
    int fallback = SF_FORMAT_PCM_24;
    if (extension == ".wav")
        major = SF_FORMAT_WAV;
    else if (extension == ".aif" || extension == ".aiff")
        major = SF_FORMAT_AIFF;
    else if (extension == ".flac")
        major = SF_FORMAT_FLAC;
    else if (extension == ".caf")
        major = SF_FORMAT_CAF;
    else if (extension == ".w64")
        major = SF_FORMAT_W64;
    else if (extension == ".ogg") {
        major = SF_FORMAT_OGG;
        fallback = SF_FORMAT_VORBIS;
    } else
        throw AdapterError(
            "cannot tell the format of " + path + "; end its name in .wav, .aif or .aiff, .flac, .ogg, .caf or .w64");

    SF_INFO check{};
    check.channels = channels;
    check.samplerate = sampleRate;
    // The mask leaves only the encoding, dropping the input's own container, so that the new one
    // can be combined with it. The order makes the input's encoding win.
    for (int subtype : {inputFormat & SF_FORMAT_SUBMASK, fallback}) {
        check.format = major | subtype;
        if (sf_format_check(&check))
            return check.format;
    }
    throw AdapterError(
        "cannot write " + path + " in its format at " + std::to_string(sampleRate) + " Hz; try a .wav name");
}

void OfflineRender::KeepOutputs(
    FileBeside& output, FileBeside* savedState, const std::function<std::vector<std::uint8_t>()>& stateBytes)
{
    // OUT is kept only with the state, so that a state that cannot be written leaves OUT as it was too.
    if (savedState) {
        // The state is fetched and written before either file is kept; if either step throws, the
        // keeping below is not reached. Without a state file, `stateBytes` is never called.
        savedState->write(stateBytes());
        FileBeside::KeepAll({&output, savedState});
    } else {
        output.keep();
    }
}

std::vector<std::string> OfflineRender::PresetFolders(const Module& module)
{
    return {ContentInstaller::UserPresetFolder(),
        module.folder() + "Content/" + ContentInstaller::kFactoryPresetFolderName};
}

// Returns an empty string on success and otherwise the message to show; `options` is changed only
// on success.
std::string OfflineRender::ReadNumberOption(const std::string& option, const std::string& text, RenderOptions& options)
{
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would make a good
    // number look bad.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    const std::string takes = option + " takes " + NumberTaken(option) + "; ";
    // The whole text must be used up: "512x" stops at the x and is refused, as is text with no
    // number at all. strtod itself accepts "inf" and "nan", which the last test turns away.
    if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        return takes + "\"" + text + "\" is not a number";
    if (!NumberInRange(option, value))
        return takes + text + " is outside";
    if (option == "--block") {
        // The range was checked above, so the cast below cannot overflow. "512.0" passes as 512,
        // while "512.5" is refused.
        if (value != std::floor(value))
            return takes + text + " is not a whole number";
        options.blockFrames = std::uint32_t(value);
    } else if (option == "--tail") {
        options.tailSeconds = value;
    } else {
        options.tempoBpm = value;
    }
    return {};
}

void OfflineRender::Run(
    const Module& module, const RenderOptions& options, const RenderProgress& progress, const RenderNotice& notice)
{
    // Options may also be filled in without ReadNumberOption, so the ranges are tested again. A
    // block of 0 frames, for one, would leave the render loop feeding nothing and never ending.
    for (const auto& [option, value] : {std::pair{"--block", double(options.blockFrames)},
             {"--tail", options.tailSeconds}, {"--tempo", options.tempoBpm}})
        if (!NumberInRange(option, value))
            throw AdapterError(option + (" takes " + NumberTaken(option)));

    // Every file is opened and every name and value checked before anything runs or is written.
    SoundSource input(options.input, "input");
    input.refuseRateTheModuleCannotRun();
    const SF_INFO inputInfo = input.info();
    const int sampleRate = inputInfo.samplerate;

    std::unique_ptr<SoundSource> sidechain;
    SF_INFO sideInfo{};
    if (!options.sidechainFile.empty()) {
        sidechain = std::make_unique<SoundSource>(options.sidechainFile, "side-chain");
        sideInfo = sidechain->info();
        // Each block asks both sources for the same number of frames, so they stay aligned in time
        // only at equal rates.
        if (sideInfo.samplerate != sampleRate)
            throw AdapterError("the side-chain runs at " + std::to_string(sideInfo.samplerate) + " Hz and the input at "
                + std::to_string(sampleRate) + " Hz; convert one to the other's rate");
    }

    std::vector<TimedEvent> events;
    if (!options.midiFile.empty()) {
        std::error_code error;
        if (!fs::exists(options.midiFile, error))
            throw AdapterError("the MIDI file " + options.midiFile + " does not exist");
        events = ReadMidiFile(options.midiFile, sampleRate);
    }

    const int outputChannels = options.mono ? 1 : 2;
    const int outputFormat = OutputFormat(options.output, inputInfo.format, outputChannels, sampleRate);
    std::vector<std::uint8_t> state;
    if (!options.stateFile.empty()) {
        state = FileBeside::ReadAll(options.stateFile, "state file", HostedInstance::kMaxStateBytes);
        // A state begins with its length; a preset is XML text.
        if (!state.empty() && state.front() == '<')
            throw AdapterError(options.stateFile + " is a preset, not a state; give it with --preset");
    }

    // Both targets are checked and their hidden files made before the render, which may take minutes.
    FileBeside::CheckWritable(options.output, "output");
    // An empty path is an option that was not given and is skipped below.
    const std::pair<const std::string*, const char*> read[] = {{&options.input, "the input"},
        {&options.sidechainFile, "the side-chain"}, {&options.midiFile, "the MIDI file"}};
    for (const auto& [path, role] : read)
        if (!path->empty() && FileBeside::SameFile(options.output, *path))
            throw AdapterError(
                "OUT " + options.output + " is " + role + ", which the render reads; give OUT a name of its own");
    if (!options.saveStateFile.empty()) {
        FileBeside::CheckWritable(options.saveStateFile, "state file");
        // The file given as the starting state is not in this list: its bytes are already held in
        // `state`, so this check lets a run save over the state it started from.
        const std::pair<const std::string*, const char*> kept[] = {{&options.input, "the input"},
            {&options.sidechainFile, "the side-chain"}, {&options.midiFile, "the MIDI file"}, {&options.output, "OUT"}};
        for (const auto& [path, role] : kept)
            if (!path->empty() && FileBeside::SameFile(options.saveStateFile, *path))
                throw AdapterError("--save-state " + options.saveStateFile + " is " + role
                    + "; save the state under a name of its own");
    }
    FileBeside output(options.output);
    std::unique_ptr<FileBeside> savedState;
    if (!options.saveStateFile.empty())
        savedState = std::make_unique<FileBeside>(options.saveStateFile);

    // What cannot be installed (a read-only documents folder, say) is said, and the render goes on with what
    // there is: a preset it is given is found among the factory's as well.
    std::string notInstalled;
    ContentInstaller::InstallForUser(module.folder() + "Content", &notInstalled);
    if (notice && !notInstalled.empty())
        notice(notInstalled + "; rendering without it");
    std::unique_ptr<PresetFile> preset;
    PresetFile::Located presetFound;
    if (!options.preset.empty()) {
        presetFound = PresetFile::Locate(options.preset, PresetFolders(module));
        preset = std::make_unique<PresetFile>(PresetFile::Read(presetFound.path));
    }

    InstanceOptions instanceOptions;
    instanceOptions.sampleRate = float(sampleRate);
    instanceOptions.channelConfig = options.mono ? TESSALY_CHANNELS_MONO : TESSALY_CHANNELS_STEREO;
    HostedInstance hosted(module, instanceOptions);
    const ParamTable& params = hosted.params();
    // Its place matters: after `hosted`, so that it is destroyed first and can still set
    // parameters, and before startWith, so that it records the values from before the preset and
    // --set.
    const SettingsLeftAsFound userSettings(hosted);
    // The preset's values go first, so that what was given with --set wins.
    std::vector<std::string> assignments = preset ? preset->assignments(params) : std::vector<std::string>{};
    assignments.insert(assignments.end(), options.assignments.begin(), options.assignments.end());
    hosted.startWith(state, options.stateFile, assignments);
    hosted.pump(0);
    // Read after the state and the assignments are in, then taken as fixed: both the number of
    // frames to feed and the number to drop at the start depend on it.
    const std::uint64_t latency = hosted.latency();

    const RenderAdvice::ValueOf valueOf = [&hosted](const ParamInfo& param) { return hosted.getParam(param.index); };
    if (notice) {
        std::vector<const ParamInfo*> given;
        // Only what the user set by hand is listed here, not the preset's values, which are in
        // `assignments` too.
        for (const auto& [param, value] : params.resolveAssignments(options.assignments))
            given.push_back(param);
        const bool notes = std::any_of(events.begin(), events.end(), [](const TimedEvent& event) {
            // The status byte is on top, so a note on for the third channel, 0x923C6400, shifts
            // down to 0x9. The cast comes first because a status of 0x80 or more makes the message
            // negative, and a signed shift would bring in sign bits.
            return (std::uint32_t(event.message) >> 28) == 0x9; // a note on
        });
        for (const std::string& line :
            RenderAdvice::Unheard(params, valueOf, given, notes ? options.midiFile : "", options.sidechainFile))
            notice(line);
        if (!presetFound.othersOfTheName.empty())
            notice("--preset " + options.preset + " plays " + presetFound.path + "; "
                + Nearest::QuotedList(presetFound.othersOfTheName)
                + (presetFound.othersOfTheName.size() > 1 ? " have" : " has")
                + " the same name: give --preset the whole name for "
                + (presetFound.othersOfTheName.size() > 1 ? "one of those" : "that one"));
        if (preset && !preset->choicesBeyondParameters().empty()) {
            // Choices the same as those the instance holds already change nothing, as an editor saves them all.
            const std::map<std::string, std::string> held = SavedState::ElementExtraBytes(hosted.saveState());
            const bool differ = std::any_of(preset->choicesBeyondParameters().begin(),
                preset->choicesBeyondParameters().end(), [&held](const auto& choice) {
                    // A choice the instance does not hold at all counts as different, just as an
                    // unequal one does.
                    const auto found = held.find(choice.first);
                    return found == held.end() || !SavedState::SameChoices(choice.second, found->second);
                });
            if (differ)
                notice(std::string("the preset's patch and curve choices are not applied by render, only its values; ")
                    + (options.stateFile.empty() ? "the defaults play" : "those of the state play"));
        }
    }
    SF_INFO outputInfo{};
    outputInfo.samplerate = sampleRate;
    outputInfo.channels = outputChannels;
    outputInfo.format = outputFormat;
    SoundFile writer(output.path(), SFM_WRITE, outputInfo);
    if (!writer)
        throw AdapterError("cannot write " + options.output + "; check that its folder exists and may be written");
    // Samples beyond full scale are then clamped when converted to an integer format; without this
    // they could wrap round to the opposite sign.
    sf_command(writer.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    // The header's length bounds the blocks, so that a whole file is cut into the same blocks whichever way it
    // is read; where the data ends sooner, the render ends that much sooner.
    const std::uint64_t tailFrames = std::uint64_t(std::llround(options.tailSeconds * sampleRate));
    // `outputFrames` is what gets written and `feedFrames` what must be processed to obtain it,
    // longer by the latency. At 48000 Hz, 10 seconds of input, a 2 second tail and a latency of
    // 512 give 576000 frames to write and 576512 to feed.
    std::uint64_t outputFrames = 0, feedFrames = 0;
    const auto renderFor = [&](std::uint64_t inputFrames) {
        outputFrames = inputFrames + tailFrames;
        feedFrames = outputFrames + latency;
    };
    // A negative length is raised to 0 first, as the cast would turn it into an enormous count.
    renderFor(std::uint64_t(std::max<sf_count_t>(input.claimedFrames(), 0)));

    const std::uint32_t block = options.blockFrames;
    const std::uint32_t channelCount = hosted.channelCount();
    std::vector<std::vector<float>> channels(channelCount, std::vector<float>(block));
    std::vector<float*> channelPointers(channelCount);
    const std::uint32_t sideChannels = sidechain ? std::uint32_t(sideInfo.channels) : 0;
    std::vector<std::vector<float>> side(sideChannels, std::vector<float>(block));
    std::vector<float*> sidePointers(sideChannels);
    std::vector<float> outInterleaved(std::size_t(block) * channelCount);
    std::vector<std::int32_t> messages, offsets;
    // Room for all events at once, so the loop's push_back calls never reallocate, however many
    // events fall in one block.
    messages.reserve(events.size());
    offsets.reserve(events.size());

    TessalyTimeInfo time{};
    time.tempo = options.tempoBpm;
    time.transportState = kPlayingTransport;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.samplePositionValid = 1;

    ClipCount clips;
    std::size_t nextEvent = 0;
    std::uint64_t fed = 0, written = 0;
    double pendingMilliseconds = 0.0;
    while (fed < feedFrames) {
        // The last block is shorter where the total is no multiple of the block size.
        const std::uint32_t frames = std::uint32_t(std::min<std::uint64_t>(block, feedFrames - fed));
        const bool endedBefore = input.ended();
        input.readBlock(frames, channels);
        if (input.ended() && !endedBefore) {
            // Runs once, in the block where the input turns out to have ended, and replaces the
            // header's length by the count really read. The loop condition sees the new total, so
            // the tail follows the real end of the sound.
            renderFor(input.framesRead());
            if (const std::string line = input.shortfall("rendered what is there"); notice && !line.empty())
                notice(line);
        }
        if (sidechain)
            sidechain->readBlock(frames, side);
        // Processing is in place: `channels` holds the input before the call and the instance's
        // output after it.
        for (std::uint32_t c = 0; c < channelCount; ++c)
            channelPointers[c] = channels[c].data();
        for (std::uint32_t c = 0; c < sideChannels; ++c)
            sidePointers[c] = side[c].data();

        messages.clear();
        offsets.clear();
        // Events are in time order, so one index that only moves forward is enough. With 1024
        // frames fed and a block of 512, an event at frame 1100 goes out at offset 76, and one at
        // 1536 waits for the next block.
        while (nextEvent < events.size() && events[nextEvent].frame < fed + frames) {
            messages.push_back(events[nextEvent].message);
            // The comparison guards the unsigned subtraction, which would wrap for an event before
            // the block's start.
            offsets.push_back(std::int32_t(events[nextEvent].frame > fed ? events[nextEvent].frame - fed : 0));
            ++nextEvent;
        }

        time.samplePosition = double(fed);
        hosted.process(frames, channelPointers.data(), sideChannels ? sidePointers.data() : nullptr, sideChannels, time,
            messages.data(), offsets.data(), std::uint32_t(messages.size()));

        // The first `latency` frames are the instance's delay, not the input's start.
        const std::uint64_t skip = fed < latency ? std::min<std::uint64_t>(latency - fed, frames) : 0;
        // With a latency of 700 and blocks of 512, the first block is dropped whole; the second
        // skips 188 frames and keeps 324. The second limit stops the output at its intended
        // length.
        const std::uint64_t keep = std::min<std::uint64_t>(frames - skip, outputFrames - written);
        for (std::uint64_t i = 0; i < keep; ++i)
            for (std::uint32_t c = 0; c < channelCount; ++c)
                outInterleaved[i * channelCount + c] = channels[c][skip + i];
        // Counted on the float samples before the writer clamps them, and only on frames that
        // reach the file.
        clips.add(outInterleaved.data(), std::size_t(keep) * channelCount);
        // Nothing is written while a whole block is still latency. A count short of `keep` is a
        // failed write, such as on a full disk.
        if (keep > 0 && sf_writef_float(writer.get(), outInterleaved.data(), sf_count_t(keep)) != sf_count_t(keep))
            throw AdapterError("writing " + options.output + " failed; check the free space and try again");
        written += keep;
        fed += frames;

        // Offline, the module's timers follow the audio: loads it has started finish at their audio time.
        pendingMilliseconds += 1000.0 * frames / sampleRate;
        // The pump takes whole milliseconds, so the fraction is carried over and the timers do not
        // drift from the audio. Blocks of 512 frames at 48000 Hz last 10.67 ms: the first pumps
        // 10, the second 11, with about 0.33 left over.
        const std::uint32_t whole = std::uint32_t(pendingMilliseconds);
        pendingMilliseconds -= whole;
        hosted.pump(whole);

        if (progress)
            progress(double(written) / sampleRate, double(outputFrames) / sampleRate);
    }
    // Closed before the header is amended through the path and before the file is kept, so that
    // everything buffered is on disk by then.
    writer.close();
    // The library's float WAV header lacks the format extension that readers look for.
    if ((outputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && !WavHeader::AddFormatExtension(output.path()))
        throw AdapterError("could not finish writing the output; check the free space and try again");

    KeepOutputs(output, savedState.get(), [&hosted] { return hosted.saveState(); });
    if (const std::string warning = RenderAdvice::ClipWarning(options.output, clips, params, valueOf);
        notice && !warning.empty())
        notice(warning);
}

} // namespace Adapter
