#include "services/ExceptionForwarder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace Exceptions {

namespace {

constexpr int kNoPortExitStatus = 5;
constexpr std::uint32_t kMaskBits = 32;

/// This system has no exception ports, so every call fails and no task is ours.
class UnavailableExceptionCalls final : public ExceptionCalls {
public:
    KernReturn raise(
        std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, const std::int32_t*, std::uint32_t) override
    {
        return kFailure;
    }
    KernReturn raiseState(std::uint32_t, std::int32_t, const std::int32_t*, std::uint32_t, std::int32_t*,
        const std::uint32_t*, std::uint32_t, std::uint32_t*, std::uint32_t*) override
    {
        return kFailure;
    }
    KernReturn raiseStateIdentity(std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t, const std::int32_t*,
        std::uint32_t, std::int32_t*, const std::uint32_t*, std::uint32_t, std::uint32_t*, std::uint32_t*) override
    {
        return kFailure;
    }
    KernReturn getThreadState(std::uint32_t, std::int32_t, std::uint32_t*, std::uint32_t*) override { return kFailure; }
    KernReturn setThreadState(std::uint32_t, std::int32_t, const std::uint32_t*, std::uint32_t) override
    {
        return kFailure;
    }
};

UnavailableExceptionCalls& unavailableCalls()
{
    static UnavailableExceptionCalls calls;
    return calls;
}

std::atomic<ExceptionCalls*> installedCalls{nullptr};
std::atomic<const SavedExceptionPorts*> installedPorts{nullptr};

} // namespace

void ExceptionCalls::endProcess(int status)
{
    // The process is past saving here; leave without running anyone's exit handlers.
    std::_Exit(status);
}

KernReturn forwardException(ExceptionCalls& calls, const SavedExceptionPorts* saved, std::uint32_t /*exceptionPort*/,
    std::uint32_t thread, std::uint32_t task, std::int32_t exception, const std::int32_t* codes,
    std::uint32_t codeCount)
{
    const auto self = calls.currentTask();
    if (!self || task != *self)
        return kFailure;

    const std::uint32_t entries = saved ? std::min(saved->count, kSavedPortSlots) : 0;
    const bool typeFitsMask = exception >= 0 && static_cast<std::uint32_t>(exception) < kMaskBits;
    const std::uint32_t bit = typeFitsMask ? (1u << exception) : 0u;
    std::uint32_t found = entries;
    for (std::uint32_t i = 0; i < entries && bit != 0; ++i)
        if (saved->masks[i] & bit) {
            found = i;
            break;
        }
    if (found == entries) {
        static constexpr char kMessage[] = "** No previous ports for forwarding!! \n";
        [[maybe_unused]] const auto written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        calls.endProcess(kNoPortExitStatus);
    }

    const std::uint32_t port = saved->ports[found];
    const std::int32_t behavior = saved->behaviors[found];
    std::int32_t flavor = saved->flavors[found];
    std::uint32_t state[kThreadStateWords] = {};
    std::uint32_t stateCount = kThreadStateWords;

    if (behavior == kBehaviorDefault)
        return calls.raise(port, thread, task, exception, codes, codeCount);
    if (behavior != kBehaviorState && behavior != kBehaviorStateIdentity)
        return kFailure;

    KernReturn result = calls.getThreadState(thread, flavor, state, &stateCount);
    if (result != kSuccess)
        return result;
    // The old state and the new one share the buffer, as the receiving handler expects to edit it in place.
    if (behavior == kBehaviorState)
        result = calls.raiseState(port, exception, codes, codeCount, &flavor, state, stateCount, state, &stateCount);
    else
        result = calls.raiseStateIdentity(
            port, thread, task, exception, codes, codeCount, &flavor, state, stateCount, state, &stateCount);
    if (result != kSuccess)
        return result;
    return calls.setThreadState(thread, flavor, state, stateCount);
}

void installExceptionCalls(ExceptionCalls* calls) { installedCalls.store(calls); }

void installSavedExceptionPorts(const SavedExceptionPorts* saved) { installedPorts.store(saved); }

KernReturn catchExceptionRaise(std::uint32_t exceptionPort, std::uint32_t thread, std::uint32_t task,
    std::int32_t exception, const std::int32_t* codes, std::uint32_t codeCount)
{
    ExceptionCalls* calls = installedCalls.load();
    return forwardException(calls ? *calls : unavailableCalls(), installedPorts.load(), exceptionPort, thread, task,
        exception, codes, codeCount);
}

} // namespace Exceptions
