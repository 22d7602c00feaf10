/*
 * Runs one job on a pthread and tracks it through an atomic state that the worker and its
 * controllers share. Start moves the state to Starting, ThreadMain on the new thread sets Running
 * and then Finished, and a join on the controlling side brings it back to Idle. Controllers hold
 * the section throughout, even while they join or poll, whereas the worker touches only the
 * atomic. Run and OnExit must therefore not call a method that takes the section while another
 * thread waits for them, or both would block.
 */
#include "base/Thread.h"

#include "base/Time.h"
#include "platform/RunLoop.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace Util {

namespace {
constexpr std::size_t kSystemNameBytes = 15;
constexpr int kLowestPriorityClass = 0;
constexpr int kHighestLoweredPriorityClass = 2;
constexpr int kImportanceOffset = 3;
constexpr unsigned kPollMilliseconds = 10;
} // namespace

Thread::Thread(String name, int priorityClass)
    : name_(std::move(name))
    , priorityClass_(priorityClass)
    , section_(std::make_unique<Atomic::CriticalSection>(String("%1 critical section").Arg(name_)))
{
}

Thread::~Thread()
{
    // The guard is local to the body, so the section is released before the member that owns it is
    // destroyed.
    Atomic::ScopedLock lock(*section_);
    ResetIfFinishedLocked();
    if (state_.load() != State::Idle)
        JoinLocked();
}

// A finished thread still holds its stack until it is joined; joining it here returns at once.
void Thread::ResetIfFinishedLocked()
{
    if (state_.load() == State::Finished)
        JoinLocked();
}

void Thread::JoinLocked()
{
    // Joining a pthread twice is undefined, so the flag lets each created thread be joined once;
    // later calls only reset the fields.
    if (hasHandle_)
        pthread_join(handle_, nullptr);
    hasHandle_ = false;
    handle_ = {};
    state_.store(State::Idle);
}

bool Thread::Start()
{
    Atomic::ScopedLock lock(*section_);
    ResetIfFinishedLocked();
    if (state_.load() != State::Idle)
        JoinLocked();
    // Stored before the thread exists, because a short job may reach Finished before
    // pthread_create returns. Storing Starting afterwards would overwrite that, and IsRunning
    // would report a finished job as running.
    state_.store(State::Starting);
    if (pthread_create(&handle_, nullptr, &Thread::ThreadMain, this) != 0) {
        handle_ = {};
        state_.store(State::Idle);
        return false;
    }
    hasHandle_ = true;
    return true;
}

bool Thread::IsRunning()
{
    Atomic::ScopedLock lock(*section_);
    ResetIfFinishedLocked();
    const State state = state_.load();
    return state == State::Starting || state == State::Running;
}

bool Thread::Wait(checked_value<int> timeoutMilliseconds)
{
    Atomic::ScopedLock lock(*section_);
    ResetIfFinishedLocked();
    if (state_.load() == State::Idle)
        return true;
    // A timeout left at its default holds no value and means waiting without limit.
    if (!timeoutMilliseconds.IsValid()) {
        JoinLocked();
        return true;
    }
    const std::uint64_t start = Time::GetMilliseconds();
    // The state is checked before the time, so a timeout of 0 tests once and returns without
    // sleeping. With 25, the checks fall at about 0, 10, 20 and 30 ms, and the last one gives up.
    for (;;) {
        ResetIfFinishedLocked();
        const State state = state_.load();
        if (state != State::Starting && state != State::Running) {
            // Catches a run that finishes between the reset above and the load. If the reset has
            // already joined it, no handle is left and this call changes nothing.
            JoinLocked();
            return true;
        }
        if (static_cast<std::int64_t>(Time::GetMilliseconds() - start) >= timeoutMilliseconds.Value())
            return false;
        Sleep(kPollMilliseconds);
    }
}

void Thread::Join()
{
    Atomic::ScopedLock lock(*section_);
    ResetIfFinishedLocked();
    if (state_.load() != State::Idle)
        JoinLocked();
}

pthread_t Thread::CurrentThread() { return pthread_self(); }

void Thread::Sleep(unsigned milliseconds) { ::usleep(static_cast<useconds_t>(milliseconds) * 1000u); }

bool Thread::IsMainThread() { return Platform::RunLoop::shared().isOwnerThread(); }

std::optional<int> Thread::ImportanceForPriorityClass(int priorityClass)
{
    if (priorityClass < kLowestPriorityClass || priorityClass > kHighestLoweredPriorityClass)
        return std::nullopt;
    // Classes 0, 1 and 2 give -3, -2 and -1.
    return priorityClass - kImportanceOffset;
}

std::string Thread::SystemThreadName(std::string_view name)
{
    if (name.size() <= kSystemNameBytes)
        return std::string(name);
    // The name is longer than the limit here, so name[cut] exists and is the first byte dropped.
    // With 14 ASCII letters and a two-byte character, byte 15 is a continuation byte, so the cut
    // moves back to 14 and drops the whole character.
    std::size_t cut = kSystemNameBytes;
    // Step back over continuation bytes so the cut falls between characters.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(name.substr(0, cut));
}

void* Thread::ThreadMain(void* self)
{
    auto* thread = static_cast<Thread*>(self);
    if (const auto importance = ImportanceForPriorityClass(thread->priorityClass_)) {
        // Lowering a thread's priority needs no privilege: each step of importance is one step of niceness.
        const pid_t tid = ::gettid();
        // getpriority may legitimately return -1, so only errno, cleared beforehand, tells a
        // failure from a real niceness. Importance is negative, so subtracting it raises the
        // niceness: 0 becomes 3 for class 0.
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if (errno == 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice - *importance);
    }
    pthread_setname_np(pthread_self(), SystemThreadName(thread->name_.c_str()).c_str());
    thread->state_.store(State::Running);
    try {
        // An exception from Run skips OnExit, but the state still reaches Finished below.
        thread->Run();
        thread->OnExit();
    } catch (...) {
        // Nothing above this frame could catch it, and an escaping exception would end the host's process.
    }
    // Must stay the worker's last use of the object, since a controller that sees Finished goes
    // straight on to join.
    thread->state_.store(State::Finished);
    return nullptr;
}

} // namespace Util
