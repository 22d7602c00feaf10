/*
 * Turns presses, drags, wheel turns and timer ticks into a position inside an integer range, and
 * derives the thumb's pixels from it. User input ends in moveTo, which stores the position, lays
 * the thumb out and then signals, while setRange changes the state silently. A press on an arrow
 * or the track sets pressMode_, takes the capture and starts a delay timer; when that fires, a
 * repeat timer takes over, and mouseUp ends it all. An empty range, with minimum above maximum, is
 * tested before anything is clamped, because clamping needs an ordered range.
 */
#include "ui/widgets/controls/ScrollBar.h"

#include "ui/core/Frame.h"
#include "ui/core/MouseWheel.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
const String kScrollBarStyleClass("ScrollBar");
constexpr double kThumbPixelsPerNotch = 3.0;
constexpr double kCoarseFactor = 10.0;
constexpr double kFineDivisor = 3.0;
constexpr int kArrowStepsPerPage = 10;

int roundHalfAway(double value) { return static_cast<int>(std::lround(value)); }
} // namespace

ScrollBar::ScrollBar(Frame* frame, Window* parent, String name, int orientation)
    : Window(frame, parent, std::move(name))
    , orientation_(orientation)
{
    AddStyleClass(kScrollBarStyleClass);
}

// The frame forgets a destroyed window's timers and capture itself.
ScrollBar::~ScrollBar() = default;

// Two empty ranges count as the same whatever their numbers. The position is clamped when stored:
// 150 in a range of 0 to 100 becomes 100, and an empty range stores 0.
void ScrollBar::setRange(std::pair<int, int> range, int position, int pageSize)
{
    const bool wasEmpty = minimum_ > maximum_;
    const bool isEmpty = range.first > range.second;
    const bool sameRange = (range.first == minimum_ && range.second == maximum_) || (wasEmpty && isEmpty);
    if (sameRange && position == position_ && pageSize == pageSize_)
        return;
    minimum_ = range.first;
    maximum_ = range.second;
    position_ = isEmpty ? 0 : std::clamp(position, minimum_, maximum_);
    pageSize_ = pageSize;
    layoutThumb();
}

int ScrollBar::trackLength()
{
    const Rect track = getTrackRect();
    return std::max(0, isVertical() ? track.height() : track.width());
}

int ScrollBar::trackStart()
{
    const Rect track = getTrackRect();
    return isVertical() ? track.top : track.left;
}

// The thumb takes the page's share of the whole extent, which is the count of positions plus one
// page. Range 0 to 99, page 25 and a 200-pixel track give 25 * 200 / 125 = 40 pixels. With no
// range or no page the thumb fills the track.
int ScrollBar::getThumbLength()
{
    const int length = trackLength();
    if (minimum_ > maximum_ || pageSize_ <= 0)
        return length;
    const double span = static_cast<double>(maximum_) - minimum_ + 1.0 + pageSize_;
    const int thumb = roundHalfAway(static_cast<double>(pageSize_) * length / span);
    const int shortest = getMinimumThumbLength();
    // The minimum wins even over a track shorter than it: the thumb must stay big enough to grab.
    if (thumb < shortest)
        return shortest;
    return std::min(thumb, length);
}

void ScrollBar::layoutThumb()
{
    if (minimum_ > maximum_) {
        thumbOffset_ = 0;
        thumbLength_ = 0;
    } else {
        thumbLength_ = getThumbLength();
        // The offset spreads the positions over the track the thumb leaves free. With 200 pixels
        // and a thumb of 40, position 33 of 0 to 99 gives 160 * 33 / 99, rounded to 53. A
        // single-position range is taken apart because it would divide by zero.
        thumbOffset_ = minimum_ == maximum_ ? 0
                                            : roundHalfAway(static_cast<double>(trackLength() - thumbLength_)
                                                * (position_ - minimum_) / (static_cast<double>(maximum_) - minimum_));
    }
    invalidate(checked_value<Rect>(getTrackRect()));
}

// Takes a long long so that callers can add a step or a page near the int limits without overflow
// before the clamp. The range must not be empty.
int ScrollBar::clampToRange(long long position) const
{
    return static_cast<int>(std::clamp<long long>(position, minimum_, maximum_));
}

// The layout comes before the signal, so a listener that asks for the thumb offset gets the new
// one. An unchanged position signals nothing, which keeps repeats at the end of the range quiet.
void ScrollBar::moveTo(int position)
{
    if (position == position_)
        return;
    position_ = position;
    layoutThumb();
    positionChanged_.emit(position_);
}

void ScrollBar::capture()
{
    if (Frame* frame = getFrame())
        frame->setCaptureWindow(this);
    invalidate();
}

void ScrollBar::startDelayTimer()
{
    Frame* frame = getFrame();
    if (!frame)
        return;
    // A delay timer still pending from an earlier press is killed first; its id is about to be
    // overwritten and could not be killed later.
    if (delayTimer_.active)
        frame->killTimer(delayTimer_.id);
    delayTimer_.id = frame->setTimer(this, getRepeatDelay(), true);
    delayTimer_.active = true;
}

// Both slots are marked idle even without a frame, so a late tick matches neither of them in
// onTimer.
void ScrollBar::stopTimers()
{
    Frame* frame = getFrame();
    for (TimerSlot* slot : {&delayTimer_, &repeatTimer_}) {
        if (slot->active && frame)
            frame->killTimer(slot->id);
        slot->active = false;
    }
}

// The position stays, but its pixels depend on the track length and are worked out again.
void ScrollBar::resized() { layoutThumb(); }

bool ScrollBar::mouseDown(Point point, std::uint32_t)
{
    const Rect decrement = getDecrementArrowRect();
    const Rect increment = getIncrementArrowRect();
    if (minimum_ > maximum_) {
        // With nothing to scroll, an arrow only reports its end; no capture is taken and no timer
        // starts.
        if (decrement.contains(point))
            endReached_.emit(false);
        else if (increment.contains(point))
            endReached_.emit(true);
        return true;
    }

    // A tenth of the page in integer division: page 100 steps 10, page 25 steps 2.
    const int step = pageSize_ / kArrowStepsPerPage;
    if (decrement.contains(point)) {
        pressMode_ = PressMode::DecrementArrow;
        capture();
        // The end is reported only when the press finds the position already there. From 5 with a
        // step of 10 the bar lands on 0 without endReached; the next press reports it.
        if (position_ > minimum_)
            moveTo(clampToRange(static_cast<long long>(position_) - step));
        else
            endReached_.emit(false);
        startDelayTimer();
        return true;
    }
    if (increment.contains(point)) {
        pressMode_ = PressMode::IncrementArrow;
        capture();
        if (position_ < maximum_)
            moveTo(clampToRange(static_cast<long long>(position_) + step));
        else
            endReached_.emit(true);
        startDelayTimer();
        return true;
    }
    if (getTrackRect().contains(point)) {
        const int t = alongTrack(point) - trackStart();
        // Both ends are inclusive: offset 53 and length 40 cover pixels 53 to 92.
        if (t >= thumbOffset_ && t <= thumbOffset_ + thumbLength_ - 1) {
            pressMode_ = PressMode::Thumb;
            // Remembers which thumb pixel was gripped, so that mouseMove keeps it under the
            // pointer and the thumb does not jump.
            grabOffset_ = t - thumbOffset_;
            thumbGrabbed_ = true;
            capture();
            return true;
        }
        pressMode_ = PressMode::Track;
        capture();
        // A press before the thumb pages back, one after it pages forward. The page is widened
        // before it is negated and added.
        const long long page = t < thumbOffset_ ? -static_cast<long long>(pageSize_) : pageSize_;
        moveTo(clampToRange(position_ + page));
        startDelayTimer();
    }
    return true;
}

void ScrollBar::onTimer(unsigned timerId)
{
    Frame* frame = getFrame();
    if (!frame)
        return;
    // The delay tick moves nothing itself; it hands over to the repeating timer. With the default
    // 200 and 100 the first repeated step therefore comes about 300 after the press.
    if (delayTimer_.active && timerId == delayTimer_.id) {
        delayTimer_.active = false;
        repeatTimer_.id = frame->setTimer(this, getRepeatInterval(), false);
        repeatTimer_.active = true;
        return;
    }
    if (!repeatTimer_.active || timerId != repeatTimer_.id)
        return;

    // A tick carries no point, so the pointer is read from the frame and made relative to this
    // window, as the rectangles are.
    const Point absolute = getAbsolutePosition();
    const Point mouse = frame->getMousePosition();
    const Point point(mouse.x - absolute.x, mouse.y - absolute.y);
    const int step = pageSize_ / kArrowStepsPerPage;
    switch (pressMode_) {
    case PressMode::Track:
        // The side is tested anew on every tick: paging stops once the thumb lies under the
        // pointer and turns round if the pointer crosses to the other side.
        if (getTrackRect().contains(point)) {
            const int t = alongTrack(point) - trackStart();
            if (t < thumbOffset_)
                moveTo(clampToRange(static_cast<long long>(position_) - pageSize_));
            else if (t >= thumbOffset_ + thumbLength_)
                moveTo(clampToRange(static_cast<long long>(position_) + pageSize_));
        }
        break;
    // Off the arrow the steps pause but the timer runs on, so they resume when the pointer
    // returns. Repeats do not report the end.
    case PressMode::IncrementArrow:
        if (getIncrementArrowRect().contains(point))
            moveTo(clampToRange(static_cast<long long>(position_) + step));
        break;
    case PressMode::DecrementArrow:
        if (getDecrementArrowRect().contains(point))
            moveTo(clampToRange(static_cast<long long>(position_) - step));
        break;
    default:
        break;
    }
}

bool ScrollBar::mouseMove(Point point, std::uint32_t)
{
    if (minimum_ >= maximum_ || pressMode_ != PressMode::Thumb)
        return true;
    const int t = alongTrack(point) - trackStart();
    const int free = trackLength() - thumbLength_;
    if (free <= 0)
        return true;
    const double span = static_cast<double>(maximum_) - minimum_;
    // The inverse of layoutThumb: 160 free pixels over 0 to 99 and a thumb dragged to offset 80
    // give 49.5, rounded to 50. The clamp takes care of a pointer beyond either end of the track.
    moveTo(clampToRange(static_cast<long long>(minimum_) + std::lround(span * (t - grabOffset_) / free)));
    return true;
}

bool ScrollBar::mouseUp(Point, std::uint32_t)
{
    // The capture is released only while this window still holds it, so another window's capture
    // is left alone.
    if (Frame* frame = getFrame(); frame && frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
    pressMode_ = PressMode::None;
    invalidate();
    grabOffset_ = 0;
    thumbGrabbed_ = false;
    stopTimers();
    return true;
}

bool ScrollBar::mouseWheel(Point, int delta, std::uint32_t flags)
{
    if (minimum_ > maximum_)
        return true;
    // The unit is positions per notch or thumb pixels per notch, depending on the mode, and the
    // modifiers scale either. At the default step of 40 a notch moves 40 positions, 400 with Shift
    // and 13 with Command.
    const double unit = wheelByPosition_ ? static_cast<double>(wheelStep_) : kThumbPixelsPerNotch;
    // A notch away from the user (positive delta) moves towards the minimum.
    double d = static_cast<double>(delta) / -kWheelNotch * unit;
    if (flags & Frame::ShiftFlag)
        d *= kCoarseFactor;
    if (flags & Frame::CommandFlag)
        d /= kFineDivisor;

    if (wheelByPosition_) {
        moveTo(clampToRange(static_cast<long long>(position_) + std::llround(d)));
        return true;
    }
    // Moves the thumb in pixels and converts back as a drag does: from offset 53, one notch up
    // gives 50, and 99 * 50 / 160 rounds to position 31.
    const long long thumbPx = static_cast<long long>(thumbOffset_) + std::llround(d);
    const int free = trackLength() - thumbLength_;
    if (free <= 0)
        return true;
    const double span = static_cast<double>(maximum_) - minimum_;
    moveTo(clampToRange(static_cast<long long>(minimum_) + std::llround(span * static_cast<double>(thumbPx) / free)));
    return true;
}

} // namespace UI
