/*
 * Checks the layer that carries calls between a plugin core and its host callback. FakeCore notes
 * its before and after hooks in hookTrace, and ScriptedHost answers with whatever status and
 * values the test has set while logging each operation. Comparing the two logs shows the order of
 * hooks and calls, and the number of operations shows when an answer was reused instead of asked
 * for again.
 */
#include "FakeCore.h"

#include <gtest/gtest.h>

#include <cstring>

using PluginTest::FakeCore;

namespace {

/// A host that answers from a script and notes what it was asked, together with the hooks' trace.
struct ScriptedHost {
    std::int32_t status = 0;
    const char* infoText = nullptr;
    float infoValue = 0.0f;
    std::uint32_t configWords[3] = {};
    std::vector<std::int32_t> operations;
    // Filled in after the core is built, since each needs the other's address. The callback
    // dereferences it, so no host call may happen before that.
    FakeCore* core = nullptr;
    bool hookRanBefore = false;

    static std::int32_t answer(
        std::int32_t version, std::int32_t op, std::int32_t context, void* handle, void* argument)
    {
        auto& host = *static_cast<ScriptedHost*>(handle);
        EXPECT_EQ(version, TESSALY_INTERFACE_VERSION);
        host.operations.push_back(op);
        // Looks at the trace while the call is in progress: the last hook must be "before", with
        // "after" still to come.
        host.hookRanBefore = !host.core->hookTrace.empty() && host.core->hookTrace.back() == "before";
        // A failing host returns before it touches the argument, so the core sees an unfilled
        // record.
        if (host.status != 0)
            return host.status;
        if (op == TESSALY_HOST_INFO) {
            auto* record = static_cast<TessalyHostInfoRecord*>(argument);
            // Only the pointer and length are handed over; the characters stay in the test's own
            // string.
            record->text = host.infoText;
            record->textLength = host.infoText ? std::uint32_t(std::strlen(host.infoText)) : 0;
            record->value = host.infoValue;
        } else if (op == TESSALY_HOST_CONFIG) {
            std::memcpy(
                static_cast<TessalyHostConfigRecord*>(argument)->words, host.configWords, sizeof host.configWords);
        }
        return 0;
    }
};

} // namespace

TEST(PluginCore, NamesFormatKindsAndMarksUnknownOnes)
{
    // 12 is tried right after the known 11, and 999 far from it; both get the question mark.
    for (auto [kind, name] : {std::pair{0u, "SA"}, {4u, "DPM-AS"}, {9u, "AU"}, {11u, "VST3"}, {12u, "?"}, {999u, "?"}})
        EXPECT_EQ(PluginCore::FormatName(kind), name) << kind;
}

TEST(PluginCore, ContextOneMeansTheUISectionAndAnythingElseProcessing)
{
    ThreadController controller("PluginCore");
    EXPECT_EQ(controller.getLock(1), &controller.uiSection());
    // 2 and 1000 show that processing is the fallback for other numbers, not just the meaning of
    // 0.
    for (std::uint32_t context : {0u, 2u, 1000u})
        EXPECT_EQ(controller.getLock(context), &controller.processingSection()) << context;
    EXPECT_EQ(controller.uiSection().GetName(), "PluginCore UI CritSec");
    EXPECT_EQ(controller.processingSection().GetName(), "PluginCore Processing CritSec");
}

TEST(PluginCore, RunsItsHooksAroundEveryHostCall)
{
    ScriptedHost host;
    FakeCore core(ScriptedHost::answer, &host);
    host.core = &core;
    core.notifyHostUIBegin();
    EXPECT_TRUE(host.hookRanBefore);
    core.notifyHostParam(1, TESSALY_PARAM_CHANGE, 3, 0.5f);
    core.notifyHostFlag(7, 1);
    // Each call gets its own pair, closed before the next one opens.
    EXPECT_EQ(core.hookTrace, (std::vector<std::string>{"before", "after", "before", "after", "before", "after"}));
    EXPECT_EQ(
        host.operations, (std::vector<std::int32_t>{TESSALY_HOST_UI_BEGIN, TESSALY_HOST_PARAM, TESSALY_HOST_FLAG}));
}

TEST(PluginCore, KeepsTheHostTextButAsksAgainForAMissingValue)
{
    ScriptedHost host;
    host.infoText = "Studio 7";
    FakeCore core(ScriptedHost::answer, &host);
    host.core = &core;

    // The host does answer here, but a value of 0.0 counts as missing. The text from the same
    // answer is kept, so reading it costs no second call, while the value is asked for again.
    EXPECT_FALSE(core.getHostInfoValue().IsValid());
    EXPECT_EQ(core.getHostInfoText(), "Studio 7");
    EXPECT_EQ(host.operations.size(), 1u) << "the text came with the first answer";
    EXPECT_FALSE(core.getHostInfoValue().IsValid());
    EXPECT_EQ(host.operations.size(), 2u);

    host.infoValue = 2.5f;
    EXPECT_EQ(core.getHostInfoValue(), checked_value<float>(2.5f));
    // Once a real value has arrived it is kept: this read adds no fourth operation.
    core.getHostInfoValue();
    EXPECT_EQ(host.operations.size(), 3u);
}

TEST(PluginCore, LeavesDefaultsWhenTheHostDoesNotAnswer)
{
    ScriptedHost host;
    FakeCore core(ScriptedHost::answer, &host);
    host.core = &core;

    host.configWords[0] = 1;
    host.configWords[1] = 20;
    host.configWords[2] = 30;
    bool first = false;
    std::uint32_t second = 0, third = 0;
    ASSERT_TRUE(core.queryHostConfig(first, second, third));
    EXPECT_TRUE(first);
    EXPECT_EQ(second, 20u);
    EXPECT_EQ(third, 30u);

    // From here the host refuses. The outputs must keep what the caller had: first was reset to
    // false and stays so, although the script still holds 1, and second keeps 20 from the earlier
    // query.
    host.status = 3;
    first = false;
    EXPECT_FALSE(core.queryHostConfig(first, second, third));
    EXPECT_FALSE(first);
    EXPECT_EQ(second, 20u);
    EXPECT_EQ(core.queryHostDSPSeconds(), 0.0f);
    EXPECT_EQ(core.getHostInfoText(), "");
}
