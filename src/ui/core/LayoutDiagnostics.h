#pragma once

#include "base/String.h"

#include <functional>
#include <vector>

namespace UI {

/// Where layout loading and saving report what they skipped or could not do: unknown elements, windows
/// not found, unreadable files. These are for developers writing layouts; users never see them, and none
/// of them stops a load once a document has been accepted. Nothing receives them until a receiver is
/// installed (the designer's log, or a test). Main thread only.
class LayoutDiagnostics {
public:
    using Receiver = std::function<void(const String& message)>;

    /// Installs a receiver and returns the one it replaces; an empty receiver drops the messages.
    static Receiver setReceiver(Receiver receiver);
    static void report(const String& message);
};

/// Collects the layout diagnostics for as long as it lives, then puts the previous receiver back.
class ScopedLayoutDiagnostics {
public:
    ScopedLayoutDiagnostics();
    ~ScopedLayoutDiagnostics();
    ScopedLayoutDiagnostics(const ScopedLayoutDiagnostics&) = delete;
    ScopedLayoutDiagnostics& operator=(const ScopedLayoutDiagnostics&) = delete;

    const std::vector<String>& messages() const { return messages_; }
    bool contains(const String& message) const;

private:
    std::vector<String> messages_;
    LayoutDiagnostics::Receiver previous_;
};

} // namespace UI
