#include "platform/HttpTransfer.h"

#include <curl/curl.h>

#include <mutex>

namespace Platform {

namespace {

constexpr int kPollLimitMilliseconds = 1000;
constexpr long kMaxRedirections = 10;

void initialiseLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    const std::function<void(const char*, std::size_t)>* onData = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
};

size_t writeBody(char* bytes, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    if (sink->cancelled->load())
        return 0; // a short count makes the library abort the transfer
    if (*sink->onData)
        (*sink->onData)(bytes, size * count);
    return size * count;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Sink*>(user)->cancelled->load() ? 1 : 0;
}

} // namespace

struct HttpTransfer::Handles {
    CURLM* multi = nullptr;
};

HttpTransfer::HttpTransfer()
    : handles_(std::make_unique<Handles>())
{
    initialiseLibraryOnce();
    handles_->multi = curl_multi_init();
}

HttpTransfer::~HttpTransfer()
{
    if (handles_->multi)
        curl_multi_cleanup(handles_->multi);
}

void HttpTransfer::cancel()
{
    cancelled_.store(true);
    // Wakes a transfer sleeping in its poll, so a silent server cannot hold the caller.
    if (handles_->multi)
        curl_multi_wakeup(handles_->multi);
}

HttpTransfer::Outcome HttpTransfer::perform(Method method, const std::string& url, const std::string& body,
    const std::function<void(const char*, std::size_t)>& onData)
{
    Outcome outcome;
    if (cancelled_.load()) {
        outcome.cancelled = true;
        return outcome;
    }
    CURL* easy = curl_easy_init();
    if (!handles_->multi || !easy) {
        if (easy)
            curl_easy_cleanup(easy);
        outcome.errorText = "Could not make connection";
        return outcome;
    }

    Sink sink{&onData, &cancelled_};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &sink);
    if (method == Method::Post) {
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirections);
    }

    CURLcode result = CURLE_OK;
    if (curl_multi_add_handle(handles_->multi, easy) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
    } else {
        int running = 1;
        while (running > 0 && !cancelled_.load()) {
            if (curl_multi_perform(handles_->multi, &running) != CURLM_OK)
                break;
            if (running > 0)
                curl_multi_poll(handles_->multi, nullptr, 0, kPollLimitMilliseconds, nullptr);
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(handles_->multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        if (running > 0 || cancelled_.load())
            result = CURLE_ABORTED_BY_CALLBACK;
        curl_multi_remove_handle(handles_->multi, easy);
    }

    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
    if (cancelled_.load()) {
        outcome.cancelled = true;
    } else if (result != CURLE_OK) {
        outcome.errorText = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(result));
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    return outcome;
}

std::string HttpTransfer::statusText(long status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "HTTP status " + std::to_string(status);
    }
}

} // namespace Platform
