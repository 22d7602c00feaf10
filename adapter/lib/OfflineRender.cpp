#include "OfflineRender.h"

#include "AdapterError.h"
#include "ContentInstaller.h"
#include "FileBeside.h"
#include "ParamTable.h"
#include "HostedInstance.h"
#include "MidiFile.h"
#include "Nearest.h"
#include "PresetFile.h"
#include "RenderAdvice.h"
#include "SavedState.h"
#include "Unreadable.h"
#include "WavHeader.h"

#include <sndfile.h>

#include <algorithm>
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

/// An open sound file, closed on every way out.
class SoundFile {
public:
    SoundFile(const std::string& path, int mode, SF_INFO& info)
        : file_(sf_open(path.c_str(), mode, &info))
    {
    }
    ~SoundFile()
    {
        if (file_)
            sf_close(file_);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    void close()
    {
        if (file_ && sf_close(file_) != 0) {
            file_ = nullptr;
            throw AdapterError("could not finish writing the output; check the free space and try again");
        }
        file_ = nullptr;
    }

private:
    SNDFILE* file_;
};

std::string lowerExtension(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

SF_INFO openForReading(const std::string& path, const char* role, std::unique_ptr<SoundFile>& file)
{
    SF_INFO info{};
    file = std::make_unique<SoundFile>(path, SFM_READ, info);
    if (!*file)
        throw AdapterError("the " + std::string(role) + " " + path + " " + WhyUnreadable(path) +
                           "; give a WAV, AIFF, FLAC or Ogg file");
    if (info.channels < 1 || info.channels > 2)
        throw AdapterError("the " + std::string(role) + " " + path + " has " + std::to_string(info.channels) +
                           " channels; give a mono or stereo file");
    return info;
}

/// The length in frames that a file's header gives where the data is shorter: libsndfile counts only the
/// frames that are there for a WAV or AIFF file cut short, and says in its log what the header claimed.
/// `frames` otherwise.
sf_count_t headerFrames(SoundFile& file, sf_count_t frames)
{
    std::string log(16384, '\0');
    sf_command(file.get(), SFC_GET_LOG_INFO, log.data(), int(log.size()));
    log.resize(std::strlen(log.c_str()));
    // AIFF: "*** Frame count read from 'COMM' chunk (441000) not equal to ...".
    long long count = 0;
    if (const std::size_t at = log.find("Frame count read from 'COMM' chunk ("); at != std::string::npos &&
        std::sscanf(log.c_str() + at, "Frame count read from 'COMM' chunk (%lld)", &count) == 1 && count > frames)
        return sf_count_t(count);
    // WAV and the rest: "data : 882000 (should be 956)", bytes given against bytes there.
    for (const char* chunk : {"\ndata : ", "\nSSND : "}) {
        const std::size_t at = log.find(chunk);
        long long given = 0, there = 0;
        if (at != std::string::npos &&
            std::sscanf(log.c_str() + at + std::strlen(chunk), "%lld (should be %lld)", &given, &there) == 2 &&
            there >= 0 && given > there)
            return there == 0 ? std::max<sf_count_t>(frames, 1)
                              : sf_count_t(double(frames) * double(given) / double(there));
    }
    return frames;
}

std::string secondsText(std::uint64_t frames, int sampleRate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s", double(frames) / double(sampleRate));
    return text;
}

/// Puts the parameters that the module keeps in the user's settings file (the editor's options) back to the
/// values they had when the instance was made, as it goes: a `--set` of one holds for this render only.
class SettingsLeftAsFound {
public:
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
    const HostedInstance& hosted_;
    std::vector<std::pair<std::uint32_t, float>> found_;
};

/// A sound file read block by block to where its data ends, whatever its header claims. A read that
/// comes up short, or fails partway (a damaged or cut file, one cut while we read it), is the end.
class SoundSource {
public:
    SoundSource(const std::string& path, const char* role)
        : path_(path), role_(role)
    {
        info_ = openForReading(path, role, file_);
        claimed_ = headerFrames(*file_, info_.frames);
    }

    const SF_INFO& info() const { return info_; }
    /// The frames the header gives, at least the frames there; SF_COUNT_MAX where the file marks no end.
    sf_count_t claimedFrames() const { return claimed_; }
    bool ended() const { return ended_; }
    /// The frames read so far; all the frames there are, once ended.
    std::uint64_t framesRead() const { return read_; }

    /// Reads up to `frames` frames into per-channel buffers, zero beyond the end; returns the frames read.
    std::uint32_t readBlock(std::uint32_t frames, std::vector<std::vector<float>>& channels)
    {
        const int fileChannels = info_.channels;
        std::uint32_t got = 0;
        if (!ended_) {
            interleaved_.resize(std::size_t(frames) * std::size_t(fileChannels));
            const sf_count_t read = sf_readf_float(file_->get(), interleaved_.data(), frames);
            failed_ = read < 0 || sf_error(file_->get()) != SF_ERR_NO_ERROR;
            got = failed_ ? 0 : std::uint32_t(read);
            read_ += got;
            ended_ = failed_ || got < frames;
        }
        for (std::size_t c = 0; c < channels.size(); ++c) {
            // A mono file feeds every channel; a stereo file feeds a mono instance its left channel.
            const int source = std::min<int>(int(c), fileChannels - 1);
            for (std::uint32_t i = 0; i < frames; ++i)
                channels[c][i] =
                    i < got ? interleaved_[std::size_t(i) * std::size_t(fileChannels) + std::size_t(source)] : 0.0f;
        }
        return got;
    }

    /// Once ended, what to tell the user when the data stopped before its header said it would; empty
    /// when the file was whole.
    std::string shortfall() const
    {
        const int rate = info_.samplerate;
        const std::string at = "the " + role_ + " " + path_ + " ends at " + secondsText(read_, rate);
        if (failed_)
            return at + ", where it cannot be read further (it is damaged or cut short); rendered what is before it";
        if (claimed_ == SF_COUNT_MAX)
            return at + " with no end marked: it is cut short; rendered what is there";
        if (read_ < std::uint64_t(std::max<sf_count_t>(claimed_, 0)))
            return at + ", before the " + secondsText(std::uint64_t(claimed_), rate) +
                   " its header gives: it is cut short; rendered what is there";
        return {};
    }

private:
    std::string path_;
    std::string role_;
    std::unique_ptr<SoundFile> file_;
    SF_INFO info_{};
    sf_count_t claimed_ = 0;
    std::vector<float> interleaved_;
    std::uint64_t read_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

} // namespace

std::vector<OfflineRender::TimedEvent> OfflineRender::ReadMidiFile(const std::string& path, double sampleRate)
{
    const std::vector<std::uint8_t> bytes = FileBeside::ReadAll(path, "MIDI file", MidiFile::kMaxBytes);
    try {
        return MidiFile::Parse(bytes, sampleRate);
    } catch (const MidiFile::Damaged& damage) {
        throw AdapterError("cannot read the MIDI file " + path + ": " + damage.what() +
                           "; give a standard MIDI file (.mid)");
    }
}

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
        throw AdapterError("cannot tell the format of " + path
            + "; end its name in .wav, .aif or .aiff, .flac, .ogg, .caf or .w64");

    SF_INFO check{};
    check.channels = channels;
    check.samplerate = sampleRate;
    for (int subtype : {inputFormat & SF_FORMAT_SUBMASK, fallback}) {
        check.format = major | subtype;
        if (sf_format_check(&check))
            return check.format;
    }
    throw AdapterError("cannot write " + path + " in its format at " + std::to_string(sampleRate) +
                       " Hz; try a .wav name");
}

void OfflineRender::KeepOutputs(FileBeside& output, FileBeside* savedState,
                                const std::function<std::vector<std::uint8_t>()>& stateBytes)
{
    // OUT is kept only with the state, so that a state that cannot be written leaves OUT as it was too.
    if (savedState) {
        savedState->write(stateBytes());
        FileBeside::KeepAll({&output, savedState});
    } else {
        output.keep();
    }
}

std::vector<std::string> OfflineRender::PresetFolders(const Module& module)
{
    return {ContentInstaller::UserPresetFolder(), module.folder() + "Content/" + ContentInstaller::kFactoryPresetFolderName};
}

void OfflineRender::Run(const Module& module, const RenderOptions& options, const RenderProgress& progress,
                        const RenderNotice& notice)
{
    if (options.blockFrames < 1 || options.blockFrames > kMaxBlockFrames)
        throw AdapterError("--block takes 1 to " + std::to_string(kMaxBlockFrames) + " frames");
    if (!std::isfinite(options.tailSeconds) || options.tailSeconds < 0.0 || options.tailSeconds > kMaxTailSeconds)
        throw AdapterError("--tail takes 0 to " + std::to_string(int(kMaxTailSeconds)) + " seconds");
    if (!std::isfinite(options.tempoBpm) || options.tempoBpm <= 0.0)
        throw AdapterError("--tempo takes a number of beats per minute above 0");

    // Every file is opened and every name and value checked before anything runs or is written.
    SoundSource input(options.input, "input");
    const SF_INFO inputInfo = input.info();
    const int sampleRate = inputInfo.samplerate;
    if (sampleRate < TESSALY_LOWEST_SAMPLE_RATE || sampleRate > TESSALY_HIGHEST_SAMPLE_RATE)
        throw AdapterError("the input " + options.input + " runs at " + std::to_string(sampleRate) + " Hz, and Tessaly runs at "
            + std::to_string(int(TESSALY_LOWEST_SAMPLE_RATE)) + " to " + std::to_string(int(TESSALY_HIGHEST_SAMPLE_RATE))
            + " Hz; convert it to one of those rates (48000 Hz, say)");

    std::unique_ptr<SoundSource> sidechain;
    SF_INFO sideInfo{};
    if (!options.sidechainFile.empty()) {
        sidechain = std::make_unique<SoundSource>(options.sidechainFile, "side-chain");
        sideInfo = sidechain->info();
        if (sideInfo.samplerate != sampleRate)
            throw AdapterError("the side-chain runs at " + std::to_string(sideInfo.samplerate) + " Hz and the input at " +
                               std::to_string(sampleRate) + " Hz; convert one to the other's rate");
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
    const std::pair<const std::string*, const char*> read[] = {
        {&options.input, "the input"}, {&options.sidechainFile, "the side-chain"}, {&options.midiFile, "the MIDI file"}};
    for (const auto& [path, role] : read)
        if (!path->empty() && FileBeside::SameFile(options.output, *path))
            throw AdapterError("OUT " + options.output + " is " + role + ", which the render reads; give OUT a name of its own");
    if (!options.saveStateFile.empty()) {
        FileBeside::CheckWritable(options.saveStateFile, "state file");
        const std::pair<const std::string*, const char*> kept[] = {{&options.input, "the input"},
            {&options.sidechainFile, "the side-chain"}, {&options.midiFile, "the MIDI file"}, {&options.output, "OUT"}};
        for (const auto& [path, role] : kept)
            if (!path->empty() && FileBeside::SameFile(options.saveStateFile, *path))
                throw AdapterError("--save-state " + options.saveStateFile + " is " + role +
                                   "; save the state under a name of its own");
    }
    FileBeside output(options.output);
    std::unique_ptr<FileBeside> savedState;
    if (!options.saveStateFile.empty())
        savedState = std::make_unique<FileBeside>(options.saveStateFile);

    // What cannot be installed (a read-only documents folder, say) is said, and the render goes on with what
    // there is: a preset it is given is found among the factory's as well.
    std::vector<std::string> notInstalled;
    ContentInstaller::InstallForUser(module.folder() + "Content", &notInstalled);
    for (const std::string& line : notInstalled)
        if (notice)
            notice(line + "; rendering without it");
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
    const SettingsLeftAsFound userSettings(hosted);
    // The preset's values go first, so that what was given with --set wins.
    std::vector<std::string> assignments = preset ? preset->assignments(params) : std::vector<std::string>{};
    assignments.insert(assignments.end(), options.assignments.begin(), options.assignments.end());
    hosted.startWith(state, options.stateFile, assignments);
    hosted.pump(0);
    const std::uint64_t latency = hosted.latency();

    const RenderAdvice::ValueOf valueOf = [&hosted](const ParamInfo& param) { return hosted.getParam(param.index); };
    if (notice) {
        std::vector<const ParamInfo*> given;
        for (const auto& [param, value] : params.resolveAssignments(options.assignments))
            given.push_back(param);
        const bool notes = std::any_of(events.begin(), events.end(), [](const TimedEvent& event) {
            return (std::uint32_t(event.message) >> 28) == 0x9; // a note on
        });
        for (const std::string& line : RenderAdvice::Unheard(
                 params, valueOf, given, notes ? options.midiFile : "", options.sidechainFile))
            notice(line);
        if (!presetFound.othersOfTheName.empty())
            notice("--preset " + options.preset + " plays " + presetFound.path + "; "
                + Nearest::QuotedList(presetFound.othersOfTheName) + (presetFound.othersOfTheName.size() > 1 ? " have" : " has")
                + " the same name: give --preset the whole name for " + (presetFound.othersOfTheName.size() > 1 ? "one of those" : "that one"));
        if (preset && !preset->choicesBeyondParameters().empty()) {
            // Choices the same as those the instance holds already change nothing, as an editor saves them all.
            const std::map<std::string, std::string> held = SavedState::ElementExtraBytes(hosted.saveState());
            const bool differ = std::any_of(preset->choicesBeyondParameters().begin(),
                preset->choicesBeyondParameters().end(), [&held](const auto& choice) {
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
    sf_command(writer.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);

    // The header's length bounds the blocks, so that a whole file is cut into the same blocks whichever way it
    // is read; where the data ends sooner, the render ends that much sooner.
    const std::uint64_t tailFrames = std::uint64_t(std::llround(options.tailSeconds * sampleRate));
    std::uint64_t outputFrames = 0, feedFrames = 0;
    const auto renderFor = [&](std::uint64_t inputFrames) {
        outputFrames = inputFrames + tailFrames;
        feedFrames = outputFrames + latency;
    };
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
        const std::uint32_t frames = std::uint32_t(std::min<std::uint64_t>(block, feedFrames - fed));
        const bool endedBefore = input.ended();
        input.readBlock(frames, channels);
        if (input.ended() && !endedBefore) {
            renderFor(input.framesRead());
            if (const std::string line = input.shortfall(); notice && !line.empty())
                notice(line);
        }
        if (sidechain)
            sidechain->readBlock(frames, side);
        for (std::uint32_t c = 0; c < channelCount; ++c)
            channelPointers[c] = channels[c].data();
        for (std::uint32_t c = 0; c < sideChannels; ++c)
            sidePointers[c] = side[c].data();

        messages.clear();
        offsets.clear();
        while (nextEvent < events.size() && events[nextEvent].frame < fed + frames) {
            messages.push_back(events[nextEvent].message);
            offsets.push_back(std::int32_t(events[nextEvent].frame > fed ? events[nextEvent].frame - fed : 0));
            ++nextEvent;
        }

        time.samplePosition = double(fed);
        hosted.process(frames, channelPointers.data(), sideChannels ? sidePointers.data() : nullptr, sideChannels,
                        time, messages.data(), offsets.data(), std::uint32_t(messages.size()));

        // The first `latency` frames are the instance's delay, not the input's start.
        const std::uint64_t skip = fed < latency ? std::min<std::uint64_t>(latency - fed, frames) : 0;
        const std::uint64_t keep = std::min<std::uint64_t>(frames - skip, outputFrames - written);
        for (std::uint64_t i = 0; i < keep; ++i)
            for (std::uint32_t c = 0; c < channelCount; ++c)
                outInterleaved[i * channelCount + c] = channels[c][skip + i];
        clips.add(outInterleaved.data(), std::size_t(keep) * channelCount);
        if (keep > 0 && sf_writef_float(writer.get(), outInterleaved.data(), sf_count_t(keep)) != sf_count_t(keep))
            throw AdapterError("writing " + options.output + " failed; check the free space and try again");
        written += keep;
        fed += frames;

        // Offline, the module's timers follow the audio: loads it has started finish at their audio time.
        pendingMilliseconds += 1000.0 * frames / sampleRate;
        const std::uint32_t whole = std::uint32_t(pendingMilliseconds);
        pendingMilliseconds -= whole;
        hosted.pump(whole);

        if (progress)
            progress(double(written) / sampleRate, double(outputFrames) / sampleRate);
    }
    writer.close();
    // The library's float WAV header lacks the format extension that readers look for.
    if ((outputFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && !WavHeader::AddFormatExtension(output.path()))
        throw AdapterError("could not finish writing the output; check the free space and try again");

    KeepOutputs(output, savedState.get(), [&hosted] { return hosted.saveState(); });
    if (const std::string warning = RenderAdvice::ClipWarning(options.output, clips, params, valueOf); notice && !warning.empty())
        notice(warning);
}

} // namespace Adapter
