/*
 * Runs one HTTP request on a worker thread while the owner polls for its end. Starting a POST or
 * GET first resets the shared state, then creates a worker that fills it. Polling reads the
 * finished flag and, once the time-out has passed, cancels and joins the worker itself. The text
 * getters take the same lock as the worker, so they can also be called while a transfer is
 * running.
 */
#include "services/Http.h"

#include "base/CriticalSection.h"
#include "base/Exception.h"
#include "base/Time.h"
#include "services/HttpHelper.h"

#include <string>

namespace Network {

Http::Http()
    : state_(std::make_unique<HttpRequestState>())
{
}

// The worker holds a reference to the state, so it has to be joined before the members are
// destroyed.
Http::~Http() { shutdown(); }

void Http::startRequest(int timeoutMilliseconds)
{
    if (worker_ && worker_->IsRunning())
        throw Exception::ConnectionError("Request already pending.", __FILE__, __LINE__);
    // The previous worker has ended; joining it now keeps its references from outliving the state they use.
    worker_.reset();

    Atomic::ScopedLock lock(*state_->lock);
    state_->responseText = String();
    state_->errorText = String();
    // Shutdown leaves this flag set, and a worker that sees it set gives up before transferring
    // anything, so it must be cleared before the next worker starts.
    state_->cancelled.store(false);
    state_->finished = false;
    timeoutMilliseconds_ = timeoutMilliseconds;
    startMilliseconds_ = static_cast<std::uint32_t>(Util::Time::GetMilliseconds());
    state_->responseBuffer = std::make_shared<std::vector<char>>();
}

void Http::post(const String& url, const String& body, int timeoutMilliseconds)
{
    startRequest(timeoutMilliseconds);
    worker_ = std::make_unique<HttpHelper>(*state_, Platform::HttpTransfer::Method::Post, url, body);
    if (!worker_->Start())
        throw Exception::ConnectionError("Could not make connection", __FILE__, __LINE__);
}

void Http::get(const String& url, int timeoutMilliseconds)
{
    startRequest(timeoutMilliseconds);
    worker_ = std::make_unique<HttpHelper>(*state_, Platform::HttpTransfer::Method::Get, url, String());
    if (!worker_->Start())
        throw Exception::ConnectionError("Could not make connection", __FILE__, __LINE__);
}

bool Http::isComplete()
{
    {
        // This lock is released before the shutdown below. The worker takes it on its way out, so
        // joining the worker while holding it would deadlock.
        Atomic::ScopedLock lock(*state_->lock);
        if (state_->finished)
            return true;
    }
    if (timeoutMilliseconds_ < 0)
        return false;
    // Unsigned subtraction survives the wrap of the 32-bit clock: a start at 4294967000 and a
    // reading of 200 give 496 ms.
    const std::uint32_t elapsed = static_cast<std::uint32_t>(Util::Time::GetMilliseconds()) - startMilliseconds_;
    if (elapsed <= static_cast<std::uint32_t>(timeoutMilliseconds_))
        return false;

    shutdown();
    Atomic::ScopedLock lock(*state_->lock);
    // The worker has been joined by now; an error it recorded itself is kept in preference to the
    // time-out text. The finished flag is set here because a cancelled worker leaves it false.
    if (state_->errorText.IsEmpty())
        state_->errorText = "HTTP Timeout";
    state_->finished = true;
    return true;
}

void Http::shutdown()
{
    state_->cancelled.store(true);
    if (worker_) {
        // The transfer wakes at once on cancel, so joining here is bounded and the worker never outlives us.
        worker_->cancel();
        worker_->Join();
    }
}

String Http::getResponseText()
{
    Atomic::ScopedLock lock(*state_->lock);
    const auto& bytes = *state_->responseBuffer;
    std::string text(bytes.begin(), bytes.end());
    const auto zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    state_->responseText = String(std::move(text));
    return state_->responseText;
}

String Http::getError()
{
    Atomic::ScopedLock lock(*state_->lock);
    return state_->errorText;
}

// Works on bytes, not characters, so a two-byte UTF-8 letter becomes two escapes. Punctuation such
// as "-" is escaped too, as "%2D": the high four bits pick the first digit and the low four the
// second.
String UrlEncode(const String& text, const String& blankReplacement)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    const std::string_view replacement = blankReplacement.View();
    for (const char character : text.View()) {
        const auto byte = static_cast<unsigned char>(character);
        const bool letterOrDigit
            = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
        const bool whiteSpace = byte == ' ' || (byte >= '\t' && byte <= '\r');
        if (letterOrDigit) {
            encoded += character;
        } else if (whiteSpace) {
            encoded += replacement;
        } else {
            encoded += '%';
            encoded += kHexDigits[byte >> 4];
            encoded += kHexDigits[byte & 0x0F];
        }
    }
    return String(std::move(encoded));
}

} // namespace Network
