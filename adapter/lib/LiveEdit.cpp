#include "LiveEdit.h"

#include "AdapterError.h"
#include "ContentInstaller.h"
#include "EditorWindow.h"
#include "FileBeside.h"
#include "HostedInstance.h"
#include "JackDriver.h"
#include "LiveProcessor.h"
#include "MachineYardstick.h"
#include "OpenEditor.h"
#include "ResidentMemory.h"
#include "SilentDriver.h"
#include "VoiceLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

namespace Adapter {

namespace {

const char* const kWindowTitle = "Tessaly";
const char* const kClientName = "Tessaly";
constexpr float kRateWithoutServer = 48000.0f;
// The module's timers need no finer wake-up than this when its descriptor stays quiet.
constexpr int kIdlePollMilliseconds = 100;
// The module maps its view while it opens, and the request reaches the server by its next pump at the latest;
// the wait is bounded only for a module that never maps one.
constexpr auto kViewWait = std::chrono::seconds(5);
constexpr int kViewPollMilliseconds = 10;
// The yardstick's piece takes about what a usual block of the busiest settings takes.
constexpr double kYardstickShareOfPeriod = 0.1;
// How often a session whose server has gone asks whether one runs again.
constexpr auto kRejoinInterval = std::chrono::seconds(1);
// Where a state that could not go where it was asked is kept, in the user's content folder.
const char* const kKeptStatesFolder = "Kept States";

void note(const std::string& line) { std::fprintf(stderr, "tessaly: %s\n", line.c_str()); }

/// Puts the window on screen once the editor's view is mapped in it. A bare window takes no input: a click
/// that reached it before the view would be lost, and a user clicks as soon as the window appears.
void showWithTheView(EditorWindow& window, const HostedInstance& hosted, const Module& module)
{
    const auto deadline = std::chrono::steady_clock::now() + kViewWait;
    while (!window.holdsMappedView() && std::chrono::steady_clock::now() < deadline) {
        hosted.pump(0);
        pollfd due{module.runLoopDescriptor(), POLLIN, 0};
        ::poll(&due, 1, kViewPollMilliseconds);
    }
    window.show();
}

/// Names for a state kept in place of `target`: beside it, then in the user's content folder, each
/// "NAME-kept-DATE-TIME.EXT" and not yet taken.
std::vector<std::string> placesToKeep(const std::string& target)
{
    namespace fs = std::filesystem;
    const fs::path path = fs::absolute(target);
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string name = path.stem().string() + "-kept-" + stamp;
    std::vector<std::string> places;
    std::vector<fs::path> folders = {path.parent_path()};
    try {
        folders.push_back(fs::path(ContentInstaller::UserContentFolder()) / kKeptStatesFolder);
    } catch (const AdapterError&) {
        // Neither XDG_DATA_HOME nor HOME: only beside the target.
    }
    for (const fs::path& folder : folders) {
        std::error_code error;
        fs::path place = folder / (name + path.extension().string());
        for (int other = 2; fs::exists(place, error) && other < 100; ++other)
            place = folder / (name + "-" + std::to_string(other) + path.extension().string());
        places.push_back(place.string());
    }
    return places;
}

/// Saves `chunk` to `target`. When it cannot go there (the folder was removed during the session, the disk
/// is full), the state is kept under another name, and the AdapterError says why and where it is.
void saveStateKeepingIt(const std::vector<std::uint8_t>& chunk, const std::string& target)
{
    const auto save = [&chunk](const std::string& path) {
        FileBeside saved(path);
        saved.write(chunk);
        saved.keep();
    };
    std::string why;
    try {
        save(target);
        return;
    } catch (const AdapterError& error) {
        why = error.what();
    }
    const std::vector<std::string> places = placesToKeep(target);
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::string& place = places[i];
        // The target's own folder is never made again; the folder of kept states is made when first needed.
        std::error_code error;
        if (i > 0)
            std::filesystem::create_directories(std::filesystem::path(place).parent_path(), error);
        try {
            save(place);
        } catch (const AdapterError&) {
            continue;
        }
        throw AdapterError("the state could not be saved: " + why + "; it is kept in " + place
            + " instead (start from it with --state)");
    }
    throw AdapterError("the state could not be saved: " + why + "; nor could it be kept beside " + target
        + " or in the user's content folder");
}

/// SIGINT, SIGTERM and SIGHUP as a descriptor that becomes readable when any arrives. The handler only writes
/// a byte to a pipe and asks the module's nested loops to end, so it is safe on whichever thread the signal
/// lands: the module, the server's library and the drivers all run threads of their own, some started
/// before this session. While a message box or a menu is up, the main thread is inside the module's pump
/// and never sees the pipe until that loop ends.
class StopSignals {
public:
    StopSignals()
    {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
            throw AdapterError("cannot watch for Ctrl-C; the system refused a pipe");
        writeEnd_ = pipe_[1];
        struct sigaction action { };
        action.sa_handler = &StopSignals::handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previousInterrupt_);
        sigaction(SIGTERM, &action, &previousTerminate_);
        // A closed terminal ends the session as any stop does, with the state saved.
        sigaction(SIGHUP, &action, &previousHangUp_);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &previousInterrupt_, nullptr);
        sigaction(SIGTERM, &previousTerminate_, nullptr);
        sigaction(SIGHUP, &previousHangUp_, nullptr);
        writeEnd_ = -1;
        endNestedLoops_ = nullptr;
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    int descriptor() const { return pipe_[0]; }
    /// From now on a stop also ends `module`'s nested loops. Only once it has an instance: before, its loop
    /// may not exist, and a handler must not be the one to make it.
    void alsoEndNestedLoopsOf(const Module& module) const { endNestedLoops_ = module.nestedLoopsEnder(); }

private:
    static void handle(int)
    {
        const int saved = errno;
        const char byte = 1;
        if (writeEnd_ >= 0) [[maybe_unused]]
            const ssize_t written = ::write(writeEnd_, &byte, 1);
        if (const TessalyRunLoopEndNestedLoopsFunction end = endNestedLoops_)
            end();
        errno = saved;
    }

    static inline volatile sig_atomic_t writeEnd_ = -1;
    static inline std::atomic<TessalyRunLoopEndNestedLoopsFunction> endNestedLoops_{nullptr};
    static_assert(std::atomic<TessalyRunLoopEndNestedLoopsFunction>::is_always_lock_free, "read by the handler");
    int pipe_[2] = {-1, -1};
    struct sigaction previousInterrupt_ { };
    struct sigaction previousTerminate_ { };
    struct sigaction previousHangUp_ { };
};

} // namespace

void LiveEdit::Run(const Module& module, const EditOptions& options)
{
    const StopSignals stopSignals;

    // Every file, name and value is checked before anything is played, shown or written.
    std::vector<std::uint8_t> state;
    if (!options.stateFile.empty())
        state = FileBeside::ReadAll(options.stateFile, "state file", HostedInstance::kMaxStateBytes);
    if (!options.saveStateFile.empty()) {
        FileBeside::CheckWritable(options.saveStateFile, "state file");
        if (!options.input.empty() && FileBeside::SameFile(options.saveStateFile, options.input))
            throw AdapterError(
                "--save-state " + options.saveStateFile + " is the voice file; save the state under a name of its own");
    }

    // Before anything the blocks touch is mapped: the server's threads, the module's code and the instance.
    ResidentMemory resident;

    std::string noServer;
    std::unique_ptr<JackDriver> jack = JackDriver::Connect(kClientName, noServer);
    const float sampleRate = jack ? float(jack->sampleRate()) : kRateWithoutServer;
    if (sampleRate < TESSALY_LOWEST_SAMPLE_RATE || sampleRate > TESSALY_HIGHEST_SAMPLE_RATE)
        throw AdapterError("the JACK server runs at " + std::to_string(long(sampleRate)) + " Hz, and Tessaly runs at "
            + std::to_string(int(TESSALY_LOWEST_SAMPLE_RATE)) + " to "
            + std::to_string(int(TESSALY_HIGHEST_SAMPLE_RATE))
            + " Hz; start the server again at one of those rates (48000 Hz, say)");

    std::unique_ptr<VoiceLoop> loop;
    if (!options.input.empty())
        loop = std::make_unique<VoiceLoop>(options.input, sampleRate);

    std::string notInstalled;
    ContentInstaller::InstallForUser(module.folder() + "Content", &notInstalled);
    if (!notInstalled.empty())
        note(notInstalled + "; the session goes on without it");
    InstanceOptions instanceOptions;
    instanceOptions.sampleRate = sampleRate;
    instanceOptions.channelConfig = TESSALY_CHANNELS_STEREO;
    HostedInstance hosted(module, instanceOptions);
    stopSignals.alsoEndNestedLoopsOf(module);
    hosted.startWith(state, options.stateFile, options.assignments);

    LiveProcessor processor(hosted, loop.get());
    if (options.blockTimes)
        processor.timeBlocks(sampleRate);
    std::optional<SilentDriver> silent;
    std::optional<MachineYardstick> yardstick;
    if (options.blockTimes)
        yardstick.emplace(jack ? jack->blockFrames() : SilentDriver::kBlockFrames, sampleRate, kYardstickShareOfPeriod);
    // However the session ends, no block may run once the instance is going.
    struct BlocksStop {
        JackDriver* jack;
        ~BlocksStop()
        {
            if (jack)
                jack->stop();
        }
    } blocksStop{jack.get()};
    if (jack) {
        jack->start(processor);
        const std::string client = jack->clientName();
        note("playing as JACK client \"" + client + "\": connect a voice to " + client + ":" + JackDriver::kVoicePort
            + " and notes to " + client + ":" + JackDriver::kMidiPort);
    } else {
        note(noServer + "; processing silently in real time (start a JACK server, or PipeWire's, to hear it)");
        silent.emplace(sampleRate);
        silent->start(processor);
    }

    // Everything the blocks touch is in by now; the editor, as it opens, maps far more than it touches.
    resident.bringInLaterMappingsWhole(false);
    std::string noWindow;
    const TessalyDescription& description = hosted.description();
    std::unique_ptr<EditorWindow> window
        = EditorWindow::Open(kWindowTitle, int(description.editorWidth), int(description.editorHeight), noWindow);
    std::optional<OpenEditor> editor;
    if (window) {
        editor.emplace(hosted, *window);
        if (!editor->isOpen()) {
            editor.reset();
            window.reset();
            noWindow = "this module has no editor to show";
        }
    }
    if (window)
        showWithTheView(*window, hosted, module);
    else
        note(noWindow + "; running without a window (Ctrl-C ends it)");

    // The main thread's loop: the module's timers and posted work, the window, the signals and the server.
    hosted.pump(0);
    // The editor is open, with its renderer's threads: from here on, what is mapped is brought in whole
    // again, so that a buffer made later for the blocks (a preset's, an impulse's) is in before they touch
    // it, even where the thread that made it left it unwritten.
    resident.bringInLaterMappingsWhole(true);
    bool running = true;
    auto lastJoinTry = std::chrono::steady_clock::now();
    bool otherRateTold = false;
    while (running) {
        pollfd watched[4] = {};
        nfds_t count = 0;
        watched[count++] = {stopSignals.descriptor(), POLLIN, 0};
        watched[count++] = {module.runLoopDescriptor(), POLLIN, 0};
        const nfds_t windowSlot = window ? count++ : 0;
        if (window)
            watched[windowSlot] = {window->descriptor(), POLLIN, 0};
        const nfds_t jackSlot = jack ? count++ : 0;
        if (jack)
            watched[jackSlot] = {jack->shutdownDescriptor(), POLLIN, 0};
        // Xlib may hold events already read off the connection; those must not wait for the next poll.
        if (window && window->dispatch())
            break;
        if (::poll(watched, count, kIdlePollMilliseconds) < 0 && errno != EINTR)
            throw AdapterError("waiting for events failed; the session ends");
        if (watched[0].revents & POLLIN)
            running = false;
        if (loop)
            for (const std::string& line : loop->takeNotices())
                note(line);
        hosted.pump(0);
        if (options.blockTimes)
            processor.watchForStalls();
        if (window && window->dispatch())
            running = false;
        if (jack && jack->serverGone()) {
            blocksStop.jack = nullptr;
            jack.reset();
            note("the JACK server has gone away; processing silently in real time until one runs again");
            silent.emplace(sampleRate);
            silent->start(processor);
            lastJoinTry = std::chrono::steady_clock::now();
        }
        // Without a server the session asks now and then whether one runs, and joins it as it joins at start.
        if (!jack && running && std::chrono::steady_clock::now() - lastJoinTry >= kRejoinInterval) {
            lastJoinTry = std::chrono::steady_clock::now();
            std::string whyNot;
            if (std::unique_ptr<JackDriver> joined = JackDriver::Connect(kClientName, whyNot)) {
                if (float(joined->sampleRate()) == sampleRate) {
                    silent->stop();
                    silent.reset();
                    joined->start(processor);
                    jack = std::move(joined);
                    blocksStop.jack = jack.get();
                    const std::string client = jack->clientName();
                    note("joined the JACK server as client \"" + client + "\": connect a voice to " + client + ":"
                        + JackDriver::kVoicePort + " and notes to " + client + ":" + JackDriver::kMidiPort);
                } else if (!otherRateTold) {
                    otherRateTold = true;
                    note("a JACK server runs at " + std::to_string(int(joined->sampleRate()))
                        + " Hz and this session at " + std::to_string(int(sampleRate))
                        + " Hz; start tessaly edit again to play through it");
                }
            }
        }
    }

    // Closing: the editor first (it saves its settings), then the blocks, then the state.
    editor.reset();
    window.reset();
    if (jack)
        jack->stop();
    if (silent)
        silent->stop();
    if (options.blockTimes) {
        yardstick->stop();
        note("block times: " + processor.blockTimes().summary() + "; "
            + (resident.locked() ? std::string("memory locked") : "memory not locked: " + resident.whyNot()));
        note("slowest blocks: " + processor.blockTimes().slowestSummary());
        if (!processor.whyNotWatched().empty())
            note("the blocks were not watched for time the machine took: " + processor.whyNotWatched());
        note("yardstick: " + yardstick->summary());
    }
    if (loop && loop->framesMissed() > 0)
        note("the voice file was read too slowly for " + std::to_string(loop->framesMissed())
            + " frames of the session, which went without it; copy it to a faster disk");
    if (processor.statusFailures() > 0)
        note("the module refused " + std::to_string(processor.statusFailures()) + " blocks");
    if (!options.saveStateFile.empty())
        saveStateKeepingIt(hosted.saveState(), options.saveStateFile);
}

} // namespace Adapter
