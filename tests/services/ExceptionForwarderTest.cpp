#include "services/ExceptionForwarder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Exceptions;

namespace {

constexpr std::uint32_t kOurTask = 0x103;
constexpr std::uint32_t kThread = 0x207;
constexpr std::int32_t kBadAccess = 1;
constexpr std::int32_t kBreakpoint = 6;
const std::int32_t kCodes[2] = {2, 0x1000};

/// Answers from a script and records every call it receives.
class ScriptedCalls final : public ExceptionCalls {
public:
    KernReturn raise(std::uint32_t port, std::uint32_t thread, std::uint32_t task, std::int32_t exception,
        const std::int32_t* codes, std::uint32_t codeCount) override
    {
        log.push_back("raise port=" + std::to_string(port) + " thread=" + std::to_string(thread)
            + " task=" + std::to_string(task) + " exception=" + std::to_string(exception)
            + " codes=" + std::to_string(codes[0]) + "," + std::to_string(codes[1]) + "/" + std::to_string(codeCount));
        return raiseResult;
    }
    KernReturn raiseState(std::uint32_t port, std::int32_t exception, const std::int32_t*, std::uint32_t,
        std::int32_t* flavor, const std::uint32_t* oldState, std::uint32_t oldStateCount, std::uint32_t* newState,
        std::uint32_t* newStateCount) override
    {
        log.push_back("state port=" + std::to_string(port) + " exception=" + std::to_string(exception) + " flavor="
            + std::to_string(*flavor) + " old=" + std::to_string(oldState[0]) + "/" + std::to_string(oldStateCount));
        newState[0] = oldState[0] + 1;
        *newStateCount = 4;
        return raiseResult;
    }
    KernReturn raiseStateIdentity(std::uint32_t port, std::uint32_t thread, std::uint32_t task, std::int32_t exception,
        const std::int32_t* codes, std::uint32_t codeCount, std::int32_t* flavor, const std::uint32_t* oldState,
        std::uint32_t oldStateCount, std::uint32_t* newState, std::uint32_t* newStateCount) override
    {
        log.push_back("identity thread=" + std::to_string(thread) + " task=" + std::to_string(task));
        return raiseState(port, exception, codes, codeCount, flavor, oldState, oldStateCount, newState, newStateCount);
    }
    KernReturn getThreadState(
        std::uint32_t thread, std::int32_t flavor, std::uint32_t* state, std::uint32_t* stateCount) override
    {
        log.push_back("get thread=" + std::to_string(thread) + " flavor=" + std::to_string(flavor)
            + " room=" + std::to_string(*stateCount));
        state[0] = 40;
        *stateCount = 6;
        return getResult;
    }
    KernReturn setThreadState(
        std::uint32_t thread, std::int32_t flavor, const std::uint32_t* state, std::uint32_t stateCount) override
    {
        log.push_back("set thread=" + std::to_string(thread) + " flavor=" + std::to_string(flavor)
            + " state=" + std::to_string(state[0]) + "/" + std::to_string(stateCount));
        return setResult;
    }
    std::optional<std::uint32_t> currentTask() const override { return kOurTask; }

    KernReturn raiseResult = kSuccess;
    KernReturn getResult = kSuccess;
    KernReturn setResult = kSuccess;
    std::vector<std::string> log;
};

SavedExceptionPorts table(std::int32_t behavior)
{
    SavedExceptionPorts saved;
    saved.count = 2;
    // The first entry covers only breakpoints, so a bad access must go to the second.
    saved.masks[0] = 1u << kBreakpoint;
    saved.ports[0] = 11;
    saved.behaviors[0] = kBehaviorDefault;
    saved.masks[1] = (1u << kBadAccess) | (1u << kBreakpoint);
    saved.ports[1] = 22;
    saved.behaviors[1] = behavior;
    saved.flavors[1] = 7;
    return saved;
}

KernReturn forward(ScriptedCalls& calls, const SavedExceptionPorts* saved, std::uint32_t task = kOurTask,
    std::int32_t exception = kBadAccess)
{
    return forwardException(calls, saved, 99, kThread, task, exception, kCodes, 2);
}

} // namespace

TEST(ExceptionForwarder, IgnoresOtherTasksAndBehavioursItDoesNotKnow)
{
    const SavedExceptionPorts saved = table(kBehaviorDefault);
    ScriptedCalls calls;
    EXPECT_EQ(forward(calls, &saved, kOurTask + 1), kFailure);
    EXPECT_EQ(forward(calls, nullptr, kOurTask + 1), kFailure) << "another task is refused before the table is read";

    const SavedExceptionPorts flagged = table(kBehaviorDefault | static_cast<std::int32_t>(0x80000000u));
    EXPECT_EQ(forward(calls, &flagged), kFailure);
    EXPECT_TRUE(calls.log.empty());
}

TEST(ExceptionForwarder, DefaultBehaviourReturnsWhatTheFirstCoveringPortAnswers)
{
    const SavedExceptionPorts saved = table(kBehaviorDefault);
    ScriptedCalls calls;
    calls.raiseResult = 0x10000003;
    EXPECT_EQ(forward(calls, &saved), 0x10000003);
    ASSERT_EQ(calls.log.size(), 1u);
    EXPECT_EQ(calls.log[0], "raise port=22 thread=519 task=259 exception=1 codes=2,4096/2");

    calls.log.clear();
    EXPECT_EQ(forward(calls, &saved, kOurTask, kBreakpoint), 0x10000003);
    EXPECT_EQ(calls.log.at(0).rfind("raise port=11 ", 0), 0u);
}

TEST(ExceptionForwarder, StateBehavioursFetchHandOnAndStoreTheThreadState)
{
    for (const std::int32_t behavior : {kBehaviorState, kBehaviorStateIdentity}) {
        const SavedExceptionPorts saved = table(behavior);
        ScriptedCalls calls;
        calls.setResult = 0x123;
        EXPECT_EQ(forward(calls, &saved), 0x123) << behavior;
        std::vector<std::string> expected = {"get thread=519 flavor=7 room=224",
            "state port=22 exception=1 flavor=7 old=40/6", "set thread=519 flavor=7 state=41/4"};
        if (behavior == kBehaviorStateIdentity)
            expected.insert(expected.begin() + 1, "identity thread=519 task=259");
        EXPECT_EQ(calls.log, expected) << behavior;
    }
}

TEST(ExceptionForwarder, StateFailuresAreReturnedUnchangedAndStopTheForwarding)
{
    const SavedExceptionPorts saved = table(kBehaviorState);
    ScriptedCalls failedGet;
    failedGet.getResult = 4;
    EXPECT_EQ(forward(failedGet, &saved), 4);
    EXPECT_EQ(failedGet.log.size(), 1u);

    ScriptedCalls failedRaise;
    failedRaise.raiseResult = 0x10000004;
    EXPECT_EQ(forward(failedRaise, &saved), 0x10000004);
    EXPECT_EQ(failedRaise.log.size(), 2u) << "no state is written back after a failed hand-on";
}

TEST(ExceptionForwarderDeathTest, AnExceptionWithNowhereToGoEndsTheProcessWithStatus5)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SavedExceptionPorts uncovered = table(kBehaviorDefault);
    const SavedExceptionPorts empty;
    for (const SavedExceptionPorts* saved : {static_cast<const SavedExceptionPorts*>(nullptr), &empty, &uncovered}) {
        EXPECT_EXIT(
            {
                ScriptedCalls calls;
                forward(calls, saved, kOurTask, 3);
            },
            testing::ExitedWithCode(5), "\\*\\* No previous ports for forwarding!! ");
    }
}

TEST(ExceptionForwarder, ExportedHandlerForwardsNothingOnThisSystemUntilALayerIsInstalled)
{
    const SavedExceptionPorts saved = table(kBehaviorDefault);
    EXPECT_EQ(catchExceptionRaise(99, kThread, kOurTask, kBadAccess, kCodes, 2), kFailure);

    ScriptedCalls calls;
    calls.raiseResult = 77;
    installExceptionCalls(&calls);
    installSavedExceptionPorts(&saved);
    EXPECT_EQ(catchExceptionRaise(99, kThread, kOurTask, kBadAccess, kCodes, 2), 77);
    installExceptionCalls(nullptr);
    installSavedExceptionPorts(nullptr);
    EXPECT_EQ(catchExceptionRaise(99, kThread, kOurTask, kBadAccess, kCodes, 2), kFailure);
    EXPECT_EQ(calls.log.size(), 1u);
}
