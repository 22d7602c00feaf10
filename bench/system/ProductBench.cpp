// The whole product through its module's C entry, as a host runs it: stereo, 48 kHz, spoken words as the
// voice, a held three-note chord where MIDI plays. Each case reports the share of one core it needs
// ("core%"), and the same share scaled to the reference machine, on which a 2048-point real transform
// takes 1.2 us ("ref core%"); the transform is timed in the same run ("fft2048 us").

#include "ContentInstaller.h"
#include "HostedInstance.h"
#include "Module.h"
#include "dsp/blocks/FFT.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kSampleRate = 48000.0f;
constexpr double kReferenceFFTMicroseconds = 1.2;

/// The module, loaded once. The settings and the content live in a scratch home, which gets the factory
/// content as a user's first run would.
const Adapter::Module& productModule()
{
    static const std::string home = [] {
        const std::string folder = std::filesystem::temp_directory_path().string() + "/tessaly-bench-home";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        return folder;
    }();
    static const Adapter::Module module(TESSALY_PRODUCT_MODULE);
    static const bool installed = [] {
        // The presets go beside the content in the scratch home, never into the real documents folder.
        Adapter::ContentInstaller::InstallMissing(module.folder() + "Content", Adapter::ContentInstaller::UserContentFolder(),
                                                  std::string(std::getenv("XDG_DATA_HOME")) + "/Global Presets/");
        return true;
    }();
    (void)installed;
    return module;
}

/// Microseconds of one forward 2048-point real transform on this machine, the best of several runs.
double fftMicroseconds()
{
    static const double measured = [] {
        IPP::FFTState_Float* state = nullptr;
        IPP::FFTInitFloat(&state, 11);
        int workBytes = 0;
        IPP::FFTGetBufferSizeFloat(state, &workBytes);
        std::vector<std::uint8_t> work(static_cast<std::size_t>(std::max(workBytes, 1)));
        std::vector<float> in(2048), out(2050);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = float(std::sin(0.01 * double(i)));
        double best = 1e9;
        for (int round = 0; round < 20; ++round) {
            constexpr int kRuns = 2000;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kRuns; ++i) {
                IPP::FFTForwardFloat(in.data(), out.data(), state, work.data());
                benchmark::DoNotOptimize(out.data());
            }
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / kRuns);
        }
        IPP::FFTFreeFloat(state);
        return best;
    }();
    return measured;
}

/// Ten seconds of spoken words at 48 kHz, made once with espeak-ng; a swept tone when it is missing.
const std::vector<float>& speech()
{
    static const std::vector<float> samples = [] {
        const std::string folder = std::filesystem::temp_directory_path().string();
        const std::string spoken = folder + "/tessaly-bench-speech.wav";
        const std::string command = "espeak-ng -s 130 -w '" + folder + "/tessaly-bench-raw.wav' "
            "'Every voice can sing a different song tonight, and the band plays on until the morning light' "
            "&& sox -q '" + folder + "/tessaly-bench-raw.wav' -r 48000 -c 1 '" + spoken + "' norm -3 repeat 3 trim 0 10";
        std::vector<float> result;
        if (std::system(command.c_str()) == 0) {
            SF_INFO info{};
            if (SNDFILE* file = sf_open(spoken.c_str(), SFM_READ, &info)) {
                result.resize(static_cast<std::size_t>(info.frames));
                sf_readf_float(file, result.data(), info.frames);
                sf_close(file);
            }
        }
        if (result.empty()) {
            result.resize(480000);
            for (std::size_t i = 0; i < result.size(); ++i)
                result[i] = 0.3f * float(std::sin(2.0 * M_PI * (150.0 + 100.0 * double(i) / 480000.0) * double(i) / 48000.0));
        }
        return result;
    }();
    return samples;
}

struct Setting {
    const char* name;
    float value;
};

const std::vector<Setting> kLeadOnly = {{"Loomcraft Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100},
    {"Loomcraft Harmonizer Mode Enabled", 0}, {"Loomcraft Vocoder Mode Enabled", 0}, {"Loomcraft Talkbox Mode Enabled", 0},
    {"Loomcraft CompuSpeak Mode Enabled", 0}, {"Loomcraft Scale Type", 1}};
const std::vector<Setting> kLeadAndHarmony = {{"Loomcraft Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100},
    {"Loomcraft Harmonizer Mode Enabled", 1}, {"Loomcraft Vocoder Mode Enabled", 0}, {"Loomcraft Talkbox Mode Enabled", 0},
    {"Loomcraft CompuSpeak Mode Enabled", 0}, {"Loomcraft Scale Type", 1}, {"Loomcraft Auto-Harmony Voice 2 Gain", 100},
    {"Loomcraft Auto-Harmony Voice 3 Gain", 100}};

std::vector<Setting> oneMode(const char* mode)
{
    static std::vector<std::string> names;
    names.push_back(std::string("Loomcraft ") + mode + " Mode Enabled");
    const char* enabled = names.back().c_str();
    names.push_back(std::string("Loomcraft ") + mode + " Mode Gain");
    const char* gain = names.back().c_str();
    names.shrink_to_fit();
    std::vector<Setting> settings = {{"Loomcraft Harmonizer Mode Enabled", 0}, {"Loomcraft Vocoder Mode Enabled", 0},
        {"Loomcraft Talkbox Mode Enabled", 0}, {"Loomcraft CompuSpeak Mode Enabled", 0}, {"Loomcraft MIDI Mode", 1}};
    settings.push_back({enabled, 1});
    settings.push_back({gain, 100});
    return settings;
}

std::vector<Setting> everything()
{
    return {{"Loomcraft Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100},
        {"Loomcraft Harmonizer Mode Enabled", 1}, {"Loomcraft Vocoder Mode Enabled", 1},
        {"Loomcraft Talkbox Mode Enabled", 1}, {"Loomcraft CompuSpeak Mode Enabled", 1},
        {"Loomcraft Vocoder Mode Gain", 100}, {"Loomcraft Talkbox Mode Gain", 100}, {"Loomcraft CompuSpeak Mode Gain", 100},
        {"Loomcraft MIDI Mode", 1}, {"Loomcraft Scale Type", 1}, {"Loomcraft Auto-Harmony Voice 2 Gain", 100},
        {"Loomcraft Auto-Harmony Voice 3 Gain", 100}, {"Convolve Enabled", 1}, {"Delay Enabled", 1}, {"Shred Enabled", 1},
        {"Distort Enabled", 1}, {"Filter Enabled", 1}};
}

/// An instance with its settings, started, with names that the module does not list reported and skipped.
std::unique_ptr<Adapter::HostedInstance> makeInstance(const std::vector<Setting>& settings, benchmark::State& state)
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
            state.SkipWithError((std::string("no parameter ") + setting.name).c_str());
    }
    hosted->start();
    return hosted;
}

/// Feeds blocks of speech (or silence) and plays a chord that is struck once and held.
class Player {
public:
    Player(Adapter::HostedInstance& hosted, std::uint32_t blockFrames)
        : hosted_(&hosted)
        , left_(blockFrames)
        , right_(blockFrames)
    {
        time_.tempo = 120.0;
    }

    /// One block; `silent` feeds zeros.
    void block(bool silent)
    {
        const std::vector<float>& voice = speech();
        const auto frames = static_cast<std::uint32_t>(left_.size());
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float sample = silent ? 0.0f : voice[(position_ + i) % voice.size()];
            left_[i] = sample;
            right_[i] = sample;
        }
        position_ += frames;
        float* channels[2] = {left_.data(), right_.data()};
        if (!chordStruck_) {
            const std::int32_t messages[3] = {TESSALY_MIDI_MESSAGE(0x90, 57, 100), TESSALY_MIDI_MESSAGE(0x90, 60, 100),
                TESSALY_MIDI_MESSAGE(0x90, 64, 100)};
            const std::int32_t offsets[3] = {0, 0, 0};
            hosted_->process(frames, channels, nullptr, 0, time_, messages, offsets, 3);
            chordStruck_ = true;
        } else {
            hosted_->process(frames, channels, nullptr, 0, time_);
        }
        benchmark::DoNotOptimize(left_.data());
    }

private:
    Adapter::HostedInstance* hosted_;
    std::vector<float> left_, right_;
    TessalyTimeInfo time_{};
    std::size_t position_ = 0;
    bool chordStruck_ = false;
};

void reportShare(benchmark::State& state, double seconds, std::uint64_t frames)
{
    const double share = 100.0 * seconds / (double(frames) / kSampleRate);
    state.counters["core%"] = share;
    state.counters["ref core%"] = share * kReferenceFFTMicroseconds / fftMicroseconds();
    state.counters["fft2048 us"] = fftMicroseconds();
}

void Processing(benchmark::State& state, std::vector<Setting> settings, std::uint32_t blockFrames, bool silenceAfterLoud)
{
    auto hosted = makeInstance(settings, state);
    Player player(*hosted, blockFrames);
    // A second of speech first: fades finish, and the silent case follows a loud passage.
    for (std::uint32_t done = 0; done < 48000; done += blockFrames)
        player.block(false);
    std::uint64_t frames = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        player.block(silenceAfterLoud);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += blockFrames;
    }
    reportShare(state, seconds, frames);
}

void LeadAlone(benchmark::State& state) { Processing(state, kLeadOnly, 256, false); }
void LeadAndThreeHarmonies(benchmark::State& state) { Processing(state, kLeadAndHarmony, 256, false); }
void VocoderFromMIDI(benchmark::State& state) { Processing(state, oneMode("Vocoder"), 256, false); }
void TalkboxFromMIDI(benchmark::State& state) { Processing(state, oneMode("Talkbox"), 256, false); }
void ComputerVoiceFromMIDI(benchmark::State& state) { Processing(state, oneMode("CompuSpeak"), 256, false); }
void Everything(benchmark::State& state) { Processing(state, everything(), 256, false); }
void EverythingIn32FrameBlocks(benchmark::State& state) { Processing(state, everything(), 32, false); }
void EverythingOverSilenceAfterSpeech(benchmark::State& state) { Processing(state, everything(), 256, true); }

BENCHMARK(LeadAlone)->MinTime(2.0);
BENCHMARK(LeadAndThreeHarmonies)->MinTime(2.0);
BENCHMARK(VocoderFromMIDI)->MinTime(2.0);
BENCHMARK(TalkboxFromMIDI)->MinTime(2.0);
BENCHMARK(ComputerVoiceFromMIDI)->MinTime(2.0);
BENCHMARK(Everything)->MinTime(2.0);
BENCHMARK(EverythingIn32FrameBlocks)->MinTime(2.0);
BENCHMARK(EverythingOverSilenceAfterSpeech)->MinTime(2.0);

/// The slowest blocks of 64 frames with everything on: the 99.9th percentile as a share of the block's time.
void EverythingWorstBlocksOf64(benchmark::State& state)
{
    auto hosted = makeInstance(everything(), state);
    Player player(*hosted, 64);
    for (int i = 0; i < 750; ++i)
        player.block(false);
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        player.block(false);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double percentile = times.empty() ? 0.0 : times[std::min(times.size() - 1, times.size() * 999 / 1000)];
    const double share = 100.0 * percentile / (64.0 / kSampleRate);
    state.counters["p99.9 block%"] = share;
    state.counters["ref p99.9 block%"] = share * kReferenceFFTMicroseconds / fftMicroseconds();
    state.counters["fft2048 us"] = fftMicroseconds();
}
BENCHMARK(EverythingWorstBlocksOf64)->MinTime(3.0);

/// Creating, configuring and starting an instance; the first one of the process is reported apart.
void CreatingAnInstance(benchmark::State& state)
{
    static bool first = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Adapter::InstanceOptions options;
        auto hosted = std::make_unique<Adapter::HostedInstance>(productModule(), options);
        hosted->start();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (first) {
            state.counters["first ms"] = ms;
            first = false;
        }
        state.PauseTiming();
        hosted.reset();
        state.ResumeTiming();
    }
    state.counters["fft2048 us"] = fftMicroseconds();
}
BENCHMARK(CreatingAnInstance)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
