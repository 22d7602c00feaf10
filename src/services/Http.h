#pragma once

#include "base/String.h"

#include <cstdint>
#include <memory>

namespace Atomic {
class CriticalSection;
}

namespace Network {

class HttpHelper;
struct HttpRequestState;

/// One HTTP request at a time, run on a worker thread of its own so that the owner never blocks while it is
/// in flight. The owner polls `isComplete`, which also enforces the time-out, then reads the error and the
/// response. All public operations belong to the owner's thread; only the worker runs elsewhere, and it is
/// always joined before the request restarts or is destroyed, so no worker outlives this object.
class Http {
public:
    Http();
    virtual ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    /// Starts a form-encoded POST of `body` to `url`. A negative time-out means none. Throws
    /// `Network::Exception::ConnectionError` "Request already pending." while the previous request runs.
    virtual void post(const String& url, const String& body, int timeoutMilliseconds);
    /// Starts a GET of `url`, following redirections; throws as `post`.
    void get(const String& url, int timeoutMilliseconds);
    /// True once the request has ended: the worker finished, failed, or the time-out passed ("HTTP Timeout").
    virtual bool isComplete();
    /// Stops the current request and waits for its worker; what it received so far is discarded.
    void shutdown();

    /// The response body up to its first zero byte.
    String getResponseText();
    String getError();

private:
    void startRequest(int timeoutMilliseconds);

    std::unique_ptr<HttpRequestState> state_;
    int timeoutMilliseconds_ = -1;
    std::uint32_t startMilliseconds_ = 0;
    std::unique_ptr<HttpHelper> worker_;
};

/// Percent-encodes `text` for a URL query or a form body: letters and digits stay, the six ASCII white-space
/// bytes become `blankReplacement`, and every other byte becomes "%" and two upper-case hexadecimal digits.
String UrlEncode(const String& text, const String& blankReplacement);

} // namespace Network
