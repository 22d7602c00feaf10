#pragma once

#include <cstdint>
#include <optional>

/// Passes exception messages that reach the module's exported handler on to the handler that was installed
/// before ours, chosen by exception type, with the behaviour and thread-state flavour recorded for it. The
/// calls that deliver and fetch state sit behind `ExceptionCalls`, so the forwarding can be replaced and
/// checked on a system without exception ports; this one has none, and by default nothing is forwarded.
/// Keeps no state of its own; any thread.
namespace Exceptions {

using KernReturn = std::int32_t;

constexpr KernReturn kSuccess = 0;
constexpr KernReturn kFailure = 5;

constexpr std::int32_t kBehaviorDefault = 1;
constexpr std::int32_t kBehaviorState = 2;
constexpr std::int32_t kBehaviorStateIdentity = 3;

constexpr unsigned kSavedPortSlots = 14;
/// Words of the largest thread state.
constexpr unsigned kThreadStateWords = 224;

/// The previously installed handlers, one per entry, in the order they were recorded.
struct SavedExceptionPorts {
    std::uint32_t count = 0;
    std::uint32_t masks[kSavedPortSlots] = {};
    std::uint32_t ports[kSavedPortSlots] = {};
    std::int32_t behaviors[kSavedPortSlots] = {};
    std::int32_t flavors[kSavedPortSlots] = {};
};

/// The five calls the forwarder makes, plus who we are and how to stop.
class ExceptionCalls {
public:
    virtual ~ExceptionCalls() = default;

    virtual KernReturn raise(std::uint32_t port, std::uint32_t thread, std::uint32_t task, std::int32_t exception,
        const std::int32_t* codes, std::uint32_t codeCount)
        = 0;
    virtual KernReturn raiseState(std::uint32_t port, std::int32_t exception, const std::int32_t* codes,
        std::uint32_t codeCount, std::int32_t* flavor, const std::uint32_t* oldState, std::uint32_t oldStateCount,
        std::uint32_t* newState, std::uint32_t* newStateCount)
        = 0;
    virtual KernReturn raiseStateIdentity(std::uint32_t port, std::uint32_t thread, std::uint32_t task,
        std::int32_t exception, const std::int32_t* codes, std::uint32_t codeCount, std::int32_t* flavor,
        const std::uint32_t* oldState, std::uint32_t oldStateCount, std::uint32_t* newState,
        std::uint32_t* newStateCount)
        = 0;
    virtual KernReturn getThreadState(
        std::uint32_t thread, std::int32_t flavor, std::uint32_t* state, std::uint32_t* stateCount)
        = 0;
    virtual KernReturn setThreadState(
        std::uint32_t thread, std::int32_t flavor, const std::uint32_t* state, std::uint32_t stateCount)
        = 0;

    /// This process's task, or nothing on a system without tasks, where no message can be ours.
    virtual std::optional<std::uint32_t> currentTask() const { return std::nullopt; }
    /// Ends the process; called only when an exception of ours has nowhere to go.
    [[noreturn]] virtual void endProcess(int status);
};

/// Forwards one exception as the saved table directs. `saved` may be null (no entries).
KernReturn forwardException(ExceptionCalls& calls, const SavedExceptionPorts* saved, std::uint32_t exceptionPort,
    std::uint32_t thread, std::uint32_t task, std::int32_t exception, const std::int32_t* codes,
    std::uint32_t codeCount);

/// The layer and table the exported handler uses. Null restores the defaults: a layer whose calls all fail
/// and no saved table.
void installExceptionCalls(ExceptionCalls* calls);
void installSavedExceptionPorts(const SavedExceptionPorts* saved);

/// What the exported handler does.
KernReturn catchExceptionRaise(std::uint32_t exceptionPort, std::uint32_t thread, std::uint32_t task,
    std::int32_t exception, const std::int32_t* codes, std::uint32_t codeCount);

} // namespace Exceptions
