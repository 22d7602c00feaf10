/*
 * Sends commands through a CommandManager whose handlers were registered for one plugin instance's
 * analytics, and checks invoke's result and the enabled state that follows.
 */
#include "plugin/InstanceDriver.h"
#include "support/TestHome.h"

#include "plugin/PluginAnalytics.h"
#include "ui/core/CommandManager.h"
#include "ui/editor/AnalyticsCommands.h"

#include <gtest/gtest.h>

TEST(AnalyticsCommands, TheEditorsCommandsReachTheInstancesStatistics)
{
    TestSupport::TestHome home;
    InstanceTest::Instance instance;
    PluginAnalytics& analytics = instance.plugin().getAnalytics();
    Command::CommandManager commands;
    Command::registerAnalyticsCommands(commands, analytics);

    // Starting with false makes the true step a real change, whatever the initial state was.
    for (const bool enable : {false, true, false}) {
        EXPECT_TRUE(commands.invoke(Command::EnableAnalyticsCommand(enable))) << enable;
        EXPECT_EQ(analytics.isEnabled(), enable);
    }
    Analytics::Hit hit;
    hit.category = "Options";
    hit.action = "Opened";
    EXPECT_TRUE(commands.invoke(Command::PostAnalyticsHitCommand(hit)));
    EXPECT_FALSE(commands.invoke(Command::PostEventCommand("Plain text"))) << "no hit, nothing to send";
}
