// The product beside the plug-ins a Linux musician would chain in its place, timed round by round in one
// process on the same voices at 48 kHz, so that whatever else loads the machine falls on both sides alike:
//   lead        our corrected lead (three MIDI notes held, every voice mode off) against x42 fat1;
//   everything  every mode and effect of ours against x42 fat1 four times (the lead and a voice on each note
//               of the chord), Calf Vocoder, mda TalkBox, Calf Saturator, Calf Filter and Calf Vintage Delay.
// The voices are ten seconds each of `tools/bench-voices`: a recorded woman and man reading, sampled sung
// notes, and the synthetic phrase the bench spoke before; `--input` picks others (a name or a sound file's
// path, as often as wanted). Each case runs in blocks of 256 and of 64 frames unless `--frames` says otherwise.
// The peers' carriers are a sawtooth chord worked out before timing starts; ours make their own.
// Each round plays ten seconds of every case, ours and the peer's in turn (which goes first alternates);
// the figure of a case is the median over the rounds of ours divided by the peer's time, judged against the
// marks for blocks of 256 and of 64.
// `--paced` plays the two sides as a live session would, each on a realtime thread woken once a period
// (64 frames unless `--frames` says otherwise) for S seconds, and gives each side's worst block, its
// 99.9th percentile and its median as shares of the period: between blocks the processor rests, and what a
// block finds in the caches afterwards is what it finds live.
//   tessaly-peer-bench [--rounds N] [--frames N]... [--input NAME|FILE]... [--case lead|everything]
//   tessaly-peer-bench --side ours|peer --seconds S [--frames N] [--input NAME|FILE] [--case lead|everything]
//   tessaly-peer-bench --paced S [--frames N] [--input NAME|FILE] [--editor] [--case lead|everything]
// Meanwhile the main thread runs our module's loop as a session's does, and with `--editor` (which needs an X
// display) our editor is open and painting; the peers' own editors stay closed.
// `--side` plays S seconds of one side alone (the first voice and block length given), untimed, for counting
// its instructions with callgrind (collecting inside `playOurs` or `playPeer`).

#include "HostedInstance.h"
#include "ProductCases.h"
#include "ShownEditor.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <time.h>

namespace {

constexpr std::uint32_t kMaxBlockFrames = 256;

/// The marks, as the median of the rounds' ratios of our time to the peer's, for the block lengths that have them.
struct Mark {
    std::uint32_t frames;
    double lead, everything;
};
constexpr Mark kMarks[] = {{256, 1.2, 0.7}, {64, 1.5, 0.7}};

/// Names to numbers for the plug-ins' URID feature.
class UridMap {
public:
    LV2_URID map(const char* uri)
    {
        for (std::size_t i = 0; i < uris_.size(); ++i)
            if (uris_[i] == uri)
                return LV2_URID(i + 1);
        uris_.emplace_back(uri);
        return LV2_URID(uris_.size());
    }
    static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridMap*>(handle)->map(uri);
    }

private:
    std::vector<std::string> uris_;
};

UridMap uridMap;
LV2_URID_Map uridFeature{&uridMap, &UridMap::mapCallback};
LV2_Feature mapFeature{LV2_URID__map, &uridFeature};
const LV2_Feature* features[] = {&mapFeature, nullptr};

LilvWorld* world()
{
    static LilvWorld* loaded = [] {
        LilvWorld* made = lilv_world_new();
        lilv_world_load_all(made);
        return made;
    }();
    return loaded;
}

/// One plug-in instance: every control port at its default until set, every audio port on a buffer of its
/// own unless the chain joins it to another, atom inputs empty sequences (MIDI for those that take notes).
class Peer {
public:
    explicit Peer(const char* uri)
    {
        LilvNode* node = lilv_new_uri(world(), uri);
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), node);
        lilv_node_free(node);
        if (plugin_ == nullptr)
            throw std::runtime_error(
                std::string("the plug-in ") + uri + " is not installed (x42-plugins, calf-plugins, mda-lv2)");
        instance_ = lilv_plugin_instantiate(plugin_, Bench::kSampleRate, features);
        if (instance_ == nullptr)
            throw std::runtime_error(std::string("the plug-in ") + uri + " would not start");
        LilvNode* audio = lilv_new_uri(world(), LV2_CORE__AudioPort);
        LilvNode* cv = lilv_new_uri(world(), LV2_CORE__CVPort);
        LilvNode* control = lilv_new_uri(world(), LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(world(), LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(world(), LV2_CORE__InputPort);
        const std::uint32_t count = lilv_plugin_get_num_ports(plugin_);
        std::vector<float> defaults(count, 0.0f), minimums(count, 0.0f);
        lilv_plugin_get_port_ranges_float(plugin_, minimums.data(), nullptr, defaults.data());
        controls_.resize(count, 0.0f);
        buffers_.resize(count);
        atoms_.resize(count);
        for (std::uint32_t index = 0; index < count; ++index) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, index);
            const bool isInput = lilv_port_is_a(plugin_, port, input);
            symbols_.emplace_back(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)));
            if (lilv_port_is_a(plugin_, port, audio) || lilv_port_is_a(plugin_, port, cv)) {
                buffers_[index].assign(kMaxBlockFrames, 0.0f);
                lilv_instance_connect_port(instance_, index, buffers_[index].data());
            } else if (lilv_port_is_a(plugin_, port, control)) {
                controls_[index] = std::isnan(defaults[index]) ? (std::isnan(minimums[index]) ? 0.0f : minimums[index])
                                                               : defaults[index];
                lilv_instance_connect_port(instance_, index, &controls_[index]);
            } else if (lilv_port_is_a(plugin_, port, atom)) {
                atoms_[index] = std::make_unique<AtomBuffer>();
                atoms_[index]->output = !isInput;
                lilv_instance_connect_port(instance_, index, &atoms_[index]->sequence);
            }
        }
        for (LilvNode* made : {audio, cv, control, atom, input})
            lilv_node_free(made);
        lilv_instance_activate(instance_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer()
    {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }

    void set(const char* symbol, float value) { controls_[portIndex(symbol)] = value; }
    /// Joins an audio port to the caller's buffer of at least a block.
    void connect(const char* symbol, float* buffer)
    {
        lilv_instance_connect_port(instance_, portIndex(symbol), buffer);
    }
    float* buffer(const char* symbol) { return buffers_[portIndex(symbol)].data(); }
    /// Notes to go in with the next block, on every atom input.
    void noteOn(std::uint8_t note) { notes_.push_back(note); }

    void run(std::uint32_t frames)
    {
        for (std::size_t index = 0; index < atoms_.size(); ++index)
            if (atoms_[index])
                atoms_[index]->reset(notes_);
        notes_.clear();
        lilv_instance_run(instance_, frames);
    }

private:
    struct AtomBuffer {
        static constexpr std::uint32_t kCapacity = 4096;
        union {
            LV2_Atom_Sequence sequence;
            std::uint8_t bytes[kCapacity];
        };
        bool output = false;

        AtomBuffer() { std::memset(bytes, 0, sizeof(bytes)); }
        void reset(const std::vector<std::uint8_t>& notes)
        {
            if (output) {
                sequence.atom.size = kCapacity - sizeof(LV2_Atom);
                sequence.atom.type = uridMap.map(LV2_ATOM__Chunk);
                return;
            }
            sequence.atom.type = uridMap.map(LV2_ATOM__Sequence);
            sequence.atom.size = sizeof(LV2_Atom_Sequence_Body);
            sequence.body.unit = 0;
            sequence.body.pad = 0;
            for (std::uint8_t note : notes) {
                struct {
                    LV2_Atom_Event event;
                    std::uint8_t message[3];
                } midi{};
                midi.event.time.frames = 0;
                midi.event.body.type = uridMap.map(LV2_MIDI__MidiEvent);
                midi.event.body.size = 3;
                midi.message[0] = 0x90;
                midi.message[1] = note;
                midi.message[2] = 100;
                lv2_atom_sequence_append_event(&sequence, kCapacity - sizeof(LV2_Atom), &midi.event);
            }
        }
    };

    std::uint32_t portIndex(const char* symbol) const
    {
        for (std::size_t i = 0; i < symbols_.size(); ++i)
            if (symbols_[i] == symbol)
                return std::uint32_t(i);
        throw std::runtime_error(std::string("no port ") + symbol);
    }

    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    std::vector<std::string> symbols_;
    std::vector<float> controls_;
    std::vector<std::vector<float>> buffers_;
    std::vector<std::unique_ptr<AtomBuffer>> atoms_;
    std::vector<std::uint8_t> notes_;
};

const char* const kFat1 = "http://gareus.org/oss/lv2/fat1";

/// A voice, block by block, looping.
class VoiceFeed {
public:
    VoiceFeed(const std::vector<float>& voice, std::uint32_t frames)
        : voice_(&voice)
        , frames_(frames)
    {
    }
    const float* next()
    {
        position_ = Bench::copyLooped(*voice_, position_, frames_, block_.data());
        return block_.data();
    }

private:
    const std::vector<float>* voice_;
    std::uint32_t frames_;
    std::vector<float> block_ = std::vector<float>(kMaxBlockFrames);
    std::size_t position_ = 0;
};

/// A side of a case: a block at a time of the voice in, the left channel of its output out.
class Side {
public:
    explicit Side(std::uint32_t frames)
        : frames_(frames)
    {
    }
    virtual ~Side() = default;
    std::uint32_t frames() const { return frames_; }
    virtual const float* block() = 0;
    /// Our instance, for the editor and the module's loop; none for a peer.
    virtual Adapter::HostedInstance* hosted() { return nullptr; }
    /// The output's level since the last call, in dB of full scale: a side that fell silent would be cheap.
    double levelDb()
    {
        const double db = 10.0 * std::log10(std::max(energy_ / std::max(played_, 1.0), 1e-20));
        energy_ = played_ = 0.0;
        return db;
    }
    void add(const float* output)
    {
        for (std::uint32_t i = 0; i < frames_; ++i)
            energy_ += double(output[i]) * double(output[i]);
        played_ += frames_;
    }

protected:
    const std::uint32_t frames_;

private:
    double energy_ = 0.0, played_ = 0.0;
};

class Ours final : public Side {
public:
    Ours(const std::vector<Bench::Setting>& settings, const std::vector<float>& voice, std::uint32_t frames)
        : Side(frames)
    {
        std::string missing;
        hosted_ = Bench::makeInstance(settings, missing);
        if (!missing.empty())
            throw std::runtime_error("the module has no parameter " + missing);
        player_ = std::make_unique<Bench::Player>(*hosted_, frames, voice);
    }
    const float* block() override
    {
        player_->block(false);
        return player_->output();
    }
    Adapter::HostedInstance* hosted() override { return hosted_.get(); }

private:
    std::unique_ptr<Adapter::HostedInstance> hosted_;
    std::unique_ptr<Bench::Player> player_;
};

/// fat1 alone on the voice, the chord's notes held.
class Fat1Lead final : public Side {
public:
    Fat1Lead(const std::vector<float>& voice, std::uint32_t frames)
        : Side(frames)
        , voice_(voice, frames)
    {
        for (std::uint8_t note : Bench::kChordNotes)
            fat1_.noteOn(note);
    }
    const float* block() override
    {
        std::memcpy(fat1_.buffer("in"), voice_.next(), frames_ * sizeof(float));
        fat1_.run(frames_);
        return fat1_.buffer("out");
    }

private:
    Peer fat1_{kFat1};
    VoiceFeed voice_;
};

/// The chain: four fat1 (the lead in its automatic mode, and one held to each note of the chord), the Calf
/// vocoder and the mda talkbox on the sawtooth chord, mixed, then Calf Saturator, Filter and Vintage Delay.
class PeerChain final : public Side {
public:
    PeerChain(const std::vector<float>& voice, std::uint32_t frames)
        : Side(frames)
        , voice_(voice, frames)
    {
        for (int i = 0; i < 4; ++i) {
            fat1_.push_back(std::make_unique<Peer>(kFat1));
            fat1_[i]->connect("in", input_.data());
            if (i > 0) {
                fat1_[i]->set("mode", 1.0f);
                fat1_[i]->noteOn(Bench::kChordNotes[i - 1]);
            }
        }
        vocoder_.connect("in_l", carrierLeft_.data());
        vocoder_.connect("in_r", carrierRight_.data());
        vocoder_.connect("sidechain", input_.data());
        vocoder_.connect("sidechain2", input_.data());
        talkbox_.connect("left_in", carrierLeft_.data());
        talkbox_.connect("right_in", input_.data());
        saturator_.connect("in_l", mixLeft_.data());
        saturator_.connect("in_r", mixRight_.data());
        filter_.connect("in_l", saturator_.buffer("out_l"));
        filter_.connect("in_r", saturator_.buffer("out_r"));
        delay_.connect("in_l", filter_.buffer("out_l"));
        delay_.connect("in_r", filter_.buffer("out_r"));
        // A sawtooth on each note of the chord, as long as the voice so that it loops with it.
        const std::size_t length = voice.size();
        chord_.resize(length);
        for (std::size_t i = 0; i < length; ++i) {
            double sum = 0.0;
            for (std::uint8_t note : Bench::kChordNotes) {
                const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
                const double phase = std::fmod(hz * double(i) / Bench::kSampleRate, 1.0);
                sum += 2.0 * phase - 1.0;
            }
            chord_[i] = float(0.2 * sum);
        }
    }
    const float* block() override
    {
        std::memcpy(input_.data(), voice_.next(), frames_ * sizeof(float));
        position_ = Bench::copyLooped(chord_, position_, frames_, carrierLeft_.data());
        std::copy_n(carrierLeft_.begin(), frames_, carrierRight_.begin());
        for (auto& fat1 : fat1_)
            fat1->run(frames_);
        vocoder_.run(frames_);
        talkbox_.run(frames_);
        for (std::uint32_t i = 0; i < frames_; ++i) {
            float voices = 0.0f;
            for (auto& fat1 : fat1_)
                voices += fat1->buffer("out")[i];
            mixLeft_[i] = voices + vocoder_.buffer("out_l")[i] + talkbox_.buffer("left_out")[i];
            mixRight_[i] = voices + vocoder_.buffer("out_r")[i] + talkbox_.buffer("right_out")[i];
        }
        saturator_.run(frames_);
        filter_.run(frames_);
        delay_.run(frames_);
        return delay_.buffer("out_l");
    }

private:
    std::vector<std::unique_ptr<Peer>> fat1_;
    Peer vocoder_{"http://calf.sourceforge.net/plugins/Vocoder"};
    Peer talkbox_{"http://drobilla.net/plugins/mda/TalkBox"};
    Peer saturator_{"http://calf.sourceforge.net/plugins/Saturator"};
    Peer filter_{"http://calf.sourceforge.net/plugins/Filter"};
    Peer delay_{"http://calf.sourceforge.net/plugins/VintageDelay"};
    std::vector<float> input_ = std::vector<float>(kMaxBlockFrames);
    std::vector<float> carrierLeft_ = std::vector<float>(kMaxBlockFrames),
                       carrierRight_ = std::vector<float>(kMaxBlockFrames);
    std::vector<float> mixLeft_ = std::vector<float>(kMaxBlockFrames), mixRight_ = std::vector<float>(kMaxBlockFrames);
    std::vector<float> chord_;
    VoiceFeed voice_;
    std::size_t position_ = 0;
};

// Kept out of line, so that a count of instructions can collect inside these two alone.
[[gnu::noinline]] void playOurs(Side& side, std::uint32_t blocks)
{
    for (std::uint32_t i = 0; i < blocks; ++i)
        side.add(side.block());
}
[[gnu::noinline]] void playPeer(Side& side, std::uint32_t blocks)
{
    for (std::uint32_t i = 0; i < blocks; ++i)
        side.add(side.block());
}

/// Milliseconds of a core for each second of audio.
double timed(void (*play)(Side&, std::uint32_t), Side& side, std::uint32_t blocks)
{
    const auto start = std::chrono::steady_clock::now();
    play(side, blocks);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 1000.0 * seconds / (double(blocks) * side.frames() / Bench::kSampleRate);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Case {
    const char* name;
    const char* peerName;
    std::string input;
    std::uint32_t frames = kMaxBlockFrames;
    double limit = 0.0; ///< 0 where the block length has no mark
    std::unique_ptr<Side> ours, peer;
    std::vector<double> oursMs, peerMs, ratios;
};

/// A paced run: each side plays blocks of the period's length on a thread of its own, woken at the period's
/// pace as an audio server's client would be, and every block's time is kept. The two sides' threads wake half a
/// period apart, so that neither runs while the other does, and whatever the machine does for longer than a
/// block falls on both.
struct PacedTimes {
    std::vector<double> shares; ///< each block's time as a share of the period, in %
    bool realtime = false;
};

void playPaced(Side& side, std::uint32_t blocks, const timespec& start, long periodNs, PacedTimes& times)
{
    sched_param priority{};
    priority.sched_priority = 70;
    times.realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
    times.shares.assign(blocks, 0.0);
    timespec deadline = start;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        timespec before{}, after{};
        clock_gettime(CLOCK_MONOTONIC, &before);
        side.add(side.block());
        clock_gettime(CLOCK_MONOTONIC, &after);
        const double ns = 1e9 * double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec);
        times.shares[i] = 100.0 * ns / double(periodNs);
        deadline.tv_nsec += periodNs;
        while (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
    }
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto at = std::size_t(std::ceil(p / 100.0 * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

/// Plays both sides of each case at the period's pace for `seconds` and prints, for each, the worst block, the
/// 99.9th percentile and the median as shares of the period, and how many blocks took more than half of it.
int runPaced(std::vector<Case>& cases, double seconds, bool withEditor)
{
    // How long the main thread waits for the module's loop at most, as a session's main thread does.
    constexpr int kPumpMilliseconds = 100;
    const std::uint32_t frames = cases.front().frames;
    const long periodNs = std::lround(1e9 * frames / Bench::kSampleRate);
    const auto blocks = std::uint32_t(seconds * Bench::kSampleRate / frames);
    const bool locked = mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
    std::printf("%.0f s of the voice %s at 48 kHz in blocks of %u (%.2f ms), each side on a thread of its own woken at"
                " the period's pace, half a period apart%s; each block's time as a share of the period\n",
        seconds, cases.front().input.c_str(), frames, 1e-6 * double(periodNs), locked ? ", memory locked" : "");
    constexpr double kMark = 50.0;
    bool allRealtime = true;
    for (Case& c : cases) {
        // A second of each first, as in the rounds.
        for (std::uint32_t i = 0; i < std::uint32_t(Bench::kSampleRate / frames); ++i) {
            c.ours->add(c.ours->block());
            c.peer->add(c.peer->block());
        }
        c.ours->levelDb();
        c.peer->levelDb();
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        start.tv_sec += 1;
        timespec later = start;
        later.tv_nsec += periodNs / 2;
        if (later.tv_nsec >= 1000000000L) {
            later.tv_nsec -= 1000000000L;
            ++later.tv_sec;
        }
        // Meanwhile the main thread runs the module's loop (its timers and posted work), as a session's does,
        // and with `--editor` our editor is open and painting.
        Adapter::HostedInstance& hosted = *c.ours->hosted();
        Bench::ShownEditor shown;
        if (withEditor) {
            std::string whyNot;
            if (!shown.show(hosted, whyNot))
                throw std::runtime_error("the editor could not be shown: " + whyNot);
            shown.run(1000);
        }
        PacedTimes ours, peer;
        std::atomic<int> playing{2};
        auto play = [&](Side& side, const timespec& from, PacedTimes& times) {
            playPaced(side, blocks, from, periodNs, times);
            playing.fetch_sub(1, std::memory_order_release);
        };
        std::thread oursThread(play, std::ref(*c.ours), start, std::ref(ours));
        std::thread peerThread(play, std::ref(*c.peer), later, std::ref(peer));
        while (playing.load(std::memory_order_acquire) > 0) {
            if (withEditor) {
                shown.run(kPumpMilliseconds);
            } else {
                pollfd due{hosted.module().runLoopDescriptor(), POLLIN, 0};
                ::poll(&due, 1, kPumpMilliseconds);
                hosted.pump(0);
            }
        }
        oursThread.join();
        peerThread.join();
        allRealtime = allRealtime && ours.realtime && peer.realtime;
        std::printf("%s:\n", c.name);
        for (const auto& [who, times, side] :
            {std::tuple{"ours", &ours, c.ours.get()}, std::tuple{c.peerName, &peer, c.peer.get()}}) {
            const auto over
                = std::count_if(times->shares.begin(), times->shares.end(), [](double v) { return v > kMark; });
            // The median in microseconds as well: a change of a few percent in a light case is below a tenth of
            // a point of the period.
            const double medianShare = percentile(times->shares, 50.0);
            std::printf(
                "  %-9s worst %5.1f %%, 99.9th percentile %5.1f %%, median %5.1f %% (%.1f µs); %ld of %u blocks over"
                " %.0f %%; output %.1f dBFS\n",
                who, percentile(times->shares, 100.0), percentile(times->shares, 99.9), medianShare,
                1e-5 * medianShare * double(periodNs), long(over), blocks, kMark, side->levelDb());
        }
    }
    if (!allRealtime)
        std::printf("the threads could not take realtime priority here, so other work on the machine may have preempted"
                    " them\n");
    return 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: tessaly-peer-bench [--rounds N] [--frames N]... [--input NAME|FILE]... [--case lead|everything]\n"
        "       tessaly-peer-bench --side ours|peer --seconds S [--frames N] [--input NAME|FILE] [--case "
        "lead|everything]\n"
        "       tessaly-peer-bench --paced SECONDS [--frames N] [--input NAME|FILE] [--editor] [--case "
        "lead|everything]\n"
        "NAME is female, male, sung or speech (tools/bench-voices); FILE any sound file sox reads\n");
    return 2;
}

double markFor(const char* caseName, std::uint32_t frames)
{
    for (const Mark& mark : kMarks)
        if (mark.frames == frames)
            return std::strcmp(caseName, "lead") == 0 ? mark.lead : mark.everything;
    return 0.0;
}

/// Plays every case round by round, ours and the peer's in turn, and prints each case's times and ratios.
int runRounds(std::vector<Case>& cases, int rounds)
{
    // A second of each first, so that fades settle and the caches hold what they will hold.
    for (Case& c : cases) {
        const auto second = std::uint32_t(Bench::kSampleRate / c.frames);
        playOurs(*c.ours, second);
        playPeer(*c.peer, second);
        c.ours->levelDb();
        c.peer->levelDb();
    }
    std::printf("%d rounds, each playing every case below for the length of its voice (ten seconds); ms of a core for"
                " each second of audio, ours and the peer's, and the ratio of the two\n",
        rounds);
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            const auto blocks = std::uint32_t(Bench::voice(c.input).size() / c.frames);
            double ours = 0.0, peer = 0.0;
            if (round % 2 == 0) {
                ours = timed(playOurs, *c.ours, blocks);
                peer = timed(playPeer, *c.peer, blocks);
            } else {
                peer = timed(playPeer, *c.peer, blocks);
                ours = timed(playOurs, *c.ours, blocks);
            }
            c.oursMs.push_back(ours);
            c.peerMs.push_back(peer);
            c.ratios.push_back(ours / peer);
        }
        std::fprintf(stderr, "round %d of %d played\n", round + 1, rounds);
    }
    std::printf("%-11s %-10s %6s %9s %9s  %-*s %8s\n", "case", "voice", "frames", "ours", "peer", 6 * rounds,
        "rounds' ratios", "median");
    int notMet = 0, judged = 0;
    for (Case& c : cases) {
        const double ratio = median(c.ratios);
        std::string each;
        for (double r : c.ratios) {
            char figure[16];
            std::snprintf(figure, sizeof figure, "%5.2f ", r);
            each += figure;
        }
        std::printf("%-11s %-10s %6u %9.2f %9.2f  %-*s %6.2f x", c.name, c.input.c_str(), c.frames, median(c.oursMs),
            median(c.peerMs), 6 * rounds, each.c_str(), ratio);
        if (c.limit > 0.0) {
            ++judged;
            notMet += ratio > c.limit;
            std::printf("   at most %.2f x: %s", c.limit, ratio <= c.limit ? "met" : "NOT MET");
        }
        // A side that fell silent would be cheap: both levels show that each made sound.
        std::printf("   (output %.1f / %.1f dBFS)\n", c.ours->levelDb(), c.peer->levelDb());
    }
    std::printf(
        "peers: fat1 for the lead, the chain for everything; %d of %d marked cases met\n", judged - notMet, judged);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    double seconds = 1.0;
    double pacedSeconds = 0.0;
    bool withEditor = false;
    std::vector<std::uint32_t> framesList;
    std::vector<std::string> inputs;
    std::string only, side;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (arg == "--case" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--side" && i + 1 < argc)
            side = argv[++i];
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (arg == "--editor")
            withEditor = true;
        else if (arg == "--paced" && i + 1 < argc)
            pacedSeconds = std::atof(argv[++i]);
        else if (arg == "--frames" && i + 1 < argc)
            framesList.push_back(std::uint32_t(std::max(0, std::atoi(argv[++i]))));
        else if (arg == "--input" && i + 1 < argc)
            inputs.emplace_back(argv[++i]);
        else
            return usage();
    }
    const bool single = pacedSeconds > 0.0 || !side.empty();
    if (rounds < 1 || !(only.empty() || only == "lead" || only == "everything")
        || !(side.empty() || side == "ours" || side == "peer") || pacedSeconds < 0.0
        || (pacedSeconds > 0.0 && !side.empty()) || (withEditor && !(pacedSeconds > 0.0))
        || std::any_of(
            framesList.begin(), framesList.end(), [](std::uint32_t f) { return f == 0 || f > kMaxBlockFrames; })
        || (single && (framesList.size() > 1 || inputs.size() > 1)))
        return usage();
    // A paced run plays what a musician plays live, 64 frames a block unless asked otherwise; a side alone 256;
    // the rounds 256 and 64, on the recorded voices and the synthetic phrase.
    if (framesList.empty())
        framesList = pacedSeconds > 0.0 ? std::vector<std::uint32_t>{64}
            : single                    ? std::vector<std::uint32_t>{kMaxBlockFrames}
                                        : std::vector<std::uint32_t>{kMaxBlockFrames, 64};
    if (inputs.empty())
        inputs = single ? std::vector<std::string>{"female"}
                        : std::vector<std::string>{"female", "male", "sung", "speech"};
    std::vector<Case> cases;
    try {
        for (std::uint32_t frames : framesList)
            for (const std::string& input : inputs) {
                const std::vector<float>& voice = Bench::voice(input);
                if (only.empty() || only == "lead")
                    cases.push_back({"lead", "fat1", input, frames, markFor("lead", frames),
                        side == "peer" ? nullptr : std::make_unique<Ours>(Bench::leadOnly(), voice, frames),
                        side == "ours" ? nullptr : std::make_unique<Fat1Lead>(voice, frames), {}, {}, {}});
                if (only.empty() || only == "everything")
                    cases.push_back({"everything", "the chain", input, frames, markFor("everything", frames),
                        side == "peer" ? nullptr : std::make_unique<Ours>(Bench::everything(), voice, frames),
                        side == "ours" ? nullptr : std::make_unique<PeerChain>(voice, frames), {}, {}, {}});
            }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessaly-peer-bench: %s\n", error.what());
        return 1;
    }
    if (pacedSeconds > 0.0)
        return runPaced(cases, pacedSeconds, withEditor);
    if (!side.empty()) {
        for (Case& c : cases)
            (side == "ours" ? playOurs : playPeer)(
                side == "ours" ? *c.ours : *c.peer, std::uint32_t(seconds * Bench::kSampleRate / c.frames));
        return 0;
    }
    return runRounds(cases, rounds);
}
