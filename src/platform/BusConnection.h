#pragma once

// A private libdbus connection driven entirely by our run loop. Main thread only.
//
// libdbus rather than sd-bus: libdbus lets a connection be driven entirely from outside (watch, timeout and
// dispatch-status hooks), which is what a guest in someone else's process needs: every descriptor joins our
// run loop and nothing waits on a thread or a main loop of its own. It is the library the desktop's own
// accessibility stack is built on, so it is present wherever a screen reader is; sd-bus would tie the
// module to systemd's library for no gain. A GLib route was ruled out because it would run on the host's
// default main context.
//
// Connections are private (`dbus_connection_open_private`), never the process's shared ones, so a host
// that uses libdbus itself is not disturbed, and closing ours touches nothing of its own. None of them
// exits the process on disconnection.

#include "platform/RunLoop.h"

#include <dbus/dbus.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Platform {

/// A private bus connection whose descriptors, timeouts and dispatching live on the run loop.
class LoopConnection {
public:
    LoopConnection(RunLoop& loop, DBusConnection* connection);
    ~LoopConnection();
    LoopConnection(const LoopConnection&) = delete;
    LoopConnection& operator=(const LoopConnection&) = delete;

    DBusConnection* get() const { return connection_; }
    bool isConnected() const { return dbus_connection_get_is_connected(connection_) != 0; }

    /// Sends a message without waiting; `onReply`, when given, runs with the answer (or an error message)
    /// on a later turn, unless the connection has gone by then.
    void send(
        DBusMessage* message, std::function<void(DBusMessage*)> onReply = {}, int timeoutMs = DBUS_TIMEOUT_USE_DEFAULT);

private:
    void scheduleDispatch();
    static void dispatchStatus(DBusConnection*, DBusDispatchStatus status, void* data);

    void watch(DBusWatch* w);
    void unwatch(DBusWatch* w);
    static dbus_bool_t addWatch(DBusWatch* w, void* data);
    static void removeWatch(DBusWatch* w, void* data);
    static void toggleWatch(DBusWatch* w, void* data);

    void time(DBusTimeout* t);
    void untime(DBusTimeout* t);
    static dbus_bool_t addTimeout(DBusTimeout* t, void* data);
    static void removeTimeout(DBusTimeout* t, void* data);
    static void toggleTimeout(DBusTimeout* t, void* data);

    RunLoop& loop_;
    DBusConnection* connection_;
    std::shared_ptr<bool> alive_;
    std::map<DBusWatch*, RunLoop::Id> watches_;
    std::map<DBusTimeout*, RunLoop::Id> timeouts_;
    bool dispatchPosted_ = false;
    bool dispatching_ = false;
};

namespace Bus {

/// The session bus's address as the environment names it; empty when none is named.
std::string sessionBusAddress();
/// The accessibility bus's address when the environment names it; else empty.
std::string environmentBusAddress();

/// Opens a private connection to `address` and sends the bus its greeting, which must be the first
/// message; null when the address cannot be opened. `onGreeted` runs on a later turn with whether the bus
/// answered; from then on the connection knows its unique name. Messages sent meanwhile wait their turn.
std::unique_ptr<LoopConnection> openBus(RunLoop& loop, const std::string& address, std::function<void(bool)> onGreeted);

} // namespace Bus

} // namespace Platform
