// The accessibility bus, spoken with libdbus.
//
// Design notes (for the connection itself, see BusConnection.h).
// - Nothing here blocks on another program: calls to the status service, the bus launcher and the registry,
//   and even the greeting of a bus daemon, are sent with a reply handler. A daemon that has stopped
//   answering (a stopped process still takes connections) must not freeze the host's window thread.
// - The session bus is used only to learn whether assistive technology is on. It is never started on our
//   behalf (no auto-start, no autolaunch): when no session bus is named, nothing is opened at all.
// - Objects are addressed as /org/a11y/atspi/accessible/<id> with the tree's own ids; the application's
//   root is .../root. Every answer is computed when asked, so there is no cache to keep in step; the cache
//   interface answers with no items, which tells a client to ask object by object.

#include "platform/AccessibilityBus.h"

#include "platform/BusConnection.h"
#include "platform/BusMessages.h"
#include "platform/RunLoop.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Platform {

namespace {

// The names of the status service on the session bus. The match rules in start() and open() spell
// such bus names out again as text, so a change here must be repeated there or the signals stop
// arriving.
constexpr const char* kStatusService = "org.a11y.Bus";
constexpr const char* kStatusPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
constexpr const char* kRegistryService = "org.a11y.atspi.Registry";
constexpr const char* kKeyControllerPath = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* kKeyController = "org.a11y.atspi.DeviceEventController";
constexpr const char* kKeyListenerSignals = "org.a11y.atspi.DeviceEventListener";
// How long a key waits for the screen reader before it is handled anyway; a toolkit waits as long.
constexpr int kKeyAnswerTimeoutMs = 1000;
// Key event kinds of the protocol.
constexpr std::uint32_t kKeyPressed = 0;
constexpr std::uint32_t kKeyReleased = 1;
// The root's path lies under kObjectPrefix, so the one fallback handler that open() registers for
// the prefix receives the root's calls too. The cache path lies outside it and needs its own
// registration.
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* kObjectPrefix = "/org/a11y/atspi/accessible";
// The path that stands for "no object" in a reference: the answer for a child index out of range
// or a point outside the object, and the root's parent until the registry has named the desktop.
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kSelection = "org.a11y.atspi.Selection";
constexpr const char* kCache = "org.a11y.atspi.Cache";
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventWindow = "org.a11y.atspi.Event.Window";
constexpr const char* kEventFocus = "org.a11y.atspi.Event.Focus";
constexpr const char* kProtocolVersion = "2.1";
constexpr const char* kToolkitName = "Tessaly";
constexpr const char* kToolkitVersion = "1.0";

// Coordinate kinds of the component interface.
constexpr std::uint32_t kCoordScreen = 0;
// Relative to the top-level window that holds the object; extentsIn() finds it by climbing the
// parents.
constexpr std::uint32_t kCoordWindow = 1;
constexpr std::uint32_t kCoordParent = 2;
// The two layers GetLayer answers with: a direct child of the root counts as a window, anything
// deeper as a widget.
constexpr std::uint32_t kLayerWidget = 3;
constexpr std::uint32_t kLayerWindow = 7;
// Text boundaries: a whole text is one line, one paragraph and one sentence here.
constexpr std::uint32_t kGranularityChar = 0;

using Id = AccessibleBusTree::Id;
using Bus::environmentBusAddress;
using Bus::MessageRef;
using Bus::openBus;
using Bus::Reader;
using Bus::sessionBusAddress;
using Bus::Writer;

// The spoken role names of the protocol. The switch has no default label, so a compiler that
// checks switches can point out a role added to the enumeration but not here; a value outside the
// enumeration falls out of the switch and reads "unknown".
const char* roleName(AccessibleBusRole role)
{
    switch (role) {
    case AccessibleBusRole::Alert:
        return "alert";
    case AccessibleBusRole::Canvas:
        return "canvas";
    case AccessibleBusRole::CheckBox:
        return "check box";
    case AccessibleBusRole::ComboBox:
        return "combo box";
    case AccessibleBusRole::Dial:
        return "dial";
    case AccessibleBusRole::Dialog:
        return "dialog";
    case AccessibleBusRole::Filler:
        return "filler";
    case AccessibleBusRole::Frame:
        return "frame";
    case AccessibleBusRole::Label:
        return "label";
    case AccessibleBusRole::List:
        return "list";
    case AccessibleBusRole::ListItem:
        return "list item";
    case AccessibleBusRole::Menu:
        return "menu";
    case AccessibleBusRole::MenuItem:
        return "menu item";
    case AccessibleBusRole::PageTab:
        return "page tab";
    case AccessibleBusRole::Panel:
        return "panel";
    case AccessibleBusRole::PushButton:
        return "push button";
    case AccessibleBusRole::RadioButton:
        return "radio button";
    case AccessibleBusRole::Slider:
        return "slider";
    case AccessibleBusRole::Text:
        return "text";
    case AccessibleBusRole::ToggleButton:
        return "toggle button";
    case AccessibleBusRole::Unknown:
        return "unknown";
    case AccessibleBusRole::Window:
        return "window";
    case AccessibleBusRole::Application:
        return "application";
    }
    return "unknown";
}

// The names that StateChanged events carry as their detail. GetState does not use them: it sends
// the states as bits. A value outside the enumeration gives an empty name.
const char* stateName(AccessibleBusState state)
{
    switch (state) {
    case AccessibleBusState::Active:
        return "active";
    case AccessibleBusState::Checked:
        return "checked";
    case AccessibleBusState::Editable:
        return "editable";
    case AccessibleBusState::Enabled:
        return "enabled";
    case AccessibleBusState::Expandable:
        return "expandable";
    case AccessibleBusState::Expanded:
        return "expanded";
    case AccessibleBusState::Focusable:
        return "focusable";
    case AccessibleBusState::Focused:
        return "focused";
    case AccessibleBusState::Horizontal:
        return "horizontal";
    case AccessibleBusState::Modal:
        return "modal";
    case AccessibleBusState::Pressed:
        return "pressed";
    case AccessibleBusState::Selectable:
        return "selectable";
    case AccessibleBusState::Selected:
        return "selected";
    case AccessibleBusState::Sensitive:
        return "sensitive";
    case AccessibleBusState::Showing:
        return "showing";
    case AccessibleBusState::SingleLine:
        return "single-line";
    case AccessibleBusState::Vertical:
        return "vertical";
    case AccessibleBusState::Visible:
        return "visible";
    case AccessibleBusState::SelectableText:
        return "selectable-text";
    case AccessibleBusState::Checkable:
        return "checkable";
    }
    return "";
}

// The inverse of idOfPath: id 0 is the application's root, and id 42 becomes
// /org/a11y/atspi/accessible/42.
std::string pathOf(Id id)
{
    return id == 0 ? std::string(kRootPath) : std::string(kObjectPrefix) + "/" + std::to_string(id);
}

/// The id a path names; false for a path outside ours.
bool idOfPath(const char* path, Id& id)
{
    if (!path)
        return false;
    // The root is compared first because its last part is a word: the number parsing below would
    // stop at its first letter and refuse it.
    if (std::strcmp(path, kRootPath) == 0) {
        id = 0;
        return true;
    }
    const std::size_t prefix = std::strlen(kObjectPrefix);
    // A slash and at least one more character must follow the prefix, so the bare prefix is
    // refused, and so is a longer word that merely begins with it. The tests run left to right,
    // which keeps the reads inside the string.
    if (std::strncmp(path, kObjectPrefix, prefix) != 0 || path[prefix] != '/' || path[prefix + 1] == '\0')
        return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(path + prefix + 1, &end, 10);
    // The number must take up the rest of the path: "42" is accepted, while "42/x" leaves the end
    // at the slash and is refused. Zero is refused as well, since the root has its own path and an
    // object should have one name.
    if (!end || *end != '\0' || value == 0)
        return false;
    id = value;
    return true;
}

} // namespace

// ---- the bus -----------------------------------------------------------------------------------------

struct AccessibilityBus::State {
    // Only stores its arguments and creates the life token; nothing is opened until start() runs
    // on the finished object.
    State(RunLoop& l, AccessibleBusTree& t, std::string name)
        : loop(l)
        , tree(t)
        , applicationName(std::move(name))
        , alive(std::make_shared<bool>(true))
    {
    }

    RunLoop& loop;
    AccessibleBusTree& tree;
    std::string applicationName;
    // The life token. Posted work and reply handlers keep a weak pointer to it and test that
    // before they touch this State, because they may be called after it has been destroyed. A new
    // callback that captures this needs the same guard.
    std::shared_ptr<bool> alive;

    // Null when no session bus is named or it could not be opened. It carries the questions about
    // the switches and the request for the accessibility bus's address.
    std::unique_ptr<LoopConnection> session;
    // Set as soon as open() has a connection, which is before the daemon has greeted us. Code that
    // needs our name on the bus must therefore test uniqueName as well.
    std::unique_ptr<LoopConnection> accessibility;
    Status status = Status::Off;
    // Whether assistive technology is wanted, as last learnt. It is separate from status, which
    // tells how far the connection has come: enabled can be true while status is still Connecting.
    bool enabled = false;
    // Our name on the accessibility bus, empty until the greeting is over. It is the first half of
    // the references we hand out to our own objects.
    std::string uniqueName;
    // The desktop's object, as the registry names it in its answer to Embed. It lives in another
    // program and serves as the parent of our root.
    std::string desktopBus;
    std::string desktopPath = kNullPath;
    // A number that a client assigns through the Set method of the properties interface and can
    // read back; disconnect() leaves it as it is.
    std::int32_t applicationId = 0;
    // True while an Embed request is waiting for its answer, so that the registry's appearance on
    // the bus does not cause a second request.
    bool embedding = false;
    /// Key listeners registered with the registry, as it last told; keys are offered only while there are.
    std::size_t keyListeners = 0;
    // Together these two flags join a burst of listener changes into few questions: the first
    // marks a question under way, the second that its answer may already be out of date.
    bool askingKeyListeners = false;
    bool askKeyListenersAgain = false;

    // ---- status watch ----

    void start()
    {
        const std::string address = sessionBusAddress();
        if (address.empty()) {
            // No desktop session to ask: a named accessibility bus is taken as the user's wish.
            if (!environmentBusAddress().empty())
                setEnabled(true);
            return;
        }
        // The greeting's outcome is not acted on here: the match rules and the first question are
        // handed over right after opening.
        session = openBus(loop, address, [](bool) {});
        if (!session)
            return;
        status = Status::Watching;
        // The filter and both match rules come before the first question. A change that falls
        // between the question and its answer then still arrives as a signal and leads to a new
        // question.
        dbus_connection_add_filter(session->get(), &State::sessionFilter, this, nullptr);
        // Without an error to fill these do not wait for the daemon's answer.
        dbus_bus_add_match(session->get(),
            "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
            "path='/org/a11y/bus'",
            nullptr);
        // The arg0 condition narrows the owner changes to those of the status service, so that
        // names coming and going elsewhere on the session bus do not wake us.
        dbus_bus_add_match(session->get(),
            "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
            "arg0='org.a11y.Bus'",
            nullptr);
        askStatus();
    }

    // Reads both switches with one GetAll and passes the result to setEnabled(), which acts only
    // on a change. It can therefore be called as often as a signal suggests it.
    void askStatus()
    {
        MessageRef call(dbus_message_new_method_call(kStatusService, kStatusPath, kProperties, "GetAll"));
        Writer(call.message).string(kStatusInterface);
        // The launcher is the desktop's to start; asking must not start it.
        dbus_message_set_auto_start(call.message, FALSE);
        std::weak_ptr<bool> guard = alive;
        session->send(call.message, [this, guard](DBusMessage* reply) {
            if (guard.expired())
                return;
            // No reply, or an error because the service is not running, counts as switched off.
            if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
                setEnabled(false);
                return;
            }
            bool on = false;
            // Either switch is enough, in whatever order the entries come: IsEnabled false with
            // ScreenReaderEnabled true gives on. The value is read on the left of the "or", so the
            // read also happens when on is already true.
            Reader(reply).dictionary([&](const std::string& key, Reader& value) {
                if (key == "IsEnabled" || key == "ScreenReaderEnabled")
                    on = value.boolean() || on;
            });
            setEnabled(on);
        });
    }

    // Static because libdbus calls a plain function; the State comes back through the data
    // pointer. It only watches: every path returns "not yet handled", so other handlers see the
    // message too.
    static DBusHandlerResult sessionFilter(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<State*>(data);
        if (dbus_message_is_signal(message, kProperties, "PropertiesChanged")) {
            Reader in(message);
            if (in.string() == kStatusInterface)
                // A change names only what changed: ask for both again.
                self->askStatus();
        } else if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
            Reader in(message);
            if (in.string() == kStatusService) {
                // The signal carries the name, the old owner and the new owner, in that order.
                // This read steps over the old owner; an empty new owner then means that the
                // service has left the bus.
                in.string();
                if (in.string().empty())
                    self->setEnabled(false);
                else
                    self->askStatus();
            }
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    // Sees each message of the accessibility connection before the object handlers do. Requests to
    // our objects match none of the tests and pass on to handleObject().
    static DBusHandlerResult accessibilityFilter(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<State*>(data);
        // This signal does not come from the daemon: libdbus itself puts it into the queue when
        // the connection is lost.
        if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
            // The bus went away under us (its daemon restarted).
            self->rejoin();
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (dbus_message_is_signal(message, kKeyListenerSignals, "KeystrokeListenerRegistered")
            || dbus_message_is_signal(message, kKeyListenerSignals, "KeystrokeListenerDeregistered")) {
            // The signal is used as a prompt to fetch the whole list again, not to count up or
            // down by one. A repeated signal thus cannot make the count drift, and the next one
            // makes good for one that was missed.
            self->askKeyListeners();
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged")) {
            // A registry that started again knows no applications: tell the new one of ours, as the first.
            Reader in(message);
            if (in.string() == kRegistryService) {
                // Steps over the old owner. An empty new owner means the registry has gone, and
                // there is nobody to embed with. While uniqueName is empty the greeting is still
                // under way, and the handler in open() will embed once it is over.
                in.string();
                // Our own first request may be what started it; that one is answered already.
                if (!in.string().empty() && self->accessibility && !self->uniqueName.empty() && !self->embedding)
                    self->embed();
            }
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    /// Closes the accessibility connection and starts again, once the dispatch under way is over: a
    /// connection cannot be closed from inside its own.
    void rejoin()
    {
        std::weak_ptr<bool> guard = alive;
        loop.post([this, guard] {
            // Assistive technology may have been switched off between the post and this turn; the
            // connection is closed by then and must not be opened again.
            if (guard.expired() || !enabled)
                return;
            // This has to come before connect(): the handler for the bus address gives up while a
            // connection is still set, and the names learnt from the old bus would otherwise
            // outlive it.
            disconnect();
            connect();
        });
    }

    // The one place where the wish changes. An unchanged value does nothing, so the repeated
    // answers of askStatus() neither tear down a working connection nor open a second one.
    void setEnabled(bool on)
    {
        if (on == enabled)
            return;
        enabled = on;
        if (on)
            connect();
        else
            disconnect();
    }

    // ---- the accessibility bus ----

    void connect()
    {
        // Joining the bus takes several answers: the address, the greeting, then the registry's
        // reply to Embed. Status stays at Connecting until the last of them has come, and emit()
        // drops events meanwhile.
        status = Status::Connecting;
        // An address named in the environment comes before the launcher's and spares the question
        // on the session bus.
        if (std::string address = environmentBusAddress(); !address.empty()) {
            open(address);
            return;
        }
        if (!session)
            return;
        MessageRef call(dbus_message_new_method_call(kStatusService, kStatusPath, "org.a11y.Bus", "GetAddress"));
        std::weak_ptr<bool> guard = alive;
        session->send(call.message, [this, guard](DBusMessage* reply) {
            // The answer can come late: after the technology was switched off, or after another
            // attempt has already opened a connection, which a second open() would replace.
            if (guard.expired() || !enabled || accessibility)
                return;
            if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
                open(Reader(reply).string());
        });
    }

    // Forgets everything learnt from the accessibility bus, so that a later connect() starts
    // afresh. The session connection stays open, to notice when the technology is switched on
    // again.
    void disconnect()
    {
        // Closing is enough: the registry drops an application whose connection has gone.
        accessibility.reset();
        uniqueName.clear();
        embedding = false;
        keyListeners = 0;
        // The reply handler in askKeyListeners() returns early once the connection has gone and
        // leaves its flag set. Without this reset, each later call on a new connection would take
        // a question to be under way and send none.
        askingKeyListeners = askKeyListenersAgain = false;
        desktopBus.clear();
        desktopPath = kNullPath;
        status = session ? Status::Watching : Status::Off;
    }

    // Opens the connection and installs its handlers at once; the greeting comes later through the
    // callback, which goes on to embed(). With an empty address, or when no connection can be
    // made, nothing is set up.
    void open(const std::string& address)
    {
        if (address.empty())
            return;
        std::weak_ptr<bool> guard = alive;
        accessibility = openBus(loop, address, [this, guard](bool greeted) {
            // The callback may run after the State has gone or after disconnect() has dropped the
            // connection it speaks of.
            if (guard.expired() || !accessibility)
                return;
            if (!greeted) {
                // No answer in time: try again from the start, as when the bus goes away.
                rejoin();
                return;
            }
            // The name must be stored before embed(), which sends it as part of our root's
            // reference.
            if (const char* name = dbus_bus_get_unique_name(accessibility->get()))
                uniqueName = name;
            embed();
        });
        if (!accessibility)
            return;
        // Filter, paths and match rules are in place without waiting for the greeting, so that the
        // first request or signal already finds them.
        dbus_connection_add_filter(accessibility->get(), &State::accessibilityFilter, this, nullptr);
        // Only the second entry, the message function, is filled. The first would be called when a
        // path is unregistered; nothing has to be released then, because the connection does not
        // own the State.
        static const DBusObjectPathVTable table = {nullptr, &State::handleObject, nullptr, nullptr, nullptr, nullptr};
        // A fallback covers the whole tree below the prefix, so objects can come and go without
        // being registered one by one. The cache has one exact path and is registered as such.
        dbus_connection_register_fallback(accessibility->get(), kObjectPrefix, &table, this);
        dbus_connection_register_object_path(accessibility->get(), kCachePath, &table, this);
        dbus_bus_add_match(accessibility->get(),
            "type='signal',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
            "arg0='org.a11y.atspi.Registry'",
            nullptr);
        dbus_bus_add_match(
            accessibility->get(), "type='signal',interface='org.a11y.atspi.DeviceEventListener'", nullptr);
    }

    /// Learns how many key listeners the registry has; one question at a time, asked again when the count
    /// changed meanwhile.
    void askKeyListeners()
    {
        // Before the greeting there is no point in asking; embed() leads here once the registry
        // has accepted us.
        if (!accessibility || uniqueName.empty())
            return;
        if (askingKeyListeners) {
            // Three signals during one open question set this flag three times and cause a single
            // further question.
            askKeyListenersAgain = true;
            return;
        }
        askingKeyListeners = true;
        MessageRef call(dbus_message_new_method_call(
            kRegistryService, kKeyControllerPath, kKeyController, "GetKeystrokeListeners"));
        std::weak_ptr<bool> guard = alive;
        accessibility->send(call.message, [this, guard](DBusMessage* reply) {
            if (guard.expired() || !accessibility)
                return;
            askingKeyListeners = false;
            // When the question fails, the last known count stays in force.
            if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
                std::size_t count = 0;
                DBusMessageIter iter;
                if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
                    DBusMessageIter entries;
                    dbus_message_iter_recurse(&iter, &entries);
                    // The entries are counted without looking inside them. At the end of the array
                    // the type reads as invalid, which ends the loop.
                    while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_STRUCT) {
                        ++count;
                        dbus_message_iter_next(&entries);
                    }
                }
                keyListeners = count;
            }
            // The flag is cleared before asking again, and askingKeyListeners is already false
            // here, so the call below does send a new question.
            if (askKeyListenersAgain) {
                askKeyListenersAgain = false;
                askKeyListeners();
            }
        });
    }

    /// Asks the registry to take our root among the desktop's applications.
    void embed()
    {
        // Runs after the greeting and again whenever the registry gets a new owner. The reference
        // it sends, our bus name and root path, is what lets clients find the application.
        MessageRef call(dbus_message_new_method_call(kRegistryService, kRootPath, "org.a11y.atspi.Socket", "Embed"));
        Writer(call.message).reference(uniqueName, kRootPath);
        std::weak_ptr<bool> guard = alive;
        embedding = true;
        accessibility->send(call.message, [this, guard](DBusMessage* reply) {
            if (guard.expired() || !accessibility)
                return;
            // Cleared on failure too; otherwise a registry that starts later would be taken for
            // the one this request had woken, and we would not embed with it.
            embedding = false;
            if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN)
                return;
            DBusMessageIter iter;
            // The answer is one structure holding the desktop's bus name and path. If it has
            // another shape the desktop stays unnamed, and the registration counts all the same.
            if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRUCT) {
                DBusMessageIter inner;
                dbus_message_iter_recurse(&iter, &inner);
                Reader in(inner);
                desktopBus = in.string();
                desktopPath = in.string();
            }
            // Status must change before the tree is told: events the tree raises from registered()
            // would be dropped by emit() in any earlier state.
            status = Status::Registered;
            askKeyListeners();
            tree.registered();
        });
    }

    // ---- answering requests ----

    static DBusHandlerResult handleObject(DBusConnection*, DBusMessage* message, void* data)
    {
        auto* self = static_cast<State*>(data);
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        DBusMessage* reply = self->answer(message);
        if (!reply)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        if (self->accessibility)
            dbus_connection_send(self->accessibility->get(), reply, nullptr);
        // Sending takes its own reference to the message, so ours is given up whether or not a
        // connection was left to send it on.
        dbus_message_unref(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    DBusMessage* error(DBusMessage* call, const char* name, const char* text)
    {
        return dbus_message_new_error(call, name, text);
    }

    void writeReference(Writer& out, Id id) { out.reference(uniqueName, pathOf(id)); }

    /// The object's description; the root's is the application's.
    bool describe(Id id, AccessibleBusObject& object)
    {
        if (id == 0) {
            // The root is not one of the tree's objects, so it is made up here. With no interface
            // bits set, requests for its component, action, value, text or selection are refused;
            // its application interface is granted by id instead.
            object.role = AccessibleBusRole::Application;
            object.name = applicationName;
            object.states = 0;
            object.interfaces = 0;
            return true;
        }
        return tree.describe(id, object);
    }

    // The root's children are the windows; below it the tree answers. Both indexInParent() and
    // GetChildAtIndex go through here, so their numbering agrees.
    std::vector<Id> childrenOf(Id id) { return id == 0 ? tree.windows() : tree.children(id); }

    // Finds the position by searching the parent's present children. The answer is -1 for the
    // root, and for an object its parent no longer lists.
    std::int32_t indexInParent(Id id)
    {
        if (id == 0)
            return -1;
        const std::vector<Id> siblings = childrenOf(tree.parent(id));
        const auto found = std::find(siblings.begin(), siblings.end(), id);
        return found == siblings.end() ? -1 : static_cast<std::int32_t>(found - siblings.begin());
    }

    // The root's parent is the desktop, on another bus name, so it cannot be written as one of our
    // own ids.
    void writeParent(Writer& out, Id id)
    {
        if (id == 0)
            out.reference(desktopBus, desktopPath);
        else
            writeReference(out, tree.parent(id));
    }

    // The list has to agree with the tests in answer(): an interface named here without its branch
    // there would be offered to clients and then refused.
    std::vector<std::string> interfaceNames(const AccessibleBusObject& object, Id id)
    {
        std::vector<std::string> names{kAccessible};
        if (id == 0)
            names.emplace_back(kApplication);
        const std::pair<std::uint32_t, const char*> table[] = {{AccessibleBusInterface::Component, kComponent},
            {AccessibleBusInterface::Action, kAction}, {AccessibleBusInterface::Value, kValue},
            {AccessibleBusInterface::Text, kText}, {AccessibleBusInterface::Selection, kSelection}};
        for (const auto& [bit, name] : table)
            if (object.interfaces & bit)
                names.emplace_back(name);
        return names;
    }

    /// Writes one property as a variant; false when the interface has no such property.
    bool writeProperty(
        Writer& out, Id id, const AccessibleBusObject& object, const std::string& interface, const std::string& name)
    {
        // Writes one variant and reports success, so each property below is a single return. The
        // signature must match what fill writes, as libdbus checks the types against it.
        auto variant = [&](const char* signature, auto fill) {
            out.container(DBUS_TYPE_VARIANT, signature, fill);
            return true;
        };
        if (interface == kAccessible) {
            if (name == "Name")
                return variant("s", [&](Writer& w) { w.string(object.name); });
            if (name == "Description")
                return variant("s", [&](Writer& w) { w.string(object.description); });
            if (name == "HelpText")
                return variant("s", [&](Writer& w) { w.string(object.description); });
            if (name == "Parent")
                return variant("(so)", [&](Writer& w) { writeParent(w, id); });
            if (name == "ChildCount")
                return variant("i", [&](Writer& w) { w.int32(static_cast<std::int32_t>(childrenOf(id).size())); });
            if (name == "Locale")
                return variant("s", [&](Writer& w) { w.string(""); });
            if (name == "AccessibleId")
                return variant("s", [&](Writer& w) { w.string(id == 0 ? "root" : std::to_string(id)); });
            return false;
        }
        // The application interface belongs to the root alone; for another id the request falls
        // through to the final false.
        if (interface == kApplication && id == 0) {
            if (name == "ToolkitName")
                return variant("s", [&](Writer& w) { w.string(kToolkitName); });
            if (name == "Version")
                return variant("s", [&](Writer& w) { w.string(kToolkitVersion); });
            if (name == "AtspiVersion")
                return variant("s", [&](Writer& w) { w.string(kProtocolVersion); });
            if (name == "Id")
                return variant("i", [&](Writer& w) { w.int32(applicationId); });
            return false;
        }
        // The interface bit is tested before the tree is asked. An object without actions thus has
        // no such property, rather than a count of zero; the value, text and selection branches
        // follow the same rule.
        if (interface == kAction && (object.interfaces & AccessibleBusInterface::Action)) {
            if (name == "NActions")
                return variant(
                    "i", [&](Writer& w) { w.int32(static_cast<std::int32_t>(tree.actionNames(id).size())); });
            return false;
        }
        if (interface == kValue && (object.interfaces & AccessibleBusInterface::Value)) {
            const AccessibleBusValue value = tree.value(id);
            if (name == "CurrentValue")
                return variant("d", [&](Writer& w) { w.number(value.current); });
            if (name == "MinimumValue")
                return variant("d", [&](Writer& w) { w.number(value.minimum); });
            if (name == "MaximumValue")
                return variant("d", [&](Writer& w) { w.number(value.maximum); });
            if (name == "MinimumIncrement")
                return variant("d", [&](Writer& w) { w.number(value.increment); });
            if (name == "Text")
                return variant("s", [&](Writer& w) { w.string(value.text); });
            return false;
        }
        if (interface == kText && (object.interfaces & AccessibleBusInterface::Text)) {
            if (name == "CharacterCount")
                return variant(
                    "i", [&](Writer& w) { w.int32(static_cast<std::int32_t>(characterCount(tree.text(id)))); });
            // The end of the selection range serves as the caret, here and in GetCaretOffset, so
            // the two answers agree.
            if (name == "CaretOffset")
                return variant("i", [&](Writer& w) { w.int32(tree.textSelection(id).end); });
            return false;
        }
        if (interface == kSelection && (object.interfaces & AccessibleBusInterface::Selection)) {
            if (name == "NSelectedChildren")
                return variant(
                    "i", [&](Writer& w) { w.int32(static_cast<std::int32_t>(tree.selectedChildren(id).size())); });
            return false;
        }
        return false;
    }

    // The names GetAll goes through. They must match those writeProperty() knows: a new property
    // needs an entry in both places, or it can be read singly but is missing from the full list.
    // An unknown interface gives an empty list.
    static const std::vector<std::string>& propertyNames(const std::string& interface)
    {
        static const std::map<std::string, std::vector<std::string>> names
            = {{kAccessible, {"Name", "Description", "HelpText", "Parent", "ChildCount", "Locale", "AccessibleId"}},
                {kApplication, {"ToolkitName", "Version", "AtspiVersion", "Id"}}, {kAction, {"NActions"}},
                {kValue, {"CurrentValue", "MinimumValue", "MaximumValue", "MinimumIncrement", "Text"}},
                {kText, {"CharacterCount", "CaretOffset"}}, {kSelection, {"NSelectedChildren"}}};
        static const std::vector<std::string> none;
        const auto found = names.find(interface);
        return found == names.end() ? none : found->second;
    }

    // Texts are counted and cut in characters, not bytes.
    static std::size_t characterCount(const std::string& text)
    {
        // In UTF-8 the further bytes of a character have the form 10xxxxxx. Counting the other
        // bytes counts the characters: "é" is stored as C3 A9, and only C3 counts.
        return static_cast<std::size_t>(std::count_if(
            text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }
    // Cuts the characters from start up to but not including end; a negative end means the end of
    // the text. In "né2", start 1 and end 2 keep both bytes of "é", because index moves to 1 at C3
    // and stays there for A9.
    static std::string characters(const std::string& text, std::int32_t start, std::int32_t end)
    {
        const std::int32_t count = static_cast<std::int32_t>(characterCount(text));
        if (end < 0 || end > count)
            end = count;
        // The end is brought into range first, since clamp needs its lower bound not to exceed its
        // upper one. A start beyond the end then gives an empty text.
        start = std::clamp(start, 0, end);
        std::string out;
        std::int32_t index = -1;
        for (char c : text) {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++index;
            if (index >= start && index < end)
                out += c;
        }
        return out;
    }

    // Sorts a request by path, then by interface, and lets one method per interface build the
    // reply. The caller owns the message returned. A call may leave out its interface; that reads
    // as an empty string, matches no branch and is answered with an error.
    DBusMessage* answer(DBusMessage* call)
    {
        const char* member = dbus_message_get_member(call);
        const char* interfaceChars = dbus_message_get_interface(call);
        const std::string interface = interfaceChars ? interfaceChars : "";
        const std::string method = member ? member : "";
        const char* objectPath = dbus_message_get_path(call);

        // The cache path names no object and would be refused by idOfPath() below, so it is dealt
        // with first.
        if (objectPath && std::strcmp(objectPath, kCachePath) == 0) {
            if (interface == kCache && method == "GetItems") {
                DBusMessage* reply = dbus_message_new_method_return(call);
                // Even an empty array must carry the full type of its entries, which the client
                // checks against the protocol.
                Writer(reply).container(DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)", [](Writer&) {});
                return reply;
            }
            return error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }

        Id id = 0;
        AccessibleBusObject object;
        // Clients keep references for as long as they like, so an object may have gone by the time
        // it is asked about. The description fetched here is passed on and serves the whole
        // request.
        if (!idOfPath(objectPath, id) || !describe(id, object))
            return error(call, DBUS_ERROR_UNKNOWN_OBJECT, "the object has gone");

        // Every object has the properties and accessible interfaces, so these two need no bit; the
        // ones further down are open only to objects that claim them.
        if (interface == kProperties)
            return answerProperties(call, id, object, method);
        if (interface == kAccessible)
            return answerAccessible(call, id, object, method);
        if (interface == kApplication && id == 0) {
            if (method == "GetLocale") {
                DBusMessage* reply = dbus_message_new_method_return(call);
                Writer(reply).string("");
                return reply;
            }
            return error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }
        if (interface == kComponent && (object.interfaces & AccessibleBusInterface::Component))
            return answerComponent(call, id, method);
        if (interface == kAction && (object.interfaces & AccessibleBusInterface::Action))
            return answerAction(call, id, method);
        if (interface == kValue && (object.interfaces & AccessibleBusInterface::Value))
            return error(call, DBUS_ERROR_UNKNOWN_METHOD, "values are properties");
        if (interface == kText && (object.interfaces & AccessibleBusInterface::Text))
            return answerText(call, id, method);
        if (interface == kSelection && (object.interfaces & AccessibleBusInterface::Selection))
            return answerSelection(call, id, method);
        return error(call, DBUS_ERROR_UNKNOWN_METHOD, "the object has no such interface or method");
    }

    DBusMessage* answerProperties(
        DBusMessage* call, Id id, const AccessibleBusObject& object, const std::string& method)
    {
        Reader in(call);
        // Get, GetAll and Set all begin with the interface name. The reader moves on with each
        // read, so the order of the reads below follows the order of the arguments.
        const std::string interface = in.string();
        if (method == "Get") {
            const std::string name = in.string();
            DBusMessage* reply = dbus_message_new_method_return(call);
            Writer out(reply);
            // The reply has been started before it is known whether the property exists; on
            // failure it is dropped and an error takes its place.
            if (!writeProperty(out, id, object, interface, name)) {
                dbus_message_unref(reply);
                return error(call, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
            }
            return reply;
        }
        if (method == "GetAll") {
            DBusMessage* reply = dbus_message_new_method_return(call);
            Writer(reply).container(DBUS_TYPE_ARRAY, "{sv}", [&](Writer& entries) {
                for (const std::string& name : propertyNames(interface))
                    entries.container(DBUS_TYPE_DICT_ENTRY, nullptr, [&](Writer& entry) {
                        entry.string(name);
                        // The name is already written, and a dictionary entry must have a value.
                        // This fills the gap when the object lacks the interface asked about, as
                        // when GetAll asks a plain label for its value properties.
                        if (!writeProperty(entry, id, object, interface, name))
                            entry.container(DBUS_TYPE_VARIANT, "s", [](Writer& w) { w.string(""); });
                    });
            });
            return reply;
        }
        if (method == "Set") {
            const std::string name = in.string();
            if (interface == kApplication && name == "Id" && id == 0) {
                applicationId = static_cast<std::int32_t>(in.number());
                return dbus_message_new_method_return(call);
            }
            if (interface == kValue && name == "CurrentValue" && (object.interfaces & AccessibleBusInterface::Value)) {
                // Set at once, inside the request, unlike an action or a choice, which later()
                // puts off to the next turn.
                tree.setValue(id, in.number());
                return dbus_message_new_method_return(call);
            }
            return error(call, DBUS_ERROR_PROPERTY_READ_ONLY, "the property cannot be set");
        }
        return error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    }

    DBusMessage* answerAccessible(
        DBusMessage* call, Id id, const AccessibleBusObject& object, const std::string& method)
    {
        // The reply is made before the method is known; the last branch releases it again when the
        // name matches nothing. The component, action, text and selection answers work the same
        // way.
        DBusMessage* reply = dbus_message_new_method_return(call);
        Writer out(reply);
        if (method == "GetChildren") {
            const std::vector<Id> children = childrenOf(id);
            out.container(DBUS_TYPE_ARRAY, "(so)", [&](Writer& list) {
                for (Id child : children)
                    writeReference(list, child);
            });
        } else if (method == "GetChildAtIndex") {
            const std::int32_t index = Reader(call).int32();
            const std::vector<Id> children = childrenOf(id);
            // The sign is tested before the cast: as an unsigned number, -1 would become a huge
            // index.
            if (index >= 0 && static_cast<std::size_t>(index) < children.size())
                writeReference(out, children[static_cast<std::size_t>(index)]);
            else
                out.reference(uniqueName, kNullPath);
        } else if (method == "GetIndexInParent") {
            out.int32(indexInParent(id));
        } else if (method == "GetRelationSet") {
            const auto relations = tree.relations(id);
            out.container(DBUS_TYPE_ARRAY, "(ua(so))", [&](Writer& list) {
                // Each relation by name, not by a structured binding: clang 14 cannot capture one in a lambda.
                for (const auto& relation : relations)
                    list.container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& entry) {
                        entry.uint32(static_cast<std::uint32_t>(relation.first));
                        entry.container(DBUS_TYPE_ARRAY, "(so)", [&](Writer& objects) {
                            for (Id target : relation.second)
                                writeReference(objects, target);
                        });
                    });
            });
        } else if (method == "GetRole") {
            out.uint32(static_cast<std::uint32_t>(object.role));
        } else if (method == "GetRoleName" || method == "GetLocalizedRoleName") {
            out.string(roleName(object.role));
        } else if (method == "GetState") {
            // The protocol sends the 64 state bits as two 32-bit words, the low one first: bit 33
            // arrives as bit 1 of the second word.
            const std::uint64_t states = object.states;
            out.container(DBUS_TYPE_ARRAY, "u", [&](Writer& words) {
                words.uint32(static_cast<std::uint32_t>(states & 0xFFFFFFFFu));
                words.uint32(static_cast<std::uint32_t>(states >> 32));
            });
        } else if (method == "GetAttributes") {
            // A value reads as its readout ("2250 Hz"): screen readers speak this attribute before the number.
            std::string readout;
            if (object.interfaces & AccessibleBusInterface::Value)
                readout = tree.value(id).text;
            out.container(DBUS_TYPE_ARRAY, "{ss}", [&](Writer& entries) {
                entries.container(DBUS_TYPE_DICT_ENTRY, nullptr, [&](Writer& entry) {
                    entry.string("toolkit");
                    entry.string(kToolkitName);
                });
                // An object without a readout gets no such entry, so a reader falls back on the
                // number instead of speaking an empty text.
                if (!readout.empty())
                    entries.container(DBUS_TYPE_DICT_ENTRY, nullptr, [&](Writer& entry) {
                        entry.string("valuetext");
                        entry.string(readout);
                    });
            });
        } else if (method == "GetApplication") {
            writeReference(out, 0);
        } else if (method == "GetInterfaces") {
            const std::vector<std::string> names = interfaceNames(object, id);
            out.container(DBUS_TYPE_ARRAY, "s", [&](Writer& list) {
                for (const std::string& name : names)
                    list.string(name);
            });
        } else {
            dbus_message_unref(reply);
            return error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }
        return reply;
    }

    /// The extents of `id` in the coordinates a client asked for.
    AccessibleBusExtents extentsIn(Id id, std::uint32_t coordinates)
    {
        // The tree gives extents on the screen; the other kinds are worked out from there by
        // subtracting an origin. Only the position changes, width and height stay.
        AccessibleBusExtents extents = tree.extents(id);
        // Zero means that no origin was found. A top-level window asked in its parent's
        // coordinates keeps it and so answers with its place on the screen.
        Id origin = 0;
        if (coordinates == kCoordParent)
            origin = tree.parent(id);
        else if (coordinates == kCoordWindow)
            for (Id up = id; up != 0; up = tree.parent(up))
                origin = up;
        // An object at (310, 220) whose parent stands at (300, 200) answers (10, 20) in the
        // parent's coordinates.
        if (coordinates != kCoordScreen && origin != 0 && origin != id) {
            const AccessibleBusExtents base = tree.extents(origin);
            extents.x -= base.x;
            extents.y -= base.y;
        } else if (coordinates != kCoordScreen && origin == id) {
            // A top-level window asked in window coordinates is its own origin.
            extents.x = 0;
            extents.y = 0;
        }
        return extents;
    }

    DBusMessage* answerComponent(DBusMessage* call, Id id, const std::string& method)
    {
        DBusMessage* reply = dbus_message_new_method_return(call);
        Writer out(reply);
        Reader in(call);
        if (method == "GetExtents") {
            const AccessibleBusExtents e = extentsIn(id, in.uint32());
            out.container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& w) {
                w.int32(e.x);
                w.int32(e.y);
                w.int32(e.width);
                w.int32(e.height);
            });
        } else if (method == "GetPosition") {
            const std::int32_t x = in.int32();
            (void)x;
            const AccessibleBusExtents e = extentsIn(id, in.uint32());
            out.int32(e.x);
            out.int32(e.y);
        } else if (method == "GetSize") {
            const AccessibleBusExtents e = tree.extents(id);
            out.int32(e.width);
            out.int32(e.height);
        } else if (method == "Contains" || method == "GetAccessibleAtPoint") {
            std::int32_t x = in.int32();
            std::int32_t y = in.int32();
            const std::uint32_t coordinates = in.uint32();
            if (coordinates != kCoordScreen) {
                const AccessibleBusExtents own = tree.extents(id);
                const AccessibleBusExtents local = extentsIn(id, coordinates);
                // Brings the point to screen coordinates by adding the distance between the two
                // descriptions of the same object. If it stands at (310, 220) on the screen and at
                // (60, 40) in its window, the distance is (250, 180), and the point (70, 45)
                // becomes (320, 225).
                x += own.x - local.x;
                y += own.y - local.y;
            }
            const AccessibleBusExtents e = tree.extents(id);
            // The right and bottom edges lie outside, so two objects side by side do not both
            // claim the point on their common edge.
            const bool inside = x >= e.x && y >= e.y && x < e.x + e.width && y < e.y + e.height;
            if (method == "Contains")
                out.boolean(inside);
            else if (inside)
                writeReference(out, tree.objectAt(id, x, y));
            else
                out.reference(uniqueName, kNullPath);
        } else if (method == "GetLayer") {
            out.uint32(tree.parent(id) == 0 ? kLayerWindow : kLayerWidget);
        } else if (method == "GetMDIZOrder") {
            out.int16(0);
        } else if (method == "GrabFocus") {
            out.boolean(tree.grabFocus(id));
        } else if (method == "GetAlpha") {
            out.number(1.0);
        } else {
            dbus_message_unref(reply);
            return error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }
        return reply;
    }

    /// Runs an operation of the user's on the next turn, once its answer has gone: a press may open a
    /// modal session (an inline editor, a question), and neither the client nor any other request may wait
    /// for that to end. Requests that come after it are answered after it has run. Answers true.
    bool later(std::function<void()> operation)
    {
        std::weak_ptr<bool> guard = alive;
        // The operation usually holds a bare pointer to this State, so the guard has to be tested
        // here, when the turn comes, and not just when it is posted.
        loop.post([guard, operation = std::move(operation)] {
            if (!guard.expired())
                operation();
        });
        // True says that the operation is queued, not that it has succeeded.
        return true;
    }

    DBusMessage* answerAction(DBusMessage* call, Id id, const std::string& method)
    {
        const std::vector<std::string> names = tree.actionNames(id);
        DBusMessage* reply = dbus_message_new_method_return(call);
        Writer out(reply);
        // Answered first because it takes no argument; the methods after it begin with an action's
        // index.
        if (method == "GetActions") {
            out.container(DBUS_TYPE_ARRAY, "(sss)", [&](Writer& list) {
                for (const std::string& name : names)
                    list.container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& w) {
                        // The name serves as the description too, just as GetDescription answers
                        // below, and the key binding is left empty.
                        w.string(name);
                        w.string(name);
                        w.string("");
                    });
            });
            return reply;
        }
        const std::int32_t index = Reader(call).int32();
        const bool known = index >= 0 && static_cast<std::size_t>(index) < names.size();
        // An index out of range gives an empty text here, and false for DoAction, rather than an
        // error. In DoAction the test stands before later(), so nothing is queued for an unknown
        // action.
        if (method == "GetName" || method == "GetLocalizedName" || method == "GetDescription")
            out.string(known ? names[static_cast<std::size_t>(index)] : std::string());
        else if (method == "GetKeyBinding")
            out.string("");
        else if (method == "DoAction")
            out.boolean(known && later([this, id, index] { tree.doAction(id, static_cast<std::size_t>(index)); }));
        else {
            dbus_message_unref(reply);
            return error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }
        return reply;
    }

    DBusMessage* answerText(DBusMessage* call, Id id, const std::string& method)
    {
        // Fetched once for the whole request, so that the count and the pieces cut from it belong
        // to the same text.
        const std::string text = tree.text(id);
        const std::int32_t count = static_cast<std::int32_t>(characterCount(text));
        DBusMessage* reply = dbus_message_new_method_return(call);
        Writer out(reply);
        Reader in(call);
        if (method == "GetText") {
            // The start is read in a statement of its own: C++ does not fix the order in which a
            // call's arguments are evaluated, and two reads inside one call could swap start and
            // end.
            const std::int32_t start = in.int32();
            out.string(characters(text, start, in.int32()));
        } else if (method == "GetCharacterAtOffset") {
            const std::int32_t offset = in.int32();
            const std::string one = characters(text, offset, offset + 1);
            std::int32_t code = 0;
            if (!one.empty()) {
                const auto* bytes = reinterpret_cast<const unsigned char*>(one.data());
                const std::size_t extra = one.size() - 1;
                // Decodes one UTF-8 character. The more bytes follow, the fewer bits of the first
                // one count. For "é", C3 A9, there is one extra byte: C3 & 1F gives 3, and 3
                // shifted by 6 with the 29 of A9 gives E9, which is 233.
                code = extra == 0 ? bytes[0] : bytes[0] & (0x3F >> extra);
                for (std::size_t i = 1; i < one.size(); ++i)
                    code = (code << 6) | (bytes[i] & 0x3F);
            }
            out.int32(code);
        } else if (method == "GetStringAtOffset" || method == "GetTextAtOffset" || method == "GetTextBeforeOffset"
            || method == "GetTextAfterOffset") {
            const std::int32_t offset = in.int32();
            const std::uint32_t granularity = in.uint32();
            // A single character, or else the whole text: a readout is one short line.
            if (granularity == kGranularityChar && method == "GetStringAtOffset" && offset >= 0 && offset < count) {
                // The piece is followed by the range it covers, in characters. The other branches
                // give their range in the same way.
                out.string(characters(text, offset, offset + 1));
                out.int32(offset);
                out.int32(offset + 1);
            } else if (method == "GetTextBeforeOffset" || method == "GetTextAfterOffset") {
                // The whole text counts as one unit, so nothing comes before or after it.
                out.string("");
                out.int32(0);
                out.int32(0);
            } else {
                out.string(text);
                out.int32(0);
                out.int32(count);
            }
        } else if (method == "GetNSelections") {
            const AccessibleBusTextRange range = tree.textSelection(id);
            out.int32(range.start != range.end ? 1 : 0);
        } else if (method == "GetSelection") {
            const AccessibleBusTextRange range = tree.textSelection(id);
            // There is at most one selection, so number 0 is the only one that exists, and only if
            // it is not empty.
            const bool first = in.int32() == 0 && range.start != range.end;
            // The range keeps its direction, with the caret at its end, so the end may lie before
            // the start; a client expects the smaller offset first.
            out.int32(first ? std::min(range.start, range.end) : 0);
            out.int32(first ? std::max(range.start, range.end) : 0);
        } else if (method == "GetCaretOffset") {
            out.int32(tree.textSelection(id).end);
        } else if (method == "GetCharacterExtents" || method == "GetRangeExtents") {
            const AccessibleBusExtents e = tree.extents(id);
            out.int32(e.x);
            out.int32(e.y);
            out.int32(e.width);
            out.int32(e.height);
        } else if (method == "GetDefaultAttributes" || method == "GetAttributes" || method == "GetAttributeRun"
            || method == "GetDefaultAttributeSet") {
            // Our texts have one look throughout: a single run, with no attributes, over the whole text. A
            // reader builds the line it speaks from these runs, so each kind of question must be answered.
            out.container(DBUS_TYPE_ARRAY, "{ss}", [](Writer&) {});
            // These two also tell how far the run reaches; the questions about default attributes
            // have the list alone as their answer.
            if (method == "GetAttributes" || method == "GetAttributeRun") {
                out.int32(0);
                out.int32(count);
            }
        } else {
            dbus_message_unref(reply);
            return error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }
        return reply;
    }

    DBusMessage* answerSelection(DBusMessage* call, Id id, const std::string& method)
    {
        // Positions among the object's children, not ids.
        const std::vector<std::size_t> selected = tree.selectedChildren(id);
        DBusMessage* reply = dbus_message_new_method_return(call);
        Writer out(reply);
        const std::int32_t index = Reader(call).int32();
        if (method == "GetSelectedChild") {
            const std::vector<Id> children = tree.children(id);
            // Two steps: index picks an entry of selected, and that entry picks the child. With
            // selected holding just 3, index 0 gives the child at position 3. The second bound is
            // tested because the two lists come from separate questions to the tree.
            if (index >= 0 && static_cast<std::size_t>(index) < selected.size()
                && selected[static_cast<std::size_t>(index)] < children.size())
                writeReference(out, children[selected[static_cast<std::size_t>(index)]]);
            else
                out.reference(uniqueName, kNullPath);
        } else if (method == "SelectChild") {
            // Existence is tested now, so the client gets an honest no; the choice itself runs on
            // the next turn, like an action.
            const bool exists = index >= 0 && static_cast<std::size_t>(index) < tree.children(id).size();
            out.boolean(exists && later([this, id, index] { tree.selectChild(id, static_cast<std::size_t>(index)); }));
        } else if (method == "IsChildSelected") {
            // Here index counts among all the children, unlike in GetSelectedChild, where it
            // counts among the selected ones.
            out.boolean(index >= 0
                && std::find(selected.begin(), selected.end(), static_cast<std::size_t>(index)) != selected.end());
        } else if (method == "DeselectSelectedChild" || method == "DeselectChild" || method == "SelectAll"
            || method == "ClearSelection") {
            // Our lists and menus always hold one choice: it can be moved, never emptied or widened.
            out.boolean(false);
        } else {
            dbus_message_unref(reply);
            return error(call, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        }
        return reply;
    }

    // ---- events ----

    template <class Fill>
    void emit(Id id, const char* interface, const char* member, const std::string& detail, std::int32_t one,
        std::int32_t two, const char* signature, Fill fill)
    {
        // Events raised before the registry has accepted us are dropped, not kept. A client that
        // comes later asks for the state it needs.
        if (status != Status::Registered || !accessibility)
            return;
        MessageRef signal(dbus_message_new_signal(pathOf(id).c_str(), interface, member));
        Writer out(signal.message);
        // The body of an event has a fixed layout: the detail, two numbers, a variant and a
        // dictionary, which stays empty here. What the numbers mean depends on the event.
        out.string(detail);
        out.int32(one);
        out.int32(two);
        out.container(DBUS_TYPE_VARIANT, signature, fill);
        out.container(DBUS_TYPE_ARRAY, "{sv}", [](Writer&) {});
        dbus_connection_send(accessibility->get(), signal.message, nullptr);
    }
};

AccessibilityBus::AccessibilityBus(RunLoop& loop, AccessibleBusTree& tree, std::string applicationName)
    : state_(std::make_unique<State>(loop, tree, std::move(applicationName)))
{
    // Called on the finished State because it hands a pointer to it to filters and callbacks.
    state_->start();
}

AccessibilityBus::~AccessibilityBus()
{
    *state_->alive = false;
    // The filters and the object handler hold a bare pointer to the State, so the connections are
    // closed while it is still whole.
    state_->accessibility.reset();
    state_->session.reset();
}

AccessibilityBus::Status AccessibilityBus::status() const { return state_->status; }

// Tells whether a key is worth offering. The count is the one last learnt from the registry, so it
// can lag behind a listener that has just come or gone; offerKey() tests it again.
bool AccessibilityBus::wantsKeys() const
{
    return state_->status == Status::Registered && state_->accessibility && state_->keyListeners > 0;
}

// Asks the registry whether a key listener takes this key. The verdict arrives through answer on a
// later turn of the loop, or not at all if the bus object has been destroyed meanwhile.
void AccessibilityBus::offerKey(const AccessibleBusKey& key, std::function<void(bool consumed)> answer)
{
    State& s = *state_;
    std::weak_ptr<bool> guard = s.alive;
    // Copied into the reply handler, which outlives this call. The captured reference names the
    // State itself, so it holds as long as the guard does, and the handler tests the guard before
    // calling.
    auto answerLater = [&s, guard](std::function<void(bool)> done, bool consumed) {
        // Never from inside the connection's dispatching: the key's handler may start a loop of its own.
        s.loop.post([guard, done = std::move(done), consumed] {
            if (!guard.expired())
                done(consumed);
        });
    };
    if (!wantsKeys()) {
        // Even an immediate no is posted, so the caller's handler runs after offerKey() has
        // returned in both cases.
        answerLater(std::move(answer), false);
        return;
    }
    MessageRef call(
        dbus_message_new_method_call(kRegistryService, kKeyControllerPath, kKeyController, "NotifyListenersSync"));
    // The fields are written in the order the registry reads them, as one structure; moving one
    // would shift the meaning of those after it.
    Writer(call.message).container(DBUS_TYPE_STRUCT, nullptr, [&](Writer& w) {
        w.uint32(key.pressed ? kKeyPressed : kKeyReleased);
        w.int32(static_cast<std::int32_t>(key.symbol));
        // The registry reads the code and the modifiers as 16-bit numbers, whatever its interface description
        // says; a toolkit sends them so.
        w.int16(static_cast<std::int16_t>(key.code & 0xFFFFu));
        w.int16(static_cast<std::int16_t>(key.modifiers & 0xFFFFu));
        w.int32(static_cast<std::int32_t>(key.time));
        w.string(key.text);
        w.boolean(key.typesText);
    });
    s.accessibility->send(
        call.message,
        [guard, answerLater, answer = std::move(answer)](DBusMessage* reply) mutable {
            if (guard.expired())
                return;
            // No reply, an error or a missed time limit leaves this false, so a silent screen
            // reader delays a key but does not swallow it.
            bool consumed = false;
            if (reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
                consumed = Reader(reply).boolean();
            answerLater(std::move(answer), consumed);
        },
        kKeyAnswerTimeoutMs);
}

void AccessibilityBus::focusChanged(Id id)
{
    // Two events tell the same news, for clients that listen to either kind. An event must carry a
    // variant even when there is nothing to add, hence the zero.
    state_->emit(id, kEventFocus, "Focus", "", 0, 0, "i", [](Writer& w) { w.int32(0); });
    state_->emit(id, kEventObject, "StateChanged", "focused", 1, 0, "i", [](Writer& w) { w.int32(0); });
}

void AccessibilityBus::valueChanged(Id id)
{
    // The number is read from the tree, so the caller must have stored the new value there before
    // reporting the change.
    const double current = state_->tree.value(id).current;
    state_->emit(
        id, kEventObject, "PropertyChange", "accessible-value", 0, 0, "d", [&](Writer& w) { w.number(current); });
}

void AccessibilityBus::nameChanged(Id id, const std::string& name)
{
    state_->emit(id, kEventObject, "PropertyChange", "accessible-name", 0, 0, "s", [&](Writer& w) { w.string(name); });
}

void AccessibilityBus::stateChanged(Id id, AccessibleBusState state, bool on)
{
    // The first number tells the direction: 1 when the state was gained, 0 when it was lost.
    state_->emit(id, kEventObject, "StateChanged", stateName(state), on ? 1 : 0, 0, "i", [](Writer& w) { w.int32(0); });
}

void AccessibilityBus::childrenChanged(Id parent, bool added, std::int32_t index, Id child)
{
    State& s = *state_;
    // The child is written by its id alone, without asking the tree, so a child that has already
    // been removed can still be announced.
    s.emit(parent, kEventObject, "ChildrenChanged", added ? "add" : "remove", index, 0, "(so)",
        [&](Writer& w) { s.writeReference(w, child); });
}

void AccessibilityBus::selectionChanged(Id id)
{
    state_->emit(id, kEventObject, "SelectionChanged", "", 0, 0, "i", [](Writer& w) { w.int32(0); });
}

void AccessibilityBus::textChanged(Id id, bool inserted, std::int32_t offset, const std::string& text)
{
    // Counted in characters, the unit in which clients read offsets: an inserted "é" has length 1,
    // though it takes two bytes.
    const auto length = static_cast<std::int32_t>(State::characterCount(text));
    state_->emit(id, kEventObject, "TextChanged", inserted ? "insert" : "delete", offset, length, "s",
        [&](Writer& w) { w.string(text); });
}

void AccessibilityBus::caretMoved(Id id, std::int32_t offset)
{
    state_->emit(id, kEventObject, "TextCaretMoved", "", offset, 0, "i", [](Writer& w) { w.int32(0); });
}

void AccessibilityBus::textSelectionChanged(Id id)
{
    state_->emit(id, kEventObject, "TextSelectionChanged", "", 0, 0, "i", [](Writer& w) { w.int32(0); });
}

void AccessibilityBus::windowActivated(Id window, bool active)
{
    AccessibleBusObject object;
    // A window the tree no longer knows is passed over in silence; its name is needed for the
    // event.
    if (!state_->describe(window, object))
        return;
    state_->emit(window, kEventWindow, active ? "Activate" : "Deactivate", "", 0, 0, "s",
        [&](Writer& w) { w.string(object.name); });
    // The window event is followed by the matching change of state, so a client that only follows
    // states learns of it too.
    stateChanged(window, AccessibleBusState::Active, active);
}

} // namespace Platform
