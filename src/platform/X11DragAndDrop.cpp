/*
 * Runs both ends of XDND drags for the program's windows. As a target, `handle` passes enter,
 * position, leave and drop messages to `receive`, which keeps one Incoming per window, delivers
 * window events and reports the window's `answer` to the source. As a source, `run` blocks in a
 * nested event loop while `handle` turns pointer events and the target's replies into changes of
 * the Outgoing it points to. Both may be active at once, when a drag passes over our own windows.
 * Window handlers can close windows or end drags, so state is looked up again after each delivery.
 */
#include "platform/X11DragAndDrop.h"

#include "platform/DragTiming.h"
#include "platform/RunLoop.h"
#include "platform/X11DragImage.h"
#include "platform/X11ErrorTrap.h"
#include "platform/X11Messages.h"
#include "platform/X11Properties.h"
#include "platform/X11Window.h"
#include "platform/X11WindowSystem.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace Platform {

namespace {

// Written on our windows by `setAware`, and the ceiling for what we speak to others: a target that
// names 3 is spoken to as 3, one that names 7 as 5.
constexpr long kProtocolVersion = 5;
// The first three types travel in the enter message; more are read from the source's list.
constexpr int kTypesInMessage = 3;
constexpr long kMoreTypesBit = 1;
constexpr long kAcceptBit = 1;
// "Send positions even inside this window": we name no quiet rectangle.
constexpr long kWantPositionsBit = 2;
// A target that accepted a drop gets this long to say it is done with the data.
constexpr int kFinishTimeoutMs = 3000;
/// How long a release waits for the target's answer to the last position before taking the one it has.
constexpr int kStatusTimeoutMs = 1000;
// And a source this long to hand the data over.
constexpr int kFetchTimeoutMs = 2000;
// Bounds the descent in `awareWindowAt`, where each level costs round trips to the server.
constexpr int kMaxTreeDepth = 64;
// How much of a source's type and action lists we read.
constexpr long kMaxTypesInList = 1024;
constexpr long kMaxActionsInList = 16;

// Pumps events until `done` holds or the time is up. It does not say which, so callers look at
// their own state afterwards. The wait is cut into slices of at most 20 ms: with 50 ms and no
// events, about 20, 20 and 10. `done` is tested before the clock, so an answer that arrives in the
// last slice still counts.
template <class Done> void waitFor(X11WindowSystem& system, int timeoutMs, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        system.processEvents(static_cast<int>(std::min<long long>(left.count(), 20)));
    }
}

} // namespace

X11DragAndDrop::X11DragAndDrop(X11WindowSystem& system)
    : system_(system)
{
    // The two arrays are matched by position. The static_assert compares only their lengths, so a
    // new atom must go in the same place in both. XInternAtoms fetches them all in a single call.
    const char* names[] = {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
        "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionList", "XdndActionCopy", "XdndActionMove",
        "XdndActionLink", "TESSALY_DROP_DATA", "TARGETS"};
    Atom* targets[] = {&aware_, &enter_, &position_, &status_, &leave_, &drop_, &finished_, &selection_, &typeList_,
        &actionList_, &actionCopy_, &actionMove_, &actionLink_, &transfer_, &targets_};
    static_assert(std::size(names) == std::size(targets));
    Atom interned[std::size(names)] = {};
    XInternAtoms(system_.display(), const_cast<char**>(names), static_cast<int>(std::size(names)), False, interned);
    for (std::size_t i = 0; i < std::size(names); ++i)
        *targets[i] = interned[i];
}

X11DragAndDrop::~X11DragAndDrop()
{
    // The timer's callback captures `this`, so it must not outlive the object.
    if (updateTimer_)
        system_.loop().cancelTimer(updateTimer_);
}

// XDND names one action per message, so a set of operations is cut down to one, copy before move
// before link: DragMove | DragLink gives the move action. An empty set gives None, which the
// callers send as a refusal.
Atom X11DragAndDrop::actionFor(std::uint32_t operation) const
{
    if (operation & DragCopy)
        return actionCopy_;
    if (operation & DragMove)
        return actionMove_;
    if (operation & DragLink)
        return actionLink_;
    return None;
}

// An action we do not know gives 0, so it adds nothing when or-ed into a set of allowed
// operations.
std::uint32_t X11DragAndDrop::operationFor(Atom action) const
{
    if (action == actionCopy_)
        return DragCopy;
    if (action == actionMove_)
        return DragMove;
    if (action == actionLink_)
        return DragLink;
    return 0;
}

// The property is how sources find windows that take drops. Without it they pass over the window,
// as `awareWindowAt` does.
void X11DragAndDrop::setAware(X11Window& window, bool aware)
{
    if (window.isGone())
        return;
    if (aware) {
        const Atom version = kProtocolVersion;
        XChangeProperty(system_.display(), window.id(), aware_, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(system_.display(), window.id(), aware_);
    }
    system_.requestService();
}

// Forgets a drag over a window that no longer exists. With no such drag this does nothing.
void X11DragAndDrop::windowGone(Window id) { incoming_.erase(id); }

// The list lives on another program's window, which can vanish at any moment, hence the trap.
// Atoms without a name are skipped, and each name must be freed with XFree.
std::vector<std::string> X11DragAndDrop::readTypeList(Window source) const
{
    std::vector<std::string> types;
    X11ErrorTrap trap(system_.display());
    for (const Atom atom : readX11Atoms(system_.display(), source, typeList_, kMaxTypesInList))
        if (char* name = XGetAtomName(system_.display(), atom)) {
            types.emplace_back(name);
            XFree(name);
        }
    return types;
}

// ---- Target ------------------------------------------------------------------------------------------

bool X11DragAndDrop::handle(const XEvent& event)
{
    // Checked ahead of the drag state, so that a request arriving after our drag has ended still
    // gets an answer, which is then a refusal.
    if (event.type == SelectionRequest && event.xselectionrequest.selection == selection_) {
        serveSelection(event.xselectionrequest);
        return true;
    }
    if (outgoing_) {
        Outgoing& drag = *outgoing_;
        // While our drag runs, the pointer is the drag's, not the windows'.
        if (event.type == MotionNotify) {
            // A motion read before the drag began may name the point it started at: that is no move.
            const int rootX = event.xmotion.x_root, rootY = event.xmotion.y_root;
            if (rootX == drag.pointerX && rootY == drag.pointerY)
                return true;
            drag.pointerX = rootX;
            drag.pointerY = rootY;
            if (drag.image)
                drag.image->follow(rootX, rootY);
            // The target hears the new position before the caller's `moved` callback runs.
            move(rootX, rootY, event.xmotion.time);
            if (drag.moved && *drag.moved)
                (*drag.moved)({system_.toLogical(rootX), system_.toLogical(rootY)});
            return true;
        }
        if (event.type == ButtonRelease) {
            // Only noted here. The loop in `run` sees the flag and does the drop, and the time
            // goes out in the drop message.
            drag.released = true;
            drag.time = event.xbutton.time;
            return true;
        }
        if (event.type == ButtonPress || event.type == KeyPress || event.type == KeyRelease)
            return true;
        // Only the window now under the pointer is listened to. A late status from a target
        // already left must not decide about the new one.
        if (event.type == ClientMessage && event.xclient.message_type == status_
            && static_cast<Window>(event.xclient.data.l[0]) == drag.target) {
            drag.accepted = (event.xclient.data.l[1] & kAcceptBit) != 0;
            drag.acceptedAction = static_cast<Atom>(event.xclient.data.l[4]);
            // Ends the wait `run` makes after a release for the answer to the last position.
            drag.answerOwed = false;
            return true;
        }
        if (event.type == ClientMessage && event.xclient.message_type == finished_
            && static_cast<Window>(event.xclient.data.l[0]) == drag.target) {
            drag.finished = true;
            // Before version 5 a target says nothing more: the drop is taken as the status promised.
            drag.finishedAccepted = drag.targetVersion < 5 || (event.xclient.data.l[1] & kAcceptBit) != 0;
            drag.finishedAction
                = drag.targetVersion < 5 ? drag.acceptedAction : static_cast<Atom>(event.xclient.data.l[2]);
            return true;
        }
    }
    // Reached during our own drag too, which is how one of our windows can be the target of it.
    if (event.type != ClientMessage)
        return false;
    const XClientMessageEvent& message = event.xclient;
    const Atom type = message.message_type;
    if (type != enter_ && type != position_ && type != leave_ && type != drop_)
        return false;
    if (X11Window* window = system_.findWindow(message.window))
        receive(*window, message);
    // The message counts as handled even when it names a window we no longer have.
    return true;
}

void X11DragAndDrop::receive(X11Window& window, const XClientMessageEvent& message)
{
    const Window id = window.id();
    const Window source = static_cast<Window>(message.data.l[0]);
    if (message.message_type == enter_) {
        Incoming drag;
        drag.source = source;
        // The version sits in the top byte of the second word and the more-types flag in its
        // lowest bit: 0x05000001 means version 5 with the types in the source's list.
        drag.version = static_cast<int>((message.data.l[1] >> 24) & 0xFF);
        if (message.data.l[1] & kMoreTypesBit) {
            drag.types = readTypeList(source);
        } else {
            // With three types or fewer they are in words 2 to 4, and unused places hold 0.
            for (int i = 0; i < kTypesInMessage; ++i)
                if (const Atom atom = static_cast<Atom>(message.data.l[2 + i]))
                    if (char* name = XGetAtomName(system_.display(), atom)) {
                        drag.types.emplace_back(name);
                        XFree(name);
                    }
        }
        // Replaces whatever an earlier drag left for this window, including one that never sent a
        // leave. Nothing is delivered yet: the window first hears of the drag with its first
        // position.
        incoming_[id] = std::move(drag);
        return;
    }
    auto found = incoming_.find(id);
    // Position, leave and drop count only after an enter from the same source.
    if (found == incoming_.end() || found->second.source != source)
        return;
    Incoming& drag = found->second;
    WindowEvent out;
    out.dragTypes = drag.types;
    if (message.message_type == position_) {
        // Both coordinates share one word, x in the upper 16 bits and y in the lower: 19661000 is
        // 300 * 65536 + 200, the point (300, 200).
        const int rootX = static_cast<int>((message.data.l[2] >> 16) & 0xFFFF);
        const int rootY = static_cast<int>(message.data.l[2] & 0xFFFF);
        const WindowPoint origin = window.getScreenOrigin();
        // Root pixels are scaled to logical units before the window's origin, itself logical, is
        // taken off.
        drag.x = system_.toLogical(rootX) - origin.x;
        drag.y = system_.toLogical(rootY) - origin.y;
        drag.time = drag.version >= 1 ? static_cast<Time>(message.data.l[3]) : CurrentTime;
        // The source asks for one action; what else it allows is the action list, where it keeps one.
        drag.allowed = operationFor(static_cast<Atom>(message.data.l[4]));
        X11ErrorTrap trap(system_.display());
        for (const Atom action : readX11Atoms(system_.display(), source, actionList_, kMaxActionsInList))
            drag.allowed |= operationFor(action);
        offerPosition(window, drag);
        return;
    }
    if (message.message_type == leave_) {
        // Copied first, because erasing the entry ends the life of `drag`. A window that was never
        // told of the drag is not told that it left.
        const bool entered = drag.entered;
        incoming_.erase(found);
        if (entered) {
            out.type = WindowEvent::Type::DragLeave;
            window.deliver(out);
        }
        return;
    }
    // Drop.
    drag.time = drag.version >= 1 ? static_cast<Time>(message.data.l[2]) : CurrentTime;
    // Opens `fetch` for the handler and keeps the resting updates away from this drag.
    drag.dropping = true;
    // The answer to the last position does not carry over: the handler must call `answer` again
    // during the drop, or the source is told it failed.
    drag.answer = 0;
    out.type = WindowEvent::Type::Drop;
    out.x = drag.x;
    out.y = drag.y;
    out.dragOperations = drag.allowed;
    window.deliver(out);
    // `window` and `drag` may both be gone after the handler ran. The entry is erased in any case,
    // but the source is told only while the window still exists.
    X11Window* still = system_.findWindow(id);
    auto again = incoming_.find(id);
    if (again != incoming_.end()) {
        if (still)
            sendFinished(*still, again->second);
        incoming_.erase(again);
    }
}

// Tells the window where the drag is and sends its answer to the source. Used for real positions
// from `receive` and for repeated ones from `updateRestingDrags`, so the source gets a status for
// both.
void X11DragAndDrop::offerPosition(X11Window& window, Incoming& drag)
{
    const Window id = window.id();
    WindowEvent out;
    out.dragTypes = drag.types;
    out.type = drag.entered ? WindowEvent::Type::DragMotion : WindowEvent::Type::DragEnter;
    drag.entered = true;
    // Each event starts as refused, so a handler that does not call `answer` declines this
    // position even if it accepted the one before.
    drag.answer = 0;
    // Puts the next resting update off by a full interval, whether this position was real or
    // repeated.
    drag.heardAt = system_.loop().now();
    out.x = drag.x;
    out.y = drag.y;
    out.dragOperations = drag.allowed;
    // Sources send positions only when the pointer moves; the steady updates cover the rests between.
    if (!updateTimer_) {
        // One timer serves all windows. It starts with the first position and is stopped by
        // `updateRestingDrags` when no drag is left.
        const auto interval
            = std::chrono::duration_cast<RunLoop::Duration>(std::chrono::milliseconds(kDragUpdateIntervalMs));
        updateTimer_ = system_.loop().addTimer(interval, interval, [this] { updateRestingDrags(); });
    }
    window.deliver(out);
    // The handler may have closed the window, or the drag may have ended inside it.
    X11Window* still = system_.findWindow(id);
    // `drag` refers into `incoming_` and may dangle by now, so the entry is found afresh.
    auto again = incoming_.find(id);
    if (still && again != incoming_.end())
        sendStatus(*still, again->second);
}

void X11DragAndDrop::updateRestingDrags()
{
    const RunLoop::Duration now = system_.loop().now();
    const auto interval
        = std::chrono::duration_cast<RunLoop::Duration>(std::chrono::milliseconds(kDragUpdateIntervalMs));
    // The ids are collected first, since a delivery can change `incoming_` and so break a loop
    // over it.
    std::vector<Window> resting;
    for (const auto& [id, drag] : incoming_)
        if (drag.entered && !drag.dropping && now - drag.heardAt >= interval)
            resting.push_back(id);
    bool anyOver = false;
    for (const auto& [id, drag] : incoming_)
        anyOver = anyOver || (drag.entered && !drag.dropping);
    if (!anyOver) {
        // Clearing the id as well lets `offerPosition` start the timer again for the next drag.
        system_.loop().cancelTimer(updateTimer_);
        updateTimer_ = 0;
        return;
    }
    // Each window may close itself or end its drag while it hears the update.
    for (const Window id : resting) {
        // Checked again for each window, because the handler of an earlier one may have ended this
        // drag or closed this window.
        X11Window* window = system_.findWindow(id);
        auto found = incoming_.find(id);
        if (window && found != incoming_.end() && found->second.entered && !found->second.dropping)
            offerPosition(*window, found->second);
    }
}

// Only records the choice; it is sent once the event's delivery returns. Operations the source
// does not allow are masked out: an answer of DragMove to a source that allows only DragCopy
// becomes 0, a refusal.
void X11DragAndDrop::answer(X11Window& window, std::uint32_t operation)
{
    auto found = incoming_.find(window.id());
    if (found != incoming_.end())
        found->second.answer = operation & found->second.allowed;
}

void X11DragAndDrop::sendStatus(X11Window& window, Incoming& drag)
{
    const Atom action = actionFor(drag.answer);
    // An accepted position gives 1 | 2 = 3, a refused one 2. The zero words that follow are an
    // empty rectangle, so the source goes on sending positions inside the window.
    const long flags = (action != None ? kAcceptBit : 0) | kWantPositionsBit;
    sendX11ClientMessage(system_.display(), drag.source, drag.source, status_,
        {static_cast<long>(window.id()), flags, 0, 0, static_cast<long>(action)});
    system_.requestService();
}

// Tells the source that it may let go of the data, and which action was carried out. A refused
// drop sends flags 0 and action None.
void X11DragAndDrop::sendFinished(X11Window& window, Incoming& drag)
{
    const Atom action = actionFor(drag.answer);
    const long flags = action != None ? kAcceptBit : 0;
    sendX11ClientMessage(system_.display(), drag.source, drag.source, finished_,
        {static_cast<long>(window.id()), flags, static_cast<long>(action), 0, 0});
    system_.requestService();
}

// Works only while the window's Drop event is being delivered, and only for a type the source
// announced, spelled the same. It blocks until the source answers or the timeout passes.
std::optional<std::vector<std::uint8_t>> X11DragAndDrop::fetch(X11Window& window, const std::string& type)
{
    auto found = incoming_.find(window.id());
    if (found == incoming_.end() || !found->second.dropping
        || std::find(found->second.types.begin(), found->second.types.end(), type) == found->second.types.end())
        return std::nullopt;
    Display* display = system_.display();
    const Window id = window.id();
    const Atom target = XInternAtom(display, type.c_str(), False);
    // Clears what an earlier fetch may have left, so that only this answer can be read.
    XDeleteProperty(display, id, transfer_);
    // Uses the time from the drop message, which lets the source tell which drag the request
    // belongs to.
    XConvertSelection(display, selection_, target, transfer_, id, found->second.time);
    // The answer comes as an event; the rest of the queue waits its turn.
    bool answered = false;
    bool refused = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFetchTimeoutMs);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        // Takes just this window's SelectionNotify out of the queue, so no other event reaches a
        // handler while the drop handler is still running.
        if (XCheckTypedWindowEvent(display, id, SelectionNotify, &event)) {
            answered = true;
            refused = event.xselection.property == None;
            break;
        }
        // Our own drag's source may be the one to answer.
        if (XCheckTypedEvent(display, SelectionRequest, &event)) {
            // When the drag comes from this same program, nobody else can answer the request:
            // without this the fetch would wait for itself until the timeout.
            if (event.xselectionrequest.selection == selection_)
                serveSelection(event.xselectionrequest);
            else
                XPutBackEvent(display, &event);
            continue;
        }
        XFlush(display);
        // Sleeps until the server sends something, but at most 20 ms, so that the deadline is
        // checked regularly.
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        poll(&descriptor, 1, 20);
    }
    system_.requestService();
    if (!answered || refused)
        return std::nullopt;
    return takeX11Bytes(display, id, transfer_);
}

// ---- Source ------------------------------------------------------------------------------------------

void X11DragAndDrop::sendToTarget(Window target, Atom type, long a, long b, long c, long d)
{
    sendX11ClientMessage(system_.display(), target, target, type, {a, b, c, d, 0});
    system_.requestService();
}

// Walks down from the root through the child under the point at each level. A deeper aware window
// replaces a shallower one, and windows without the property are stepped through: a plain frame
// around an aware client gives the client. `version` is written only when a window is found.
Window X11DragAndDrop::awareWindowAt(int rootX, int rootY, int& version) const
{
    // The deepest window under the point that takes drags: a top-level of another program, or a window
    // of ours inside a host's window.
    Display* display = system_.display();
    X11ErrorTrap trap(display);
    Window found = 0;
    Window current = system_.root();
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
        int x = 0, y = 0;
        Window child = 0;
        // No child means that the walk has reached the innermost window under the point.
        if (!XTranslateCoordinates(display, system_.root(), current, rootX, rootY, &x, &y, &child) || !child)
            break;
        if (const auto aware = readX11Longs(display, child, aware_, XA_ATOM, 1); aware.size() == 1) {
            found = child;
            version = static_cast<int>(aware[0]);
        }
        current = child;
    }
    // A window that vanished during the walk makes the result unreliable, so this move counts as
    // being over no target.
    if (trap.failed())
        return 0;
    return found;
}

// Brings the target up to date with the pointer: leave to the old window and enter to the new one
// when it changed, then the position. `outgoing_` must be set.
void X11DragAndDrop::move(int rootX, int rootY, Time time)
{
    Outgoing& drag = *outgoing_;
    drag.rootX = rootX;
    drag.rootY = rootY;
    drag.time = time;
    int version = 0;
    const Window target = awareWindowAt(rootX, rootY, version);
    const long sourceId = static_cast<long>(drag.source->id());
    if (target != drag.target) {
        if (drag.target)
            sendToTarget(drag.target, leave_, sourceId, 0, 0, 0);
        drag.target = target;
        drag.targetVersion = std::min<int>(version, kProtocolVersion);
        // What the old target promised does not hold for the new one, and no answer is owed until
        // a position has been sent.
        drag.accepted = false;
        drag.acceptedAction = None;
        drag.answerOwed = false;
        if (target) {
            std::vector<Atom> types;
            for (const auto& entry : drag.entries)
                types.push_back(XInternAtom(system_.display(), entry.type.c_str(), False));
            // Both lists are written before the enter message goes out, because the target may
            // read them as soon as it gets it.
            XChangeProperty(system_.display(), drag.source->id(), typeList_, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
            std::vector<Atom> actions;
            for (std::uint32_t bit : {DragCopy, DragMove, DragLink})
                if (drag.allowed & bit)
                    actions.push_back(actionFor(bit));
            XChangeProperty(system_.display(), drag.source->id(), actionList_, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(actions.data()), static_cast<int>(actions.size()));
            // Version 5 gives 5 << 24 = 0x05000000. With four types or more the lowest bit is set
            // too, and the target reads the list instead of the three words.
            long flags = static_cast<long>(drag.targetVersion) << 24;
            if (types.size() > kTypesInMessage)
                flags |= kMoreTypesBit;
            X11MessageWords words{sourceId, flags, 0, 0, 0};
            for (std::size_t i = 0; i < types.size() && i < kTypesInMessage; ++i)
                words[2 + i] = static_cast<long>(types[i]);
            sendX11ClientMessage(system_.display(), target, target, enter_, words);
        }
    }
    if (!target)
        return;
    const long packedPoint = (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF);
    // The position can ask for only one action, the first allowed in the order of `actionFor`. The
    // target finds the others in the action list.
    const long action = static_cast<long>(actionFor(drag.allowed));
    sendX11ClientMessage(
        system_.display(), target, target, position_, {sourceId, 0, packedPoint, static_cast<long>(time), action});
    drag.answerOwed = true;
    system_.requestService();
}

// Hands the dragged data to whoever converts the drag selection, reached from `handle` and from
// the wait in `fetch`. `stored` stays None, a refusal, when no drag runs or no entry has the type.
void X11DragAndDrop::serveSelection(const XSelectionRequestEvent& request)
{
    Atom stored = None;
    const Atom property = x11RequestedProperty(request);
    X11ErrorTrap trap(system_.display());
    if (outgoing_) {
        if (request.target == targets_) {
            std::vector<Atom> types{targets_};
            for (const auto& entry : outgoing_->entries)
                types.push_back(XInternAtom(system_.display(), entry.type.c_str(), False));
            XChangeProperty(system_.display(), request.requestor, property, XA_ATOM, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
            stored = property;
        } else {
            // The first entry of a type wins, and later ones with the same name are never sent.
            for (const auto& entry : outgoing_->entries)
                if (XInternAtom(system_.display(), entry.type.c_str(), False) == request.target) {
                    XChangeProperty(system_.display(), request.requestor, property, request.target, 8, PropModeReplace,
                        entry.bytes.data(), static_cast<int>(entry.bytes.size()));
                    stored = property;
                    break;
                }
        }
    }
    answerX11SelectionRequest(system_.display(), request, stored);
    trap.failed();
}

// Blocks until the drag is over and returns the operation the target carried out, or 0 when it was
// refused, abandoned, not confirmed in time or could not start. Only one drag can run at a time,
// so a call made from inside another returns 0 at once.
std::uint32_t X11DragAndDrop::run(X11Window& source, std::vector<WindowSystem::ClipboardEntry> entries,
    std::uint32_t allowedOperations, const WindowSystem::DragFeedback& feedback)
{
    if (outgoing_ || source.isGone() || entries.empty() || allowedOperations == 0)
        return 0;
    Display* display = system_.display();
    const Window id = source.id();
    // Targets fetch the data through this selection, so without owning it there is nothing to
    // drop. The server does not report a failed claim, hence the question that follows.
    XSetSelectionOwner(display, selection_, id, system_.lastEventTime());
    if (XGetSelectionOwner(display, selection_) != id)
        return 0;
    // The drag lasts while the button that started it is held; the grab sends us the pointer wherever
    // it goes.
    if (XGrabPointer(display, id, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None,
            None, CurrentTime)
        != GrabSuccess)
        return 0;
    Outgoing drag;
    drag.source = &source;
    drag.entries = std::move(entries);
    drag.allowed = allowedOperations;
    X11DragImage image(system_, feedback.image, feedback.hotSpot);
    drag.image = &image;
    drag.moved = &feedback.moved;
    // `drag` and `image` live on this stack frame, so `outgoing_` must be cleared before
    // returning.
    outgoing_ = &drag;
    // Stops locking once the connection is gone. Handlers run inside each pump of events, so it is
    // tested again before the display is used.
    std::weak_ptr<Display*> connection = system_.connectionToken();

    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    // The button may have come up before the grab took hold, and that release would never reach
    // us. If none is down now, the drag starts out as released.
    XQueryPointer(display, system_.root(), &root, &child, &rootX, &rootY, &x, &y, &mask);
    drag.pointerX = rootX;
    drag.pointerY = rootY;
    const WindowPoint began{rootX, rootY};
    if (mask & (Button1Mask | Button2Mask | Button3Mask)) {
        image.follow(rootX, rootY);
        // Finds the target under the starting point at once, so that a release without any motion
        // still has one.
        move(rootX, rootY, system_.lastEventTime());
    } else
        drag.released = true;
    // A host that is closing down asks nested loops to end: the drag is then abandoned as though the target
    // had refused it, so nothing is dropped and the pump returns to the host.
    const std::uint64_t mark = system_.loop().nestedLoopMark();
    while (!drag.released && connection.lock() && system_.findWindow(id)) {
        if (system_.loop().nestedLoopsEndRequestedSince(mark)) {
            // Sends the code below down the leave path, even if the target had accepted the last
            // position.
            drag.accepted = false;
            break;
        }
        system_.processEvents(20);
    }

    // Let go before the target has answered the last position: its answer, not the one before, says whether
    // the drop is taken (a slow target, or a loaded machine, must not lose a drop).
    if (drag.released && drag.target && drag.answerOwed && connection.lock())
        waitFor(system_, kStatusTimeoutMs, [&] { return !drag.answerOwed || !connection.lock(); });
    std::uint32_t result = 0;
    if (drag.target && connection.lock()) {
        if (drag.accepted) {
            // The drop is taken: the picture goes now, however long the target then takes over the data.
            image.remove();
            sendToTarget(drag.target, drop_, static_cast<long>(id), 0, static_cast<long>(drag.time), 0);
            // `outgoing_` is still set here, so the target's requests for the data are served
            // while this waits.
            waitFor(system_, kFinishTimeoutMs, [&] { return drag.finished || !connection.lock(); });
            // An action outside the allowed set gives 0, and so does a target that did not report
            // in time.
            if (drag.finished && drag.finishedAccepted)
                result = operationFor(drag.finishedAction) & drag.allowed;
        } else {
            sendToTarget(drag.target, leave_, static_cast<long>(id), 0, 0, 0);
        }
    }
    // From here on pointer and key events go to the windows again, and requests for the dragged
    // data are refused.
    outgoing_ = nullptr;
    if (connection.lock()) {
        system_.endPointerGrab();
        // Given up at the newest time we have heard, not the server's present: a later time would make the
        // server refuse the next drag's claim when that drag begins from an event we have heard but that
        // is older than the present.
        if (system_.findWindow(id))
            XSetSelectionOwner(display, selection_, None, system_.lastEventTime());
        system_.requestService();
    }
    // The picture travels only if it is still shown; an accepted drop has already removed it, even
    // if it then came to nothing.
    if (result == 0 && feedback.slideBack && image.isShown() && connection.lock())
        slideBack(image, {drag.pointerX, drag.pointerY}, began);
    return result;
}

// Moves the picture from where the drag ended to where it began. Each point comes from the time
// elapsed, not from a count of steps, so a slow loop makes larger jumps instead of taking longer.
void X11DragAndDrop::slideBack(X11DragImage& image, WindowPoint from, WindowPoint to)
{
    // The pointer is free again while the picture travels: the loop keeps running, and the windows have
    // their input back.
    std::weak_ptr<Display*> connection = system_.connectionToken();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto elapsed
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= kDragSlideBackMs || !connection.lock())
            break;
        const WindowPoint at = dragSlideBackPoint(from, to, static_cast<int>(elapsed));
        image.follow(at.x, at.y);
        system_.processEvents(kDragSlideBackStepMs);
    }
    if (connection.lock()) {
        // The last step in the loop was taken before the full time had passed, so the picture is
        // set on its end point before it goes.
        image.follow(to.x, to.y);
        image.remove();
    }
}

} // namespace Platform
