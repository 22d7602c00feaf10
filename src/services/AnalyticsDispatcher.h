#pragma once

namespace Analytics {

struct Hit;

/// Sends hits somewhere. The owner's thread only.
class AnalyticsDispatcher {
public:
    /// True when a request carrying the hit was started.
    virtual bool send(const Hit& hit) = 0;
    virtual ~AnalyticsDispatcher() = default;
};

} // namespace Analytics
