/*
 * Registers commands by name, connects handlers to them and checks what invoke answers.
 * Registration returns the command's signal, connectCommand ties a handler to that signal and to
 * an owner, and invoke finds the command by the name its invocation carries. A handler lives no
 * longer than its owner or its command, whichever goes first.
 */
#include "ui/core/CommandManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using Command::CommandInvocation;
using Command::CommandManager;

namespace {

struct Owner : Trackable { };

const String kName("Do Something");

} // namespace

TEST(CommandManager, UnknownNamesAndCommandsWithoutHandlersAnswerFalse)
{
    CommandManager manager;
    EXPECT_FALSE(manager.hasCommand(Command::SetDynamicHelpLayoutCommand::kCommandID));
    EXPECT_FALSE(manager.invoke(Command::SetDynamicHelpLayoutCommand(nullptr, String("Help"))));

    manager.registerCommand(kName);
    EXPECT_TRUE(manager.hasCommand(kName));
    // False covers both an unknown name and a command without handlers; hasCommand is what tells
    // the two apart.
    EXPECT_FALSE(manager.invoke(CommandInvocation(kName)));
}

TEST(CommandManager, ARepeatedRegistrationKeepsTheFirstCommandsHandlers)
{
    CommandManager manager;
    Owner owner;
    auto& first = manager.registerCommand(kName);
    int calls = 0;
    CommandManager::connectCommand(first, &owner, [&](const CommandInvocation&) {
        ++calls;
        return true;
    });
    auto& second = manager.registerCommand(kName, String("ignored"));
    // The same address proves that the second call handed back the existing signal, so the handler
    // connected through the first reference still runs.
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(manager.invoke(CommandInvocation(kName)));
    EXPECT_EQ(calls, 1);
}

TEST(CommandManager, EveryHandlerRunsAndTheLastAnswerWins)
{
    for (auto [firstAnswer, secondAnswer] : {std::pair{true, false}, {false, true}, {true, true}}) {
        CommandManager manager;
        Owner owner;
        auto& signal = manager.registerCommand(kName);
        std::vector<int> order;
        // The answer is copied into a capture of its own, because lambdas could not capture
        // structured bindings directly before C++20.
        CommandManager::connectCommand(signal, &owner, [&, a = firstAnswer](const CommandInvocation&) {
            order.push_back(1);
            return a;
        });
        CommandManager::connectCommand(signal, &owner, [&, a = secondAnswer](const CommandInvocation&) {
            order.push_back(2);
            return a;
        });
        // The answers are not combined: true followed by false gives false, although one handler
        // accepted the command.
        EXPECT_EQ(manager.invoke(CommandInvocation(kName)), secondAnswer);
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
    }
}

TEST(CommandManager, HandlersGoWithTheirOwnersAndWithTheCommand)
{
    CommandManager manager;
    Owner survivor;
    int survivorCalls = 0;
    {
        auto departed = std::make_unique<Owner>();
        auto& signal = manager.registerCommand(kName);
        CommandManager::connectCommand(signal, departed.get(), [](const CommandInvocation&) {
            ADD_FAILURE() << "a handler of a destroyed owner ran";
            return true;
        });
        // Destroying the owner cuts its connection while the command stays registered, so the
        // signal can take the next handler.
        departed.reset();
        EXPECT_FALSE(manager.invoke(CommandInvocation(kName)));
        CommandManager::connectCommand(signal, &survivor, [&](const CommandInvocation&) {
            ++survivorCalls;
            return true;
        });
    }
    manager.unregisterCommand(kName);
    manager.unregisterCommand(String("Never Registered"));
    EXPECT_FALSE(manager.invoke(CommandInvocation(kName)));
    // Registering the name again gives a command with no handlers. The survivor is still alive,
    // but its connection went with the old command.
    manager.registerCommand(kName);
    EXPECT_FALSE(manager.invoke(CommandInvocation(kName)));
    EXPECT_EQ(survivorCalls, 0);
}

TEST(CommandManager, HandlersSeeTheInvocationsOwnType)
{
    CommandManager manager;
    Owner owner;
    String seenKey;
    int window = 0;
    CommandManager::connectCommand(manager.registerCommand(Command::SetDynamicHelpLayoutCommand::kCommandID), &owner,
        [&](const CommandInvocation& invocation) {
            const auto* help = dynamic_cast<const Command::SetDynamicHelpLayoutCommand*>(&invocation);
            if (!help)
                return false;
            seenKey = help->layoutKey;
            EXPECT_EQ(help->argument, &window);
            return true;
        });
    // This invocation has the right name but is a plain CommandInvocation, so the cast yields null
    // and the handler declines.
    EXPECT_FALSE(manager.invoke(CommandInvocation(Command::SetDynamicHelpLayoutCommand::kCommandID)));
    EXPECT_TRUE(manager.invoke(Command::SetDynamicHelpLayoutCommand(&window, String("Panel Help"))));
    EXPECT_EQ(seenKey, String("Panel Help"));
}

TEST(CommandManager, AHandlerMayUnregisterItsOwnCommandAndExceptionsReachTheInvoker)
{
    CommandManager manager;
    Owner owner;
    CommandManager::connectCommand(manager.registerCommand(kName), &owner, [&](const CommandInvocation&) {
        // The command is removed while its own handler is running, so the manager must keep what
        // it is executing alive until the handler returns. The answer true still reaches the
        // caller.
        manager.unregisterCommand(kName);
        return true;
    });
    EXPECT_TRUE(manager.invoke(CommandInvocation(kName)));
    EXPECT_FALSE(manager.hasCommand(kName));

    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit a handler that answers with a bool.
    CommandManager::connectCommand(manager.registerCommand(kName), &owner,
        [](const CommandInvocation&) -> bool { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(manager.invoke(CommandInvocation(kName)), std::runtime_error);
}
