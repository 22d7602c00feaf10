#pragma once

#include "base/AutomationServer.h"

#include <array>

namespace TestAutomation {

/// One request the editor answers, by the name the test client uses.
struct HandlerEntry {
    const char* name;
    AutomationRequestHandler handler;
};

inline constexpr std::size_t kHandlerCount = 10;

/// The request handlers in the order they are registered with the server. The server calls them from its idle
/// turn, on the editor's thread; they touch editor windows without a lock.
const std::array<HandlerEntry, kHandlerCount>& handlerTable();

} // namespace TestAutomation
