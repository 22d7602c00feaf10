/*
 * Performs one transfer on a worker thread and records its outcome in the state shared with the
 * owning request. Received bytes are appended under the lock as they arrive; at the end the worker
 * either discards them on cancel or stores an error, if any, and marks the request finished.
 */
#include "services/HttpHelper.h"

#include "base/CriticalSection.h"

namespace Network {

namespace {
constexpr int kDefaultSchedulingClass = 3;
constexpr long kStatusOk = 200;
} // namespace

HttpRequestState::HttpRequestState()
    : lock(std::make_unique<Atomic::CriticalSection>("HTTP Query"))
{
}

HttpRequestState::~HttpRequestState() = default;

HttpHelper::HttpHelper(HttpRequestState& state, Platform::HttpTransfer::Method method, String url, String body)
    : Util::Thread("HTTP Helper Thread", kDefaultSchedulingClass)
    , state_(state)
    , method_(method)
    , url_(std::move(url))
    , body_(std::move(body))
{
}

// Cancelling first keeps the join short, and joining here matters because the running transfer
// uses this object's members.
HttpHelper::~HttpHelper()
{
    cancel();
    Join();
}

void HttpHelper::cancel() { transfer_.cancel(); }

void HttpHelper::Run()
{
    if (state_.cancelled.load())
        return;

    std::shared_ptr<std::vector<char>> buffer;
    {
        Atomic::ScopedLock lock(*state_.lock);
        buffer = state_.responseBuffer;
    }
    const auto outcome = transfer_.perform(
        method_, url_.ToStdString(), body_.ToStdString(), [&](const char* bytes, std::size_t count) {
            Atomic::ScopedLock lock(*state_.lock);
            buffer->insert(buffer->end(), bytes, bytes + count);
        });

    Atomic::ScopedLock lock(*state_.lock);
    // Both flags are tested because the owner may cancel just after the transfer ended normally.
    if (outcome.cancelled || state_.cancelled.load()) {
        buffer->clear();
        return;
    }
    // A GET answered with 404 leaves the error text empty, unlike a POST.
    if (!outcome.errorText.empty())
        state_.errorText = String(outcome.errorText);
    else if (method_ == Platform::HttpTransfer::Method::Post && outcome.status != kStatusOk)
        // A POST reports any answer but 200; the body that came back is kept for whoever wants to read it.
        state_.errorText = String(Platform::HttpTransfer::statusText(outcome.status));
    state_.finished = true;
}

} // namespace Network
