#pragma once

#include "services/AnalyticsHit.h"
#include "ui/core/CommandInvocation.h"

class PluginAnalytics;

namespace Command {

class CommandManager;

/// A "Post Event" that carries the whole usage-statistics hit to send.
class PostAnalyticsHitCommand final : public PostEventCommand {
public:
    explicit PostAnalyticsHitCommand(Analytics::Hit hit, void* argument = nullptr)
        : PostEventCommand(hit.action, argument)
        , hit(std::move(hit))
    {
    }

    Analytics::Hit hit;
};

/// Registers "Enable Analytics" and "Post Event" on an editor's commands, handled by the instance's usage
/// statistics (`PluginAnalytics::setEnabled` and `postEvent`) for as long as those live. The editor calls it
/// when it makes its canvas. A "Post Event" without a hit is not handled. Main thread.
void registerAnalyticsCommands(CommandManager& commands, PluginAnalytics& analytics);

} // namespace Command
