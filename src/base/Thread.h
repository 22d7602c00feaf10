#pragma once

#include "base/CheckedValue.h"
#include "base/CriticalSection.h"
#include "base/String.h"

#include <atomic>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

namespace Util {

/// Base of a worker thread with one job, `Run`. The thread is joinable: whoever starts it waits for it, at the
/// latest in the destructor, so no thread outlives its object. A derived class must make `Run` end, and join,
/// in its own destructor, since the base waits only after the derived parts are gone.
/// `Start`, `IsRunning`, `Wait` and `Join` may be called from any thread; they serialise on the thread's section.
class Thread {
public:
    enum class State : int { Idle = 0, Starting = 1, Running = 2, Finished = 3 };

    /// Priority classes 0, 1 and 2 run below normal (the lower the class, the lower); any other leaves the
    /// scheduling alone.
    Thread(String name, int priorityClass);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Starts `Run` on a new thread, first waiting for a run still in progress. False when the system
    /// refused to create the thread; the object is then idle.
    bool Start();
    bool IsRunning();
    /// Waits for the run to end, at most `timeoutMilliseconds` when given, polling every 10 ms meanwhile.
    /// True when the thread is no longer running; false when the time ran out first.
    bool Wait(checked_value<int> timeoutMilliseconds = {});
    void Join();

    const String& GetName() const { return name_; }
    State GetState() const { return state_.load(); }

    static pthread_t CurrentThread();
    static void Sleep(unsigned milliseconds);
    /// The thread that owns the platform run loop.
    static bool IsMainThread();

    /// How far below normal a priority class runs (negative importance), or nothing for classes left alone.
    static std::optional<int> ImportanceForPriorityClass(int priorityClass);
    /// Linux keeps at most 15 bytes of a thread name; cut there without splitting a character.
    static std::string SystemThreadName(std::string_view name);

protected:
    virtual void Run() = 0;
    /// Runs on the worker thread after `Run` returns.
    virtual void OnExit() { }

private:
    static void* ThreadMain(void* self);
    void ResetIfFinishedLocked();
    void JoinLocked();

    String name_;
    int priorityClass_ = -1;
    std::unique_ptr<Atomic::CriticalSection> section_;
    std::atomic<State> state_{State::Idle};
    pthread_t handle_{};
    bool hasHandle_ = false;
};

} // namespace Util
