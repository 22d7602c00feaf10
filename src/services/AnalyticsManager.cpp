#include "services/AnalyticsManager.h"

#include "base/ConfigFile.h"
#include "base/SystemInfo.h"
#include "base/Time.h"
#include "services/GoogleAnalyticsDispatcher.h"

#include <random>

namespace Analytics {

namespace {

const char* const kPermissionKey = "EnableAnalytics";
// The key's spelling is what earlier versions stored; changing it would forget every installation's id.
const char* const kClientIdKey = "GenteratedRandomID";
const char* const kReportedSystemKey = "Usage/OS";
const char* const kReportedCoresKey = "Usage/NumCpuCores";
const char* const kLastOpenedDayKey = "AnalyticsDayLastOpened";

constexpr std::uint32_t kLargestId = 2147483647u;
constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr int kSystemDimension = 3;

Hit eventHit(const String& category, const String& action, Hit::Value value)
{
    Hit hit;
    hit.category = category;
    hit.action = action;
    hit.value = std::move(value);
    hit.type = checked_value<int>(Hit::Event);
    return hit;
}

std::uint32_t unixSeconds() { return static_cast<std::uint32_t>(Util::Time::GetMilliseconds() / 1000); }

} // namespace

String AnalyticsManager::defaultCollectionHost() { return ConfiguredCollectionHost(); }

AnalyticsManager::AnalyticsManager(
    std::shared_ptr<AnalyticsDispatcher> dispatcher, std::unique_ptr<Util::ConfigFile> permission)
    : dispatcher_(std::move(dispatcher))
    , permission_(std::move(permission))
{
}

AnalyticsManager::~AnalyticsManager() = default;

std::shared_ptr<AnalyticsManager> AnalyticsManager::create(const String& applicationName,
    const String& applicationVersion, const String& trackingId, Util::ConfigFile& settings, const String& /*hostText*/,
    bool sendSystemInfo, const String& collectionHost)
{
    const bool permitted = settings.GetBool(kPermissionKey, false);
    GoogleAnalyticsDispatcher::Configuration configuration;
    configuration.trackingId = trackingId;
    configuration.clientId = getClientId(settings);
    configuration.userId = getClientId(settings);
    configuration.applicationName = applicationName;
    configuration.applicationVersion = applicationVersion;
    auto dispatcher = std::make_shared<GoogleAnalyticsDispatcher>(std::move(configuration), collectionHost);
    // A settings object of our own on the same domain sees every other instance's changes at once and does not
    // tie our lifetime to the caller's object.
    auto manager = std::make_shared<AnalyticsManager>(
        std::move(dispatcher), std::make_unique<Util::ConfigFile>(settings.GetDomain()));

    if (permitted && sendSystemInfo) {
        manager->setEnabled(true);

        const String system = Util::GetOSVersionText();
        if (system != settings.GetString(kReportedSystemKey, String())) {
            settings.SetString(kReportedSystemKey, system);
            Hit hit = eventHit("OS", system, system);
            hit.setCustomDimension(kSystemDimension, system);
            manager->sendHit(hit, true);
        }

        const unsigned cores = std::max(1u, Util::GetProcessorCount());
        if (cores != settings.GetUInt(kReportedCoresKey, 0)) {
            settings.SetUInt(kReportedCoresKey, cores);
            const String count = String::Number(cores);
            manager->sendHit(eventHit("LogicalCores", count, count), true);
        }
    }
    return manager;
}

std::uint32_t AnalyticsManager::clientIdForSeed(std::uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uint32_t drawn = 0;
    do
        drawn = static_cast<std::uint32_t>(generator()) >> 1;
    while (drawn == kLargestId);
    return drawn + 1;
}

String AnalyticsManager::getClientId(Util::ConfigFile& settings)
{
    const String stored = settings.GetString(kClientIdKey, String());
    if (!stored.IsEmpty())
        return stored;
    const String id = String::Number(clientIdForSeed(unixSeconds()));
    settings.SetString(kClientIdKey, id);
    return id;
}

std::int32_t AnalyticsManager::today() { return static_cast<std::int32_t>(unixSeconds() / kSecondsPerDay); }

bool AnalyticsManager::logDailyUse(Util::ConfigFile& settings, const String& action)
{
    const std::int32_t day = today();
    const std::int32_t last = settings.GetInt(kLastOpenedDayKey, day - 1);
    const std::int32_t days = day - last;
    bool sent = false;
    if (days >= 1) {
        sendHit(eventHit("Use Frequency", action, days), true);
        sent = true;
    }
    settings.SetInt(kLastOpenedDayKey, day);
    return sent;
}

bool AnalyticsManager::maySend() const
{
    return enabled_ && permission_ && permission_->GetBool(kPermissionKey, false);
}

void AnalyticsManager::sendHit(const Hit& hit, bool immediate)
{
    if (!enabled_)
        return;
    if (!immediate) {
        pending_.push_back(hit);
        return;
    }
    if (maySend())
        dispatcher_->send(hit);
}

void AnalyticsManager::flush()
{
    if (!maySend())
        return;
    for (const Hit& hit : pending_)
        dispatcher_->send(hit);
    pending_.clear();
}

} // namespace Analytics
