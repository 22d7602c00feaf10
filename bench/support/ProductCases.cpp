/*
 * Prepares what a benchmark feeds to the hosted audio module, then drives the module block by
 * block. The module is loaded once per process, after a private scratch home has been set up
 * through environment variables. Test voices come from external command-line tools and stay in
 * memory after the first request. A settings list goes to makeInstance, which returns a started
 * instance, and a Player then pushes a looped voice through it. Since loading and voice making
 * happen on first use, both belong before any timed section.
 */
#include "ProductCases.h"

#include "ContentInstaller.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace Bench {

const Adapter::Module& productModule()
{
    // One home for each process, so that benchmarks running side by side (one under callgrind, say) do not
    // clear each other's; it goes when the process ends.
    struct ScratchHome {
        std::string folder
            = std::filesystem::temp_directory_path().string() + "/tessaly-bench-home-" + std::to_string(::getpid());
        ScratchHome()
        {
            // A process id can come round again, so a folder left by a run that ended abruptly is
            // cleared before use.
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        }
        ~ScratchHome()
        {
            // The error_code overload reports a failed removal instead of throwing, which in a
            // destructor would end the process.
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    };
    // The order of these statics matters. The environment has to point at the scratch home before
    // the module loads and the content is installed. Statics are destroyed in reverse, so the
    // module goes before the folder is deleted.
    static const ScratchHome home;
    // TESSALY_MODULE names another build's module, to measure it beside this one's figures.
    static const char* const other = std::getenv("TESSALY_MODULE");
    // An empty TESSALY_MODULE counts as unset and selects the built-in path.
    static const Adapter::Module module(other != nullptr && *other != '\0' ? other : TESSALY_PRODUCT_MODULE);
    // A static initialiser runs the install once per process. If it throws, the static stays
    // uninitialised and the next call tries again.
    static const bool installed = [] {
        // The presets go beside the content in the scratch home, never into the real documents folder.
        Adapter::ContentInstaller::InstallMissing(module.folder() + "Content",
            Adapter::ContentInstaller::UserContentFolder(),
            std::string(std::getenv("XDG_DATA_HOME")) + "/Global Presets/");
        return true;
    }();
    (void)installed;
    return module;
}

const std::vector<float>& speech()
{
    static const std::vector<float> samples = [] {
        const std::string folder = std::filesystem::temp_directory_path().string();
        const std::string spoken = folder + "/tessaly-bench-speech.wav";
        // The && makes sox run only when espeak-ng succeeded, so one exit status covers both. The
        // sox step gives 48000 Hz mono, plays the sentence four times in all (repeat 3 adds three)
        // and keeps at most ten seconds.
        const std::string command = "espeak-ng -s 130 -w '" + folder
            + "/tessaly-bench-raw.wav' "
              "'Every voice can sing a different song tonight, and the band plays on until the morning light' "
              "&& sox -q '"
            + folder + "/tessaly-bench-raw.wav' -r 48000 -c 1 '" + spoken + "' norm -3 repeat 3 trim 0 10";
        std::vector<float> result;
        if (std::system(command.c_str()) == 0) {
            SF_INFO info{};
            if (SNDFILE* file = sf_open(spoken.c_str(), SFM_READ, &info)) {
                // Sized by frames alone, which is enough only because the command asked for one
                // channel.
                result.resize(static_cast<std::size_t>(info.frames));
                sf_readf_float(file, result.data(), info.frames);
                sf_close(file);
            }
        }
        // Without the tools, a ten-second tone stands in (480000 samples at 48000 Hz), so the
        // result is never empty. The phase is 150t + 10t² cycles, so the pitch heard is 150 + 20t
        // Hz: it climbs from 150 to 350 Hz, not to 250.
        if (result.empty()) {
            result.resize(480000);
            for (std::size_t i = 0; i < result.size(); ++i)
                result[i]
                    = 0.3f * float(std::sin(2.0 * M_PI * (150.0 + 100.0 * double(i) / 480000.0) * double(i) / 48000.0));
        }
        return result;
    }();
    return samples;
}

const std::vector<float>& voice(const std::string& name)
{
    if (name == "speech")
        return speech();
    // Map entries don't move when others are added, so references handed out earlier stay valid.
    static std::map<std::string, std::vector<float>> made;
    if (auto found = made.find(name); found != made.end())
        return found->second;
    // The tool writes each voice once into a folder shared by the benchmarks of a run, and prints its path.
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tessaly-bench-voices";
    const std::string command = "'" TESSALY_SOURCE_TREE "/tools/bench-voices' '" + folder + "' '" + name + "'";
    std::string path;
    if (FILE* tool = ::popen(command.c_str(), "r")) {
        char line[4096];
        // Each line overwrites the one before, so the last line printed is taken as the path.
        while (std::fgets(line, sizeof line, tool) != nullptr)
            path = line;
        // A non-zero exit discards the path, even if one was printed.
        if (::pclose(tool) != 0)
            path.clear();
    }
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    std::vector<float> samples;
    SF_INFO info{};
    if (SNDFILE* file = path.empty() ? nullptr : sf_open(path.c_str(), SFM_READ, &info)) {
        // Nothing here resamples or mixes down, so a file with another rate or channel count is
        // refused and ends in the exception below.
        if (info.channels == 1 && info.samplerate == int(kSampleRate)) {
            samples.resize(static_cast<std::size_t>(info.frames));
            // The second resize drops the tail if fewer frames were read than the header
            // announced.
            samples.resize(static_cast<std::size_t>(sf_readf_float(file, samples.data(), info.frames)));
        }
        sf_close(file);
    }
    // Failure is not stored, so a later call with the same name runs the tool again.
    if (samples.empty())
        throw std::runtime_error(
            "the voice " + name + " could not be made with tools/bench-voices (its packages are in packages.txt)");
    return made.emplace(name, std::move(samples)).first->second;
}

const std::vector<Setting>& leadOnly()
{
    static const std::vector<Setting> settings = {
        {"Loomcraft Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100},
        {"Loomcraft Harmonizer Mode Enabled", 0}, {"Loomcraft Vocoder Mode Enabled", 0},
        {"Loomcraft Talkbox Mode Enabled", 0}, {"Loomcraft CompuSpeak Mode Enabled", 0}, {"Loomcraft Scale Type", 1}};
    return settings;
}

const std::vector<Setting>& leadAndHarmony()
{
    // Differs from leadOnly by the harmonizer switch and the two harmony gains, so comparing the
    // two shows the cost of harmony.
    static const std::vector<Setting> settings = {
        {"Loomcraft Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100},
        {"Loomcraft Harmonizer Mode Enabled", 1}, {"Loomcraft Vocoder Mode Enabled", 0},
        {"Loomcraft Talkbox Mode Enabled", 0}, {"Loomcraft CompuSpeak Mode Enabled", 0}, {"Loomcraft Scale Type", 1},
        {"Loomcraft Auto-Harmony Voice 2 Gain", 100}, {"Loomcraft Auto-Harmony Voice 3 Gain", 100}};
    return settings;
}

const std::vector<Setting>& everything()
{
    static const std::vector<Setting> settings
        = {{"Loomcraft Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100},
            {"Loomcraft Harmonizer Mode Enabled", 1}, {"Loomcraft Vocoder Mode Enabled", 1},
            {"Loomcraft Talkbox Mode Enabled", 1}, {"Loomcraft CompuSpeak Mode Enabled", 1},
            {"Loomcraft Vocoder Mode Gain", 100}, {"Loomcraft Talkbox Mode Gain", 100},
            {"Loomcraft CompuSpeak Mode Gain", 100}, {"Loomcraft MIDI Mode", 1}, {"Loomcraft Scale Type", 1},
            {"Loomcraft Auto-Harmony Voice 2 Gain", 100}, {"Loomcraft Auto-Harmony Voice 3 Gain", 100},
            {"Convolve Enabled", 1}, {"Delay Enabled", 1}, {"Shred Enabled", 1}, {"Distort Enabled", 1},
            {"Filter Enabled", 1}};
    return settings;
}

// Names the module doesn't know are skipped and appended to missing, separated by commas. The
// string is not cleared first, so pass an empty one and check it afterwards: a misspelt setting
// does not stop the run.
std::unique_ptr<Adapter::HostedInstance> makeInstance(const std::vector<Setting>& settings, std::string& missing)
{
    Adapter::InstanceOptions options;
    options.sampleRate = kSampleRate;
    options.channelConfig = TESSALY_CHANNELS_STEREO;
    auto hosted = std::make_unique<Adapter::HostedInstance>(productModule(), options);
    const Adapter::ParamTable& params = hosted->refreshParams();
    for (const Setting& setting : settings) {
        if (const Adapter::ParamInfo* param = params.find(setting.name))
            hosted->setParam(param->index, setting.value);
        else
            missing += std::string(missing.empty() ? "" : ", ") + setting.name;
    }
    // Started last, so the settings are in place before any block is processed.
    hosted->start();
    return hosted;
}

// Returns the position for the next call. The voice must not be empty and from must lie below its
// size, or the loop makes no progress or reads past the end. With 1000 samples, from 900 and 256
// frames, it copies 100, wraps to 0, copies 156 and returns 156.
std::size_t copyLooped(const std::vector<float>& voice, std::size_t from, std::uint32_t frames, float* out)
{
    // In runs up to the voice's end: a division for every sample would weigh on the side that is timed.
    for (std::uint32_t done = 0; done < frames;) {
        const auto run = static_cast<std::uint32_t>(std::min<std::size_t>(frames - done, voice.size() - from));
        std::copy_n(voice.begin() + static_cast<std::ptrdiff_t>(from), run, out + done);
        done += run;
        from += run;
        if (from == voice.size())
            from = 0;
    }
    return from;
}

// Keeps pointers to the instance and the voice, so both must outlive the player. The buffers get
// their size here, which fixes the block length.
Player::Player(Adapter::HostedInstance& hosted, std::uint32_t blockFrames, const std::vector<float>& voice)
    : hosted_(&hosted)
    , voice_(&voice)
    , left_(blockFrames)
    , right_(blockFrames)
{
    time_.tempo = 120.0;
}

void Player::block(bool silent)
{
    const auto frames = static_cast<std::uint32_t>(left_.size());
    // Silence leaves position_ alone, so the voice later resumes where it stopped.
    if (silent)
        std::fill(left_.begin(), left_.end(), 0.0f);
    else
        position_ = copyLooped(*voice_, position_, frames, left_.data());
    // The module receives writable pointers to both buffers, so both are filled afresh for every
    // block.
    std::copy(left_.begin(), left_.end(), right_.begin());
    float* channels[2] = {left_.data(), right_.data()};
    // The three note-ons go out at the start of the first block, silent or not. No note-off
    // follows, so the chord stays held.
    if (!chordStruck_) {
        std::int32_t messages[3];
        for (int i = 0; i < 3; ++i)
            messages[i] = TESSALY_MIDI_MESSAGE(0x90, kChordNotes[i], 100);
        const std::int32_t offsets[3] = {0, 0, 0};
        hosted_->process(frames, channels, nullptr, 0, time_, messages, offsets, 3);
        chordStruck_ = true;
    } else {
        hosted_->process(frames, channels, nullptr, 0, time_);
    }
}

} // namespace Bench
