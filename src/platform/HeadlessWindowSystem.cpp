/*
 * Plays the part of the screen, the user and the system dialogs for windows that exist only in
 * memory. Input made here is completed by `prepare` and then either queued on the run loop or
 * delivered at once; both ways find the window by handle at the moment of delivery, so a window
 * closed meanwhile is skipped. The stack runs from bottom to top and decides which window lies
 * under the pointer. Drags and modal questions follow a script set beforehand. Waiting is done by
 * pumping the run loop, whose clock also times double clicks.
 */
#include "platform/HeadlessWindowSystem.h"

#include "platform/DragTiming.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace Platform {

namespace {

// Reported by `getFrameExtents` until `setFrameExtents` replaces them. Kinds without an entry get
// a default FrameExtents.
constexpr FrameExtents kTitledExtents{1, 1, 22, 1};
constexpr FrameExtents kPanelExtents{1, 1, 16, 1};

/// A cursor is only a description here; tests look at which one a window shows.
class HeadlessCursor final : public CursorImage {
public:
    explicit HeadlessCursor(StandardCursor shape)
        : shape(shape)
    {
    }
    // Copies the pixels, so the caller's array may go afterwards. In the initialisers `width` and
    // `height` mean the parameters, which matters because `pixels` is initialised before the
    // members of those names. The cast makes the product a size_t, beyond the range of int.
    HeadlessCursor(const std::uint32_t* argb, int width, int height, int hotX, int hotY)
        : isStandard(false)
        , pixels(argb, argb + static_cast<std::size_t>(width) * height)
        , width(width)
        , height(height)
        , hotX(hotX)
        , hotY(hotY)
    {
    }

    bool isStandard = true;
    StandardCursor shape = StandardCursor::Arrow;
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
};

// Uses the loop's own clock, so click timing follows the time that the loop is given. Fractions of
// a millisecond are cut off.
long long loopMilliseconds(const RunLoop& loop)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(loop.now()).count();
}

// Lists the types whose coordinates move the pointer in `prepare`. Others, DragLeave among them,
// leave it where it is.
bool isPointerEvent(WindowEvent::Type type)
{
    switch (type) {
    case WindowEvent::Type::Enter:
    case WindowEvent::Type::ButtonDown:
    case WindowEvent::Type::ButtonUp:
    case WindowEvent::Type::Motion:
    case WindowEvent::Type::Wheel:
    case WindowEvent::Type::DragEnter:
    case WindowEvent::Type::DragMotion:
    case WindowEvent::Type::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

HeadlessWindowSystem::HeadlessWindowSystem(RunLoop& loop)
    : loop_(loop)
{
    ScreenInfo screen;
    screen.bounds = {0, 0, kDefaultScreenWidth, kDefaultScreenHeight};
    screen.workArea = screen.bounds;
    screen.refreshRateHz = kDefaultRefreshRateHz;
    screens_.push_back(screen);
    extents_[NativeWindow::Kind::Titled] = kTitledExtents;
    extents_[NativeWindow::Kind::Panel] = kPanelExtents;
}

// Withdraws the installed system only if it is this one, so destroying a second instance does not
// disturb the first.
HeadlessWindowSystem::~HeadlessWindowSystem()
{
    // Windows that outlive the system keep a reference to it; they must be gone first.
    if (WindowSystem::get() == this)
        WindowSystem::install(nullptr);
}

std::unique_ptr<NativeWindow> HeadlessWindowSystem::createWindow(const NativeWindow::Options& options)
{
    // A child is made only inside a window that this system knows. The constructor registers the
    // new window, so nothing more is done here.
    if (options.kind == NativeWindow::Kind::Child && !findWindow(options.parentHandle))
        return nullptr;
    return std::make_unique<HeadlessWindow>(*this, options, nextHandle_++);
}

void HeadlessWindowSystem::windowCreated(HeadlessWindow* window)
{
    windows_[window->getHandle()] = window;
    stack_.push_back(window);
}

// The window leaves the lists before its children are told, and focus is dropped without a
// FocusOut, as there is nobody left to receive it. The children's events are queued, so no handler
// can change the stack during the loop.
void HeadlessWindowSystem::windowDestroyed(HeadlessWindow* window)
{
    windows_.erase(window->getHandle());
    std::erase(stack_, window);
    if (focus_ == window)
        focus_ = nullptr;
    // A window embedded in this one loses its home, as when a host destroys its editor window first.
    for (auto* child : stack_) {
        if (child->getKind() == NativeWindow::Kind::Child && child->getParentHandle() == window->getHandle()) {
            WindowEvent gone;
            gone.type = WindowEvent::Type::ParentDestroyed;
            queue(child->getHandle(), gone);
        }
    }
}

HeadlessWindow* HeadlessWindowSystem::findWindow(std::uintptr_t handle) const
{
    const auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second;
}

// Searches from the top of the stack down and compares in screen coordinates, since a child's own
// rectangle is relative to its parent.
NativeWindow* HeadlessWindowSystem::windowAt(WindowPoint point) const
{
    // Children lie above their parents, so the stack's own order decides among windows that overlap,
    // except that a child is only reachable through a parent that is on screen.
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        HeadlessWindow* window = *it;
        if (!window->isViewable())
            continue;
        const WindowPoint origin = window->getScreenOrigin();
        const WindowRect rect = window->getRect();
        if (WindowRect{origin.x, origin.y, rect.width, rect.height}.contains(point.x, point.y))
            return window;
    }
    return nullptr;
}

// Moves the window to the top and then its direct children, in their former order. With the stack
// A, a1, B, a2 from the bottom, where a1 and a2 are children of A, raising A gives B, A, a1, a2.
// The children are collected first because moving them changes the stack being walked.
void HeadlessWindowSystem::raiseWindow(HeadlessWindow* window)
{
    std::erase(stack_, window);
    stack_.push_back(window);
    // Children of the raised window stay on top of it.
    std::vector<HeadlessWindow*> children;
    for (auto* other : stack_)
        if (other->getKind() == NativeWindow::Kind::Child && other->getParentHandle() == window->getHandle())
            children.push_back(other);
    for (auto* child : children) {
        std::erase(stack_, child);
        stack_.push_back(child);
    }
}

void HeadlessWindowSystem::lowerWindow(HeadlessWindow* window)
{
    std::erase(stack_, window);
    stack_.insert(stack_.begin(), window);
}

// FocusOut is queued before FocusIn, but `focus_` changes at once, so `hasFocus` is already right
// when either handler runs. Null takes the focus from everyone; focusing the same window again
// queues nothing.
void HeadlessWindowSystem::focusWindow(HeadlessWindow* window)
{
    if (focus_ == window)
        return;
    if (focus_) {
        WindowEvent out;
        out.type = WindowEvent::Type::FocusOut;
        queue(focus_->getHandle(), out);
    }
    focus_ = window;
    if (focus_) {
        WindowEvent in;
        in.type = WindowEvent::Type::FocusIn;
        queue(focus_->getHandle(), in);
    }
}

// The task captures the handle and its own copy of the event; the window is looked up only when
// the task runs.
void HeadlessWindowSystem::queue(std::uintptr_t handle, WindowEvent event)
{
    loop_.post([this, handle, event = std::move(event)] { deliver(handle, event); });
}

void HeadlessWindowSystem::deliver(std::uintptr_t handle, const WindowEvent& event)
{
    if (HeadlessWindow* window = findWindow(handle))
        window->deliver(event);
}

void HeadlessWindowSystem::prepare(NativeWindow& window, WindowEvent& event)
{
    // An event that names no modifiers gets those currently held; explicit ones are kept.
    if (event.modifiers == 0)
        event.modifiers = modifiers_;
    if (isPointerEvent(event.type)) {
        const WindowPoint origin = window.getScreenOrigin();
        // The pointer moves when the event is prepared, so for a posted event it is already there
        // before the handler runs.
        pointer_ = {origin.x + event.x, origin.y + event.y};
    }
    if (event.type == WindowEvent::Type::ButtonDown && event.clickCount == 0) {
        const long long nowMs = loopMilliseconds(loop_);
        // A press continues the series when window and button are the same and it is close enough
        // in time and on each axis to the press before it, not to the first one. Three quick
        // presses therefore count 1, 2, 3. A press that brings its own count skips this block and
        // is not remembered.
        const bool continues = lastPress_.window == window.getHandle() && lastPress_.button == event.button
            && nowMs - lastPress_.timeMs <= kDoubleClickMs
            && std::abs(lastPress_.at.x - event.x) <= kDoubleClickDistance
            && std::abs(lastPress_.at.y - event.y) <= kDoubleClickDistance;
        event.clickCount = continues ? lastPress_.clickCount + 1 : 1;
        lastPress_ = {window.getHandle(), event.button, event.clickCount, {event.x, event.y}, nowMs};
    }
}

// The event takes its place behind what the loop already holds; the handler has not run when this
// returns.
void HeadlessWindowSystem::post(NativeWindow& window, WindowEvent event)
{
    prepare(window, event);
    queue(window.getHandle(), std::move(event));
}

// The handler runs before this returns and may destroy the window, so `window` should not be used
// after the call without looking it up again.
void HeadlessWindowSystem::send(NativeWindow& window, WindowEvent event)
{
    prepare(window, event);
    deliver(window.getHandle(), event);
}

void HeadlessWindowSystem::click(NativeWindow& window, int x, int y, std::uint8_t button, std::uint32_t modifiers)
{
    WindowEvent press;
    press.type = WindowEvent::Type::ButtonDown;
    press.x = x;
    press.y = y;
    press.button = button;
    press.modifiers = modifiers;
    post(window, press);
    // `post` took a copy, so the click count filled in by `prepare` is not in `press` and the
    // release starts from the values set above.
    WindowEvent release = press;
    release.type = WindowEvent::Type::ButtonUp;
    release.clickCount = 0;
    post(window, release);
}

void HeadlessWindowSystem::typeKey(NativeWindow& window, std::uint16_t character, std::uint32_t modifiers)
{
    WindowEvent down;
    down.type = WindowEvent::Type::KeyDown;
    down.character = character;
    down.modifiers = modifiers;
    // Text accompanies only printable ASCII typed without Command or Control: 97 gives "a", while
    // 13 gives a key event with no text. The KeyUp never carries text.
    if (character >= 32 && character < 127 && (modifiers & (ModifierCommand | ModifierControl)) == 0)
        down.text = std::string(1, static_cast<char>(character));
    post(window, down);
    WindowEvent up = down;
    up.type = WindowEvent::Type::KeyUp;
    up.text.clear();
    post(window, up);
}

// Writes the rectangle directly instead of calling `setRect`: a geometry event is queued even if
// nothing changed, and no expose follows. A window this system does not know is ignored.
void HeadlessWindowSystem::moveByUser(NativeWindow& window, const WindowRect& rect)
{
    auto* headless = findWindow(window.getHandle());
    if (!headless)
        return;
    headless->rect_ = rect;
    headless->resizeSurface();
    queue(window.getHandle(), WindowEvent::geometry(rect));
}

void HeadlessWindowSystem::requestClose(NativeWindow& window)
{
    WindowEvent close;
    close.type = WindowEvent::Type::CloseRequest;
    queue(window.getHandle(), close);
}

// Leaves the window's rectangle alone and resizes its surface: 200 by 100 at scale 2 becomes 400
// by 200 pixels. This happens before the event is queued, so the handler can draw at the new size.
void HeadlessWindowSystem::setScaleFactor(NativeWindow& window, float scale)
{
    auto* headless = findWindow(window.getHandle());
    if (!headless || headless->scale_ == scale)
        return;
    headless->scale_ = scale;
    headless->resizeSurface();
    WindowEvent changed;
    changed.type = WindowEvent::Type::ScaleChanged;
    queue(window.getHandle(), changed);
}

void HeadlessWindowSystem::setScreens(std::vector<ScreenInfo> screens)
{
    // An empty list is ignored, which keeps at least the screen made by the constructor.
    if (!screens.empty())
        screens_ = std::move(screens);
}

void HeadlessWindowSystem::setFrameExtents(NativeWindow::Kind kind, FrameExtents extents) { extents_[kind] = extents; }

FrameExtents HeadlessWindowSystem::getFrameExtents(NativeWindow::Kind kind) const
{
    const auto found = extents_.find(kind);
    return found == extents_.end() ? FrameExtents{} : found->second;
}

std::shared_ptr<CursorImage> HeadlessWindowSystem::createStandardCursor(StandardCursor shape)
{
    ++cursorsMade_;
    return std::make_shared<HeadlessCursor>(shape);
}

std::shared_ptr<CursorImage> HeadlessWindowSystem::createCursor(
    const std::uint32_t* argb, int width, int height, int hotX, int hotY)
{
    // Refused requests return before the counter, so `cursorsMade_` counts only cursors that
    // exist.
    if (!argb || width <= 0 || height <= 0)
        return nullptr;
    ++cursorsMade_;
    return std::make_shared<HeadlessCursor>(argb, width, height, hotX, hotY);
}

// Replaces all the entries, including types that the new list does not offer.
bool HeadlessWindowSystem::setClipboard(std::vector<ClipboardEntry> entries)
{
    clipboard_ = std::move(entries);
    return true;
}

std::optional<std::vector<std::uint8_t>> HeadlessWindowSystem::getClipboard(const std::string& type)
{
    for (const auto& entry : clipboard_)
        if (entry.type == type)
            return entry.bytes;
    return std::nullopt;
}

// Runs the whole drag before returning: it records the offer, follows the scripted path, rests,
// drops, and slides the picture back if nothing took it. Handlers run in between and may close
// windows, which is why windows are looked up again by handle at each stage. The result holds only
// operations in `allowedOperations`.
std::uint32_t HeadlessWindowSystem::runDrag(
    NativeWindow&, std::vector<ClipboardEntry> entries, std::uint32_t allowedOperations, const DragFeedback& feedback)
{
    Drag drag;
    drag.entries = std::move(entries);
    drag.allowedOperations = allowedOperations;
    const PixelBlock& image = feedback.image;
    if (image.pixels && image.width > 0 && image.height > 0) {
        drag.imageWidth = image.width;
        drag.imageHeight = image.height;
        for (int y = 0; y < image.height; ++y) {
            // Rows start `strideWords` apart but are stored without gaps: with a stride of 8 and a
            // width of 6, words 0 to 5 and 8 to 13 are copied.
            const std::uint32_t* row = image.pixels + static_cast<std::ptrdiff_t>(y) * image.strideWords;
            drag.image.insert(drag.image.end(), row, row + image.width);
        }
    }
    drag.hotSpot = feedback.hotSpot;
    // Stored before the first handler is called; `drag` has been moved from, so the code below
    // reads `lastDrag_`.
    lastDrag_ = std::move(drag);
    std::vector<std::string> types;
    for (const auto& entry : lastDrag_->entries)
        types.push_back(entry.type);

    // The window of ours that the drag is over, by handle: a handler may close it.
    std::uintptr_t over = 0;
    // Sends at once, so the caller can read the window's answer on the next line. The coordinates
    // come from `pointer_`, so preparing the event leaves the pointer in place.
    auto heard = [&](HeadlessWindow& window, WindowEvent::Type type) {
        WindowEvent event;
        event.type = type;
        const WindowPoint origin = window.getScreenOrigin();
        event.x = pointer_.x - origin.x;
        event.y = pointer_.y - origin.y;
        event.dragTypes = types;
        event.dragOperations = allowedOperations;
        send(window, event);
    };
    auto offer = [&] {
        auto* under = static_cast<HeadlessWindow*>(windowAt(pointer_));
        // A window takes part only if it accepts at least one offered type. If the topmost one
        // does not, the drag is over nothing, even when a window beneath would accept it.
        const bool takes = under && std::any_of(types.begin(), types.end(), [&](const std::string& type) {
            const auto& accepted = under->getDropTypes();
            return std::find(accepted.begin(), accepted.end(), type) != accepted.end();
        });
        const std::uintptr_t now = takes ? under->getHandle() : 0;
        if (now != over) {
            // The old window hears that the drag left before the new one hears that it entered.
            // `over` is looked up again afterwards, because the first handler may have closed the
            // second window.
            if (HeadlessWindow* left = findWindow(over))
                heard(*left, WindowEvent::Type::DragLeave);
            over = now;
            if (HeadlessWindow* entered = findWindow(over)) {
                // Clears the answer of an earlier drag, so silence from the handler means refusal.
                entered->answerDrag(0);
                heard(*entered, WindowEvent::Type::DragEnter);
            }
        } else if (HeadlessWindow* still = findWindow(over)) {
            heard(*still, WindowEvent::Type::DragMotion);
        }
    };
    const WindowPoint began = pointer_;
    for (const WindowPoint point : dragPath_) {
        pointer_ = point;
        if (feedback.moved)
            feedback.moved(point);
        offer();
    }
    // A resting pointer moves nothing, but the window under it keeps hearing the drag.
    for (int rested = 0; rested + kDragUpdateIntervalMs <= dragRestMs_; rested += kDragUpdateIntervalMs) {
        // With an interval of 50 and a rest of 120, this runs twice and the line after the loop
        // passes the remaining 20. Time passes even when the drag is over no window.
        letTimePass(kDragUpdateIntervalMs);
        if (findWindow(over))
            offer();
    }
    letTimePass(dragRestMs_ % kDragUpdateIntervalMs);

    std::uint32_t performed = 0;
    if (HeadlessWindow* target = findWindow(over)) {
        // A window that agreed to none of the allowed operations gets DragLeave instead of Drop,
        // and the result stays 0.
        if (target->getDragAnswer() & allowedOperations) {
            // Set before the event so that the Drop handler can fetch the data.
            target->setDropData(lastDrag_->entries);
            heard(*target, WindowEvent::Type::Drop);
            // The handler may have closed the window while dropping; then no operation is
            // reported.
            if (HeadlessWindow* still = findWindow(over))
                performed = still->getDragAnswer() & allowedOperations;
        } else {
            heard(*target, WindowEvent::Type::DragLeave);
        }
    } else {
        // Over none of our windows, the scripted result stands in for the answer of another
        // program.
        performed = dragResult_ & allowedOperations;
    }
    if (performed == 0 && feedback.slideBack && !lastDrag_->image.empty()) {
        const WindowPoint released = pointer_;
        int elapsed = 0;
        while (elapsed < kDragSlideBackMs) {
            // The last step is shortened to end exactly on time: a slide of 250 in steps of 100
            // goes 100, 100, 50.
            const int step = std::min(kDragSlideBackStepMs, kDragSlideBackMs - elapsed);
            letTimePass(step);
            elapsed += step;
            lastDrag_->slideBack.push_back(dragSlideBackPoint(released, began, elapsed));
        }
        lastDrag_->pictureShownAfterReleaseMs = elapsed;
    }
    return performed;
}

// Repeats because `processEvents` stops at the next timer, which may come before the end. Adding
// 999 microseconds rounds the remainder up: 300 microseconds left become a wait of 1 millisecond,
// where cutting off would ask for 0.
void HeadlessWindowSystem::letTimePass(int milliseconds)
{
    const RunLoop::Duration end
        = loop_.now() + std::chrono::duration_cast<RunLoop::Duration>(std::chrono::milliseconds(milliseconds));
    while (loop_.now() < end)
        processEvents(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - loop_.now() + std::chrono::microseconds(999))
                .count()));
}

// Records every request, then takes the scripted answers in order, each once. With the script used
// up, the answer is a default ModalAnswer; the return value is true either way.
bool HeadlessWindowSystem::answerModal(const ModalRequest& request, ModalAnswer& answer)
{
    asked_.push_back(request);
    if (script_.empty()) {
        answer = ModalAnswer{};
        return true;
    }
    answer = std::move(script_.front());
    script_.pop_front();
    return true;
}

void HeadlessWindowSystem::processEvents(int timeoutMs)
{
    // Time passes only as far as the next timer, so a modal loop waiting for a timer sees it fire
    // without the clock running past it.
    auto skip = std::chrono::duration_cast<RunLoop::Duration>(std::chrono::milliseconds(std::max(timeoutMs, 0)));
    // A negative time is not taken as a limit. With a timeout of 100 and a timer due in 30, the
    // loop is pumped for 30. A negative timeout counts as 0.
    const auto untilTimer = loop_.timeUntilNextTimer();
    if (untilTimer >= RunLoop::Duration::zero() && untilTimer < skip)
        skip = untilTimer;
    loop_.pump(skip);
}

} // namespace Platform
