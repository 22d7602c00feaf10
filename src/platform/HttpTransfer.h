#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace Platform {

/// One HTTP or HTTPS transfer, performed on the thread that calls `perform`, which blocks until the
/// transfer ends. `cancel` may be called from any other thread at any time and makes a running or a later
/// `perform` end promptly; it never waits for the network. Other protocols are refused, and nothing here
/// raises or expects signals, since we live inside someone else's process.
class HttpTransfer {
public:
    enum class Method { Get, Post };

    struct Outcome {
        /// The last HTTP status received, 0 when no response arrived.
        long status = 0;
        /// Empty when the transfer completed; otherwise why it did not.
        std::string errorText;
        bool cancelled = false;
    };

    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    /// Runs the request. A GET follows redirections; a POST sends `body` form-encoded. `onData` receives the
    /// response body in arrival order.
    Outcome perform(Method method, const std::string& url, const std::string& body,
        const std::function<void(const char* bytes, std::size_t count)>& onData);
    void cancel();

    /// The standard reason phrase of an HTTP status, or "HTTP status N" for one we do not know.
    static std::string statusText(long status);

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::atomic<bool> cancelled_{false};
};

} // namespace Platform
