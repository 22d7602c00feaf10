#include "LoopbackServer.h"
#include "support/ManualClock.h"

#include "base/Exception.h"
#include "base/Thread.h"
#include "base/Time.h"
#include "services/Http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using TestSupport::LoopbackServer;
using Reply = LoopbackServer::Reply;

namespace {

// A generous bound so that a broken request fails the test instead of hanging it; nothing is timed by it.
bool waitUntilComplete(Network::Http& request)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (request.isComplete())
            return true;
        Util::Thread::Sleep(10);
    }
    return false;
}

struct ClockOverride {
    explicit ClockOverride(TestSupport::ManualClock& clock) { Util::Time::OverrideClock(&clock); }
    ~ClockOverride() { Util::Time::OverrideClock(nullptr); }
};

} // namespace

TEST(UrlEncode, KeepsLettersAndDigitsAndWritesEveryOtherByteAsTwoHexDigits)
{
    const struct {
        std::string text;
        const char* blank;
        const char* expected;
    } cases[] = {
        {"aZ09", "%20", "aZ09"},
        {"\xC3\xA9", "%20", "%C3%A9"},
        {" ", "%20", "%20"},
        {"\t", "+", "+"},
        {"a\nb\rc\v\f", "_", "a_b_c__"},
        {"-_.~", "%20", "%2D%5F%2E%7E"},
        {std::string("\x01\x0E\x1F\x7F", 4), "%20", "%01%0E%1F%7F"},
        {"a&b=c", "%20", "a%26b%3Dc"},
        {"Tessaly (Days)", "%20", "Tessaly%20%28Days%29"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Network::UrlEncode(String(c.text), c.blank), c.expected) << c.text;
}

TEST(Http, PostsAFormBodyAndEndsWithoutErrorOnStatus200)
{
    LoopbackServer server({Reply::answer(200, "thanks")});
    Network::Http request;
    request.post(server.url("/collect").c_str(), "v=1&t=event", 5000);
    ASSERT_TRUE(waitUntilComplete(request));
    EXPECT_EQ(request.getError(), "");

    const auto received = server.waitForRequests(1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].rfind("POST /collect HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(received[0].find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_EQ(received[0].substr(received[0].size() - 11), "v=1&t=event");
}

TEST(Http, PostAnsweredWithAFailureStatusReportsItAndKeepsTheBody)
{
    LoopbackServer server({Reply::answer(404, "no such page")});
    Network::Http request;
    request.post(server.url("/missing").c_str(), "x=1", 5000);
    ASSERT_TRUE(waitUntilComplete(request));
    EXPECT_EQ(request.getError(), "Not Found");
    EXPECT_EQ(request.getResponseText(), "no such page");
}

TEST(Http, ChunkedGetArrivesWholeAndInOrder)
{
    std::string body;
    for (int i = 0; body.size() < 100000; ++i)
        body += std::to_string(i) + ',';
    LoopbackServer server({Reply::chunkedAnswer(body)});
    Network::Http request;
    request.get(server.url("/big").c_str(), 5000);
    ASSERT_TRUE(waitUntilComplete(request));
    EXPECT_EQ(request.getError(), "");
    EXPECT_EQ(request.getResponseText().ToStdString(), body);
    EXPECT_EQ(request.getResponseText().ToStdString(), body) << "a second read must give the same text";
}

TEST(Http, GetFollowsRedirectionsAndStopsTheTextAtAZeroByte)
{
    LoopbackServer target({Reply::answer(200, std::string("before\0after", 12))});
    LoopbackServer redirecting({Reply::redirect(target.url("/there"))});
    Network::Http request;
    request.get(redirecting.url("/here").c_str(), 5000);
    ASSERT_TRUE(waitUntilComplete(request));
    EXPECT_EQ(request.getError(), "");
    EXPECT_EQ(request.getResponseText(), "before");
    ASSERT_EQ(target.waitForRequests(1).size(), 1u);
}

TEST(Http, FailedGetEndsWithTheErrorTextWithoutWaitingForItsTimeOut)
{
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/",
             std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/")}) {
        Network::Http request;
        request.get(url.c_str(), -1); // no time-out: only the worker can end it
        ASSERT_TRUE(waitUntilComplete(request)) << url;
        EXPECT_NE(request.getError(), "") << url;
        EXPECT_EQ(request.getResponseText(), "") << url;
    }
}

TEST(Http, StartingWhileARequestRunsThrowsAndLeavesItRunning)
{
    LoopbackServer server({Reply::silence()});
    Network::Http request;
    request.post(server.url("/slow").c_str(), "a=1", -1);
    ASSERT_EQ(server.waitForRequests(1).size(), 1u);
    try {
        request.post(server.url("/other").c_str(), "b=2", -1);
        FAIL() << "a second start must be refused";
    } catch (const Network::Exception::ConnectionError& error) {
        EXPECT_EQ(error.GetMessage(), "Request already pending.");
    }
    EXPECT_FALSE(request.isComplete());
    EXPECT_EQ(request.getError(), "");
}

TEST(Http, SilentServerTimesOutOnlyAfterTheWholeTimeOut)
{
    TestSupport::ManualClock clock;
    ClockOverride useClock(clock);
    for (const bool post : {true, false}) {
        LoopbackServer server({Reply::silence()});
        Network::Http request;
        if (post)
            request.post(server.url("/").c_str(), "a=1", 5000);
        else
            request.get(server.url("/").c_str(), 5000);
        ASSERT_EQ(server.waitForRequests(1).size(), 1u);
        clock.advanceMilliseconds(5000);
        EXPECT_FALSE(request.isComplete()) << post;
        clock.advanceMilliseconds(1);
        EXPECT_TRUE(request.isComplete()) << post;
        EXPECT_EQ(request.getError(), "HTTP Timeout") << post;
        EXPECT_TRUE(request.isComplete()) << post;
    }
}

TEST(Http, DestroyingARequestBlockedOnASilentServerStopsItsWorkerPromptly)
{
    for (const bool post : {true, false}) {
        LoopbackServer server({Reply::silence()});
        const auto started = std::chrono::steady_clock::now();
        {
            Network::Http request;
            if (post)
                request.post(server.url("/").c_str(), "a=1", 5000);
            else
                request.get(server.url("/").c_str(), 5000);
            ASSERT_EQ(server.waitForRequests(1).size(), 1u);
        }
        // Cancelling wakes the transfer at once; the old grace period of five seconds would show here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << post;
    }
}

TEST(Http, RequestObjectIsReusedAfterItEnds)
{
    LoopbackServer server({Reply::answer(200, "first"), Reply::answer(200, "second")});
    Network::Http request;
    for (const char* expected : {"first", "second"}) {
        request.get(server.url("/").c_str(), 5000);
        ASSERT_TRUE(waitUntilComplete(request));
        EXPECT_EQ(request.getResponseText(), expected);
    }
}
