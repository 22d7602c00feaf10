/*
 * Runs an in-place layout editing mode on top of one frame. The constructor and each overlay paint
 * call updateActive(), which compares computeLive() with the current state and, on a change,
 * clears the gesture state and goes through becomeLive() or becomeNotLive(). While live, mouse and
 * key events are handled here instead of by the frame, a timer polls the hovered window, and
 * drawOverlay() paints guides, selection marks and the rubber band. These parts share raw Window
 * pointers such as selection_ and hoverWindow_, so notifyWindowRemoved() has to run before a
 * removed window's memory goes away.
 */
#include "ui/design/DesignSession.h"

#include "base/ConfigFile.h"
#include "base/SimpleTimer.h"
#include "controller/BoolParamConfigFile.h"
#include "controller/Param.h"
#include "ui/core/Canvas.h"
#include "ui/core/Cursor.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"
#include "ui/design/DesignAid.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/draw/Image.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/Keyboard.h"

#include <algorithm>

namespace UI {

namespace {

constexpr int kHoverIntervalMs = 100;
// Colours are packed as alpha, red, green, blue from the top byte down, so kRed is a full alpha
// byte followed by a full red byte.
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kCyan = 0xFF00FFFF;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBandColor = 0xFFC8C8C8;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint8_t kLineAlpha = 136;
constexpr std::uint8_t kBandLabelAlpha = 136;
// Handles reach this far to both sides of their centre. Rect edges are inclusive, so a centre at 9
// covers 7 to 11, five pixels.
constexpr int kHandleHalf = 2;

// Indexed by the numeric value of the current prompt in updateStatusText(), so the order here must
// match the Prompt enumerators. Kinds past the end of this table, such as PlaceWindow, get text
// built from runtime values instead.
const char* const kPromptTexts[] = {
    "Align to minimum (L)eft, (R)ight, (T)op, (B)ottom, (W)idth, (H)eight, (V)ertical center, or horizontal "
    "(C)enter?",
    "Align to maximum (L)eft, (R)ight, (T)op, (B)ottom, (W)idth, (H)eight, (V)ertical center, or horizontal "
    "(C)enter?",
    "Space windows evenly (H)orizontally, evenly (V)ertically, by a specific (X) value, or by a specific (Y) "
    "value?",
    "Enter the desired horizontal space between windows.",
    "Enter the desired vertical space between windows.",
};

} // namespace

DesignSession::DesignSession(Frame& frame)
    : Design(frame)
{
    // Comes first because readSettings() below and aidVisible() later both read through this
    // object.
    settings_ = std::make_shared<Util::ConfigFile>(Canvas::kPreferencesDomain);
    // The proxy holds the mouse while a gesture runs, so no window of the frame sees the drag.
    mouseProxy_ = new Window(&frame, nullptr, kMouseProxyName);
    mouseProxy_->setDynamicLayout(Window::DynamicLayout::Internal);
    mouseProxy_->hide();
    // The settings must be loaded before updateActive(), since computeLive() tests prevented_ and
    // disabled_.
    readSettings();
    updateActive();
}

DesignSession::~DesignSession()
{
    // The timer callback captures this, so it goes before anything it could touch. aidVisible_ was
    // built with a raw pointer to settings_, and resetting it in the body guarantees that it is
    // destroyed while that object is still held.
    hoverTimer_.reset();
    hostWindow_.reset();
    aidVisible_.reset();
}

DesignSession* DesignSession::of(Frame* frame)
{
    // Gives null for a null frame, for a frame without a design object, and for one whose design
    // is of another type.
    return frame ? dynamic_cast<DesignSession*>(frame->getDesign()) : nullptr;
}

Controller::BoolParamConfigFile& DesignSession::aidVisible()
{
    // Made when design mode first needs it: a frame that never takes part must not write the setting back
    // each time it goes, and most frames are popups and tooltips that never do.
    if (!aidVisible_)
        aidVisible_ = std::make_unique<Controller::BoolParamConfigFile>(true, settings_.get(), kAidVisibleKey, false);
    return *aidVisible_;
}

void DesignSession::readSettings()
{
    // A missing prevent key leaves prevented_ false, but a missing enable key makes disabled_
    // true. With neither key stored the mode therefore stays off until enabling is set explicitly.
    prevented_ = settings_->GetBool(kPreventKey, false);
    disabled_ = !settings_->GetBool(kEnableKey, false);
}

// A rectangle given to setCaptureRect() overrides the base class answer from then on.
Rect DesignSession::getCaptureRect() const { return captureRect_ ? captureRect_.Value() : Design::getCaptureRect(); }

void DesignSession::setCaptureRect(const Rect& rect) { captureRect_ = rect; }

// ---- the live test --------------------------------------------------------------------------------

bool DesignSession::hostAllowsDesign() const
{
    // Needs a canvas that permits design mode, a host window and a native view. becomeLive()
    // relies on this test having passed when it uses the canvas without a null check.
    Frame& frame = getFrame();
    Canvas* canvas = frame.getCanvas();
    if (!canvas || !canvas->runtimeDesignAllowed)
        return false;
    Native::HostWindow* host = frame.getHostWindow();
    if (!host || !frame.getNativeView())
        return false;
    if (host->isShowing())
        return true;
    // A view embedded in the host application's own window counts as shown.
    const auto* base = dynamic_cast<const Native::HostWindowBase*>(host);
    // Reached when the host does not report itself as showing. A host of some other class fails
    // the cast and counts as not shown.
    return base && !base->ownsWindow();
}

bool DesignSession::computeLive() const
{
    // These three switches win over everything below: neither Caps Lock nor the aid's force flag
    // can turn the mode on while one of them is set. updateActive() repeats the same test to tell
    // becomeNotLive() why the mode ended.
    if (prevented_ || disabled_ || isRuntimeDesignDisabled())
        return false;
    // The lock's own state, not that of the last event we saw: it is often pressed while another program
    // has the keyboard. Unknown counts as off.
    const checked_value<bool> capsLock = Keyboard::queryCapsLock();
    const bool wanted = (capsLock.IsValid() && capsLock.Value()) || (aid_ && aid_->isForceDesignMode());
    return wanted && hostAllowsDesign();
}

void DesignSession::updateActive()
{
    const bool live = computeLive();
    // Without a change nothing is reset or repainted, which is what makes it possible to call this
    // at the start of each overlay paint without losing the selection or a running drag.
    if (live == isLive())
        return;
    setLive(live);

    // Invalidate before clearing: the band's area comes from the two points reset below, and the
    // loop over selection_ needs the windows still listed to repaint their marks.
    invalidateRubberBand();
    bandAnchor_ = {};
    bandCurrent_ = {};
    for (Window* window : selection_)
        invalidateWindowMarks(window);
    selection_.clear();
    notifySelectionChanged();
    dragOrigin_ = {};
    dragHandle_ = kHandleNone;
    endPrompt();

    // becomeNotLive() gets true when the mode ended through the live conditions, such as Caps Lock
    // going off, and false when it was prevented or disabled outright.
    if (live)
        becomeLive();
    else
        becomeNotLive(!(prevented_ || disabled_ || isRuntimeDesignDisabled()));

    Frame& frame = getFrame();
    // A gesture cut short may have left the proxy holding the mouse. Without this release the
    // frame's windows would go on missing mouse events after the mode has ended.
    if (!live && frame.getCaptureWindow() == mouseProxy_)
        frame.clearCaptureWindow();
    for (Window* window : selection_)
        invalidateWindowMarks(window);
    invalidateGuides();
    invalidateMeasureArea(true);
    invalidateCrosshair();
    if (guideImage_)
        frame.invalidate(guideImage_->getBounds(), false);
}

void DesignSession::becomeLive()
{
    Frame& frame = getFrame();
    Canvas* canvas = frame.getCanvas();

    // The one-pixel window's own frame must not come alive while it is being made.
    const bool allowed = canvas->runtimeDesignAllowed;
    // hostAllowsDesign() reads this flag, so clearing it keeps any session on this canvas that is
    // tested during the creation below from going live. The previous value is put back afterwards.
    canvas->runtimeDesignAllowed = false;
    hostWindow_.reset();
    hostWindow_ = Native::createHostWindow(canvas, kHostWindowName, nullptr, nullptr);
    if (hostWindow_) {
        hostWindow_->createPopup(
            nullptr, String("Dynamic Layout"), Rect(1, 1, 1, 1), Native::HostWindow::PopupOptions{});
        if (Frame* pixelFrame = hostWindow_->getFrame()) {
            pixelFrame->setPaintEnabled(true);
            // Must be set before the canvas flag is restored. From then on this is what keeps the
            // pixel window's frame out of design mode, as computeLive() checks it directly.
            pixelFrame->setRuntimeDesignDisabled(true);
        }
    }
    canvas->runtimeDesignAllowed = allowed;
    if (hostWindow_) {
        const Point origin = frame.getScreenOrigin();
        const Size own = hostWindow_->getFrame() ? hostWindow_->getFrame()->getSize() : Size(1, 1);
        // Places the little window directly under the frame's bottom left corner. A frame at (100,
        // 50) that is 300 high puts it at (100, 350).
        hostWindow_->setFrameRect(origin.x, origin.y + frame.getSize().height, own.width, own.height);
        hostWindow_->show(false);
        if (auto* base = dynamic_cast<Native::HostWindowBase*>(hostWindow_.get()))
            base->bringToFront(true, true);
    }

    updateStatusText();
    // The aid is kept in aid_ when the mode ends, so a later activation reuses it and just points
    // it at this frame again.
    if (!aid_)
        aid_ = canvas->showDesignAid();
    if (aid_) {
        aid_->setLiveFrame(&frame);
        if (aidVisible().Get())
            aid_->open();
        else
            aid_->hideAid();
        aid_->syncPropertyEditor();
        // Repeated because setStatus() forwards text to the aid only if there is one, and on the
        // first activation the earlier call ran before aid_ was set.
        updateStatusText();
    }
    // The callback uses this, so the timer must never outlive the session; becomeNotLive() and the
    // destructor both reset it.
    hoverTimer_ = std::make_unique<SimpleTimer>([this] { onHoverTimer(); }, kHoverIntervalMs,
        SimpleTimer::LockMode::Wait, std::shared_ptr<CanvasUICodeToken>());
}

void DesignSession::becomeNotLive(bool fromLiveTest)
{
    hostWindow_.reset();
    // The tools are closed only when the live test itself ended the mode, not when the mode was
    // prevented or disabled.
    if (fromLiveTest && aid_)
        aid_->closeTools();
    hoverTimer_.reset();
    Cursor().set();
}

// ---- frame hooks ----------------------------------------------------------------------------------

bool DesignSession::onMouse(int kind, Point point, std::uint32_t flags, int wheel)
{
    // Returning false leaves the event to the frame, while true claims it for design mode even if
    // the handler did nothing with it.
    if (!isLive())
        return false;
    handleMouse(kind, point);
    // Emitted after each handled event that leaves something selected, whether or not a window
    // really moved, so listeners must cope with repeated signals that carry no change.
    if (!selection_.empty())
        changed.emit();
    return true;
}

bool DesignSession::onKey(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat)
{
    if (!isLive())
        return false;
    // The window manager's own keys stay with the frame.
    if (Keyboard::isAltDown() && (key == VirtualKey::Space || key == VirtualKey::F4))
        return false;
    handleKey(type, key, repeat);
    if (!selection_.empty())
        changed.emit();
    return true;
}

void DesignSession::notifyWindowRemoved(Window* window)
{
    // The session drops its own pointers first, so slots connected to windowRemoved can query it
    // without meeting the departing window.
    forget(window);
    if (aid_) {
        aid_->forgetWindow(window);
        aid_->windowRemoved.emit(window);
    }
}

// Clears the window out of the lists, single pointers, drag and toggle maps and both history
// stacks. Any new member that stores a Window pointer needs a line here, or it will dangle once
// the window is destroyed. Null is ignored.
void DesignSession::forget(Window* window)
{
    if (window == nullptr)
        return;
    auto erase = [window](std::vector<Window*>& list) {
        // remove() gathers the entries to keep at the front and erase() cuts off the rest, so
        // repeated entries go too and a window that is not listed changes nothing.
        list.erase(std::remove(list.begin(), list.end(), window), list.end());
    };
    erase(selection_);
    erase(noSelect_);
    erase(pendingReparent_);
    if (hoverWindow_ == window)
        hoverWindow_ = nullptr;
    if (referenceWindow_ == window)
        referenceWindow_ = nullptr;
    if (bandContainer_ == window)
        bandContainer_ = nullptr;
    if (placeParent_ == window) {
        // The placement has nowhere to go any more.
        placeParent_ = nullptr;
        // Other prompts do not depend on placeParent_ and stay open.
        if (prompt_ && prompt_.Value() == static_cast<unsigned>(Prompt::PlaceWindow))
            endPrompt();
    }
    if (mouseProxy_ == window)
        mouseProxy_ = nullptr;
    dragStart_.erase(window);
    firstSeen_.erase(window);
    toggleSelection_.erase(window);
    toggleAll_.erase(window);
    // Undo and redo steps survive, but without this window, so replaying one cannot reach a window
    // that no longer exists.
    for (Snapshot& snapshot : undoStack_)
        snapshot.erase(window);
    for (Snapshot& snapshot : redoStack_)
        snapshot.erase(window);
}

// ---- session operations ---------------------------------------------------------------------------

void DesignSession::toggleDesignAidVisible()
{
    Controller::BoolParamConfigFile& visible = aidVisible();
    // The stored setting flips even when the session is not live; becomeLive() reads it to decide
    // whether to open the aid.
    Controller::SetWithGesture<bool>(visible, !visible.Get());
    if (visible.Get() && isLive()) {
        if (aid_)
            aid_->open();
        setStatus(String("Design Aid shown"));
    } else {
        if (aid_)
            aid_->hideAid();
        setStatus(String("Design Aid hidden (press H to show)"));
    }
}

void DesignSession::setGuideImage(std::shared_ptr<Image> image)
{
    // Rect takes left, right, top, bottom with inclusive edges, so a right of -1 beside a left of
    // 0 means empty. Uniting the old and new bounds repaints what the former image leaves
    // uncovered as well as the new one.
    const Rect before = guideImage_ ? guideImage_->getBounds() : Rect(0, -1, 0, -1);
    guideImage_ = std::move(image);
    const Rect after = guideImage_ ? guideImage_->getBounds() : Rect(0, -1, 0, -1);
    const Rect both = Rect::united(before, after);
    if (!both.isEmpty())
        getFrame().invalidate(both, false);
}

void DesignSession::setGuideImageAlpha(unsigned alpha)
{
    guideImageAlpha_ = static_cast<std::uint8_t>(alpha);
    // With no image set, the alpha is simply kept for the next one.
    if (guideImage_)
        getFrame().invalidate(guideImage_->getBounds(), false);
}

void DesignSession::setStatus(const String& text)
{
    statusText_ = text;
    if (aid_)
        aid_->setStatusText(text);
}

void DesignSession::updateStatusText()
{
    // A prompt takes precedence over window information, because it tells the user which input is
    // awaited. After it come the empty case, a single window, and a summary of several.
    if (prompt_) {
        const unsigned kind = prompt_.Value();
        if (kind < std::size(kPromptTexts))
            setStatus(String(kPromptTexts[kind]));
        else if (kind == static_cast<unsigned>(Prompt::PlaceWindow))
            setStatus(String("Click to place the new %1 '%2'").Arg(placeTypeName_).Arg(placeWindowName_));
        else if (kind == static_cast<unsigned>(Prompt::ChooseParent))
            setStatus(String("Select a window to use as the new parent of %1").Arg(joinWindowNames(pendingReparent_)));
        return;
    }
    if (!hoverWindow_ && selection_.empty()) {
        setStatus(String("No windows selected"));
        return;
    }
    if (hoverWindow_ || selection_.size() == 1) {
        // The hovered window wins over the selection. When nothing is hovered the selection holds
        // exactly one window here, so front() is valid.
        const Window* window = hoverWindow_ ? hoverWindow_ : selection_.front();
        const Rect& rect = window->getRect();
        setStatus(String("%1 [%2,%3 %4x%5]")
                      .Arg(window->getName())
                      .Arg(rect.left)
                      .Arg(rect.top)
                      .Arg(rect.width())
                      .Arg(rect.height()));
        return;
    }
    Rect all(0, -1, 0, -1);
    for (const Window* window : selection_)
        all = Rect::united(all, absoluteRectOf(window));
    // The union is built in frame coordinates, then shifted to be relative to the closest shared
    // ancestor. With the union's left at 120 and the ancestor at 100, the status shows 20. Without
    // a common ancestor the frame coordinates stay.
    if (const Window* ancestor = commonAncestor())
        all = all.translated(Point(-ancestor->getAbsolutePosition().x, -ancestor->getAbsolutePosition().y));
    setStatus(String("%1 windows [%2,%3 %4x%5]")
                  .Arg(static_cast<unsigned>(selection_.size()))
                  .Arg(all.left)
                  .Arg(all.top)
                  .Arg(all.width())
                  .Arg(all.height()));
}

Window* DesignSession::commonAncestor() const
{
    if (selection_.empty())
        return nullptr;
    // Climbs from the first window's parent, so the first candidate that contains the whole
    // selection is also the nearest one.
    for (Window* candidate = selection_.front()->getParent(); candidate; candidate = candidate->getParent()) {
        const bool holdsAll = std::all_of(selection_.begin(), selection_.end(),
            [candidate](const Window* w) { return candidate->isAncestorOf(w, false); });
        if (holdsAll)
            return candidate;
    }
    return nullptr;
}

Rect DesignSession::absoluteRectOf(const Window* window) const
{
    const Point at = window->getAbsolutePosition();
    // The right and bottom edges are the last pixels inside the window, hence the minus one: a
    // window at x 10 with width 100 spans 10 to 109.
    return Rect(at.x, at.x + window->getWidth() - 1, at.y, at.y + window->getHeight() - 1);
}

// ---- hover ----------------------------------------------------------------------------------------

void DesignSession::onHoverTimer()
{
    if (isLive())
        updateHover();
}

void DesignSession::updateHover()
{
    Frame& frame = getFrame();
    Window* found = nullptr;
    // Polling the modifier from the timer means that pressing or releasing it updates the hover
    // mark even when the mouse stays still. When not looking, found stays null and an existing
    // hover is cleared.
    const bool looking = Keyboard::isPrimaryModifierDown() && frame.isMouseInside();
    if (looking)
        found = findWindowAt(frame.getMousePosition());
    if (found == hoverWindow_)
        return;
    if (hoverWindow_)
        invalidateWindowMarks(hoverWindow_);
    // Called on both sides of the assignment because the measured area depends on the hovered
    // window: first the old area is invalidated, then the new one.
    invalidateMeasureArea(false);
    hoverWindow_ = found;
    if (hoverWindow_)
        invalidateWindowMarks(hoverWindow_);
    invalidateMeasureArea(false);
    updateStatusText();
}

// ---- overlay --------------------------------------------------------------------------------------

void DesignSession::drawOverlay(DrawContext& context)
{
    // Painting doubles as the regular check of the live state, so a Caps Lock change takes effect
    // at the next paint. It has to precede the isLive() test.
    updateActive();
    if (!isLive())
        return;
    // Drawn first so that the guides, frames and measurements that follow lie on top of the image.
    if (guideImage_)
        context.drawImage(*guideImage_, Point(0, 0), guideImageAlpha_);
    if (crosshair_) {
        context.drawRect(crosshairColumn_, 1, kWhite, 255);
        context.drawRect(crosshairRow_, 1, kWhite, 255);
    }
    drawGuides(context);
    drawSelectionFrames(context);
    // The hover frame is left out while a drag has an origin.
    if (hoverWindow_ && !dragOrigin_) {
        const Rect r = absoluteRectOf(hoverWindow_);
        context.drawRect(Rect(r.left - 1, r.right + 1, r.top - 1, r.bottom + 1), 0, kWhite, 255);
    }
    if (referenceWindow_ || hoverWindow_)
        drawMeasurements(context);
    drawRubberBand(context);
}

void DesignSession::drawGuides(DrawContext& context)
{
    const Size size = getFrame().getSize();
    // Guides are identified by their index in this list, and selectedGuides_ holds those indices,
    // so removing or reordering guides must also update the selected set.
    for (unsigned index = 0; index < guides_[Vertical].size(); ++index) {
        const int x = guides_[Vertical][index];
        const bool selected = selectedGuides_[Vertical].count(index) != 0;
        const std::uint32_t colour = selected ? kCyan : kWhite;
        context.drawLine(Point(x, 0), Point(x, size.height), colour, false, 255);
        if (selected) {
            context.drawRect(Rect(x - kHandleHalf, x + kHandleHalf, 0, 4), 1, colour, 255);
            // With inclusive edges, size.height - 5 to size.height - 1 are the last five rows,
            // which matches the handle at rows 0 to 4.
            context.drawRect(Rect(x - kHandleHalf, x + kHandleHalf, size.height - 5, size.height - 1), 1, colour, 255);
        }
    }
    for (unsigned index = 0; index < guides_[Horizontal].size(); ++index) {
        const int y = guides_[Horizontal][index];
        const bool selected = selectedGuides_[Horizontal].count(index) != 0;
        const std::uint32_t colour = selected ? kCyan : kWhite;
        context.drawLine(Point(0, y), Point(size.width, y), colour, false, 255);
        if (selected) {
            context.drawRect(Rect(0, 4, y - kHandleHalf, y + kHandleHalf), 1, colour, 255);
            context.drawRect(Rect(size.width - 5, size.width - 1, y - kHandleHalf, y + kHandleHalf), 1, colour, 255);
        }
    }
}

void DesignSession::drawSelectionFrames(DrawContext& context)
{
    const Size size = getFrame().getSize();
    for (Window* window : selection_) {
        const Rect r = absoluteRectOf(window);
        // The frame sits one pixel outside the window and so leaves its content visible. A window
        // at (10, 20) sized 100 by 50 has r spanning 10 to 109 and 20 to 69, and f spanning 9 to
        // 110 and 19 to 70.
        const Rect f(r.left - 1, r.right + 1, r.top - 1, r.bottom + 1);
        if (centreLines_) {
            const int y = r.top + r.height() / 2;
            const int x = r.left + r.width() / 2;
            // The centre lines stop at the window's edges and run on to the frame's edges, leaving
            // the window itself free of dots.
            context.drawDottedLine(false, y, 0, r.left - 1, kWhite, kLineAlpha);
            context.drawDottedLine(false, y, r.right + 1, size.width, kWhite, kLineAlpha);
            context.drawDottedLine(true, x, 0, r.top - 1, kWhite, kLineAlpha);
            context.drawDottedLine(true, x, r.bottom + 1, size.height, kWhite, kLineAlpha);
        }
        if (edgeLines_) {
            for (int y : {r.top, r.bottom}) {
                context.drawDottedLine(false, y, 0, f.left, kWhite, kLineAlpha);
                context.drawDottedLine(false, y, f.right, size.width, kWhite, kLineAlpha);
            }
            for (int x : {r.left, r.right}) {
                context.drawDottedLine(true, x, 0, f.top, kWhite, kLineAlpha);
                context.drawDottedLine(true, x, f.bottom, size.height, kWhite, kLineAlpha);
            }
        }
        // Centre and edge lines have their own switches, so they still appear with selection
        // frames turned off.
        if (!selectionFrames_)
            continue;
        // Internal layout is tested first, so a window that is both internal and created by a
        // layout shows red rather than cyan.
        std::uint32_t colour = kYellow;
        if (window->getDynamicLayout() == Window::DynamicLayout::Internal)
            colour = kRed;
        else if (window->isCreatedByLayout())
            colour = kCyan;
        context.drawRect(f, 0, colour, 255);
        auto square = [&](int cx, int cy) {
            context.drawRect(
                Rect(cx - kHandleHalf, cx + kHandleHalf, cy - kHandleHalf, cy + kHandleHalf), 1, colour, 255);
        };
        square(f.left, f.top);
        square(f.right, f.top);
        square(f.left, f.bottom);
        square(f.right, f.bottom);
        // Middle handles appear on the left and right only if the width may change, and on the top
        // and bottom only if the height may. The corner handles above are drawn regardless.
        if (!window->hasFixedWidth()) {
            const int mid = f.top + f.height() / 2;
            square(f.left, mid);
            square(f.right, mid);
        }
        if (!window->hasFixedHeight()) {
            const int mid = f.left + f.width() / 2;
            square(mid, f.top);
            square(mid, f.bottom);
        }
    }
}

void DesignSession::drawRubberBand(DrawContext& context)
{
    if (!bandAnchor_ || !bandCurrent_)
        return;
    const Point a = bandAnchor_.Value();
    const Point b = bandCurrent_.Value();
    // The drag may run in any direction, so the corners are sorted. An anchor of (80, 60) and a
    // current point of (30, 90) give 30 to 80 and 60 to 90.
    const Rect band(std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y));
    context.drawRect(band, 0, kBandColor, 255);
    const int w = band.width();
    const int h = band.height();
    // A press that has not moved yet gives a band of one pixel, which gets no size label.
    if (w <= 1 && h <= 1)
        return;
    Canvas* canvas = getFrame().getCanvas();
    Font* font = canvas ? canvas->getFont(0u) : nullptr;
    if (!font)
        return;
    const String label = String("%1 x %1").Arg(w).Arg(h);
    const int t = font->getTextWidth(label, context.getScale());
    // Centres a box of text width plus 4 under the band. For a band starting at 10 with width 100
    // and text 30 wide, left is 10 + 50 - 17 = 43 and the box spans 43 to 76, with the text 2
    // pixels in.
    const int left = band.left + w / 2 - (t + 4) / 2;
    const Rect box(left, left + t + 3, band.bottom + 2, band.bottom + 14);
    context.drawRect(box, 1, kBlack, kBandLabelAlpha);
    context.drawText(*font, Point(box.left + 2, box.top), label, kWhite, 255);
}

} // namespace UI
