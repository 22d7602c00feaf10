/*
 * Connects two editor commands to the usage statistics; each handler casts the invocation to the
 * type it needs and returns false if it is another. The statistics object is captured by
 * reference, not copied.
 */
#include "ui/editor/AnalyticsCommands.h"

#include "plugin/PluginAnalytics.h"
#include "ui/core/CommandManager.h"

namespace Command {

void registerAnalyticsCommands(CommandManager& commands, PluginAnalytics& analytics)
{
    CommandManager::connectCommand(commands.registerCommand(EnableAnalyticsCommand::kCommandID), &analytics,
        [&analytics](const CommandInvocation& invocation) {
            const auto* command = dynamic_cast<const EnableAnalyticsCommand*>(&invocation);
            if (!command)
                return false;
            analytics.setEnabled(command->enable);
            return true;
        });
    CommandManager::connectCommand(commands.registerCommand(PostEventCommand::kCommandID), &analytics,
        [&analytics](const CommandInvocation& invocation) {
            // A plain PostEventCommand shares this command ID but has no hit to send, so the cast
            // rejects it.
            const auto* command = dynamic_cast<const PostAnalyticsHitCommand*>(&invocation);
            if (!command)
                return false;
            analytics.postEvent(command->hit);
            return true;
        });
}

} // namespace Command
