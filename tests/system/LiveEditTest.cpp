// `tessaly edit` as a user runs it: against a private dummy JACK server with a singer client written here,
// without any server, and with input it must refuse; and the block work it shares between its drivers.

#include "ContentInstaller.h"
#include "HostedInstance.h"
#include "LiveProcessor.h"
#include "Module.h"
#include "support/AllocationCounter.h"
#include "support/CommandOutput.h"
#include "support/SignalMeasures.h"
#include "support/TestHome.h"
#include "support/XwdCapture.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Status, Bool...) must meet nothing after them.
#include <X11/Xlib.h>

extern char** environ;

namespace fs = std::filesystem;
using TestSupport::cents;
using TestSupport::noteHz;
using TestSupport::rmsDb;
using TestSupport::strongestPartialHz;

namespace {

constexpr int kSampleRate = 48000;

// The thread checker slows the module far below real time: its client overruns most cycles, so what comes
// out is broken up. The session's course is still checked there, the sound itself only in real time.
#if defined(__SANITIZE_THREAD__)
constexpr bool kPlaysInRealTime = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kPlaysInRealTime = false;
#else
constexpr bool kPlaysInRealTime = true;
#endif
#else
constexpr bool kPlaysInRealTime = true;
#endif
// The address and thread checkers keep shadow memory and freed blocks of their own beside the module's, so a
// process under them is resident well beyond what it holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kCheckerResidentKb = 100L * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr long kCheckerResidentKb = 100L * 1024;
#else
constexpr long kCheckerResidentKb = 0;
#endif
#else
constexpr long kCheckerResidentKb = 0;
#endif
using Clock = std::chrono::steady_clock;

/// A program run with its standard error in a file and some variables of the environment changed; killed
/// if it is still running when the object goes.
class Child {
public:
    /// `passed`, when not -1, becomes the program's descriptor 3.
    Child(const std::vector<std::string>& arguments, const std::string& errorFile,
        const std::map<std::string, std::string>& environment, int passed = -1)
        : errorFile_(errorFile)
    {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : environment) {
            if (value.empty())
                variables.erase(name); // an empty value removes the variable
            else
                variables[name] = value;
        }
        std::vector<std::string> texts;
        for (const auto& [name, value] : variables)
            texts.push_back(name + "=" + value);
        std::vector<char*> envp, argv;
        for (std::string& text : texts)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = arguments;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (passed >= 0)
            posix_spawn_file_actions_adddup2(&actions, passed, 3);
        // Each program starts with every signal at its default and none blocked, as from a shell, whatever
        // this one's threads ignore or block.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running()
    {
        if (pid_ <= 0 || exited_)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !exited_;
    }
    void signal(int number)
    {
        if (running())
            ::kill(pid_, number);
    }
    /// The exit status once it has ended within `seconds`, else -1.
    int waitForExit(double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return running() ? -1 : status_;
    }
    std::string errors() const { return TestSupport::readFile(errorFile_); }
    /// Waits until standard error holds `text`, for at most `seconds`, or the program ends.
    bool waitForError(const std::string& text, double seconds)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (errors().find(text) != std::string::npos)
                return true;
            if (!running())
                return errors().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::string errorFile_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

bool toolExists(const std::string& tool)
{
    return !TestSupport::commandOutput("command -v " + TestSupport::shellQuoted(tool) + " 2>/dev/null").empty();
}

bool oneLine(const std::string& text)
{
    return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

/// The environment of `tessaly edit` without a server or a display, over the testing module.
std::map<std::string, std::string> aloneWithTheTestingModule()
{
    return {
        {"TESSALY_MODULE", TESSALY_TESTING_MODULE}, {"JACK_DEFAULT_SERVER", "tessaly-no-such-server"}, {"DISPLAY", ""}};
}

std::vector<std::string> editCommand(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {TESSALY_ADAPTER_COMMAND, "edit"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

void writeSine(const std::string& path, int frames, int sampleRate = kSampleRate)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[std::size_t(i)] = 0.5f * float(std::sin(2.0 * M_PI * 220.0 * i / sampleRate));
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

/// A JACK server of the test's own, with the dummy back end, named in JACK_DEFAULT_SERVER while it lives.
class DummyJackServer {
public:
    explicit DummyJackServer(const std::string& logFile)
        : name_(claimName())
    {
        // The library tells of every failed try on standard error; the waiting below is expected.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        start(logFile);
    }
    /// Starts the server (again, once stopped) under the same name.
    void start(const std::string& logFile)
    {
        ready_ = false;
        jackd_ = std::make_unique<Child>(std::vector<std::string>{"jackd", "--no-realtime", "-n", name_, "-d", "dummy",
                                             "-r", std::to_string(kSampleRate), "-p", "256"},
            logFile, std::map<std::string, std::string>{});
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (jackd_->running() && Clock::now() < deadline) {
            if (jack_client_t* probe = jack_client_open("probe", JackNoStartServer, nullptr)) {
                jack_client_close(probe);
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~DummyJackServer()
    {
        stop();
        ::unsetenv("JACK_DEFAULT_SERVER");
        if (slotLock_ >= 0)
            ::close(slotLock_);
    }
    void stop()
    {
        jackd_->signal(SIGTERM);
        jackd_->waitForExit(10.0);
    }
    bool ready() const { return ready_; }
    std::string log() const { return jackd_->errors(); }

private:
    // The machine's server registry has eight places, and a server that dies without going through its exit
    // keeps its place until one of the same name starts. So the tests take turns with a few names (a lock file
    // for each, so that test programs running side by side never share one) instead of one a process.
    std::string claimName()
    {
        constexpr int kNames = 4;
        for (int round = 0; round < 600; ++round) {
            for (int slot = 0; slot < kNames; ++slot) {
                const std::string lock = "/tmp/tessaly-test-jack-" + std::to_string(slot) + ".lock";
                const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
                if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                    slotLock_ = fd;
                    return "tessaly-test-" + std::to_string(slot);
                }
                if (fd >= 0)
                    ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "tessaly-test-" + std::to_string(::getpid());
    }

    int slotLock_ = -1;
    std::string name_;
    std::unique_ptr<Child> jackd_;
    bool ready_ = false;
};

/// A private X server, its display number chosen by the server itself. It offers no OpenGL: the editor
/// works without it (its analyser stays empty), and the software driver's own threads and allocations
/// stay out of the sanitizer runs of the programs the tests start.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& logFile)
    {
        int numberPipe[2];
        if (::pipe(numberPipe) != 0)
            return;
        xvfb_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0",
                                            "1280x1024x24", "-nolisten", "tcp", "-noreset", "-extension", "GLX"},
            logFile, std::map<std::string, std::string>{}, numberPipe[1]);
        ::close(numberPipe[1]);
        std::string number;
        char c = 0;
        while (::read(numberPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(numberPipe[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~PrivateDisplay()
    {
        if (xvfb_) {
            xvfb_->signal(SIGTERM);
            xvfb_->waitForExit(10.0);
        }
    }
    bool ready() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<Child> xvfb_;
    std::string name_;
};

/// What a tool printed, on `display`.
std::string onDisplay(const std::string& display, const std::string& commandLine)
{
    return TestSupport::commandOutput("DISPLAY=" + display + " " + commandLine + " 2>/dev/null");
}

/// Asks `window` to close as a window manager's close button does.
bool askToClose(const std::string& displayName, unsigned long window)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // A window that has gone already must fail the test, not end the test program (Xlib's own handler would),
    // which would leave its servers running.
    static bool failed = false;
    failed = false;
    auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) {
        failed = true;
        return 0;
    });
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return sent && !failed;
}

/// The test's singer and listener: a JACK client that sends a sawtooth voice and, when asked, MIDI messages,
/// and records Tessaly's left output, all counted in frames from `start`. On a loaded machine Tessaly may not
/// finish a cycle in time and leave us its last block again; that splices the recording, and a splice inside a
/// window shifts the strongest partial found there by several cents. So the singer marks where its recording
/// does not go on from the frame before.
class SingerClient {
public:
    /// A level that only a playing note reaches at the output.
    static constexpr float kSoundingLevel = 1e-3f;

    SingerClient(double voiceHz, double recordSeconds)
        : voiceStep_(voiceHz / kSampleRate)
        , recorded_(std::size_t(recordSeconds * kSampleRate), 0.0f)
        , spliced_(recorded_.size(), 0)
    {
        client_ = jack_client_open("singer", JackNoStartServer, nullptr);
        if (!client_)
            return;
        voiceOut_ = jack_port_register(client_, "voice_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midiOut_ = jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        leftIn_ = jack_port_register(client_, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &SingerClient::process, this);
        jack_activate(client_);
    }
    ~SingerClient()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool connected() const { return client_ != nullptr; }

    /// Joins the ports of `client`, which must be active, to ours.
    bool joinTessaly(const std::string& client)
    {
        return jack_connect(client_, jack_port_name(voiceOut_), (client + ":voice_in").c_str()) == 0
            && jack_connect(client_, jack_port_name(midiOut_), (client + ":midi_in").c_str()) == 0
            && jack_connect(client_, (client + ":out_left").c_str(), jack_port_name(leftIn_)) == 0;
    }
    void start() { started_.store(true, std::memory_order_release); }

    /// Frames sent and recorded since `start`; the recording up to there may be read.
    std::uint64_t frame() const { return frame_.load(std::memory_order_acquire); }
    /// Waits until `frames` have been recorded, for at most `seconds`.
    bool waitForFrame(std::uint64_t frames, double seconds) const
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (frame() < frames && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return frame() >= frames;
    }
    /// Sends up to two three-byte messages at the start of the next block; the frame they went out at.
    std::uint64_t send(std::vector<std::array<std::uint8_t, 3>> messages)
    {
        messages.resize(std::min<std::size_t>(messages.size(), kMaxMessages));
        std::copy(messages.begin(), messages.end(), outgoing_.begin());
        outgoingCount_ = messages.size();
        pending_.store(true, std::memory_order_release);
        while (pending_.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return sentFrame_;
    }
    /// The first frame from `from` on at which the output's level has reached `threshold`, within `seconds`.
    std::optional<std::uint64_t> waitForSound(std::uint64_t from, float threshold, double seconds) const
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (std::uint64_t i = from; Clock::now() < deadline;) {
            const std::uint64_t end = std::min<std::uint64_t>(frame(), recorded_.size());
            for (; i < end; ++i)
                if (std::abs(recorded_[i]) >= threshold)
                    return i;
            if (end == recorded_.size())
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    /// What was recorded; read only up to `frame`.
    const std::vector<float>& recorded() const { return recorded_; }
    /// The first `length` frames from `from` on that hold no splice, once they have been recorded within
    /// `seconds`.
    std::optional<std::uint64_t> waitForWholeStretch(std::uint64_t from, std::uint64_t length, double seconds) const
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        std::uint64_t start = from;
        for (std::uint64_t i = from + 1; from + length <= recorded_.size() && Clock::now() < deadline;) {
            const std::uint64_t end = std::min<std::uint64_t>(frame(), recorded_.size());
            for (; i < end && i < start + length; ++i)
                if (spliced_[i])
                    start = i;
            if (i == start + length)
                return start;
            if (start + length > recorded_.size())
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kMaxMessages = 2;

    static int process(jack_nframes_t frames, void* self)
    {
        auto& singer = *static_cast<SingerClient*>(self);
        auto* voice = static_cast<float*>(jack_port_get_buffer(singer.voiceOut_, frames));
        void* midi = jack_port_get_buffer(singer.midiOut_, frames);
        const auto* left = static_cast<const float*>(jack_port_get_buffer(singer.leftIn_, frames));
        jack_midi_clear_buffer(midi);
        if (!singer.started_.load(std::memory_order_acquire)) {
            std::memset(voice, 0, frames * sizeof(float));
            return 0;
        }
        const std::uint64_t first = singer.frame_.load(std::memory_order_relaxed);
        // The same sounding block from Tessaly as in the cycle before: it did not finish this cycle in time and
        // we hear its last block again (a voice never repeats a whole block; the faint alternating guard signal
        // of a quiet output does, and splices nothing). The recording breaks at this cycle's first frame and at
        // the next cycle's.
        const bool staleBlock = first >= frames && first + frames <= singer.recorded_.size()
            && std::any_of(left, left + frames, [](float sample) { return std::abs(sample) >= kSoundingLevel; })
            && std::equal(left, left + frames, singer.recorded_.begin() + std::ptrdiff_t(first - frames));
        if (first < singer.spliced_.size())
            singer.spliced_[first] = std::uint8_t(staleBlock || singer.splicesNext_);
        singer.splicesNext_ = staleBlock;
        if (singer.pending_.load(std::memory_order_acquire)) {
            for (std::size_t m = 0; m < singer.outgoingCount_; ++m)
                jack_midi_event_write(midi, 0, singer.outgoing_[m].data(), 3);
            singer.sentFrame_ = first;
            singer.pending_.store(false, std::memory_order_release);
        }
        for (jack_nframes_t i = 0; i < frames; ++i) {
            voice[i] = float(0.5 * (2.0 * singer.phase_ - 1.0));
            singer.phase_ += singer.voiceStep_;
            if (singer.phase_ >= 1.0)
                singer.phase_ -= 1.0;
            if (first + i < singer.recorded_.size())
                singer.recorded_[first + i] = left[i];
        }
        singer.frame_.store(first + frames, std::memory_order_release);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* voiceOut_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* leftIn_ = nullptr;
    double voiceStep_;
    double phase_ = 0.0;
    std::vector<float> recorded_;
    std::vector<std::uint8_t> spliced_;
    bool splicesNext_ = false;
    std::array<std::array<std::uint8_t, 3>, kMaxMessages> outgoing_{};
    std::size_t outgoingCount_ = 0;
    std::uint64_t sentFrame_ = 0;
    std::atomic<bool> pending_{false};
    std::atomic<bool> started_{false};
    std::atomic<std::uint64_t> frame_{0};
};

/// The centre of the control that the main layout binds to `keyPath`: windows nest, each placed in its parent.
std::optional<std::pair<int, int>> controlCentre(const std::string& layoutFile, const std::string& keyPath)
{
    const std::string layout = TestSupport::readFile(layoutFile);
    auto attribute = [](const std::string& tag, const std::string& name) {
        const std::size_t at = tag.find(" " + name + "=\"");
        return at == std::string::npos ? 0 : std::atoi(tag.c_str() + at + name.size() + 3);
    };
    struct Placed {
        int x, y, width, height;
    };
    std::vector<Placed> open;
    for (std::size_t at = layout.find('<'); at != std::string::npos; at = layout.find('<', at + 1)) {
        const std::string tag = layout.substr(at, layout.find('>', at) - at + 1);
        if (tag.rfind("<NewChild", 0) == 0 || tag.rfind("<Child", 0) == 0) {
            Placed placed{attribute(tag, "X"), attribute(tag, "Y"), attribute(tag, "Width"), attribute(tag, "Height")};
            if (!open.empty())
                placed.x += open.back().x, placed.y += open.back().y;
            if (tag.size() < 2 || tag[tag.size() - 2] != '/')
                open.push_back(placed);
        } else if (tag.rfind("</NewChild", 0) == 0 || tag.rfind("</Child", 0) == 0) {
            if (!open.empty())
                open.pop_back();
        } else if (tag.find("\"Controller Key Path\"") != std::string::npos
            && tag.find("Value=\"" + keyPath + "\"") != std::string::npos && !open.empty()) {
            // A knob's circle fills its width at the top of its window.
            const Placed& control = open.back();
            return std::pair{control.x + control.width / 2, control.y + control.width / 2};
        }
    }
    return std::nullopt;
}

/// A saved state's value of one parameter of one element, read by python3's own zlib and JSON.
std::string stateValue(const std::string& stateFile, const std::string& element, const std::string& name)
{
    std::string value = TestSupport::commandOutput(
        "python3 -c 'import json, sys, zlib; s = json.loads(zlib.decompress(open(sys.argv[1], \"rb\").read()[4:]));"
        " print(s[\"DSP State\"][\"Value\"][\"DSP "
        "Elements\"][\"Value\"][sys.argv[2]][\"Value\"][sys.argv[3]][\"Value\"])' "
        + TestSupport::shellQuoted(stateFile) + " " + TestSupport::shellQuoted(element) + " "
        + TestSupport::shellQuoted(name));
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    return value;
}

/// A sound file's first channel; empty when it cannot be read.
std::vector<float> firstChannel(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    std::vector<float> first(std::size_t(info.frames));
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = samples[i * std::size_t(info.channels)];
    return first;
}

/// The mean power of a sound file's first channel in dB; -300 when it cannot be read.
double fileRmsDb(const std::string& path)
{
    const std::vector<float> samples = firstChannel(path);
    return samples.empty() ? -300.0 : rmsDb(samples, 0, samples.size());
}

/// The vocoder alone, played from MIDI.
const std::vector<std::string> kVocoderFromMidi = {"--set", "Loomcraft Harmonizer Mode Enabled=off", "--set",
    "Loomcraft CompuSpeak Mode Enabled=off", "--set", "Loomcraft MIDI Mode=on", "--set",
    "Loomcraft Vocoder Mode Enabled=on", "--set", "Loomcraft Vocoder Mode Gain=100"};

} // namespace

TEST(TessalyEdit, RefusesBadInputWithOneLineBeforePlayingAndChangesNoFile)
{
    TestSupport::TestHome home;
    const std::string work = home.root() + "work/";
    fs::create_directories(work);
    const std::string saved = work + "saved.state";
    TestSupport::writeFile(saved, "keep me");
    TestSupport::writeFile(work + "bad.state", "not a state at all");
    TestSupport::writeFile(work + "notes.txt", "not a sound");
    writeSine(work + "slow.wav", 4, 1);

    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{"--set", "Amp Gian=1"}, "nearest: \"Amp Gain\""},
        {{"--set", "Amp Gain=9"}, "from 0 to 4"},
        {{"--set", "Amp Gain"}, "NAME=VALUE"},
        {{"--state", work + "bad.state"}, "not a state"},
        {{"--state", work + "missing.state"}, "cannot read the state file"},
        {{work + "notes.txt"}, "is not a sound file this build reads"},
        {{work + "missing.wav"}, "missing.wav does not exist"},
        {{work + "slow.wav"}, "runs at 1 Hz, and Tessaly runs at 8000 to 768000 Hz"},
        {{"--save-state", work + "no/such/folder/s.state"}, "not writable"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        if (c.arguments[0] != "--save-state")
            arguments.insert(arguments.end(), {"--save-state", saved});
        Child edit(editCommand(arguments), work + "stderr.txt", aloneWithTheTestingModule());
        const int status = edit.waitForExit(30.0);
        const std::string errors = edit.errors();
        EXPECT_GT(status, 0) << c.says;
        EXPECT_TRUE(oneLine(errors)) << c.says << ": " << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_EQ(TestSupport::readFile(saved), "keep me") << c.says;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 5)
        << "the saved state, the three bad files and standard error: nothing was left beside them";
}

TEST(TessalyEdit, WithoutAServerSaysSoProcessesUntilStoppedAndSavesTheStateItWasGiven)
{
    TestSupport::TestHome home;
    const std::string work = home.root() + "work/";
    fs::create_directories(work);
    const std::string voice = work + "voice.wav";
    writeSine(voice, 4800);
    const std::string saved = work + "saved.state";

    // SIGHUP is the terminal closing under the session.
    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(stop));
        fs::remove(saved);
        Child edit(editCommand({voice, "--set", "Amp Gain=0.25", "--save-state", saved}), work + "stderr.txt",
            aloneWithTheTestingModule());
        ASSERT_TRUE(edit.waitForError("no JACK server is running; processing silently in real time", 30.0))
            << edit.errors();
        EXPECT_TRUE(edit.waitForError("running without a window", 10.0)) << edit.errors();
        EXPECT_TRUE(edit.running()) << "it plays on until it is told to stop";
        EXPECT_FALSE(fs::exists(saved)) << "the state is saved on closing, not before";
        edit.signal(stop);
        EXPECT_EQ(edit.waitForExit(30.0), 0) << edit.errors();
        ASSERT_TRUE(fs::exists(saved));
    }

    // The saved state gives a render the value the session was given.
    const std::map<std::string, std::string> testing = aloneWithTheTestingModule();
    auto render = [&](const std::vector<std::string>& arguments, const std::string& out) {
        std::vector<std::string> command = {TESSALY_ADAPTER_COMMAND, "render", voice, out};
        command.insert(command.end(), arguments.begin(), arguments.end());
        Child run(command, work + "render.txt", testing);
        EXPECT_EQ(run.waitForExit(60.0), 0) << run.errors();
        // The samples, not the bytes: the file's peak chunk carries the time it was written.
        return firstChannel(out);
    };
    const std::vector<float> fromState = render({"--state", saved}, work + "state.wav");
    const std::vector<float> fromValue = render({"--set", "Amp Gain=0.25"}, work + "value.wav");
    const std::vector<float> plain = render({}, work + "plain.wav");
    EXPECT_FALSE(fromState.empty());
    EXPECT_EQ(fromState, fromValue);
    EXPECT_NE(fromState, plain);
}

TEST(TessalyEdit, AVoiceThroughAPipeThatClaimsAnHourPlaysAtOnceInLittleMemoryAndStopsWhenAsked)
{
    TestSupport::TestHome home;
    const std::string work = home.root() + "work/";
    fs::create_directories(work);
    // One second of sound under a header that gives an hour, at another rate than the session's, through a
    // pipe, where nothing tells how much really follows.
    constexpr int kVoiceRate = 44100;
    const std::string voice = work + "voice.wav";
    SF_INFO info{};
    info.samplerate = kVoiceRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(voice.c_str(), SFM_WRITE, &info);
    const std::vector<float> second(kVoiceRate, 0.25f);
    sf_writef_float(file, second.data(), kVoiceRate);
    sf_close(file);
    std::string bytes = TestSupport::readFile(voice);
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::uint32_t hourBytes = 3600u * kVoiceRate * 2u;
    for (int i = 0; i < 4; ++i)
        bytes[data + 4 + std::size_t(i)] = char((hourBytes >> (8 * i)) & 0xFF);

    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    Child edit(editCommand({"/dev/fd/3"}), work + "stderr.txt", aloneWithTheTestingModule(), pipeEnds[0]);
    ::close(pipeEnds[0]);
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(pipeEnds[1], bytes.data() + at, bytes.size() - at);
        ASSERT_GT(wrote, 0);
        at += std::size_t(wrote);
    }
    ::close(pipeEnds[1]);

    ASSERT_TRUE(edit.waitForError("running without a window", 30.0)) << edit.errors();
    EXPECT_TRUE(edit.waitForError("/dev/fd/3 ends at 1.00 s, before the 3600.00 s its header gives: it is cut short; "
                                  "the session plays what is there",
        30.0))
        << edit.errors();
    // Held whole, the hour alone would take 635 MB (more again under a checker, which shadows what is held).
    const std::string status = TestSupport::readFile("/proc/" + std::to_string(edit.pid()) + "/status");
    const std::size_t peak = status.find("VmHWM:");
    ASSERT_NE(peak, std::string::npos);
    EXPECT_LT(std::stol(status.substr(peak + 6)), 200L * 1024 + kCheckerResidentKb) << "kB at the most resident";
    edit.signal(SIGINT);
    EXPECT_EQ(edit.waitForExit(30.0), 0) << edit.errors();
    EXPECT_EQ(edit.errors().find("read too slowly"), std::string::npos) << edit.errors();
}

TEST(TessalyEdit, AStateThatCannotGoWhereItWasAskedIsKeptWhereTheMessageSays)
{
    TestSupport::TestHome home;
    const std::string work = home.root() + "work/";
    fs::create_directories(work);
    const std::string voice = work + "voice.wav";
    writeSine(voice, 4800);

    // During the session the target's folder is removed, or a folder takes the target's name.
    struct Case {
        const char* what;
        std::string target;
        std::function<void()> spoil;
        std::string keptIn;
    };
    const Case cases[] = {
        {"the folder removed", work + "gone/s.state", [&] { fs::remove_all(work + "gone"); },
            home.dataFolder() + "Halvorn/Tessaly/Kept States/s-kept-"},
        {"a folder in its place", work + "s.state", [&] { fs::create_directories(work + "s.state"); },
            work + "s-kept-"},
    };
    fs::create_directories(work + "gone");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child edit(editCommand({voice, "--set", "Amp Gain=0.25", "--save-state", c.target}), work + "stderr.txt",
            aloneWithTheTestingModule());
        ASSERT_TRUE(edit.waitForError("running without a window", 30.0)) << edit.errors();
        c.spoil();
        edit.signal(SIGTERM);
        EXPECT_EQ(edit.waitForExit(30.0), 1) << edit.errors();
        const std::string errors = edit.errors();
        const std::string said = errors.substr(errors.rfind("tessaly: ", errors.size() - 2));
        const std::size_t at = said.find("it is kept in ");
        ASSERT_NE(at, std::string::npos) << said;
        const std::string kept = said.substr(at + 14, said.find(" instead") - at - 14);
        EXPECT_EQ(kept.rfind(c.keptIn, 0), 0u) << kept;
        ASSERT_TRUE(fs::is_regular_file(kept)) << kept;

        // The kept state gives a render what the session had.
        Child render({TESSALY_ADAPTER_COMMAND, "render", voice, work + "out.wav", "--state", kept}, work + "render.txt",
            aloneWithTheTestingModule());
        EXPECT_EQ(render.waitForExit(60.0), 0) << render.errors();
        fs::remove(kept);
    }
}

TEST(TessalyRender, EverySignalThatEndsARenderTakesItsUnfinishedFileWithIt)
{
    TestSupport::TestHome home;
    const std::string work = home.root() + "work/";
    fs::create_directories(work);
    const std::string voice = work + "voice.wav";
    writeSine(voice, 4800);
    // SIGQUIT and the limits' signals would leave a core file.
    rlimit previous{};
    ::getrlimit(RLIMIT_CORE, &previous);
    const rlimit none{0, previous.rlim_max};
    ::setrlimit(RLIMIT_CORE, &none);

    const auto unfinished = [&work] {
        std::size_t count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(work))
            count += entry.path().filename().string().find(".tessaly-partial-") != std::string::npos;
        return count;
    };
    for (const int stop : {SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGXCPU, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(stop));
        // Ten minutes of tail: far longer than the test waits.
        Child render({TESSALY_ADAPTER_COMMAND, "render", voice, work + "out.wav", "--tail", "600"}, work + "render.txt",
            aloneWithTheTestingModule());
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (unfinished() == 0 && render.running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(unfinished(), 1u) << render.errors();
        render.signal(stop);
        EXPECT_EQ(render.waitForExit(30.0), 128 + stop) << "it ends as the signal ends it: " << render.errors();
        EXPECT_EQ(unfinished(), 0u);
        EXPECT_FALSE(fs::exists(work + "out.wav"));
    }
    ::setrlimit(RLIMIT_CORE, &previous);
}

TEST(TessalyEdit, AsAJackClientItVocodesTheVoiceAtThePitchOfEachNoteAndOutlivesTheServer)
{
    if (!toolExists("jackd"))
        GTEST_SKIP() << "jackd is missing (Debian package jackd2): the live session cannot be tested";
    TestSupport::TestHome home;
    const std::string work = home.root() + "work/";
    fs::create_directories(work);
    DummyJackServer server(work + "jackd.txt");
    ASSERT_TRUE(server.ready()) << server.log();

    std::map<std::string, std::string> environment = {{"TESSALY_MODULE", ""}, {"DISPLAY", ""}};
    const std::string saved = work + "saved.state";
    std::vector<std::string> arguments = kVocoderFromMidi;
    arguments.insert(arguments.end(), {"--save-state", saved});
    Child edit(editCommand(arguments), work + "stderr.txt", environment);

    // A 130 Hz voice has no partial near either note: whatever sounds there comes from the carrier.
    constexpr int kFirstNote = 57, kSecondNote = 64;
    constexpr std::uint64_t kSecond = kSampleRate;
    // Closed before the server goes: a client of a server that has gone cannot be closed safely.
    std::optional<SingerClient> singer;
    singer.emplace(130.0, 60.0);
    ASSERT_TRUE(singer->connected());
    ASSERT_TRUE(edit.waitForError("playing as JACK client \"Tessaly\"", 60.0)) << edit.errors();
    ASSERT_TRUE(singer->joinTessaly("Tessaly"));
    singer->start();
    ASSERT_TRUE(singer->waitForFrame(kSecond / 4, 30.0));

    // A client that overruns a cycle misses that cycle's MIDI (slow sanitizer builds do), so each message goes
    // out in three cycles in a row; and the instance may still be loading its patch, so the first note is
    // sent again until it sounds.
    auto sendThrice = [&singer](const std::vector<std::array<std::uint8_t, 3>>& messages) {
        const std::uint64_t first = singer->send(messages);
        singer->send(messages);
        singer->send(messages);
        return first;
    };
    const std::uint64_t firstOn = sendThrice({{0x90, kFirstNote, 100}});
    std::optional<std::uint64_t> sounding;
    for (int tries = 0; tries < 30 && !sounding; ++tries)
        if (!(sounding = singer->waitForSound(firstOn, SingerClient::kSoundingLevel, 1.0)))
            sendThrice({{0x90, kFirstNote, 100}});
    ASSERT_TRUE(sounding.has_value()) << "the first note never sounded";
    // Each note is measured from half a second after it went out, over the first stretch the recording holds
    // whole (a loaded machine may take a few seconds to give one).
    // A build too slow to play in real time (the sanitizers') misses cycles all along and measures no pitch:
    // it only waits for the frames.
    constexpr std::uint64_t firstLength = kSecond / 2, secondLength = kSecond / 2;
    const auto stretchFrom = [&singer](std::uint64_t from, std::uint64_t length) -> std::optional<std::uint64_t> {
        if (!kPlaysInRealTime)
            return singer->waitForFrame(from + length, 30.0) ? std::optional<std::uint64_t>(from) : std::nullopt;
        return singer->waitForWholeStretch(from, length, 30.0);
    };
    const std::optional<std::uint64_t> firstWhole = stretchFrom(*sounding + kSecond / 2, firstLength);
    ASSERT_TRUE(firstWhole.has_value()) << "the session never played the first note for long without a missed cycle";
    const std::uint64_t firstFrom = *firstWhole;
    const std::uint64_t secondOn = sendThrice({{0x80, kFirstNote, 0}, {0x90, kSecondNote, 100}});
    const std::optional<std::uint64_t> secondWhole = stretchFrom(secondOn + kSecond / 2, secondLength);
    ASSERT_TRUE(secondWhole.has_value()) << "the session never played the second note for long without a missed cycle";
    const std::uint64_t secondFrom = *secondWhole;

    const std::vector<float>& out = singer->recorded();
    EXPECT_LT(rmsDb(out, 0, firstOn), -100.0) << "no note, no carrier";
    if (kPlaysInRealTime) {
        EXPECT_GT(rmsDb(out, firstFrom, firstLength), -40.0);
        EXPECT_GT(rmsDb(out, secondFrom, secondLength), -40.0);
        EXPECT_NEAR(
            cents(strongestPartialHz(out, firstFrom, firstLength, kSampleRate, 205.0, 235.0), noteHz(kFirstNote)), 0.0,
            5.0);
        EXPECT_NEAR(
            cents(strongestPartialHz(out, secondFrom, secondLength, kSampleRate, 312.0, 348.0), noteHz(kSecondNote)),
            0.0, 5.0);
    }

    // A server that goes away mid-session costs nothing: the blocks go on without it and the state is kept;
    // once it runs again the session joins it and plays through it as before.
    singer.reset();
    server.stop();
    EXPECT_TRUE(edit.waitForError("the JACK server has gone away; processing silently in real time", 30.0))
        << edit.errors();
    EXPECT_TRUE(edit.running());
    server.start(work + "jackd-again.txt");
    ASSERT_TRUE(server.ready()) << server.log();
    ASSERT_TRUE(edit.waitForError("joined the JACK server as client \"Tessaly\"", 30.0)) << edit.errors();
    SingerClient again(130.0, 30.0);
    ASSERT_TRUE(again.connected());
    ASSERT_TRUE(again.joinTessaly("Tessaly"));
    again.start();
    ASSERT_TRUE(again.waitForFrame(kSecond / 4, 30.0));
    const std::uint64_t againOn = again.send({{0x90, kFirstNote, 100}});
    std::optional<std::uint64_t> soundsAgain;
    for (int tries = 0; tries < 30 && !soundsAgain; ++tries)
        if (!(soundsAgain = again.waitForSound(againOn, SingerClient::kSoundingLevel, 1.0)))
            again.send({{0x90, kFirstNote, 100}});
    EXPECT_TRUE(soundsAgain.has_value()) << "the session joined the server again but played nothing through it";
    edit.signal(SIGTERM);
    EXPECT_EQ(edit.waitForExit(30.0), 0) << edit.errors();
    EXPECT_TRUE(fs::exists(saved));
}

namespace {

/// The font configuration keeps a few blocks from its start-up for the life of the process; the test programs'
/// leak checker passes over them (tests/support/TestMain.cpp), and so must the adapter's: its options, with a
/// suppression file written into `work`.
std::string leakCheckerOptions(const std::string& work)
{
    const std::string suppressions = work + "leak-checker.supp";
    TestSupport::writeFile(suppressions, "leak:libfontconfig.so\n");
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    return std::string(leakOptions ? leakOptions : "") + (leakOptions ? ":" : "") + "suppressions=" + suppressions;
}

/// Where a test of the editor's window runs: a redirected home with a work folder, a private display, and
/// where the vocoder's gain knob sits in the window.
struct WindowTestPlace {
    static std::string made(const std::string& folder)
    {
        fs::create_directories(folder);
        return folder;
    }
    ::testing::AssertionResult ready() const
    {
        if (!knob)
            return ::testing::AssertionFailure() << "the main layout has no vocoder gain knob";
        if (!display.ready())
            return ::testing::AssertionFailure() << TestSupport::readFile(work + "xvfb.txt");
        return ::testing::AssertionSuccess();
    }

    TestSupport::TestHome home;
    std::string work = made(home.root() + "work/");
    PrivateDisplay display{work + "xvfb.txt"};
    std::optional<std::pair<int, int>> knob
        = controlCentre(TESSALY_MAIN_LAYOUT_FILE, "dsp.Loomcraft.Vocoder Mode Gain");
};

/// The session's window, once it is on screen with the editor in it; empty when that does not happen within 30 s.
std::string editorWindow(const PrivateDisplay& display, Child& edit)
{
    std::string window;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (window.empty() && Clock::now() < deadline && edit.running()) {
        window = onDisplay(display.name(), "xdotool search --onlyvisible --name '^Tessaly$'");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return window.substr(0, window.find('\n'));
}

/// Whether a menu comes on screen with its corner at the pointer within `seconds`. The thread checker's build
/// may still be busy opening the editor when the click comes; the click waits for it.
bool menuOpensAtPointer(const PrivateDisplay& display, double seconds)
{
    const std::string menuAtPointer
        = "eval $(xdotool getmouselocation --shell); for w in $(xdotool search --maxdepth 1 --onlyvisible --name ''); "
          "do xwininfo -id $w | grep -q -- \"-geometry [0-9]*x[0-9]*+$X+$Y\\$\" && echo $w; done";
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (!onDisplay(display.name(), "sh -c " + TestSupport::shellQuoted(menuAtPointer)).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

/// What the server said when a window named "Tessaly" first came on screen, read from a connection of the
/// test's own that was watching the screen before the session started.
struct FirstShowing {
    unsigned long window = 0;
    /// Whether a window was mapped inside it when the notice was read: the editor's view, if it is there.
    bool holdsMappedChild = false;
};

class TopLevelWatch {
public:
    explicit TopLevelWatch(const std::string& displayName)
        : display_(XOpenDisplay(displayName.c_str()))
    {
        if (!display_)
            return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~TopLevelWatch()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    TopLevelWatch(const TopLevelWatch&) = delete;
    TopLevelWatch& operator=(const TopLevelWatch&) = delete;
    bool ready() const { return display_ != nullptr; }

    /// The tree is read as soon as the notice is, ahead of anything else the test does: a window that came on
    /// screen bare is still bare then, since the session needs a pump of the module's loop to fill it.
    std::optional<FirstShowing> waitForTessaly(double seconds)
    {
        // A window may go before it is read; that must fail the test, not end the program (Xlib's own handler would).
        auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        std::optional<FirstShowing> shown;
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!shown && Clock::now() < deadline) {
            if (XPending(display_) == 0) {
                pollfd readable{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&readable, 1, 50);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display_)
                && named(event.xmap.window, "Tessaly"))
                shown = FirstShowing{event.xmap.window, holdsMappedChild(event.xmap.window)};
        }
        XSetErrorHandler(previous);
        return shown;
    }

private:
    bool named(Window window, const std::string& title) const
    {
        char* name = nullptr;
        const bool same = XFetchName(display_, window, &name) && name && title == name;
        if (name)
            XFree(name);
        return same;
    }
    bool holdsMappedChild(Window window) const
    {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, window, &root, &parent, &children, &count))
            return false;
        bool mapped = false;
        for (unsigned i = 0; i < count && !mapped; ++i) {
            XWindowAttributes attributes{};
            mapped = XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state != IsUnmapped;
        }
        if (children)
            XFree(children);
        return mapped;
    }

    Display* display_ = nullptr;
};

} // namespace

TEST(TessalyEdit, AKnobDraggedInTheEditorsWindowChangesTheSoundAndTheStateSavedOnClosingKeepsIt)
{
    for (const char* tool : {"jackd", "Xvfb", "xdotool", "sox", "python3"})
        if (!toolExists(tool))
            GTEST_SKIP() << tool << " is missing (see packages.txt): the editor's window cannot be tested";
    WindowTestPlace place;
    ASSERT_TRUE(place.ready());
    const std::string& work = place.work;
    const PrivateDisplay& display = place.display;
    const std::optional<std::pair<int, int>>& knob = place.knob;
    DummyJackServer server(work + "jackd.txt");
    ASSERT_TRUE(server.ready()) << server.log();

    const std::string saved = work + "saved.state";
    std::vector<std::string> arguments = kVocoderFromMidi;
    arguments.insert(arguments.end(), {"--save-state", saved});
    Child edit(editCommand(arguments), work + "stderr.txt",
        {{"TESSALY_MODULE", ""}, {"DISPLAY", display.name()}, {"LSAN_OPTIONS", leakCheckerOptions(work)}});
    SingerClient singer(130.0, 60.0);
    ASSERT_TRUE(singer.connected());
    ASSERT_TRUE(edit.waitForError("playing as JACK client \"Tessaly\"", 60.0)) << edit.errors();
    ASSERT_TRUE(singer.joinTessaly("Tessaly"));
    singer.start();

    const std::string window = editorWindow(display, edit);
    ASSERT_FALSE(window.empty()) << edit.errors();
    EXPECT_NE(onDisplay(display.name(), "xdotool getwindowgeometry --shell " + window).find("WIDTH=821\nHEIGHT=641"),
        std::string::npos);
    EXPECT_EQ(edit.errors().find("no editor"), std::string::npos) << edit.errors();

    // A note held until the patch sounds (see the test above for why each message goes out thrice).
    constexpr std::uint64_t kSecond = kSampleRate;
    const std::vector<std::array<std::uint8_t, 3>> note = {{0x90, 57, 100}};
    std::optional<std::uint64_t> sounding;
    for (int tries = 0; tries < 30 && !sounding; ++tries) {
        const std::uint64_t sent = singer.send(note);
        singer.send(note);
        singer.send(note);
        sounding = singer.waitForSound(sent, 1e-3f, 1.0);
    }
    ASSERT_TRUE(sounding.has_value()) << "the note never sounded";
    const std::uint64_t beforeFrom = *sounding + kSecond / 2, length = kSecond / 2;
    ASSERT_TRUE(singer.waitForFrame(beforeFrom + length, 30.0));

    // 60 pixels down, in steps as a hand moves: 100 pixels cover the knob's range, so 100 % becomes 40 %.
    const std::string x = std::to_string(knob->first), y = std::to_string(knob->second);
    std::string drag = "xdotool mousemove --window " + window + " " + x + " " + y + " mousedown 1";
    for (int step = 10; step <= 60; step += 10)
        drag += " sleep 0.05 mousemove --window " + window + " " + x + " " + std::to_string(knob->second + step);
    onDisplay(display.name(), drag + " mouseup 1");
    const std::uint64_t afterFrom = singer.frame() + kSecond / 4;
    ASSERT_TRUE(singer.waitForFrame(afterFrom + length, 30.0));
    if (kPlaysInRealTime) {
        const std::vector<float>& out = singer.recorded();
        const double before = rmsDb(out, beforeFrom, length), after = rmsDb(out, afterFrom, length);
        EXPECT_GT(before, -40.0);
        EXPECT_LT(after, before - 6.0) << "40 % of the gain is at least 6 dB down";
    }

    EXPECT_FALSE(fs::exists(saved));
    ASSERT_TRUE(askToClose(display.name(), std::stoul(window)));
    EXPECT_EQ(edit.waitForExit(30.0), 0) << edit.errors();
    ASSERT_TRUE(fs::exists(saved));
    const std::string gain = stateValue(saved, "Loomcraft", "Vocoder Mode Gain");
    EXPECT_NEAR(std::atof(gain.c_str()), 40.0, 1.0) << gain;

    // Rendered from that state, the vocoder plays at the value the knob was left at. The renders follow the
    // voice's own pitch, so that no MIDI file is needed.
    const std::string voice = work + "voice.wav";
    TestSupport::commandOutput("sox -q -n -r 48000 -c 1 -b 32 -e floating-point " + TestSupport::shellQuoted(voice)
        + " synth 2 sawtooth 130 gain -6");
    auto render = [&](std::vector<std::string> settings, const std::string& out) {
        std::vector<std::string> command = {TESSALY_ADAPTER_COMMAND, "render", voice, out};
        command.insert(command.end(), settings.begin(), settings.end());
        command.insert(command.end(), {"--set", "Loomcraft MIDI Mode=off"});
        Child run(command, work + "render.txt", {{"TESSALY_MODULE", ""}});
        EXPECT_EQ(run.waitForExit(120.0), 0) << run.errors();
        return fileRmsDb(out);
    };
    std::vector<std::string> atKnob = kVocoderFromMidi, atFull = kVocoderFromMidi;
    atKnob.insert(atKnob.end(), {"--set", "Loomcraft Vocoder Mode Gain=" + gain});
    const double fromState = render({"--state", saved}, work + "state.wav");
    const double fromValue = render(atKnob, work + "value.wav");
    const double full = render(atFull, work + "full.wav");
    EXPECT_GT(fromState, -60.0);
    EXPECT_NEAR(fromState, fromValue, 0.5);
    EXPECT_LT(fromState, full - 6.0);
}

TEST(TessalyEdit, SigtermWhileAMenuIsUpEndsTheSessionAndSavesTheStateAsAnyStopDoes)
{
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
        if (!toolExists(tool))
            GTEST_SKIP() << tool << " is missing (see packages.txt): the editor's window cannot be tested";
    WindowTestPlace place;
    ASSERT_TRUE(place.ready());
    const std::string saved = place.work + "saved.state";
    Child edit(editCommand({"--save-state", saved}), place.work + "stderr.txt",
        {{"TESSALY_MODULE", ""}, {"JACK_DEFAULT_SERVER", "tessaly-no-such-server"}, {"DISPLAY", place.display.name()},
            {"LSAN_OPTIONS", leakCheckerOptions(place.work)}});
    const std::string window = editorWindow(place.display, edit);
    ASSERT_FALSE(window.empty()) << edit.errors();

    // A right-click on a knob opens its menu where the pointer is; while it is up the adapter's main thread is
    // inside the module's pump, in the menu's own loop.
    onDisplay(place.display.name(),
        "xdotool mousemove --window " + window + " " + std::to_string(place.knob->first) + " "
            + std::to_string(place.knob->second) + " click 3");
    ASSERT_TRUE(menuOpensAtPointer(place.display, 30.0)) << "no menu opened at the knob";

    edit.signal(SIGTERM);
    EXPECT_EQ(edit.waitForExit(20.0), 0) << "the menu kept the session from ending\n" << edit.errors();
    EXPECT_TRUE(fs::exists(saved));
}

TEST(TessalyEdit, TheWindowComesOnScreenWithTheEditorInItSoAClickTheMomentItShowsOpensAKnobsMenu)
{
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
        if (!toolExists(tool))
            GTEST_SKIP() << tool << " is missing (see packages.txt): the editor's window cannot be tested";
    WindowTestPlace place;
    ASSERT_TRUE(place.ready());
    TopLevelWatch watch(place.display.name());
    ASSERT_TRUE(watch.ready());
    Child edit(editCommand({}), place.work + "stderr.txt",
        {{"TESSALY_MODULE", ""}, {"JACK_DEFAULT_SERVER", "tessaly-no-such-server"}, {"DISPLAY", place.display.name()},
            {"LSAN_OPTIONS", leakCheckerOptions(place.work)}});

    // A bare window takes no input: a click on it before the editor's view is in it would be lost.
    const std::optional<FirstShowing> shown = watch.waitForTessaly(60.0);
    ASSERT_TRUE(shown.has_value()) << edit.errors();
    EXPECT_TRUE(shown->holdsMappedChild) << "the window came on screen before the editor was in it";

    onDisplay(place.display.name(),
        "xdotool mousemove --window " + std::to_string(shown->window) + " " + std::to_string(place.knob->first) + " "
            + std::to_string(place.knob->second) + " click 3");
    EXPECT_TRUE(menuOpensAtPointer(place.display, 30.0)) << "the click the moment the window showed was lost";

    edit.signal(SIGTERM);
    EXPECT_EQ(edit.waitForExit(20.0), 0) << edit.errors();
}

namespace {

/// Where the main layout places a window of the editor's top level, by its name: left, top, width, height.
std::optional<std::array<int, 4>> topChildRect(const std::string& layoutFile, const std::string& name)
{
    const std::string layout = TestSupport::readFile(layoutFile);
    const std::size_t at = layout.find("Name=\"" + name + "\"");
    if (at == std::string::npos)
        return std::nullopt;
    const std::string tag = layout.substr(at, layout.find('>', at) - at);
    auto attribute = [&](const std::string& key) {
        const std::size_t found = tag.find(" " + key + "=\"");
        return found == std::string::npos ? -1 : std::atoi(tag.c_str() + found + key.size() + 3);
    };
    const std::array<int, 4> rect{attribute("X"), attribute("Y"), attribute("Width"), attribute("Height")};
    if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0)
        return std::nullopt;
    return rect;
}

/// The pixels of a rectangle of `window` on the private display, as `xwd` reads them; empty when it cannot.
std::vector<std::uint32_t> windowArea(
    const PrivateDisplay& display, const std::string& window, const std::array<int, 4>& rect)
{
    const char* outer = std::getenv("DISPLAY");
    const std::string previous = outer ? outer : "";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    int width = 0, height = 0;
    const std::vector<std::uint32_t> pixels = TestSupport::captureWithXwd(std::stoul(window), width, height);
    if (outer)
        ::setenv("DISPLAY", previous.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    std::vector<std::uint32_t> area;
    if (rect[0] + rect[2] > width || rect[1] + rect[3] > height)
        return area;
    for (int y = rect[1]; y < rect[1] + rect[3]; ++y)
        for (int x = rect[0]; x < rect[0] + rect[2]; ++x)
            area.push_back(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
    return area;
}

/// The rectangle's pixels once the editor has drawn them: where another window lay over it, the window
/// reads black until the editor's repaint of the uncovered part arrives, which a slow build sends late.
std::vector<std::uint32_t> drawnArea(
    const PrivateDisplay& display, const std::string& window, const std::array<int, 4>& rect)
{
    auto blank = [](const std::vector<std::uint32_t>& area) {
        return std::all_of(area.begin(), area.end(), [](std::uint32_t pixel) { return (pixel & 0xffffffu) == 0; });
    };
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::vector<std::uint32_t> area = windowArea(display, window, rect);
    while (blank(area) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        area = windowArea(display, window, rect);
    }
    return area;
}

/// The browser's window once it is on screen, within `seconds`; empty otherwise.
std::string presetBrowserWindow(const PrivateDisplay& display, double seconds)
{
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::string window;
    while (window.empty() && Clock::now() < deadline) {
        window = onDisplay(display.name(), "xdotool search --onlyvisible --name '^Presets$'");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return window.substr(0, window.find('\n'));
}

} // namespace

TEST(TessalyEdit, APresetNestedTenThousandsDeepOrWithATenMegabyteCommentIsChosenInTheBrowserAndTheEditorAnswersAtOnce)
{
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (!toolExists(tool))
            GTEST_SKIP() << tool << " is missing (see packages.txt): the editor's window cannot be tested";
    WindowTestPlace place;
    ASSERT_TRUE(place.ready());
    const std::optional<std::array<int, 4>> button = topChildRect(TESSALY_MAIN_LAYOUT_FILE, "Presets Button");
    const std::optional<std::array<int, 4>> readout = topChildRect(TESSALY_MAIN_LAYOUT_FILE, "Preset Readout");
    ASSERT_TRUE(button.has_value() && readout.has_value());

    // Files a user may be sent, alone in the preset folder: one of 60 000 nested elements, which the parser
    // would follow down the stack, and one whose comment is 10 MB long.
    const std::string folder = place.home.documentsFolder() + "Halvorn/Tessaly/Global Presets/";
    fs::create_directories(folder);
    const std::string declaration = "<?xml version=\"1.0\" standalone=\"yes\" ?>\n";
    std::string deep = declaration;
    for (int i = 0; i < 60000; ++i)
        deep += "<Tessaly PresetVer=\"1\">";
    std::string comment;
    for (int i = 0; comment.size() < 10'000'000; ++i)
        comment += "word" + std::to_string(i % 89) + (i % 40 == 39 ? "&#10;" : " ");
    ASSERT_TRUE(TestSupport::writeFile(folder + "Deep.xml", deep));
    std::string body = declaration + "<Tessaly PresetVer=\"1\" PluginVer=\"1000\" PluginBuild=\"14\" Comments=\""
        + comment + "\" LastModified=\"1798633397\">\n";
    for (const char* category : {"Convolve", "Delay", "Distortion", "Filter", "Global"})
        body += std::string("    <") + category + " Enabled=\"1\" />\n";
    body += "    <Loomcraft Enabled=\"1\">\n"
            "        <Param ElementID=\"Loomcraft\" ParamID=\"Vocoder Mode Gain\" Value=\"40\" />\n"
            "        <ExtraBytes ElementID=\"Loomcraft\" Data=\"e30A\" />\n    </Loomcraft>\n"
            "    <OutputGain Enabled=\"1\" />\n    <Shred Enabled=\"1\" />\n</Tessaly>\n";
    ASSERT_TRUE(TestSupport::writeFile(folder + "Long Comment.xml", body));

    Child edit(editCommand({}), place.work + "stderr.txt",
        {{"TESSALY_MODULE", ""}, {"JACK_DEFAULT_SERVER", "tessaly-no-such-server"}, {"DISPLAY", place.display.name()},
            {"LSAN_OPTIONS", leakCheckerOptions(place.work)}});
    const std::string window = editorWindow(place.display, edit);
    ASSERT_FALSE(window.empty()) << edit.errors();

    // The browser lists the two special rows, then the presets in their names' order. A click on a row
    // chooses it; the close asked for after it is only read once the click has been dealt with, so the time
    // until the browser has gone is the editor's answer to the choice.
    auto choose = [&](int row) {
        onDisplay(place.display.name(),
            "xdotool mousemove --window " + window + " " + std::to_string((*button)[0] + (*button)[2] / 2) + " "
                + std::to_string((*button)[1] + (*button)[3] / 2) + " click 1");
        const std::string browser = presetBrowserWindow(place.display, 30.0);
        if (browser.empty())
            return -1.0;
        // The browser opens at the editor's corner, over the readout; aside, it leaves the readout in view.
        onDisplay(place.display.name(), "xdotool windowmove --sync " + browser + " 1100 0");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int y = 38 + row * 19 + 9;
        const auto clicked = Clock::now();
        onDisplay(
            place.display.name(), "xdotool mousemove --window " + browser + " 120 " + std::to_string(y) + " click 1");
        if (!askToClose(place.display.name(), std::stoul(browser)))
            return -1.0;
        while (edit.running() && Clock::now() < clicked + std::chrono::seconds(60)
            && !onDisplay(place.display.name(), "xdotool search --onlyvisible --name '^Presets$'").empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::chrono::duration<double>(Clock::now() - clicked).count();
    };
    const std::vector<std::uint32_t> readoutBefore = drawnArea(place.display, window, *readout);
    ASSERT_FALSE(readoutBefore.empty());
    const double deepSeconds = choose(2);
    ASSERT_TRUE(edit.running()) << "choosing the deep preset ended the editor\n" << edit.errors();
    EXPECT_GE(deepSeconds, 0.0);
    EXPECT_LT(deepSeconds, 10.0);
    EXPECT_EQ(drawnArea(place.display, window, *readout), readoutBefore)
        << "a preset that cannot be read was shown as chosen";
    const double longSeconds = choose(3);
    ASSERT_TRUE(edit.running()) << edit.errors();
    EXPECT_GE(longSeconds, 0.0);
    EXPECT_LT(longSeconds, 10.0) << "the editor did not answer for a long time after the long comment was chosen";
    // The readout names the preset once the editor has drawn it.
    const auto drawnBy = Clock::now() + std::chrono::seconds(20);
    while (drawnArea(place.display, window, *readout) == readoutBefore && Clock::now() < drawnBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(drawnArea(place.display, window, *readout), readoutBefore) << "the long comment's preset was not chosen";
    RecordProperty("deep preset answer (s)", std::to_string(deepSeconds));
    RecordProperty("long comment answer (s)", std::to_string(longSeconds));

    edit.signal(SIGTERM);
    EXPECT_EQ(edit.waitForExit(20.0), 0) << edit.errors();
}

namespace {

/// A product instance playing the vocoder from MIDI, its deferred loads done.
std::unique_ptr<Adapter::HostedInstance> vocoderInstance(const Adapter::Module& module)
{
    Adapter::ContentInstaller::InstallForUser(module.folder() + "Content");
    Adapter::InstanceOptions options;
    options.sampleRate = float(kSampleRate);
    auto hosted = std::make_unique<Adapter::HostedInstance>(module, options);
    std::vector<std::string> assignments;
    for (std::size_t i = 1; i < kVocoderFromMidi.size(); i += 2)
        assignments.push_back(kVocoderFromMidi[i]);
    for (const auto& [param, value] : hosted->params().resolveAssignments(assignments))
        hosted->setParam(param->index, value);
    hosted->start();
    for (int i = 0; i < 20; ++i)
        hosted->pump(100);
    return hosted;
}

/// Runs `voice` through a live processor in blocks of `blockFrames`, with note messages at absolute frames.
std::vector<float> playLive(Adapter::LiveProcessor& processor, const std::vector<float>& voice,
    std::uint32_t blockFrames, const std::vector<std::pair<std::uint64_t, std::int32_t>>& notes,
    std::size_t* allocations = nullptr)
{
    std::vector<float> left(voice.size()), right(voice.size()); // the left side is enough for these tests
    for (std::size_t start = 0; start < voice.size(); start += blockFrames) {
        const auto frames = std::uint32_t(std::min<std::size_t>(blockFrames, voice.size() - start));
        for (const auto& [frame, message] : notes)
            if (frame >= start && frame < start + frames)
                processor.addEvent(std::uint32_t(frame - start), message);
        TestSupport::AllocationCounter counter;
        processor.process(frames, voice.data() + start, nullptr, left.data() + start, right.data() + start);
        if (allocations && start > 0)
            *allocations += counter.allocations() + counter.releases();
    }
    return left;
}

} // namespace

TEST(LiveProcessor, PlaysNotesWhereTheyFallInBlocksLongerThanItsPiecesAndAllocatesNothing)
{
    TestSupport::TestHome home;
    const Adapter::Module module(TESSALY_PRODUCT_MODULE);
    std::vector<float> voice(30000);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] = float(0.5 * (2.0 * std::fmod(130.0 * double(i) / kSampleRate, 1.0) - 1.0));
    auto onset = [](const std::vector<float>& signal) {
        std::size_t i = 0;
        while (i < signal.size() && std::abs(signal[i]) < 1e-3f)
            ++i;
        return i;
    };
    // In blocks of 10000 frames, cut into pieces of 4096: the third piece of the first block, the first frame
    // of the second piece of the second block, the last frame of the first piece of the last block.
    for (const std::uint64_t noteFrame : {9000u, 14096u, 24095u}) {
        SCOPED_TRACE(noteFrame);
        const std::vector<std::pair<std::uint64_t, std::int32_t>> note
            = {{noteFrame, TESSALY_MIDI_MESSAGE(0x90, 57, 100)}};
        auto longBlocks = vocoderInstance(module);
        Adapter::LiveProcessor longProcessor(*longBlocks, nullptr);
        std::size_t allocations = 0;
        const std::vector<float> fromLong = playLive(longProcessor, voice, 10000, note, &allocations);
        EXPECT_EQ(allocations, 0u);

        auto shortBlocks = vocoderInstance(module);
        Adapter::LiveProcessor shortProcessor(*shortBlocks, nullptr);
        const std::vector<float> fromShort = playLive(shortProcessor, voice, 250, note);

        EXPECT_EQ(onset(fromLong), onset(fromShort));
        EXPECT_NEAR(double(onset(fromShort)), double(noteFrame), 2.0);
        // Two instances are not sample for sample alike (their synthesizers' free parts start at random
        // phases), but they sound alike.
        EXPECT_NEAR(rmsDb(fromLong, noteFrame, 30000 - noteFrame), rmsDb(fromShort, noteFrame, 30000 - noteFrame), 0.5);
    }
}
