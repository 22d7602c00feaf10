#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace TestSupport {

namespace {

constexpr int kPollSliceMs = 20;
constexpr auto kLifetimeLimit = std::chrono::seconds(15);
constexpr auto kWaitLimit = std::chrono::seconds(10);
constexpr std::size_t kChunkBytes = 1000;

sockaddr_in loopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int boundSocket()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = loopbackAddress(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    return fd;
}

int portOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        done += static_cast<std::size_t>(sent);
    }
}

std::string responseFor(const LoopbackServer::Reply& reply)
{
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nConnection: close\r\n";
    if (!reply.location.empty())
        head += "Location: " + reply.location + "\r\n";
    if (!reply.chunked)
        return head + "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
    std::string text = head + "Transfer-Encoding: chunked\r\n\r\n";
    char size[32];
    for (std::size_t at = 0; at < reply.body.size(); at += kChunkBytes) {
        const std::size_t count = std::min(kChunkBytes, reply.body.size() - at);
        snprintf(size, sizeof size, "%zx\r\n", count);
        text += size + reply.body.substr(at, count) + "\r\n";
    }
    return text + "0\r\n\r\n";
}

} // namespace

LoopbackServer::LoopbackServer(std::vector<Reply> replies)
    : replies_(std::move(replies))
{
    listener_ = boundSocket();
    listen(listener_, 8);
    port_ = portOf(listener_);
    thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    thread_.join();
    close(listener_);
}

int LoopbackServer::closedPort()
{
    const int fd = boundSocket();
    const int port = portOf(fd);
    close(fd);
    return port;
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::waitForRequests(std::size_t count)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kWaitLimit, [&] { return requests_.size() >= count; });
    return requests_;
}

std::vector<std::string> LoopbackServer::requests()
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::readRequest(int connection, std::string& request)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        const auto headEnd = request.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::size_t bodyLength = 0;
            const auto field = request.find("Content-Length: ");
            if (field != std::string::npos && field < headEnd)
                bodyLength = std::stoul(request.substr(field + 16));
            if (request.size() >= headEnd + 4 + bodyLength)
                return true;
        }
        pollfd entry{connection, POLLIN, 0};
        if (poll(&entry, 1, kPollSliceMs) <= 0)
            continue;
        const ssize_t received = recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0)
            return false;
        request.append(buffer, static_cast<std::size_t>(received));
    }
    return false;
}

void LoopbackServer::serve()
{
    const auto deadline = std::chrono::steady_clock::now() + kLifetimeLimit;
    auto stopping = [&] {
        std::lock_guard lock(mutex_);
        return stop_ || std::chrono::steady_clock::now() > deadline;
    };
    for (const Reply& reply : replies_) {
        int connection = -1;
        while (connection < 0 && !stopping()) {
            pollfd entry{listener_, POLLIN, 0};
            if (poll(&entry, 1, kPollSliceMs) > 0)
                connection = accept(listener_, nullptr, nullptr);
        }
        if (connection < 0)
            return;
        std::string request;
        const bool complete = readRequest(connection, request);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        changed_.notify_all();
        if (reply.silent) {
            while (!stopping())
                poll(nullptr, 0, kPollSliceMs);
        } else if (complete) {
            writeAll(connection, responseFor(reply));
        }
        close(connection);
    }
}

} // namespace TestSupport
