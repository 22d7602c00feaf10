#pragma once

#include "base/String.h"
#include "base/Thread.h"
#include "platform/HttpTransfer.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Network {

/// What a request and its worker share. The lock guards the texts, the buffer and the finished flag; the
/// cancel flag is written by the owner and read by the worker.
struct HttpRequestState {
    HttpRequestState();
    ~HttpRequestState();

    std::unique_ptr<Atomic::CriticalSection> lock;
    std::atomic<bool> cancelled{false};
    bool finished = false;
    String responseText;
    String errorText;
    std::shared_ptr<std::vector<char>> responseBuffer = std::make_shared<std::vector<char>>();
};

/// The worker of one request: performs it on its own thread and records the outcome in the request's state.
/// Made anew for each request by `Network::Http`, which joins it before dropping it.
class HttpHelper final : public Util::Thread {
public:
    HttpHelper(HttpRequestState& state, Platform::HttpTransfer::Method method, String url, String body);
    ~HttpHelper() override;

    /// Makes a transfer in flight end promptly; any thread.
    void cancel();

protected:
    void Run() override;

private:
    HttpRequestState& state_;
    Platform::HttpTransfer::Method method_;
    String url_;
    String body_;
    Platform::HttpTransfer transfer_;
};

} // namespace Network
