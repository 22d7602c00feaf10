// The whole product through its module's C entry, as a host runs it: stereo, 48 kHz, spoken words as the
// voice, a held three-note chord where MIDI plays. Each case reports the share of one core it needs
// ("core%"), and the same share scaled to the reference machine, on which a 2048-point real transform
// takes 1.2 us ("ref core%"); the transform is timed in the same run ("fft2048 us"). Each case prints its
// budget beside the figure ("at most ..."). The editor's cases need an X display: run them under a private
// server (tests/support/with-xvfb); without one they are skipped with a message.

#include "ContentInstaller.h"
#include "HostedInstance.h"
#include "Module.h"
#include "ProductCases.h"
#include "ShownEditor.h"
#include "dsp/blocks/FFT.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bench::everything;
using Bench::kSampleRate;
using Bench::productModule;
using Bench::Setting;
using Bench::ShownEditor;
using Bench::speech;

constexpr double kReferenceFFTMicroseconds = 1.2;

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

// How many instances this process has made, so that the case for the first one knows whether it is.
int instancesMade = 0;

/// An instance with its settings, started, with names that the module does not list reported and skipped.
std::unique_ptr<Adapter::HostedInstance> makeInstance(const std::vector<Setting>& settings, benchmark::State& state)
{
    std::string missing;
    auto hosted = Bench::makeInstance(settings, missing);
    ++instancesMade;
    if (!missing.empty())
        state.SkipWithError(("no parameter " + missing).c_str());
    return hosted;
}

/// The shared player, with its output kept from the optimiser.
class Player : public Bench::Player {
public:
    using Bench::Player::Player;
    void block(bool silent)
    {
        Bench::Player::block(silent);
        benchmark::DoNotOptimize(output());
    }
};

/// A figure of this machine scaled to the reference machine by the transform's time.
double onReference(double figure) { return figure * kReferenceFFTMicroseconds / fftMicroseconds(); }

// Budgets, as shares of one core of the reference machine or of a block's duration.
constexpr double kLeadAloneBudget = 0.5;
constexpr double kLeadAndHarmonyBudget = 1.0;
constexpr double kOneModeBudget = 1.5;
constexpr double kEverythingBudget = 4.5;
constexpr double kSmallBlocksFactor = 1.5;
constexpr double kWorstBlockBudget = 25.0;
constexpr double kFirstInstanceBudgetMs = 150.0;
constexpr double kFurtherInstanceBudgetMs = 50.0;
constexpr double kInstanceMemoryBudgetMB = 40.0;
constexpr double kEditorOpenBudgetMs = 300.0;
constexpr double kFullRepaintBudgetMs = 8.0;
constexpr double kKnobStepBudgetMs = 0.5;
constexpr double kIdleEditorBudget = 1.0;

// The everything case's figure on the reference machine, which the small-block and silent cases compare with.
double everythingOnReference = 0.0;

void reportShare(benchmark::State& state, double seconds, std::uint64_t frames, double budget)
{
    const double share = 100.0 * seconds / (double(frames) / kSampleRate);
    state.counters["core%"] = share;
    state.counters["ref core%"] = onReference(share);
    state.counters["at most %"] = budget;
    state.counters["fft2048 us"] = fftMicroseconds();
}

/// Milliseconds per iteration of `totalMs`, here and on the reference machine, beside the budget.
double reportMilliseconds(benchmark::State& state, double totalMs, double budgetMs)
{
    const double ms = totalMs / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms"] = ms;
    state.counters["ref ms"] = onReference(ms);
    state.counters["at most ms"] = budgetMs;
    state.counters["fft2048 us"] = fftMicroseconds();
    return ms;
}

enum class Feed { Voice, SilenceAfterVoice };

/// Plays `settings` in blocks of `blockFrames` and gives the share of a core on the reference machine.
double Processing(
    benchmark::State& state, const std::vector<Setting>& settings, std::uint32_t blockFrames, Feed feed, double budget)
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
        player.block(feed == Feed::SilenceAfterVoice);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += blockFrames;
    }
    reportShare(state, seconds, frames, budget);
    return onReference(100.0 * seconds / (double(frames) / kSampleRate));
}

/// The same as everything in other conditions: beside the budget, the figure as a multiple of everything's.
void ComparedWithEverything(benchmark::State& state, std::uint32_t blockFrames, Feed feed, double budget)
{
    const double share = Processing(state, everything(), blockFrames, feed, budget);
    if (everythingOnReference > 0.0) {
        state.counters["x everything"] = share / everythingOnReference;
        state.counters["at most x everything"] = budget / kEverythingBudget;
    }
}

void LeadAlone(benchmark::State& state) { Processing(state, Bench::leadOnly(), 256, Feed::Voice, kLeadAloneBudget); }
void LeadAndThreeHarmonies(benchmark::State& state)
{
    Processing(state, Bench::leadAndHarmony(), 256, Feed::Voice, kLeadAndHarmonyBudget);
}
void VocoderFromMIDI(benchmark::State& state)
{
    Processing(state, oneMode("Vocoder"), 256, Feed::Voice, kOneModeBudget);
}
void TalkboxFromMIDI(benchmark::State& state)
{
    Processing(state, oneMode("Talkbox"), 256, Feed::Voice, kOneModeBudget);
}
void ComputerVoiceFromMIDI(benchmark::State& state)
{
    Processing(state, oneMode("CompuSpeak"), 256, Feed::Voice, kOneModeBudget);
}
void Everything(benchmark::State& state)
{
    everythingOnReference = Processing(state, everything(), 256, Feed::Voice, kEverythingBudget);
}
// In blocks of 32 the budget is half as much again as everything's in blocks of 256 ("x everything" at most 1.5).
void EverythingIn32FrameBlocks(benchmark::State& state)
{
    ComparedWithEverything(state, 32, Feed::Voice, kSmallBlocksFactor * kEverythingBudget);
}
// Silence after a loud passage leaves tails near zero, where denormal numbers would make it dearer than the
// voice itself ("x everything" at most 1).
void EverythingOverSilenceAfterSpeech(benchmark::State& state)
{
    ComparedWithEverything(state, 256, Feed::SilenceAfterVoice, kEverythingBudget);
}

/// Creating, configuring and starting the process's first instance, which pays for what instances share.
/// Loading the module comes before and is not counted. It must run before any case that makes instances.
void CreatingTheFirstInstance(benchmark::State& state)
{
    productModule();
    for (auto _ : state) {
        if (instancesMade > 0) {
            state.SkipWithError("instances were made before; run this case first or alone");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        Adapter::InstanceOptions options;
        auto hosted = std::make_unique<Adapter::HostedInstance>(productModule(), options);
        ++instancesMade;
        hosted->start();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["ms"] = ms;
        state.counters["ref ms"] = onReference(ms);
        state.counters["at most ms"] = kFirstInstanceBudgetMs;
        state.PauseTiming();
        hosted.reset();
        state.ResumeTiming();
    }
    state.counters["fft2048 us"] = fftMicroseconds();
}

BENCHMARK(CreatingTheFirstInstance)->Unit(benchmark::kMillisecond)->Iterations(1);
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
    state.counters["ref p99.9 block%"] = onReference(share);
    state.counters["at most %"] = kWorstBlockBudget;
    state.counters["fft2048 us"] = fftMicroseconds();
}
BENCHMARK(EverythingWorstBlocksOf64)->MinTime(3.0);

/// The slowest block of 64 frames with everything on while one parameter keeps changing: each change is
/// followed by a quarter of a second of playing, with the module's main thread given its turn between
/// blocks (outside the block's time), so that work it hands back to the audio thread lands in a timed block. Reports
/// the worst block of all, the mean of each change's worst block, the worst block of as long a stretch without a
/// change, and the worst of each block's least time over the changes ("least worst"), as shares of the block's
/// duration.
void WorstBlockWhileChanging(benchmark::State& state, const char* name, const std::vector<float>& values)
{
    auto hosted = makeInstance(everything(), state);
    const Adapter::ParamInfo* param = hosted->refreshParams().find(name);
    if (param == nullptr) {
        state.SkipWithError((std::string("no parameter ") + name).c_str());
        return;
    }
    constexpr std::uint32_t kBlockFrames = 64;
    constexpr int kBlocksPerChange = 188;
    Player player(*hosted, kBlockFrames);
    const auto timedBlock = [&] {
        const auto start = std::chrono::steady_clock::now();
        player.block(false);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        hosted->pump(0);
        return took;
    };
    hosted->setParam(param->index, values.back());
    for (int i = 0; i < 750; ++i) {
        player.block(false);
        hosted->pump(0);
    }
    // The worst block of the same length of playing without a change, for comparison.
    double steady = 0.0;
    for (int i = 0; i < 4 * kBlocksPerChange; ++i)
        steady = std::max(steady, timedBlock());
    double worst = 0.0;
    double worstSum = 0.0;
    std::size_t changes = 0;
    // Each block's least time over the changes, by its place after the change: a busy machine rarely
    // slows the same block of every change, while work that a change brings lands there each time.
    std::vector<double> least(kBlocksPerChange, 1e9);
    for (auto _ : state) {
        hosted->setParam(param->index, values[changes % values.size()]);
        double changeWorst = 0.0;
        for (int i = 0; i < kBlocksPerChange; ++i) {
            const double took = timedBlock();
            changeWorst = std::max(changeWorst, took);
            least[std::size_t(i)] = std::min(least[std::size_t(i)], took);
        }
        worst = std::max(worst, changeWorst);
        worstSum += changeWorst;
        ++changes;
    }
    const double blockSeconds = double(kBlockFrames) / kSampleRate;
    const double share = 100.0 * worst / blockSeconds;
    const double meanShare = changes == 0 ? 0.0 : 100.0 * worstSum / double(changes) / blockSeconds;
    state.counters["worst block%"] = share;
    state.counters["ref worst block%"] = onReference(share);
    state.counters["ref mean worst block%"] = onReference(meanShare);
    state.counters["ref unchanged worst block%"] = onReference(100.0 * steady / blockSeconds);
    state.counters["ref least worst block%"]
        = onReference(100.0 * *std::max_element(least.begin(), least.end()) / blockSeconds);
    state.counters["at most %"] = kWorstBlockBudget;
    state.counters["fft2048 us"] = fftMicroseconds();
}

/// For its life, the first two impulses of the scratch home are six seconds of decaying stereo noise, the
/// longest impulse the convolution takes, as a user's own room would be; the factory files come back after,
/// so that later cases load what they always did.
class LongestImpulses {
public:
    LongestImpulses()
    {
        productModule();
        const std::string folder = Adapter::ContentInstaller::UserContentFolder() + "Impulses/Convolve/";
        for (const char* name : {"Allston.wav", "Bass.wav"}) {
            const std::string file = folder + name;
            std::error_code error;
            std::filesystem::rename(file, file + ".factory", error);
            if (!error)
                moved_.push_back(file);
            const std::string command
                = "sox -q -R -n -r 48000 -c 2 -b 24 '" + file + "' synth 6 whitenoise fade q 0 6 6 gain -20";
            written_ = written_ && std::system(command.c_str()) == 0;
        }
    }
    ~LongestImpulses()
    {
        for (const std::string& file : moved_) {
            std::error_code error;
            std::filesystem::rename(file + ".factory", file, error);
        }
    }
    LongestImpulses(const LongestImpulses&) = delete;
    LongestImpulses& operator=(const LongestImpulses&) = delete;
    bool written() const { return written_; }

private:
    std::vector<std::string> moved_;
    bool written_ = true;
};

// Each new impulse is read on the main thread and installed on the audio thread during the bypass crossfade;
// the two impulses it alternates between are the longest it accepts.
void EverythingWorstBlockWhileTheImpulseChanges(benchmark::State& state)
{
    const LongestImpulses impulses;
    if (!impulses.written()) {
        state.SkipWithError("sox could not write the impulses");
        return;
    }
    WorstBlockWhileChanging(state, "Convolve Impulse", {1, 0});
}
// A new tempo gives the shredder a new capture length, which restarts its capture.
void EverythingWorstBlockWhileTheTempoChanges(benchmark::State& state)
{
    WorstBlockWhileChanging(state, "Shred Manual Tempo", {120.0f, 40.0f, 200.0f, 305.0f});
}
BENCHMARK(EverythingWorstBlockWhileTheImpulseChanges)->Iterations(24);
/// The worst block of 64 frames with everything on and the longest impulses, with no change, measured so
/// that a busy machine does not decide it: the same stretch is played by several fresh instances, each
/// block keeps the least time any of them took, and the worst of those is reported ("ref least worst
/// block%"), with the block's place in the stretch modulo the largest partition ("worst at").
void EverythingWorstBlockWithTheLongestImpulses(benchmark::State& state)
{
    const LongestImpulses impulses;
    if (!impulses.written()) {
        state.SkipWithError("sox could not write the impulses");
        return;
    }
    constexpr std::uint32_t kBlockFrames = 64;
    constexpr std::size_t kTimedBlocks = 752;
    std::vector<double> least(kTimedBlocks, 1e9);
    for (auto _ : state) {
        auto hosted = makeInstance(everything(), state);
        Player player(*hosted, kBlockFrames);
        for (int i = 0; i < 750; ++i) {
            player.block(false);
            hosted->pump(0);
        }
        for (std::size_t i = 0; i < kTimedBlocks; ++i) {
            const auto start = std::chrono::steady_clock::now();
            player.block(false);
            least[i]
                = std::min(least[i], std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            hosted->pump(0);
        }
    }
    const auto worst = std::max_element(least.begin(), least.end());
    std::vector<double> sorted = least;
    std::sort(sorted.begin(), sorted.end());
    const double blockSeconds = double(kBlockFrames) / kSampleRate;
    state.counters["ref least worst block%"] = onReference(100.0 * *worst / blockSeconds);
    state.counters["ref least median block%"] = onReference(100.0 * sorted[sorted.size() / 2] / blockSeconds);
    state.counters["worst at"] = double((750 + (worst - least.begin())) % 8);
    state.counters["at most %"] = kWorstBlockBudget;
    state.counters["fft2048 us"] = fftMicroseconds();
}
BENCHMARK(EverythingWorstBlockWithTheLongestImpulses)->Iterations(5);
BENCHMARK(EverythingWorstBlockWhileTheTempoChanges)->Iterations(24);

/// Creating, configuring and starting an instance while another one lives.
void CreatingAFurtherInstance(benchmark::State& state)
{
    Adapter::InstanceOptions options;
    auto living = std::make_unique<Adapter::HostedInstance>(productModule(), options);
    ++instancesMade;
    living->start();
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto hosted = std::make_unique<Adapter::HostedInstance>(productModule(), options);
        ++instancesMade;
        hosted->start();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        hosted.reset();
        state.ResumeTiming();
    }
    reportMilliseconds(state, totalMs, kFurtherInstanceBudgetMs);
}
BENCHMARK(CreatingAFurtherInstance)->Unit(benchmark::kMillisecond)->Iterations(10);

/// Resident memory of the process and the heap the allocator has handed out, in megabytes.
struct MemoryUse {
    double residentMB = 0.0;
    double heapMB = 0.0;

    static MemoryUse now()
    {
        MemoryUse use;
        long pages = 0, resident = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        constexpr double kMegabyte = 1024.0 * 1024.0;
        use.residentMB = double(resident) * double(::sysconf(_SC_PAGESIZE)) / kMegabyte;
        const struct mallinfo2 heap = ::mallinfo2();
        use.heapMB = double(heap.uordblks + heap.hblkhd) / kMegabyte;
        return use;
    }
};

/// What each instance beyond the first adds, with everything on, after it has played a second of speech
/// and its deferred work (impulse loads and the like) has run. The editor stays closed.
void MemoryOfAFurtherInstance(benchmark::State& state)
{
    constexpr int kFurtherInstances = 4;
    std::vector<std::unique_ptr<Adapter::HostedInstance>> instances;
    auto playASecond = [](Adapter::HostedInstance& hosted) {
        Player player(hosted, 256);
        for (int i = 0; i < 48000 / 256; ++i) {
            player.block(false);
            if (i % 8 == 0)
                hosted.pump(0);
        }
        hosted.pump(100);
        hosted.pump(0);
    };
    for (auto _ : state) {
        instances.push_back(makeInstance(everything(), state));
        playASecond(*instances.back());
        const MemoryUse before = MemoryUse::now();
        for (int i = 0; i < kFurtherInstances; ++i) {
            instances.push_back(makeInstance(everything(), state));
            playASecond(*instances.back());
        }
        const MemoryUse after = MemoryUse::now();
        state.counters["RSS MB each"] = (after.residentMB - before.residentMB) / kFurtherInstances;
        state.counters["heap MB each"] = (after.heapMB - before.heapMB) / kFurtherInstances;
        state.counters["at most MB"] = kInstanceMemoryBudgetMB;
        state.PauseTiming();
        instances.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(MemoryOfAFurtherInstance)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The editor ------------------------------------------------------------------------------------------

/// The editor shown for a case, or the case skipped with the reason when it cannot be.
bool showOrSkip(ShownEditor& shown, Adapter::HostedInstance& hosted, benchmark::State& state)
{
    std::string whyNot;
    if (shown.show(hosted, whyNot))
        return true;
    state.SkipWithError(whyNot.c_str());
    return false;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Opening the editor and painting it the first time; the first opening of the process is reported apart.
void OpeningTheEditor(benchmark::State& state)
{
    auto hosted = makeInstance({}, state);
    ShownEditor shown;
    const auto first = std::chrono::steady_clock::now();
    if (!showOrSkip(shown, *hosted, state))
        return;
    hosted->pump(0);
    const double firstMs = millisecondsSince(first);
    shown.run(200);
    double totalMs = 0.0;
    for (auto _ : state) {
        shown.close();
        shown.run(50);
        const auto start = std::chrono::steady_clock::now();
        if (!shown.open()) {
            state.SkipWithError("the module opened no editor");
            break;
        }
        hosted->pump(0);
        totalMs += millisecondsSince(start);
        state.PauseTiming();
        shown.run(50);
        state.ResumeTiming();
    }
    reportMilliseconds(state, totalMs, kEditorOpenBudgetMs);
    state.counters["first ms"] = firstMs;
    state.counters["ref first ms"] = onReference(firstMs);
}
BENCHMARK(OpeningTheEditor)->Unit(benchmark::kMillisecond)->Iterations(10);

/// The whole editor painted again: the request marks it all, and the next pump paints and shows it.
void FullRepaint(benchmark::State& state)
{
    auto hosted = makeInstance({}, state);
    ShownEditor shown;
    if (!showOrSkip(shown, *hosted, state))
        return;
    shown.run(300);
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        shown.invalidate();
        hosted->pump(0);
        totalMs += millisecondsSince(start);
    }
    reportMilliseconds(state, totalMs, kFullRepaintBudgetMs);
}
BENCHMARK(FullRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// One step of a knob from the host: the parameter moves by one step, which marks the knob, and the loop
/// turns once a timer interval on (the refresh timer) and once more, painting what was marked ("ms"). The
/// same turns without a change are timed too ("unchanged ms"); the difference is the knob's own share.
void RepaintForOneKnobStep(benchmark::State& state)
{
    auto hosted = makeInstance({}, state);
    ShownEditor shown;
    if (!showOrSkip(shown, *hosted, state))
        return;
    const Adapter::ParamInfo* knob = hosted->params().find("Loomcraft Auto-Harmony Voice 1 Gain");
    if (knob == nullptr) {
        state.SkipWithError("no parameter for the first harmony voice's gain knob");
        return;
    }
    shown.run(300);
    constexpr std::uint32_t kTimerMs = 34;
    auto turn = [&] {
        hosted->pump(kTimerMs);
        hosted->pump(0);
    };
    double stepMs = 0.0, unchangedMs = 0.0;
    float value = 50.0f;
    for (auto _ : state) {
        value = value == 50.0f ? 51.0f : 50.0f;
        auto start = std::chrono::steady_clock::now();
        hosted->setParam(knob->index, value);
        turn();
        stepMs += millisecondsSince(start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        turn();
        unchangedMs += millisecondsSince(start);
        state.ResumeTiming();
    }
    const double turns = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms"] = stepMs / turns;
    state.counters["unchanged ms"] = unchangedMs / turns;
    state.counters["ref ms"] = onReference(stepMs / turns);
    state.counters["ref knob alone ms"] = onReference((stepMs - unchangedMs) / turns);
    state.counters["at most ms"] = kKnobStepBudgetMs;
    state.counters["fft2048 us"] = fftMicroseconds();
}
BENCHMARK(RepaintForOneKnobStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The editor open with no audio: the process's processor time, all threads, over a few seconds of wall time.
void IdleEditor(benchmark::State& state)
{
    auto hosted = makeInstance({}, state);
    ShownEditor shown;
    if (!showOrSkip(shown, *hosted, state))
        return;
    shown.run(500);
    auto processSeconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
    };
    constexpr int kIdleMs = 3000;
    for (auto _ : state) {
        const double startCpu = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        shown.run(kIdleMs);
        const double wall = millisecondsSince(start) / 1000.0;
        const double share = 100.0 * (processSeconds() - startCpu) / wall;
        state.counters["core%"] = share;
        state.counters["ref core%"] = onReference(share);
        state.counters["at most %"] = kIdleEditorBudget;
    }
    state.counters["fft2048 us"] = fftMicroseconds();
}
BENCHMARK(IdleEditor)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
