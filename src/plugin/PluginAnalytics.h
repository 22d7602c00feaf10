#pragma once

#include "base/String.h"
#include "base/Trackable.h"
#include "services/AnalyticsHit.h"

#include <memory>
#include <optional>

class PluginDefinition;
namespace Analytics {
class AnalyticsManager;
}
namespace Util {
class ConfigFile;
}

/// An instance's usage statistics. Made while the instance is built, which reports the system and the
/// processor count when they changed since last reported; told when the instance's editor opens for the first
/// time, which reports the days since the editor was last opened and the host; flushed when the instance is
/// uninitialised. The editor's "Enable Analytics" and "Post Event" commands land in `setEnabled` and
/// `postEvent` (the editor wires them: `Command::registerAnalyticsCommands`). Nothing leaves the machine without
/// the user's stored permission and a configured tracking id and collection host. Main thread, or the thread
/// that builds the instance; one at a time.
class PluginAnalytics : public Trackable {
public:
    /// Where hits go in place of the build's settings.
    struct Target {
        String trackingId;
        String collectionHost;
    };
    /// Replaces the build's tracking id and collection host for instances made afterwards; nothing restores
    /// the build's. Used by tests, which collect hits on a loopback server.
    static void setTargetOverride(std::optional<Target> target);

    PluginAnalytics(const PluginDefinition& definition, Util::ConfigFile& productSettings);
    ~PluginAnalytics();
    PluginAnalytics(const PluginAnalytics&) = delete;
    PluginAnalytics& operator=(const PluginAnalytics&) = delete;

    /// The first opening of this instance's editor; later calls do nothing.
    void onFirstEditorOpen(Util::ConfigFile& productSettings);
    void setEnabled(bool enabled);
    bool isEnabled() const;
    /// Sends the hit at once (dropped while disabled).
    void postEvent(const Analytics::Hit& hit);
    void flush();

    /// The host as reported: its name in lower case and its version ("host 1.2"); empty for a nameless host.
    static String hostText();

private:
    String productName_;
    std::shared_ptr<Analytics::AnalyticsManager> manager_;
    bool editorOpened_ = false;
};
