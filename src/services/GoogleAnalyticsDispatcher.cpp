/*
 * Turns an analytics hit into a form-encoded body and posts it over a pooled HTTP request. Sending
 * checks the host, has the body built from the hit and the configuration, then takes a request
 * from the pool and starts it. An empty body is the signal for "do not send", so the rules on what
 * may be sent live in the body builder and in the hit's own validity test. The pool is used
 * without a lock, which is why sending has to stay on one thread.
 */
#include "services/GoogleAnalyticsDispatcher.h"

#include "base/Exception.h"
#include "services/AnalyticsHit.h"
#include "services/Http.h"

#include <cmath>
#include <string>

#ifndef TESSALY_ANALYTICS_HOST
#define TESSALY_ANALYTICS_HOST ""
#endif

namespace Analytics {

namespace {

constexpr int kRequestTimeoutMs = 5000;
// Both bounds are inclusive. A hit that carries dimension 1 or 21 is still sent, only without that
// entry.
constexpr int kFirstHitDimension = 2;
constexpr int kLastHitDimension = 20;
// A nested hit may itself nest one more; anything deeper is left out of the body.
constexpr int kDeepestNesting = 2;

std::string enc(const String& text) { return Network::UrlEncode(text, "%20").ToStdString(); }

// Adds the parameters that fit the type the value holds, calling itself for a nested hit. The
// outer call passes depth 0, so nested hits met at depths 0 and 1 are written, and one met at
// depth 2 is skipped together with its value.
void appendValue(std::string& body, const Hit& hit, int depth)
{
    struct Visitor {
        std::string& body;
        int depth;
        void operator()(int value) const { body += "&ev=" + std::to_string(value); }
        void operator()(unsigned value) const { body += "&ev=" + std::to_string(value); }
        void operator()(bool value) const { body += value ? "&ev=1" : "&ev=0"; }
        // Rounding goes to the nearest integer with halves away from zero, so 2.5 is sent as 3 and
        // -2.5 as -3.
        void operator()(float value) const { body += "&ev=" + std::to_string(std::lround(value)); }
        void operator()(const String& value) const { body += "&el=" + enc(value); }
        void operator()(const std::shared_ptr<Hit>& nested) const
        {
            if (!nested || depth >= kDeepestNesting)
                return;
            body += "&ec=" + enc(nested->category) + "&ea=" + enc(nested->action);
            appendValue(body, *nested, depth + 1);
        }
    };
    std::visit(Visitor{body, depth}, hit.value);
}

} // namespace

bool Hit::isValid() const
{
    if (action.IsEmpty() || !type.IsValid())
        return false;
    // The test recurses, so one null or invalid hit rejects the whole chain, even below the depth
    // that the body would include.
    if (const auto* nested = std::get_if<std::shared_ptr<Hit>>(&value))
        return *nested && (*nested)->isValid();
    return true;
}

String ConfiguredCollectionHost() { return TESSALY_ANALYTICS_HOST; }

GoogleAnalyticsDispatcher::GoogleAnalyticsDispatcher(Configuration configuration, String collectionHost)
    : configuration_(std::move(configuration))
    , collectionHost_(std::move(collectionHost))
{
}

GoogleAnalyticsDispatcher::~GoogleAnalyticsDispatcher() = default;

String GoogleAnalyticsDispatcher::buildBody(const Hit& hit) const
{
    const Configuration& c = configuration_;
    if (!hit.isValid() || c.trackingId.IsEmpty() || c.clientId.IsEmpty() || c.userId.IsEmpty()
        || c.applicationName.IsEmpty() || c.applicationVersion.IsEmpty())
        return String();
    // With other types turned away here, the else branch further down can only mean a screen view.
    if (hit.type.Value() != Hit::Event && hit.type.Value() != Hit::ScreenView)
        return String();

    std::string body = "v=1";
    body += "&tid=" + enc(c.trackingId) + "&cid=" + enc(c.clientId) + "&uid=" + enc(c.userId);
    body += "&an=" + enc(c.applicationName) + "&av=" + enc(c.applicationVersion);
    // Dimension 1 always carries the user, so hits can be grouped by installation.
    body += "&cd1=" + enc(c.userId);
    for (const auto& [index, text] : hit.customDimensions)
        if (index >= kFirstHitDimension && index <= kLastHitDimension)
            body += "&cd" + std::to_string(index) + "=" + enc(text);

    if (hit.type.Value() == Hit::Event) {
        body += "&t=event&ec=" + enc(hit.category) + "&ea=" + enc(hit.action);
        appendValue(body, hit, 0);
    } else {
        body += "&t=screenview";
        // The screen name is encoded like every other value, so its "&" or "=" cannot add parameters.
        if (const auto* name = std::get_if<String>(&hit.value))
            body += "&cd=" + enc(*name);
    }

    std::string spaced;
    spaced.reserve(body.size());
    for (const char character : body)
        spaced += character == ' ' ? std::string("%20") : std::string(1, character);
    return String(std::move(spaced));
}

// Returns the first pooled request that has ended, or adds a new one when all are still running.
// Asking a request whether it is complete also enforces its time-out, so this scan may stop and
// join an overdue one. The pool never shrinks, and the returned reference stays valid because the
// pool keeps owning the request.
Network::Http& GoogleAnalyticsDispatcher::takeRequest()
{
    for (const auto& request : pool_)
        if (request->isComplete())
            return *request;
    pool_.push_back(std::make_shared<Network::Http>());
    return *pool_.back();
}

bool GoogleAnalyticsDispatcher::send(const Hit& hit)
{
    if (collectionHost_.IsEmpty())
        return false;
    const String body = buildBody(hit);
    if (body.IsEmpty())
        return false;
    Network::Http& request = takeRequest();
    // Only a failure to start is caught here. The result is true as soon as the worker runs,
    // whatever the server answers later.
    try {
        request.post(String("http://" + collectionHost_.ToStdString() + "/collect"), body, kRequestTimeoutMs);
    } catch (const Network::Exception::ConnectionError&) {
        return false;
    }
    return true;
}

} // namespace Analytics
