#pragma once

#include "base/String.h"
#include "services/AnalyticsHit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Util {
class ConfigFile;
}

namespace Analytics {

class AnalyticsDispatcher;

/// The switch and the queue in front of the usage statistics. Nothing leaves the machine unless the user's
/// stored permission ("EnableAnalytics", off when absent) is on both when the manager is enabled and at the
/// moment of each send, so an opt-out in one instance silences every other live one too. The plug-in
/// instance owns it; one thread at a time.
class AnalyticsManager {
public:
    /// Reads the permission and, when it is given and `sendSystemInfo` holds, enables the manager and reports
    /// the system text and processor count if they changed since last reported. `hostText` is not used.
    /// `collectionHost` defaults to the build's, which is empty unless configured.
    static std::shared_ptr<AnalyticsManager> create(const String& applicationName, const String& applicationVersion,
        const String& trackingId, Util::ConfigFile& settings, const String& hostText, bool sendSystemInfo,
        const String& collectionHost = defaultCollectionHost());

    AnalyticsManager(std::shared_ptr<AnalyticsDispatcher> dispatcher, std::unique_ptr<Util::ConfigFile> permission);
    ~AnalyticsManager();

    /// The stored random id of this installation, generated and stored on first use.
    static String getClientId(Util::ConfigFile& settings);
    /// The id drawn for a given seed: a 32-bit Mersenne twister, one output shifted right by one bit, redrawn
    /// while it is 2^31 - 1, plus one.
    static std::uint32_t clientIdForSeed(std::uint32_t seed);

    /// Reports the days since the editor was last opened when that was an earlier day; always stores today.
    /// True when a hit was handed to `sendHit`.
    bool logDailyUse(Util::ConfigFile& settings, const String& action);
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// Dropped while disabled; sent at once with `immediate`, else queued for `flush`.
    void sendHit(const Hit& hit, bool immediate);
    /// Sends the queued hits; while disabled they stay queued.
    void flush();
    std::size_t pendingCount() const { return pending_.size(); }

    /// Whole days since 1970 by the program's clock.
    static std::int32_t today();

private:
    static String defaultCollectionHost();
    bool maySend() const;

    std::shared_ptr<AnalyticsDispatcher> dispatcher_;
    std::unique_ptr<Util::ConfigFile> permission_;
    std::vector<Hit> pending_;
    bool enabled_ = false;
};

} // namespace Analytics
