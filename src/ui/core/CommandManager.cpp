#include "ui/core/CommandManager.h"

#include <stdexcept>

namespace Command {

CommandManager::HandlerSignal& CommandManager::registerCommand(
    const String& name, checked_value<String> registrationText)
{
    auto found = commands_.find(name);
    if (found != commands_.end())
        return found->second->handlerSignal;

    auto command = std::make_shared<command_struct>();
    command->name = name;
    command->noRegistrationText = registrationText.IsValid() ? 0 : 1;
    command->registrationText = std::move(registrationText);
    auto& signal = command->handlerSignal;
    commands_.emplace(name, std::move(command));
    return signal;
}

void CommandManager::connectCommand(HandlerSignal& signal, const Trackable* owner, Handler handler)
{
    connectCommandImpl(signal, owner, std::move(handler));
}

void CommandManager::connectCommandImpl(HandlerSignal& signal, const Trackable* owner, Handler handler)
{
    if (!handler)
        throw std::bad_function_call();
    signal.connect(owner, [handler = std::move(handler)](const CommandInvocation& invocation, bool& handled) {
        handled = handler(invocation);
    });
}

bool CommandManager::invoke(const CommandInvocation& invocation)
{
    auto found = commands_.find(invocation.commandID);
    if (found == commands_.end())
        return false;
    // Held for the emission, so a handler that unregisters its own command does not free the signal under it.
    std::shared_ptr<command_struct> command = found->second;
    bool handled = false;
    command->handlerSignal.emit(invocation, handled);
    return handled;
}

bool CommandManager::hasCommand(const String& name) const { return commands_.count(name) != 0; }

void CommandManager::unregisterCommand(const String& name) { commands_.erase(name); }

} // namespace Command
