/*
 * Runs a framed dialog panel through four states, hidden, showing, visible and hiding, and places
 * and colours the pieces it is built from. show() and hide() queue animations that wait on one
 * another by id, and a completion hung on one of them calls finishShow() or finishHide(), where
 * the state settles. layout() sets the resting rectangles that the motions start from or end at,
 * so it runs again after a motion is interrupted or done. Each of these four state-changing
 * methods checks the state first, so a repeated call does nothing.
 */
#include "ui/widgets/dialog/PanelDialog.h"

#include "base/TestAutomationEvents.h"
#include "ui/core/AnimationHandler.h"
#include "ui/core/Frame.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/buttons/PixmapButton.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/buttons/RadioButton.h"
#include "ui/widgets/controls/SliderGroup.h"
#include "ui/widgets/display/Line.h"
#include "ui/widgets/display/ListBox.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Tab.h"
#include "ui/widgets/display/Text.h"

namespace UI::Dialog {

namespace {

const String kColorProperty("Color");
constexpr std::uint32_t kBackgroundFallback = 0xE1505050u;
constexpr std::uint32_t kForegroundFallback = 0xFF919191u;
constexpr int kBarHeight = 6;
constexpr int kCaptionX = 13;
constexpr int kCaptionY = 18;
constexpr int kInitialX = 50, kInitialY = 50, kInitialWidth = 300, kInitialHeight = 100;

const AnimationHandler::Tag kTag{PanelDialog::kAnimationTag};

// The list is built on first use, so a class can be registered even from a static initialiser in
// another source file. Entries are never removed, so whatever a predicate captures must stay valid
// for as long as dialogs are shown.
std::vector<std::function<bool(const Window*)>>& extraFadedClasses()
{
    static std::vector<std::function<bool(const Window*)>> classes;
    return classes;
}

// The cast also matches subclasses, and a null window matches nothing.
template <typename... Classes> bool isAnyOf(const Window* window)
{
    return ((dynamic_cast<const Classes*>(window) != nullptr) || ...);
}

// Takes the top byte of a colour: 0xE1505050 gives 0xE1, an alpha of 225.
std::uint8_t alphaOf(std::uint32_t colour) { return static_cast<std::uint8_t>(colour >> 24); }

/// The empty rectangle at a rectangle's left edge, from which a line grows.
Rect leftEdge(const Rect& r) { return Rect(r.left, r.left - 1, r.top, r.bottom); }

} // namespace

PanelDialog::PanelDialog(Frame* frame, Window* parent, const String& name, const String& caption, int frameMode,
    bool reserved, bool noCaption)
    : Base(frame, parent, String("Dialog %1").Arg(name))
    , caption_(caption)
    , frameMode_(frameMode)
    , noCaption_(noCaption)
{
    borderBox_ = new Box(frame, this, String("Border Box"), true, DynamicLayout::Internal);
    topBox_ = new Box(frame, this, String("Top Box"), false, DynamicLayout::Internal);
    interiorBox_ = new Box(frame, this, String("Interior Box"), false, DynamicLayout::Internal);
    captionText_ = new Text(frame, this, String("Caption Text"), caption_, checked_value<unsigned>(0u),
        DynamicLayout::Internal, {}, {}, {}, true);
    captionLine_ = new Line(frame, this, String("Caption Line"), DynamicLayout::Internal, {}, {}, {});
    if (noCaption_ || frameMode_ == 1 || frameMode_ == 2) {
        captionText_->hide();
        captionLine_->hide();
    }
    // Colours the child windows, so it has to follow their creation.
    reloadStyle();
    // The qualified call only hides the window. The dialog's own hide() would return at once here,
    // because state_ already starts as hidden.
    Window::hide();
    setRect(kInitialX, kInitialY, kInitialWidth, kInitialHeight);
    // With the dialog itself as the first root, the fades reach its whole child tree. addControl()
    // is for windows outside that tree: one already inside it would be visited, and animated,
    // twice.
    controls_.push_back(this);
}

// The frame forgets its dialog when that window goes.
PanelDialog::~PanelDialog() = default;

void PanelDialog::addFadedClass(std::function<bool(const Window*)> isFaded)
{
    extraFadedClasses().push_back(std::move(isFaded));
}

// Toolkit classes are tried first, then the registered predicates, then this dialog's own list.
// Boxes and the caption line are not named here, since they move by their bounds instead of
// fading.
bool PanelDialog::isFaded(const Window* window) const
{
    if (isAnyOf<SliderGroupBase, PushButton, CheckBox, Text, ComboBox, ListBox, RadioButton, MultiText, Edit, Tab,
            PixmapButton>(window))
        return true;
    for (const auto& isFadedClass : extraFadedClasses())
        if (isFadedClass(window))
            return true;
    for (const Window* listed : fadedWindows)
        if (listed == window)
            return true;
    return false;
}

// Null without a frame. show() then refuses to start and hide() finishes without animating, which
// is why the fade methods can use the result unchecked.
AnimationHandler* PanelDialog::animations() const
{
    Frame* frame = getFrame();
    return frame ? frame->getAnimationHandler() : nullptr;
}

void PanelDialog::setState(State state)
{
    // Stored before the transition is announced, so code that setTransition() calls back into
    // already sees the new state.
    state_ = state;
    switch (state) {
    case StateHidden:
        setTransition(Transition::Hidden);
        break;
    case StateShowing:
        setTransition(Transition::Showing);
        break;
    case StateVisible:
        setTransition(Transition::Visible);
        break;
    case StateHiding:
        setTransition(Transition::Hiding);
        break;
    }
}

// ---- layout and colours ---------------------------------------------------------------------------------

void PanelDialog::layout()
{
    const int w = getWidth();
    const int h = getHeight();
    // The caption line is the last child the constructor creates, so once it exists the other
    // pieces do too.
    if (borderBox_ == nullptr || captionLine_ == nullptr)
        return;
    borderBox_->setRect(0, 0, w, h);
    switch (frameMode_) {
    case 0:
        topBox_->setRect(1, 1, w - 2, kBarHeight);
        // Below the bar down to the row above the border, as in mode 1: one row more would cover the border.
        interiorBox_->setRect(1, 1 + kBarHeight, w - 2, h - 2 - kBarHeight);
        break;
    case 1:
        // In a dialog 100 high the bar takes rows 93 to 98 and the interior rows 1 to 92, which
        // leaves rows 0 and 99 to the border.
        topBox_->setRect(1, h - 1 - kBarHeight, w - 2, kBarHeight);
        interiorBox_->setRect(1, 1, w - 2, h - 2 - kBarHeight);
        break;
    case 2:
    case 3:
    case 4:
        topBox_->setRect(0, 0, 0, 0);
        interiorBox_->setRect(1, 1, w - 2, h - 2);
        break;
    default:
        // An unknown mode sizes only the border and leaves the other pieces where they were.
        return;
    }
    captionText_->setRect(kCaptionX, kCaptionY, captionText_->getWidth(), captionText_->getHeight());
    // Equal margins on both sides: a dialog 300 wide gets a line of 274 starting at 13.
    captionLine_->setRect(kCaptionX, captionText_->getRect().bottom + 1, w - 2 * kCaptionX, 1);
    if (captionText_->isVisible())
        captionText_->moveAbove(nullptr);
    if (captionLine_->isVisible())
        captionLine_->moveAbove(nullptr);
}

void PanelDialog::reloadStyle()
{
    if (borderBox_ == nullptr)
        return;
    const checked_value<unsigned> background = getPaletteColor(String("DialogBackgroundColor"));
    const checked_value<unsigned> foreground = getPaletteColor(String("DialogForegroundColor"));
    const std::uint32_t back = background.m_bValid ? background.m_val : kBackgroundFallback;
    const std::uint32_t fore = foreground.m_bValid ? foreground.m_val : kForegroundFallback;
    for (Box* box : {borderBox_, topBox_}) {
        box->SetValue<unsigned>(kColorProperty, fore);
        // The colour's alpha byte is also applied as the window's own alpha, for the boxes only;
        // the caption and its line take just the colour.
        box->setLocalAlpha(alphaOf(fore));
    }
    interiorBox_->SetValue<unsigned>(kColorProperty, back);
    interiorBox_->setLocalAlpha(alphaOf(back));
    captionText_->SetValue<unsigned>(kColorProperty, fore);
    captionLine_->SetValue<unsigned>(kColorProperty, fore);
}

// ---- fades ----------------------------------------------------------------------------------------------

bool PanelDialog::hasFadedWindow(Window* window) const
{
    // Uses the same test as fadeIn(), and the two must stay alike: if this found a window that
    // fadeIn() then skipped, no animation would carry finishShow() and the dialog would never
    // leave its showing state.
    for (Window* child : window->getChildren())
        if (hasFadedWindow(child))
            return true;
    return !(window == captionText_ && captionAnimated) && isFaded(window);
}

void PanelDialog::fadeIn(Window* window, std::uint32_t after, bool& completionAttached)
{
    // Works on a copy, because an animation that completes at once runs finishShow() and its focus
    // hook in the middle of this walk.
    const std::vector<Window*> children = window->getChildren();
    for (Window* child : children)
        fadeIn(child, after, completionAttached);
    if ((window == captionText_ && captionAnimated) || !isFaded(window))
        return;
    AnimationHandler::Completion completion;
    // All fades share one start and one duration, so the first window reached can report the end
    // for the rest. The flag is shared across the whole recursion and all roots.
    if (!completionAttached) {
        completionAttached = true;
        completion = AnimationHandler::Completion([this] { finishShow(); });
    }
    animations()->animateAlpha(kTag, window, controlsDurationMs, 0, 255, after, std::move(completion));
}

void PanelDialog::fadeOut(Window* window, bool& firstStored)
{
    const std::vector<Window*> children = window->getChildren();
    for (Window* child : children)
        fadeOut(child, firstStored);
    if ((window == captionText_ && captionAnimated) || !isFaded(window))
        return;
    const AnimationHandler::Id id = animations()->animateAlpha(kTag, window, controlsDurationMs, 255, 0);
    // Only the first id is kept; hide() makes the caption wait for it, which stands for all the
    // fades as they run in parallel.
    if (!firstStored) {
        firstStored = true;
        animationId_ = checked_value<unsigned>(id);
    }
}

Rect PanelDialog::collapsedRect(const Rect& r) const
{
    const int h = getHeight();
    switch (frameMode_) {
    case 0:
        // Starts one dialog height lower: with a height of 100, rows 7 to 98 become 107 to 198.
        // Mode 1 does the same upwards.
        return Rect(r.left, r.right, r.top + h, r.bottom + h);
    case 1:
        return Rect(r.left, r.right, r.top - h, r.bottom - h);
    case 2:
        // Right and bottom are inclusive, so equal top and bottom leave a single row to unroll
        // from.
        return Rect(r.left, r.right, r.top, r.top);
    case 3: {
        const Point o = zoomOrigin_.m_bValid ? zoomOrigin_.m_val : Point(getWidth() / 2, h / 2);
        // An empty rectangle at the zoom point, which is in the dialog's own coordinates like the
        // boxes.
        return Rect(o.x, o.x - 1, o.y, o.y - 1);
    }
    default:
        return r;
    }
}

// ---- showing --------------------------------------------------------------------------------------------

void PanelDialog::focusInitially()
{
    if (!setInitialFocus())
        if (Frame* frame = getFrame())
            frame->focusFirstWindow();
}

void PanelDialog::show()
{
    Frame* frame = getFrame();
    AnimationHandler* handler = animations();
    if (frame == nullptr || handler == nullptr || state_ == StateShowing || state_ == StateVisible)
        return;
    // The interrupted hide left the boxes part of the way to their collapsed places. Their current
    // rectangles are read below as the targets, so layout() must restore them first.
    if (state_ == StateHiding) {
        handler->cancel(kTag);
        layout();
    }
    setState(StateShowing);
    Window::show();
    moveAbove(nullptr);
    // Nothing holds the focus while the panel moves; focusInitially() hands it out once the dialog
    // is fully visible.
    frame->setFocusWindow(nullptr);
    frame->setDialog(this);
    aboutToShow();
    std::vector<Window*> order;
    getTabOrder(order);
    frame->setTabOrder(order);

    if (frameMode_ == 4) {
        setState(StateVisible);
        animationId_ = {};
        focusInitially();
        layout();
        TestAutomation::logText(caption_, "FullyVisible");
    } else {
        const unsigned captionMs = (frameMode_ == 1 || !captionAnimated) ? 0u : captionDurationMs;
        // Without a window to fade in, nothing would end the choreography: the last animation of the panel
        // or the caption ends it instead, or the dialog would stay in its showing state, deaf to input.
        bool anyFaded = false;
        for (Window* root : controls_)
            anyFaded = anyFaded || hasFadedWindow(root);
        // One animation ends the show: the first fade if a window fades, else the line if the
        // caption takes time, else the interior box. In mode 1 without faded windows captionMs is
        // 0, so the box does it.
        const bool captionRuns = captionMs > 0 && handler->getAnimationsEnabled();
        const bool boxesEnd = !anyFaded && !captionRuns;
        const bool lineEnds = !anyFaded && captionRuns;

        if (frameMode_ == 3) {
            const Point mouse = frame->getMousePosition();
            const Point at = getAbsolutePosition();
            const bool outside = mouse.x < 0 || mouse.y < 0 || mouse.x > kZoomMouseMaxX || mouse.y > kZoomMouseMaxY;
            // The mouse is in frame coordinates: at (200, 150) over a dialog at (50, 50) it gives
            // the origin (150, 100).
            zoomOrigin_ = checked_value<Point>(
                outside ? Point(getWidth() / 2, getHeight() / 2) : Point(mouse.x - at.x, mouse.y - at.y));
        }
        std::vector<Box*> boxes{borderBox_, topBox_, interiorBox_};
        if (frameMode_ == 2)
            boxes = {borderBox_, interiorBox_};
        animationId_ = {};
        for (Box* box : boxes) {
            const Rect to = box->getRect();
            AnimationHandler::Completion completion;
            if (boxesEnd && box == interiorBox_)
                completion = AnimationHandler::Completion([this] { finishShow(); });
            const AnimationHandler::Id id
                = handler->animateBounds(kTag, box, boxDurationMs, collapsedRect(to), to, 0, std::move(completion));
            // The boxes move together for the same time, so the first id is enough for the caption
            // to wait on.
            if (!animationId_.m_bValid)
                animationId_ = checked_value<unsigned>(id);
            if (state_ != StateShowing)
                break; // it ended at once
        }
        // If the boxes have already ended the show, finishShow() has run and the caption and fades
        // are skipped.
        if (state_ == StateShowing) {
            const AnimationHandler::Id after = animationId_.m_val;
            const AnimationHandler::Id captionId
                = handler->animateText(kTag, captionText_, captionMs, 0, 255, String(), caption_, after);
            const Rect line = captionLine_->getRect();
            AnimationHandler::Completion lineCompletion;
            if (lineEnds)
                lineCompletion = AnimationHandler::Completion([this] { finishShow(); });
            handler->animateBounds(
                kTag, captionLine_, captionMs, leftEdge(line), line, after, std::move(lineCompletion));
            // An id of 0 means the caption animation did not start, so the controls wait for the
            // boxes instead. With the default 155 ms each, the boxes run from 0 to 155, the
            // caption to 310 and the controls to 465.
            const AnimationHandler::Id m = captionId != 0 ? captionId : after;
            animateContentIn(kTag, controlsDurationMs, checked_value<unsigned>(m));
            bool attached = false;
            const std::vector<Window*> roots = controls_;
            for (Window* root : roots)
                fadeIn(root, m, attached);
        }
    }
    // Reached as soon as the animations are queued, so the hook and the listeners usually run
    // while the dialog is still showing, before it has any focus.
    didShow();
    shown_.emit();
}

void PanelDialog::finishShow()
{
    // Ignores a completion that arrives after the dialog has left the showing state, which would
    // otherwise mark a hidden dialog visible.
    if (state_ != StateShowing)
        return;
    setState(StateVisible);
    animationId_ = {};
    focusInitially();
    layout();
    TestAutomation::logText(caption_, "FullyVisible");
}

// ---- hiding ---------------------------------------------------------------------------------------------

void PanelDialog::hide(bool animate)
{
    AnimationHandler* handler = animations();
    // A dialog that is already hiding keeps its running animation, even when asked to hide without
    // one.
    if (state_ == StateHidden || state_ == StateHiding)
        return;
    if (frameMode_ == 4 || handler == nullptr || !animate) {
        finishHide();
        return;
    }
    // An unfinished show is not played backwards: its animations are dropped and the dialog
    // disappears at once.
    if (state_ == StateShowing) {
        handler->cancel(kTag);
        finishHide();
        return;
    }
    setState(StateHiding);
    if (Frame* frame = getFrame())
        frame->setFocusWindow(nullptr);
    // Cleared so that the caption waits only for a fade started below, not for an id left from
    // showing.
    animationId_ = {};
    animateContentOut(kTag, controlsDurationMs, {});
    bool firstStored = false;
    const std::vector<Window*> roots = controls_;
    for (Window* root : roots)
        fadeOut(root, firstStored);

    const unsigned captionMs = frameMode_ == 1 ? 0u : captionDurationMs;
    // Without a faded window this is 0, and the caption and line start at once.
    const AnimationHandler::Id after = animationId_.m_bValid ? animationId_.m_val : 0u;
    AnimationHandler::Id captionId = 0;
    if (captionAnimated)
        captionId = handler->animateAlpha(kTag, captionText_, captionMs, 255, 0, after);
    const Rect line = captionLine_->getRect();
    handler->animateBounds(kTag, captionLine_, captionMs, line, leftEdge(line), after);
    const AnimationHandler::Id m = captionId != 0 ? captionId : after;

    std::vector<Box*> boxes{borderBox_, topBox_, interiorBox_};
    if (frameMode_ == 2)
        boxes = {borderBox_, interiorBox_};
    for (Box* box : boxes) {
        const Rect from = box->getRect();
        AnimationHandler::Completion completion;
        // The interior box comes last in both lists, so even if its animation completes
        // immediately the other boxes have been handled before finishHide() puts them back.
        if (box == interiorBox_)
            completion = AnimationHandler::Completion([this] { finishHide(); });
        handler->animateBounds(kTag, box, boxDurationMs, from, collapsedRect(from), m, std::move(completion));
    }
    // Cleared only now, because collapsedRect() needed the origin to shrink the boxes to the point
    // they grew from.
    if (frameMode_ == 3)
        zoomOrigin_ = {};
}

void PanelDialog::finishHide()
{
    if (state_ == StateHidden)
        return;
    // Set before the hook and the signal, so a listener that calls hide() again returns at once.
    setState(StateHidden);
    animationId_ = {};
    Window::hide();
    didHide();
    hidden_.emit();
    if (Frame* frame = getFrame())
        frame->dialogClosed(this);
    // Brings the collapsed boxes back to full size for the next show, which takes its targets from
    // them. The listeners above must leave the dialog alive, since its members are still used from
    // here on.
    layout();
    resetContent(kTag, controlsDurationMs, {});
    TestAutomation::logText(caption_, "FullyHidden");
}

// ---- keys -----------------------------------------------------------------------------------------------

bool PanelDialog::handleKey(std::uint32_t key, std::uint32_t, bool)
{
    Frame* frame = getFrame();
    Window* focused = frame ? frame->getFocusWindow() : nullptr;
    // A focused window that wants Escape for itself, gets every key first: the dialog declines
    // them all and stays open.
    if (focused && focused->wantsEscapeKey())
        return false;
    if (key != kEscapeKey)
        return false;
    // Virtual, so a derived dialog can do more than hide. The key counts as handled whatever
    // cancel() does.
    cancel();
    return true;
}

} // namespace UI::Dialog
