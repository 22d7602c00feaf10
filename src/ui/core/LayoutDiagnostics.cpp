/*
 * Routes layout messages to one replaceable receiver; a scoped collector swaps itself in and later
 * hands the old receiver back, so collectors must end in reverse order of their creation.
 */
#include "ui/core/LayoutDiagnostics.h"

#include <algorithm>
#include <utility>

namespace UI {

namespace {

LayoutDiagnostics::Receiver& currentReceiver()
{
    static LayoutDiagnostics::Receiver receiver;
    return receiver;
}

} // namespace

LayoutDiagnostics::Receiver LayoutDiagnostics::setReceiver(Receiver receiver)
{
    return std::exchange(currentReceiver(), std::move(receiver));
}

void LayoutDiagnostics::report(const String& message)
{
    if (const Receiver& receiver = currentReceiver())
        receiver(message);
}

// messages_ is declared before previous_, so the list exists by the time the lambda that fills it
// is installed.
ScopedLayoutDiagnostics::ScopedLayoutDiagnostics()
    : previous_(LayoutDiagnostics::setReceiver([this](const String& message) { messages_.push_back(message); }))
{
}

ScopedLayoutDiagnostics::~ScopedLayoutDiagnostics() { LayoutDiagnostics::setReceiver(std::move(previous_)); }

bool ScopedLayoutDiagnostics::contains(const String& message) const
{
    return std::find(messages_.begin(), messages_.end(), message) != messages_.end();
}

} // namespace UI
