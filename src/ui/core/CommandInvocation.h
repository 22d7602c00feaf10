#pragma once

#include "base/String.h"

#include <utility>

namespace Command {

/// A request to run a named command, handed to every handler of that name. Subclasses carry more data; a
/// handler tells them apart by a dynamic type test and ignores the kinds it does not know. Built on the stack
/// by the invoker; main thread.
class CommandInvocation {
public:
    explicit CommandInvocation(String commandID, void* argument = nullptr)
        : commandID(std::move(commandID))
        , argument(argument)
    {
    }
    virtual ~CommandInvocation() = default;
    CommandInvocation(const CommandInvocation&) = delete;
    CommandInvocation& operator=(const CommandInvocation&) = delete;

    String commandID;
    /// Whatever the invoker passes along (a window, a frame, caller data); not owned, may be null.
    void* argument = nullptr;
};

/// Tells an owner which help layout belongs to the window under the mouse. The argument is that window.
class SetDynamicHelpLayoutCommand : public CommandInvocation {
public:
    static inline const String kCommandID{"Set Dynamic Help Layout Key"};

    SetDynamicHelpLayoutCommand(void* window, String layoutKey)
        : CommandInvocation(kCommandID, window)
        , layoutKey(std::move(layoutKey))
    {
    }

    String layoutKey;
};

/// Switches usage analytics on or off.
class EnableAnalyticsCommand : public CommandInvocation {
public:
    static inline const String kCommandID{"Enable Analytics"};

    explicit EnableAnalyticsCommand(bool enable, void* argument = nullptr)
        : CommandInvocation(kCommandID, argument)
        , enable(enable)
    {
    }

    bool enable = false;
};

/// Reports one event to usage analytics.
class PostEventCommand : public CommandInvocation {
public:
    static inline const String kCommandID{"Post Event"};

    explicit PostEventCommand(String event, void* argument = nullptr)
        : CommandInvocation(kCommandID, argument)
        , event(std::move(event))
    {
    }

    String event;
};

} // namespace Command
