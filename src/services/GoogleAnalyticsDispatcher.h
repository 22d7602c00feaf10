#pragma once

#include "base/String.h"
#include "services/AnalyticsDispatcher.h"

#include <list>
#include <memory>

namespace Network {
class Http;
}

namespace Analytics {

/// The collection host the build was configured with; empty unless the build names one, and then nothing is
/// ever sent.
String ConfiguredCollectionHost();

/// Posts each hit as a form-encoded measurement body to "/collect" on the collection host. Requests are pooled
/// and reused once they have ended; nothing is read back and nothing is retried. The owner's thread only.
class GoogleAnalyticsDispatcher final : public AnalyticsDispatcher {
public:
    struct Configuration {
        String trackingId;
        String clientId;
        String userId;
        String applicationName;
        String applicationVersion;
    };

    /// `collectionHost` is a host name, optionally with ":port".
    GoogleAnalyticsDispatcher(Configuration configuration, String collectionHost);
    ~GoogleAnalyticsDispatcher() override;

    /// False for an invalid hit, an unknown hit type, an empty configuration text or host, or a request that
    /// could not start.
    bool send(const Hit& hit) override;

    /// The body `send` posts for `hit`; empty when the hit would not be sent.
    String buildBody(const Hit& hit) const;

private:
    Network::Http& takeRequest();

    Configuration configuration_;
    String collectionHost_;
    std::list<std::shared_ptr<Network::Http>> pool_;
};

} // namespace Analytics
