/*
 * Drives a libdbus connection from the run loop and opens such connections to a bus address.
 * libdbus reports its descriptors and timeouts through static hooks, which turn them into loop
 * registrations. A ready descriptor lets libdbus read or write, and the parsed messages are
 * dispatched later from a posted task rather than from inside the hooks. Loop callbacks hold a
 * weak reference to alive_, since a message handler may destroy the connection beneath them.
 * openBus ties this together by sending Hello as the first message and reporting the outcome to
 * its caller.
 */
#include "platform/BusConnection.h"

#include "platform/BusMessages.h"

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

namespace Platform {

// Takes over the caller's reference to the connection; the destructor closes and releases it.
LoopConnection::LoopConnection(RunLoop& loop, DBusConnection* connection)
    : loop_(loop)
    , connection_(connection)
    , alive_(std::make_shared<bool>(true))
{
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    // libdbus calls addWatch from inside this call for watches the connection already has, so
    // loop_, alive_ and the maps must be ready before it.
    dbus_connection_set_watch_functions(connection_, &LoopConnection::addWatch, &LoopConnection::removeWatch,
        &LoopConnection::toggleWatch, this, nullptr);
    dbus_connection_set_timeout_functions(connection_, &LoopConnection::addTimeout, &LoopConnection::removeTimeout,
        &LoopConnection::toggleTimeout, this, nullptr);
    dbus_connection_set_dispatch_status_function(connection_, &LoopConnection::dispatchStatus, this, nullptr);
    // Messages may have been queued before the status hook was installed, and no later call need
    // announce them.
    scheduleDispatch();
}

LoopConnection::~LoopConnection()
{
    *alive_ = false;
    // Unhooked before closing, because closing queues a disconnect message and its status change
    // would schedule a dispatch on an object being destroyed.
    dbus_connection_set_dispatch_status_function(connection_, nullptr, nullptr, nullptr);
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(connection_);
    dbus_connection_set_watch_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(connection_, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Removing the hooks makes libdbus call removeWatch and removeTimeout for what it still holds;
    // these loops release whatever is left in the maps.
    for (const auto& [watch, id] : watches_)
        loop_.removeDescriptor(id);
    for (const auto& [timeout, id] : timeouts_)
        loop_.cancelTimer(id);
    dbus_connection_unref(connection_);
}

// The caller keeps its own reference to the message and must still release it. A reply handed to
// onReply is released once the callback returns, so a callback that needs it longer must take a
// reference.
void LoopConnection::send(DBusMessage* message, std::function<void(DBusMessage*)> onReply, int timeoutMs)
{
    if (!onReply) {
        dbus_message_set_no_reply(message, TRUE);
        dbus_connection_send(connection_, message, nullptr);
        return;
    }
    DBusPendingCall* pending = nullptr;
    // On a disconnected connection libdbus reports success but leaves pending null, so both are
    // tested. The callback then gets null, before send returns.
    if (!dbus_connection_send_with_reply(connection_, message, &pending, timeoutMs) || !pending) {
        onReply(nullptr);
        return;
    }
    // The callback moves to the heap because libdbus carries just a plain pointer; the free
    // function passed below deletes it along with the pending call.
    auto* handler = new std::function<void(DBusMessage*)>(std::move(onReply));
    dbus_pending_call_set_notify(
        pending,
        [](DBusPendingCall* call, void* data) {
            auto* function = static_cast<std::function<void(DBusMessage*)>*>(data);
            DBusMessage* reply = dbus_pending_call_steal_reply(call);
            (*function)(reply);
            if (reply)
                dbus_message_unref(reply);
        },
        handler, [](void* data) { delete static_cast<std::function<void(DBusMessage*)>*>(data); });
    // The connection holds its own reference until the reply or the timeout arrives.
    dbus_pending_call_unref(pending);
}

// Posts at most one dispatch at a time: three status changes in one turn lead to a single task.
void LoopConnection::scheduleDispatch()
{
    if (dispatchPosted_)
        return;
    dispatchPosted_ = true;
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // Cleared before dispatching, so that data arriving during a handler can post again.
        dispatchPosted_ = false;
        // A handler that runs a loop of its own (a modal session) comes back here, and a connection
        // dispatched from inside its own dispatching waits for itself for ever. What arrived meanwhile
        // is dispatched once that handler has returned, by the loop below.
        if (dispatching_)
            return;
        dispatching_ = true;
        // A handler may close this connection; only go on while it lives.
        while (!alive.expired() && dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) { }
        if (!alive.expired())
            dispatching_ = false;
    });
}

// libdbus forbids dispatching from inside this hook, so it merely schedules.
void LoopConnection::dispatchStatus(DBusConnection*, DBusDispatchStatus status, void* data)
{
    if (status == DBUS_DISPATCH_DATA_REMAINS)
        static_cast<LoopConnection*>(data)->scheduleDispatch();
}

// Serves both adding and toggling: the old registration goes first, and a disabled watch is left
// unregistered. Without that removal, a toggle would leave two descriptors registered for one
// watch.
void LoopConnection::watch(DBusWatch* w)
{
    unwatch(w);
    if (!dbus_watch_get_enabled(w))
        return;
    const unsigned flags = dbus_watch_get_flags(w);
    const bool writable = (flags & DBUS_WATCH_WRITABLE) != 0;
    std::weak_ptr<bool> alive = alive_;
    const RunLoop::Id id = loop_.addDescriptor(dbus_watch_get_unix_fd(w),
        writable ? RunLoop::Watch::Writable : RunLoop::Watch::Readable, [this, alive, w, writable] {
            if (alive.expired())
                return;
            dbus_watch_handle(w, writable ? DBUS_WATCH_WRITABLE : DBUS_WATCH_READABLE);
            // Handling the watch may have queued whole messages, which still need a dispatch.
            if (!alive.expired())
                scheduleDispatch();
        });
    if (id != 0)
        watches_[w] = id;
}

void LoopConnection::unwatch(DBusWatch* w)
{
    if (auto found = watches_.find(w); found != watches_.end()) {
        loop_.removeDescriptor(found->second);
        watches_.erase(found);
    }
}

dbus_bool_t LoopConnection::addWatch(DBusWatch* w, void* data)
{
    static_cast<LoopConnection*>(data)->watch(w);
    return TRUE;
}

void LoopConnection::removeWatch(DBusWatch* w, void* data) { static_cast<LoopConnection*>(data)->unwatch(w); }

void LoopConnection::toggleWatch(DBusWatch* w, void* data) { static_cast<LoopConnection*>(data)->watch(w); }

// Works as watch does, for timeouts. libdbus expects an enabled timeout to keep firing at its
// interval until it is disabled or removed, so the timer repeats.
void LoopConnection::time(DBusTimeout* t)
{
    untime(t);
    if (!dbus_timeout_get_enabled(t))
        return;
    const auto interval = std::chrono::milliseconds(dbus_timeout_get_interval(t));
    std::weak_ptr<bool> alive = alive_;
    timeouts_[t] = loop_.addTimer(interval, interval, [alive, t] {
        if (!alive.expired())
            dbus_timeout_handle(t);
    });
}

void LoopConnection::untime(DBusTimeout* t)
{
    if (auto found = timeouts_.find(t); found != timeouts_.end()) {
        loop_.cancelTimer(found->second);
        timeouts_.erase(found);
    }
}

dbus_bool_t LoopConnection::addTimeout(DBusTimeout* t, void* data)
{
    static_cast<LoopConnection*>(data)->time(t);
    return TRUE;
}

void LoopConnection::removeTimeout(DBusTimeout* t, void* data) { static_cast<LoopConnection*>(data)->untime(t); }

void LoopConnection::toggleTimeout(DBusTimeout* t, void* data) { static_cast<LoopConnection*>(data)->time(t); }

namespace Bus {

// An empty variable counts as unset. With no address given and XDG_RUNTIME_DIR=/run/user/1000, the
// result is unix:path=/run/user/1000/bus, provided that a socket exists there.
std::string sessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    // The per-user bus of a systemd session is named by its place alone.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info { };
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return "unix:path=" + socket;
    }
    return {};
}

std::string environmentBusAddress()
{
    const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
    return address && *address ? std::string(address) : std::string();
}

// Hello is sent by hand because libdbus's own dbus_bus_register would block until the bus answers.
std::unique_ptr<LoopConnection> openBus(RunLoop& loop, const std::string& address, std::function<void(bool)> onGreeted)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return nullptr;
    }
    auto bus = std::make_unique<LoopConnection>(loop, connection);
    MessageRef hello(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    // The raw connection pointer is usable here because the callback belongs to a pending call of
    // that same connection. An error reply, a null reply or an empty name all count as not
    // greeted.
    bus->send(hello.message, [connection, onGreeted = std::move(onGreeted)](DBusMessage* reply) {
        std::string name;
        if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
            name = Reader(reply).string();
        if (!name.empty())
            dbus_bus_set_unique_name(connection, name.c_str());
        onGreeted(!name.empty());
    });
    return bus;
}

} // namespace Bus

} // namespace Platform
