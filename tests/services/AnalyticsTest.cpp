/*
 * Covers the analytics path from a hit to its request body and on to delivery, including the
 * client ID, the stored permission, the daily-use day and the queue. Bodies are compared text for
 * text, network tests read what arrived at a loopback server, and the queue test uses a dispatcher
 * that records actions. Settings live in a test home and are shared through the domain, so several
 * ConfigFile objects can play separate instances. A hit goes out only if the manager is enabled
 * and the stored permission is on, so both must be set before a hit that should pass.
 */
#include "LoopbackServer.h"
#include "support/TestHome.h"

#include "base/ConfigFile.h"
#include "services/AnalyticsDispatcher.h"
#include "services/AnalyticsManager.h"
#include "services/GoogleAnalyticsDispatcher.h"

#include <gtest/gtest.h>

#include <string>

using Analytics::AnalyticsManager;
using Analytics::GoogleAnalyticsDispatcher;
using Analytics::Hit;
using TestSupport::LoopbackServer;

namespace {

const char* const kDomain = "com.halvorn.audioplugins.Tessaly";
// The common start of the expected bodies. Hyphens and dots are percent-encoded too, as in
// 1%2E00%2E14 for 1.00.14, and cid, uid and cd1 all show the 42 from the configuration.
const std::string kPrefix = "v=1&tid=AB%2D12345678%2D1&cid=42&uid=42&an=Tessaly&av=1%2E00%2E14&cd1=42";

GoogleAnalyticsDispatcher::Configuration configuration() { return {"AB-12345678-1", "42", "42", "Tessaly", "1.00.14"}; }

// The value may be a number, a bool, a text or another hit held by shared pointer, which is how
// hits nest.
Hit event(const char* category, const char* action, Hit::Value value)
{
    Hit hit;
    hit.category = category;
    hit.action = action;
    hit.value = std::move(value);
    hit.type = checked_value<int>(Hit::Event);
    return hit;
}

String hostOf(const LoopbackServer& server)
{
    const std::string url = server.url("");
    return String(url.substr(std::string("http://").size()));
}

// Reports success for each hit and keeps its action, so the order and number of deliveries can be
// checked without a network.
struct CountingDispatcher final : Analytics::AnalyticsDispatcher {
    bool send(const Hit& hit) override
    {
        sent.push_back(hit.action.ToStdString());
        return true;
    }
    std::vector<std::string> sent;
};

} // namespace

TEST(AnalyticsClientId, FollowsTheStandardTwisterSequence)
{
    // First outputs of the standard 32-bit twister: 3499211612 for seed 5489, 1791095845 for seed 1.
    EXPECT_EQ(AnalyticsManager::clientIdForSeed(5489), 3499211612u / 2 + 1);
    EXPECT_EQ(AnalyticsManager::clientIdForSeed(1), 1791095845u / 2 + 1);
}

TEST(AnalyticsClientId, IsGeneratedOnceAndThenReused)
{
    TestSupport::TestHome home;
    Util::ConfigFile settings(kDomain);
    const String id = AnalyticsManager::getClientId(settings);
    const long long number = std::stoll(id.ToStdString());
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 2147483647);
    // The ID is stored as text under exactly this key; the next call reads it back instead of
    // drawing a new one.
    EXPECT_EQ(settings.GetString("GenteratedRandomID", ""), id);
    EXPECT_EQ(AnalyticsManager::getClientId(settings), id);
}

TEST(AnalyticsBody, EncodesEveryValueKindInTheMeasurementOrder)
{
    // Builds a chain of hits: Inner with value 7, Outer holding Inner, Top holding Outer. The
    // cases below show that two nested levels are written; with the deepest chain, Inner and its
    // value are left out.
    auto nested = std::make_shared<Hit>(event("Inner", "in 1", 7));
    auto twice = std::make_shared<Hit>(event("Outer", "out", nested));
    auto deepest = std::make_shared<Hit>(event("Top", "top", twice));

    Hit dimensions = event("C", "A", true);
    // Indexes 2 to 20 are accepted, so -1, 0, 1 and 21 leave no trace and cd1 stays with the
    // prefix. The output is sorted by index: 5 is set last yet comes before 20.
    for (int index : {-1, 0, 1, 2, 20, 21, 5})
        dimensions.setCustomDimension(index, String("d " + std::to_string(index)));

    Hit screen;
    // A screen view sends its value as cd; the action does not appear in the body.
    screen.action = "shown";
    screen.value = String("a&b=c d");
    screen.type = checked_value<int>(Hit::ScreenView);

    // Each case pairs a hit with the text after the common prefix. Floats are rounded with halves
    // going away from zero (2.5 gives 3, -2.5 gives -3), bools become 1 or 0, and texts go into el
    // in place of ev. The value 4000000000 must survive although it exceeds a signed 32-bit
    // integer.
    const struct {
        Hit hit;
        std::string expectedTail;
    } cases[] = {
        {event("Use Frequency", "Tessaly (Days)", 3), "&t=event&ec=Use%20Frequency&ea=Tessaly%20%28Days%29&ev=3"},
        {event("F", "up", 2.5f), "&t=event&ec=F&ea=up&ev=3"},
        {event("F", "down", -2.5f), "&t=event&ec=F&ea=down&ev=-3"},
        {event("U", "u", 4000000000u), "&t=event&ec=U&ea=u&ev=4000000000"},
        {event("B", "b", false), "&t=event&ec=B&ea=b&ev=0"},
        {event("OS", "Linux 6.1.0", String("Linux 6.1.0")), "&t=event&ec=OS&ea=Linux%206%2E1%2E0&el=Linux%206%2E1%2E0"},
        {dimensions, "&cd2=d%202&cd5=d%205&cd20=d%2020&t=event&ec=C&ea=A&ev=1"},
        {event("N", "n", nested), "&t=event&ec=N&ea=n&ec=Inner&ea=in%201&ev=7"},
        {event("N", "n", twice), "&t=event&ec=N&ea=n&ec=Outer&ea=out&ec=Inner&ea=in%201&ev=7"},
        {event("N", "n", deepest), "&t=event&ec=N&ea=n&ec=Top&ea=top&ec=Outer&ea=out"},
        // A screen name is a value like any other: its "&" must not start a parameter of its own.
        {screen, "&t=screenview&cd=a%26b%3Dc%20d"},
    };
    const GoogleAnalyticsDispatcher dispatcher(configuration(), "127.0.0.1:9");
    for (const auto& c : cases)
        EXPECT_EQ(dispatcher.buildBody(c.hit).ToStdString(), kPrefix + c.expectedTail) << c.expectedTail;
}

TEST(AnalyticsBody, RefusesHitsAndConfigurationsThatCannotBeSent)
{
    // Four hits to be refused: one with an empty action, one without a type, one with an unknown
    // type number, and one whose nested hit is itself invalid.
    Hit noAction = event("C", "", 1);
    Hit noType = event("C", "A", 1);
    noType.type = checked_value<int>();
    Hit unknownType = event("C", "A", 1);
    unknownType.type = checked_value<int>(2);
    Hit badNested = event("C", "A", std::make_shared<Hit>(noAction));

    GoogleAnalyticsDispatcher dispatcher(configuration(), "127.0.0.1:9");
    for (const Hit* hit : {&noAction, &noType, &unknownType, &badNested}) {
        // A refused hit gives an empty body, and send reports false for it.
        EXPECT_EQ(dispatcher.buildBody(*hit), "");
        EXPECT_FALSE(dispatcher.send(*hit));
    }

    auto noTracking = configuration();
    noTracking.trackingId = "";
    // The hit is valid here, so the refusal must come from the configuration: first the empty
    // tracking ID, then the empty host.
    EXPECT_FALSE(GoogleAnalyticsDispatcher(noTracking, "127.0.0.1:9").send(event("C", "A", 1)));
    EXPECT_FALSE(GoogleAnalyticsDispatcher(configuration(), "").send(event("C", "A", 1)));
    EXPECT_EQ(Analytics::ConfiguredCollectionHost(), "") << "a build must name its collection host on purpose";
}

TEST(AnalyticsManager, WithThePermissionStoredSendsSystemAndDailyHitsOncePerChange)
{
    TestSupport::TestHome home;
    // Six answers are ready for four expected requests, so a surplus hit would also find one
    // waiting.
    LoopbackServer server(std::vector<LoopbackServer::Reply>(6, LoopbackServer::Reply::answer(200, "")));
    Util::ConfigFile settings(kDomain);
    settings.SetBool("EnableAnalytics", true);
    {
        // Creating the manager leads to the OS and LogicalCores hits; with the daily hit this
        // makes three requests. The enclosing block destroys this manager before the next one is
        // created from the same settings.
        auto manager
            = AnalyticsManager::create("Tessaly", "1.00.14", "AB-12345678-1", settings, "", true, hostOf(server));
        EXPECT_TRUE(manager->isEnabled());
        EXPECT_TRUE(manager->logDailyUse(settings, "Tessaly (Days)"));
        ASSERT_EQ(server.waitForRequests(3).size(), 3u);
    }
    const String id = settings.GetString("GenteratedRandomID", "");
    std::string all;
    for (const auto& request : server.requests())
        all += request + '\n';
    for (const std::string& expected : std::vector<std::string>{
             "&ec=OS&ea=", "&cd3=", "&ec=LogicalCores&ea=", "&ec=Use%20Frequency&ea=Tessaly%20%28Days%29&ev=1",
             "&cid=" + id.ToStdString() + "&uid=" + id.ToStdString()})
        EXPECT_NE(all.find(expected), std::string::npos) << expected;

    {
        // Same system, same day: only the marker goes out.
        auto manager
            = AnalyticsManager::create("Tessaly", "1.00.14", "AB-12345678-1", settings, "", true, hostOf(server));
        // The first manager has already stored today, so there is no new day to log.
        EXPECT_FALSE(manager->logDailyUse(settings, "Tessaly (Days)"));
        manager->sendHit(event("Test", "marker", 1), true);
        const auto received = server.waitForRequests(4);
        ASSERT_EQ(received.size(), 4u);
        // The marker being the fourth request shows that the second manager sent no system or
        // daily hit before it.
        EXPECT_NE(received[3].find("&ea=marker"), std::string::npos);
    }
}

TEST(AnalyticsManager, SendsNothingWithoutPermissionAndStopsWhenAnotherInstanceOptsOut)
{
    TestSupport::TestHome home;
    LoopbackServer server({LoopbackServer::Reply::answer(200, ""), LoopbackServer::Reply::answer(200, "")});
    Util::ConfigFile settings(kDomain);

    auto silent = AnalyticsManager::create("Tessaly", "1.00.14", "AB-12345678-1", settings, "", true, hostOf(server));
    EXPECT_FALSE(silent->isEnabled());
    const std::int32_t yesterday = AnalyticsManager::today() - 1;
    // Storing yesterday makes today count as new. The result of logDailyUse tells of the day
    // change, not of delivery, so it is true even though the hit is dropped.
    settings.SetInt("AnalyticsDayLastOpened", yesterday);
    EXPECT_TRUE(silent->logDailyUse(settings, "Tessaly (Days)")) << "a new day: the hit is handed on, then dropped";
    EXPECT_EQ(settings.GetInt("AnalyticsDayLastOpened", 0), yesterday + 1) << "the day still moves";
    // The client ID is generated and stored even without permission.
    EXPECT_NE(settings.GetString("GenteratedRandomID", ""), "");

    // Enabled by command, but the stored permission is off: still nothing.
    silent->setEnabled(true);
    // Calling setEnabled does not override the stored permission.
    silent->sendHit(event("Test", "withheld", 1), true);

    // Another instance's options store an opt-in, then an opt-out; this instance follows the stored value.
    Util::ConfigFile otherInstance(kDomain);
    // Written through a second object on the same domain; the existing manager follows it at the
    // next sendHit, without another setEnabled.
    otherInstance.SetBool("EnableAnalytics", true);
    silent->sendHit(event("Test", "allowed", 1), true);
    const auto received = server.waitForRequests(1);
    ASSERT_EQ(received.size(), 1u);
    // This is the first request to arrive, so neither the daily hit nor the withheld one went out
    // earlier.
    EXPECT_NE(received[0].find("&ea=allowed"), std::string::npos);

    otherInstance.SetBool("EnableAnalytics", false);
    silent->sendHit(event("Test", "after opt-out", 1), true);
    otherInstance.SetBool("EnableAnalytics", true);
    silent->sendHit(event("Test", "opted in again", 1), true);
    const auto later = server.waitForRequests(2);
    ASSERT_EQ(later.size(), 2u);
    // Finding this hit second shows that the one sent after the opt-out was dropped, not held back
    // until permission returned.
    EXPECT_NE(later[1].find("&ea=opted%20in%20again"), std::string::npos) << later[1];
}

TEST(AnalyticsManager, QueuedHitsWaitWhileDisabledAndGoOutInOrderOnFlush)
{
    TestSupport::TestHome home;
    Util::ConfigFile settings(kDomain);
    settings.SetBool("EnableAnalytics", true);
    auto dispatcher = std::make_shared<CountingDispatcher>();
    // The manager gets a ConfigFile of its own, while the test writes the permission through
    // another object on the same domain.
    AnalyticsManager manager(dispatcher, std::make_unique<Util::ConfigFile>(kDomain));

    manager.sendHit(event("C", "dropped", 1), false);
    EXPECT_EQ(manager.pendingCount(), 0u) << "disabled managers drop hits";

    manager.setEnabled(true);
    // With false as the second argument a hit waits in the queue until flush.
    manager.sendHit(event("C", "first", 1), false);
    manager.sendHit(event("C", "second", 1), false);
    // Disabling keeps what is already queued, unlike the hit above that was offered while
    // disabled. The flush then neither sends nor removes anything.
    manager.setEnabled(false);
    manager.flush();
    EXPECT_EQ(manager.pendingCount(), 2u);
    EXPECT_TRUE(dispatcher->sent.empty());

    manager.setEnabled(true);
    manager.flush();
    EXPECT_EQ(dispatcher->sent, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(manager.pendingCount(), 0u);

    // A stored day ahead of today, as after the clock was set back, gives no hit but is pulled
    // back to today, so the next day counts as new again.
    settings.SetInt("AnalyticsDayLastOpened", AnalyticsManager::today() + 3);
    EXPECT_FALSE(manager.logDailyUse(settings, "future")) << "a day in the future is no new day";
    EXPECT_EQ(settings.GetInt("AnalyticsDayLastOpened", 0), AnalyticsManager::today());
    // A stored day four days back counts as new, and the daily hit reaches the dispatcher without
    // a flush.
    settings.SetInt("AnalyticsDayLastOpened", AnalyticsManager::today() - 4);
    EXPECT_TRUE(manager.logDailyUse(settings, "later"));
    EXPECT_EQ(dispatcher->sent.back(), "later");
}
