#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "controller/BoolParamMemory.h"
#include "ui/core/CommandInvocation.h"

#include <functional>
#include <map>
#include <memory>

namespace Command {

/// The editor's named commands. A command is registered once by name; any number of handlers connect to it,
/// each tied to the life of an owner; an invocation runs every handler still connected and answers with the
/// last one's result. Pieces of the editor that do not know each other meet here by name only. One per canvas;
/// main thread only, no lock.
class CommandManager {
public:
    using HandlerSignal = Signal<const CommandInvocation&, bool&>;
    using Handler = std::function<bool(const CommandInvocation&)>;

    /// One registered command. Held by the table alone, so unregistering drops its handlers with it.
    struct command_struct {
        String name;
        /// 1 when the registration gave no text.
        std::int32_t noRegistrationText = 1;
        /// Kept for owners that show a command's enabled state; this editor never changes it.
        Controller::BoolParamMemory stateParam{true};
        checked_value<String> registrationText;
        HandlerSignal handlerSignal;
    };

    CommandManager() = default;
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    /// The command's handler signal, registering the name first when it is new. A second registration of a
    /// name keeps the first one's text and handlers.
    HandlerSignal& registerCommand(const String& name, checked_value<String> registrationText = {});
    /// Connects a handler whose answer becomes the invocation's result; it stays connected until `owner` (when
    /// given) or the command goes.
    static void connectCommand(HandlerSignal& signal, const Trackable* owner, Handler handler);

    /// Runs every handler of the invocation's command, in connection order, without stopping at the first that
    /// handles it. False for a name nobody registered or a command without handlers; otherwise the last
    /// handler's answer. A handler's exception passes out to the caller.
    bool invoke(const CommandInvocation& invocation);

    bool hasCommand(const String& name) const;
    /// Drops the command and all its handlers; a name that is not registered is ignored.
    void unregisterCommand(const String& name);

private:
    static void connectCommandImpl(HandlerSignal& signal, const Trackable* owner, Handler handler);

    std::map<String, std::shared_ptr<command_struct>> commands_;
};

} // namespace Command
