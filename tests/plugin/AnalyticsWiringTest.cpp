#include "InstanceDriver.h"
#include "LoopbackServer.h"
#include "support/TestHome.h"

#include "base/ConfigFile.h"
#include "base/SystemInfo.h"
#include "plugin/PluginAnalytics.h"
#include "services/AnalyticsHit.h"
#include "services/GoogleAnalyticsDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>

using InstanceTest::Instance;
using TestSupport::LoopbackServer;

namespace {

const char* const kDomain = "com.halvorn.audioplugins.Tessaly";
const char* const kTrackingId = "AB-12345678-1";

String hostOf(const LoopbackServer& server)
{
    const std::string url = server.url("");
    return String(url.substr(std::string("http://").size()));
}

/// An editor with a view and nothing else, so that the instance counts as showing one.
struct BareEditor final : PluginEditor {
    void* getNativeView() override { return this; }
    Placement getPlacement() override { return {}; }
};

/// Points the instances made inside its scope at a loopback server with a tracking id, and installs an editor.
class AnalyticsScope {
public:
    explicit AnalyticsScope(const LoopbackServer& server)
    {
        PluginAnalytics::setTargetOverride(PluginAnalytics::Target{kTrackingId, hostOf(server)});
        Plugin::setEditorMaker([](Plugin&, const PluginEditor::Placement&) { return std::make_unique<BareEditor>(); });
    }
    ~AnalyticsScope()
    {
        Plugin::setEditorMaker({});
        PluginAnalytics::setTargetOverride(std::nullopt);
    }
};

void openEditor(Instance& instance)
{
    TessalyEditorBlock open{};
    open.command = 0;
    ASSERT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &open), TESSALY_OK);
}

void closeEditor(Instance& instance)
{
    TessalyEditorBlock close{};
    close.command = 1;
    ASSERT_EQ(instance.call(TESSALY_OP_EDITOR, 1, &close), TESSALY_OK);
}

/// Sends one last hit of its own and returns every request the server received once it has arrived and its
/// sender has finished; anything the instances sent earlier is among them.
std::vector<std::string> requestsUpToMarker(LoopbackServer& server, std::size_t expectedBefore)
{
    {
        Analytics::GoogleAnalyticsDispatcher marker({kTrackingId, "1", "1", "Marker", "1"}, hostOf(server));
        Analytics::Hit hit;
        hit.category = "Marker";
        hit.action = "End";
        hit.value = 0;
        hit.type = checked_value<int>(Analytics::Hit::Event);
        EXPECT_TRUE(marker.send(hit));
        server.waitForRequests(expectedBefore + 1);
    }
    return server.requests();
}

std::size_t countContaining(const std::vector<std::string>& requests, const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
        [&](const std::string& request) { return request.find(text) != std::string::npos; }));
}

/// Threads of this process right now.
std::size_t threadCount()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

} // namespace

TEST(PluginAnalyticsWiring, WithDefaultSettingsAWholeLifeWithTheEditorSendsNothing)
{
    TestSupport::TestHome home;
    LoopbackServer server(std::vector<LoopbackServer::Reply>(6, LoopbackServer::Reply::answer(200, "")));
    {
        AnalyticsScope scope(server);
        Instance instance;
        openEditor(instance);
        closeEditor(instance);
        instance.call(TESSALY_OP_UNINITIALIZE, 0, nullptr);
    }
    const std::vector<std::string> requests = requestsUpToMarker(server, 0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("&ec=Marker"), std::string::npos);

    // The local bookkeeping goes on all the same.
    Util::ConfigFile settings(kDomain);
    EXPECT_FALSE(settings.GetString("GenteratedRandomID", String()).IsEmpty());
    EXPECT_NE(settings.GetInt("AnalyticsDayLastOpened", -1), -1);
}

TEST(PluginAnalyticsWiring, WithPermissionTheFirstRunSendsFourHitsAndASecondRunThatDayNone)
{
    TestSupport::TestHome home;
    {
        Util::ConfigFile settings(kDomain);
        settings.SetBool("EnableAnalytics", true);
    }
    LoopbackServer server(std::vector<LoopbackServer::Reply>(8, LoopbackServer::Reply::answer(200, "")));
    {
        AnalyticsScope scope(server);
        {
            Instance first;
            server.waitForRequests(2);
            openEditor(first);
            server.waitForRequests(4);
            closeEditor(first);
            openEditor(first); // a reopened editor is no new day
            first.call(TESSALY_OP_UNINITIALIZE, 0, nullptr);
        }
        Instance second;
        openEditor(second);
    }
    const std::vector<std::string> requests = requestsUpToMarker(server, 4);
    ASSERT_EQ(requests.size(), 5u);

    EXPECT_EQ(countContaining(requests, "&ec=OS&"), 1u);
    EXPECT_EQ(countContaining(requests, "&ec=LogicalCores&"), 1u);
    EXPECT_EQ(countContaining(requests, "&ec=Use%20Frequency&ea=Tessaly%20%28Days%29&ev=1"), 1u);
    EXPECT_EQ(countContaining(requests, "&ec=Plugin%20Host&"), 1u);
    EXPECT_EQ(countContaining(requests, "POST /collect"), 5u);

    // Every hit of the instance names the property, the product and the installation's id three times.
    Util::ConfigFile settings(kDomain);
    const std::string id = settings.GetString("GenteratedRandomID", String()).ToStdString();
    ASSERT_FALSE(id.empty());
    const std::string identity = "tid=AB%2D12345678%2D1&cid=" + id + "&uid=" + id + "&an=Tessaly&av=";
    EXPECT_EQ(countContaining(requests, identity), 4u);
    EXPECT_EQ(countContaining(requests, "&cd1=" + id), 4u);
}

TEST(PluginAnalyticsWiring, SwitchingTheStatisticsOffDropsHitsAndOnPostsThemAtOnce)
{
    TestSupport::TestHome home;
    {
        Util::ConfigFile settings(kDomain);
        settings.SetBool("EnableAnalytics", true);
        settings.SetString("Usage/OS", Util::GetOSVersionText());
        settings.SetUInt("Usage/NumCpuCores", Util::GetProcessorCount());
    }
    LoopbackServer server(std::vector<LoopbackServer::Reply>(4, LoopbackServer::Reply::answer(200, "")));
    {
        AnalyticsScope scope(server);
        Instance instance;
        PluginAnalytics& analytics = instance.plugin().getAnalytics();
        ASSERT_TRUE(analytics.isEnabled());

        Analytics::Hit hit;
        hit.category = "Options";
        hit.action = "Dropped";
        hit.value = 1;
        hit.type = checked_value<int>(Analytics::Hit::Event);
        analytics.setEnabled(false);
        EXPECT_FALSE(analytics.isEnabled());
        analytics.postEvent(hit);

        hit.action = "Posted";
        analytics.setEnabled(true);
        EXPECT_TRUE(analytics.isEnabled());
        analytics.postEvent(hit);
        server.waitForRequests(1);
    }
    const std::vector<std::string> requests = requestsUpToMarker(server, 1);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(countContaining(requests, "&ec=Options&ea=Posted&ev=1"), 1u);
    EXPECT_EQ(countContaining(requests, "Dropped"), 0u);
}

TEST(PluginAnalyticsWiring, AnInstanceWhoseHitsGetNoAnswerEndsPromptlyAndLeavesNoSender)
{
    TestSupport::TestHome home;
    {
        Util::ConfigFile settings(kDomain);
        settings.SetBool("EnableAnalytics", true);
    }
    // The server reads the first hit of the construction and never answers; the second waits behind it.
    LoopbackServer server({LoopbackServer::Reply::silence()});
    AnalyticsScope scope(server);
    const std::size_t threadsBefore = threadCount();
    const auto started = std::chrono::steady_clock::now();
    {
        Instance instance;
        ASSERT_EQ(server.waitForRequests(1).size(), 1u);
        EXPECT_GT(threadCount(), threadsBefore) << "the hits are in flight on threads of their own";
    }
    // Destroying the instance cancels the transfers and joins their threads; waiting out the request
    // time-out (five seconds) or abandoning a thread that the unloaded module's code still runs on would show.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(threadCount(), threadsBefore);
}
