#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

/// A small HTTP server on 127.0.0.1 that answers each connection with the next scripted reply, then stops.
/// It serves at most as many connections as it has replies and gives up after a few seconds in any case, so a
/// failing test cannot hang on it.
class LoopbackServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        bool chunked = false;
        /// Reads the request, then says nothing until the server is destroyed.
        bool silent = false;
        std::string location;

        static Reply answer(int status, std::string body) { return {status, std::move(body), false, false, {}}; }
        static Reply chunkedAnswer(std::string body) { return {200, std::move(body), true, false, {}}; }
        static Reply silence() { return {200, {}, false, true, {}}; }
        static Reply redirect(std::string location) { return {302, {}, false, false, std::move(location)}; }
    };

    explicit LoopbackServer(std::vector<Reply> replies);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const;
    /// Waits (a bounded time) until `count` requests have arrived, and returns those that did.
    std::vector<std::string> waitForRequests(std::size_t count);
    std::vector<std::string> requests();

    /// A loopback port on which nothing listens.
    static int closedPort();

private:
    void serve();
    bool readRequest(int connection, std::string& request);

    std::vector<Reply> replies_;
    int listener_ = -1;
    int port_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace TestSupport
