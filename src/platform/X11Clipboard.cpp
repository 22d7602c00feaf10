/*
 * Serves and reads the X11 CLIPBOARD selection over a display connection and an unmapped window of
 * its own. `open` builds the Connection, and `offer` stores the data and claims the selection.
 * From then on other programs' requests arrive as events, which `Connection::handle` answers from
 * `offered` until a SelectionClear empties it. Events are pumped by `serve`, by the loop given to
 * `attach`, and inside the waits of `offer` and `fetch`, so requests are answered there too. Once
 * `lost` is set, `offer`, `serve` and `fetch` stop talking to the server.
 */
#include "platform/X11Clipboard.h"

#include "platform/RunLoop.h"
#include "platform/X11ErrorTrap.h"
#include "platform/X11EventWait.h"
#include "platform/X11Messages.h"
#include "platform/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Platform {

namespace {

// Room left in a request for everything but the property's bytes.
constexpr long kRequestOverheadBytes = 1024;

} // namespace

struct X11Clipboard::Connection {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0;
    Atom targets = 0;
    Atom timestamp = 0;
    Atom incremental = 0;
    Atom transfer = 0; ///< our property that pasted data arrives in
    Atom utf8 = 0;
    Atom utf8Mime = 0;
    struct Offered {
        Atom type = 0;
        std::vector<std::uint8_t> bytes;
    };
    // In order of preference: `find` returns the first entry that matches. Emptied when ownership
    // is lost or a claim fails.
    std::vector<Offered> offered;
    // The time the selection was claimed with, handed out again to programs that ask for
    // TIMESTAMP.
    Time ownedSince = CurrentTime;
    bool owner = false;
    RunLoop* loop = nullptr;
    std::uint64_t watcher = 0;
    bool lost = false; ///< the server went away; nothing may talk to it any more

    // Called by Xlib when the connection breaks. It only sets the flag, and because it returns,
    // control goes back to the Xlib call that failed.
    static void connectionLost(Display*, void* self) { static_cast<Connection*>(self)->lost = true; }

    // Also runs for a half-built connection when `open` gives up, so each step checks what exists.
    // The watcher goes first, because closing the display closes the descriptor the loop watches.
    ~Connection()
    {
        if (loop && watcher)
            loop->removeDescriptor(watcher);
        if (!display)
            return;
        if (window && !lost)
            XDestroyWindow(display, window);
        XCloseDisplay(display);
        X11ErrorTrap::release(display);
    }

    /// The server's time now, from a property change of our own (selections must carry a real time).
    Time serverTime()
    {
        // Appending zero bytes leaves the data alone but still raises PropertyNotify, which
        // carries the server's time. It reaches us because `open` selected PropertyChangeMask on
        // the window.
        XChangeProperty(display, window, transfer, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        const bool seen = waitForX11Event(
            display, 2000, event,
            [&](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.window == window; },
            [&](XEvent& e) { handle(e); });
        // After two seconds without the event the claim falls back to CurrentTime.
        return seen ? event.xproperty.time : CurrentTime;
    }

    // The largest property that fits in one request. Xlib counts request sizes in 4-byte units and
    // gives 0 for the extended size when the server lacks it. A limit of 65535 units gives 65535 *
    // 4 - 1024 = 261116 bytes.
    long largestPropertyBytes() const
    {
        long words = XExtendedMaxRequestSize(display);
        if (words == 0)
            words = XMaxRequestSize(display);
        return words * 4 - kRequestOverheadBytes;
    }

    // Writes the requested form into the requestor's own window, then notifies it. `stored` stays
    // None unless a branch wrote the property, and None tells the requestor it was refused: wrong
    // selection, unknown type or data too large.
    void answer(const XSelectionRequestEvent& request)
    {
        Atom stored = None;
        const Atom property = x11RequestedProperty(request);
        X11ErrorTrap trap(display);
        if (owner && request.selection == clipboard) {
            const Offered* match = find(request.target);
            if (request.target == targets) {
                // The list names TARGETS and TIMESTAMP besides the data types, since this function
                // answers those as well.
                std::vector<Atom> offeredTargets{targets, timestamp};
                for (const Offered& entry : offered) {
                    offeredTargets.push_back(entry.type);
                    if (entry.type == utf8)
                        offeredTargets.push_back(utf8Mime);
                }
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offeredTargets.data()),
                    static_cast<int>(offeredTargets.size()));
                stored = property;
            } else if (request.target == timestamp) {
                // Xlib takes format-32 data as an array of long, even where long has 64 bits, so
                // the time goes through a long.
                const long time = static_cast<long>(ownedSince);
                XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&time), 1);
                stored = property;
            } else if (match && static_cast<long>(match->bytes.size()) <= largestPropertyBytes()) {
                XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                    match->bytes.data(), static_cast<int>(match->bytes.size()));
                stored = property;
            }
        }
        answerX11SelectionRequest(display, request, stored);
        // A requestor that vanished meanwhile is its own affair.
        trap.failed();
    }

    // UTF8_STRING data also answers a request for the UTF-8 MIME type, as the bytes are the same.
    // The reverse does not hold: a request for UTF8_STRING needs an entry of that very type.
    const Offered* find(Atom type) const
    {
        for (const Offered& entry : offered)
            if (entry.type == type || (type == utf8Mime && entry.type == utf8))
                return &entry;
        return nullptr;
    }

    void handle(XEvent& event)
    {
        if (event.type == SelectionRequest)
            answer(event.xselectionrequest);
        else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) {
            // Another program owns the clipboard now. Our data can no longer be asked for, so it
            // is freed at once.
            owner = false;
            offered.clear();
        }
    }
};

X11Clipboard::X11Clipboard(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection))
{
}

X11Clipboard::~X11Clipboard() = default;

std::unique_ptr<X11Clipboard> X11Clipboard::open()
{
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    Display* display = connection->display;
    if (!display)
        return nullptr;
    // Adopted before any request that could fail; the destructor releases it again after closing
    // the display.
    X11ErrorTrap::adopt(display);
    // Xlib would end the process when the server goes away; a guest must not let it.
    XSetIOErrorExitHandler(display, &Connection::connectionLost, connection.get());
    // An unmapped window: it only owns selections and receives pasted data.
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    connection->window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
        CopyFromParent, CWEventMask, &attributes);
    if (!connection->window)
        return nullptr;
    connection->clipboard = XInternAtom(display, "CLIPBOARD", False);
    connection->targets = XInternAtom(display, "TARGETS", False);
    connection->timestamp = XInternAtom(display, "TIMESTAMP", False);
    connection->incremental = XInternAtom(display, "INCR", False);
    connection->utf8 = XInternAtom(display, "UTF8_STRING", False);
    connection->utf8Mime = XInternAtom(display, "text/plain;charset=utf-8", False);
    connection->transfer = XInternAtom(display, "TESSALY_CLIPBOARD_TRANSFER", False);
    // The exit handler holds the Connection's raw address. Moving the unique_ptr leaves the object
    // where it is, so that address stays good.
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(connection)));
}

bool X11Clipboard::offer(const std::string& mimeType, std::vector<std::uint8_t> bytes)
{
    std::vector<Entry> entries;
    entries.push_back({mimeType, std::move(bytes)});
    return offer(std::move(entries));
}

bool X11Clipboard::offer(std::vector<Entry> entries)
{
    Connection& c = *connection_;
    if (c.lost)
        return false;
    c.offered.clear();
    for (Entry& entry : entries)
        c.offered.push_back({XInternAtom(c.display, entry.type.c_str(), False), std::move(entry.bytes)});
    c.ownedSince = c.serverTime();
    XSetSelectionOwner(c.display, c.clipboard, c.window, c.ownedSince);
    // XSetSelectionOwner reports nothing back, and the server ignores a claim older than the
    // current owner's. Asking who owns the selection is the only way to learn the outcome.
    c.owner = XGetSelectionOwner(c.display, c.clipboard) == c.window;
    if (!c.owner)
        c.offered.clear();
    return c.owner;
}

bool X11Clipboard::ownsClipboard()
{
    // A SelectionClear may still be queued, so pending events are handled before `owner` is read.
    serve();
    return connection_->owner && !connection_->lost;
}

int X11Clipboard::descriptor() const { return ConnectionNumber(connection_->display); }

void X11Clipboard::serve()
{
    Connection& c = *connection_;
    Display* display = c.display;
    // `lost` is tested on each round because any Xlib call in the loop may be the one that finds
    // the server gone.
    while (!c.lost && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        c.handle(event);
    }
    // A dead connection polls readable for ever; watching it would spin the loop.
    if (c.lost && c.loop && c.watcher) {
        c.loop->removeDescriptor(c.watcher);
        c.watcher = 0;
        c.owner = false;
    }
}

void X11Clipboard::attach(RunLoop& loop)
{
    Connection& c = *connection_;
    // Attaching again replaces the earlier watcher. The loop is kept as a plain pointer and used
    // in the Connection's destructor, so it must outlive this object while a watcher is set.
    if (c.loop && c.watcher)
        c.loop->removeDescriptor(c.watcher);
    c.loop = &loop;
    c.watcher = loop.addDescriptor(descriptor(), RunLoop::Watch::Readable, [this] { serve(); });
}

std::optional<std::vector<std::uint8_t>> X11Clipboard::fetch(const std::string& mimeType, int timeoutMs)
{
    Connection& c = *connection_;
    serve();
    if (c.lost)
        return std::nullopt;
    const Atom type = XInternAtom(c.display, mimeType.c_str(), False);
    // Our own data is copied straight from `offered`, with no round trip through the server.
    if (c.owner) {
        const Connection::Offered* match = c.find(type);
        return match ? std::optional(match->bytes) : std::nullopt;
    }
    // Removes any leftover from an earlier transfer, so that it cannot be read as this answer.
    XDeleteProperty(c.display, c.window, c.transfer);
    XConvertSelection(c.display, c.clipboard, type, c.transfer, c.window, CurrentTime);
    XEvent event;
    const bool answered = waitForX11Event(
        c.display, timeoutMs, event,
        [&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.requestor == c.window; },
        [&](XEvent& e) { c.handle(e); });
    // A None property means that the owner refused the type or that nobody owns the clipboard.
    if (!answered || event.xselection.property == None)
        return std::nullopt;
    // Data sent in pieces would need a conversation of its own; we take what comes in one property.
    return takeX11Bytes(c.display, c.window, c.transfer, c.incremental);
}

} // namespace Platform
