#include "plugin/PluginAnalytics.h"

#include "base/ConfigFile.h"
#include "base/SystemInfo.h"
#include "plugin/HostEnvironment.h"
#include "plugin/PluginDefinition.h"
#include "services/AnalyticsManager.h"

#include <mutex>

namespace {

constexpr int kHostDimension = 4;

std::mutex& TargetMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<PluginAnalytics::Target>& TargetOverride()
{
    static std::optional<PluginAnalytics::Target> target;
    return target;
}

} // namespace

void PluginAnalytics::setTargetOverride(std::optional<Target> target)
{
    std::lock_guard lock(TargetMutex());
    TargetOverride() = std::move(target);
}

String PluginAnalytics::hostText()
{
    const checked_value<String> known = HostEnvironment::getHostName();
    const String name = known.IsValid() ? known.Value() : Util::GetHostProcessName();
    if (name.IsEmpty())
        return String();
    return name.ToLower() + String(" %1").Arg(Util::GetBundleVersion());
}

PluginAnalytics::PluginAnalytics(const PluginDefinition& definition, Util::ConfigFile& productSettings)
    : productName_(definition.getProductName())
{
    const String version
        = String("%1.%2").Arg(definition.getVersionText()).Arg(static_cast<unsigned>(definition.getBuildNumber()));
    std::optional<Target> target;
    {
        std::lock_guard lock(TargetMutex());
        target = TargetOverride();
    }
    const String trackingId = target ? target->trackingId : definition.getAnalyticsPropertyId();
    const bool sendSystemInfo = definition.getAnalyticsFlag();

    auto create = [&](Util::ConfigFile& settings) {
        manager_ = target ? Analytics::AnalyticsManager::create(
                       productName_, version, trackingId, settings, hostText(), sendSystemInfo, target->collectionHost)
                          : Analytics::AnalyticsManager::create(
                              productName_, version, trackingId, settings, hostText(), sendSystemInfo);
    };
    // A product that keeps its statistics settings in a domain of their own reads them there; the settings
    // object is not needed after creation (the manager keeps its own view of the permission).
    if (const checked_value<String> domain = definition.getSharedSettingsDomain(); domain.IsValid()) {
        Util::ConfigFile shared(domain.Value());
        create(shared);
    } else {
        create(productSettings);
    }
}

PluginAnalytics::~PluginAnalytics() = default;

void PluginAnalytics::onFirstEditorOpen(Util::ConfigFile& productSettings)
{
    if (editorOpened_)
        return;
    editorOpened_ = true;
    if (!manager_->logDailyUse(productSettings, String("%1 (Days)").Arg(productName_)))
        return;
    const String host = hostText();
    if (host.IsEmpty())
        return;
    Analytics::Hit hit;
    hit.category = "Plugin Host";
    hit.action = host;
    hit.value = true;
    hit.type = checked_value<int>(Analytics::Hit::Event);
    hit.setCustomDimension(kHostDimension, host);
    manager_->sendHit(hit, true);
}

void PluginAnalytics::setEnabled(bool enabled) { manager_->setEnabled(enabled); }

bool PluginAnalytics::isEnabled() const { return manager_->isEnabled(); }

void PluginAnalytics::postEvent(const Analytics::Hit& hit) { manager_->sendHit(hit, true); }

void PluginAnalytics::flush() { manager_->flush(); }
