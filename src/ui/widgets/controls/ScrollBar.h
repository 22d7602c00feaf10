#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <utility>

namespace UI {

/// The behaviour of a scroll bar: an integer position inside a range, a page, a thumb sized and placed
/// from them, arrows that step a tenth of a page, a track that pages, thumb dragging, the wheel, and
/// auto-repeat while an arrow or the track is held. It draws nothing and knows none of its own geometry;
/// a skin supplies the arrow and track rectangles, the shortest thumb and the drawing. Main thread only,
/// inside the UI code token; its repeat timers are frame timers.
class ScrollBar : public Window {
public:
    enum class PressMode : int { None = 0, Thumb = 1, Track = 2, DecrementArrow = 3, IncrementArrow = 4 };

    /// Orientation 0 is horizontal, anything else vertical.
    ScrollBar(Frame* frame, Window* parent, String name, int orientation);
    ~ScrollBar() override;

    /// The new position after a change the user made.
    Signal<int>& positionChangedSignal() { return positionChanged_; }
    /// An arrow was pressed with no step left: false for the decrement arrow, true for the increment one.
    Signal<bool>& endReachedSignal() { return endReached_; }

    /// A range whose minimum exceeds its maximum means there is nothing to scroll. Fires no signal.
    void setRange(std::pair<int, int> range, int position, int pageSize);
    bool hasRange() const { return minimum_ <= maximum_; }
    void layoutThumb();

    int getOrientation() const { return orientation_; }
    bool isVertical() const { return orientation_ != 0; }
    int getPosition() const { return position_; }
    int getPageSize() const { return pageSize_; }
    int getMinimum() const { return minimum_; }
    int getMaximum() const { return maximum_; }
    int getThumbOffset() const { return thumbOffset_; }
    int getThumbLengthPx() const { return thumbLength_; }
    bool isThumbGrabbed() const { return thumbGrabbed_; }
    PressMode getPressMode() const { return pressMode_; }

    /// Positions per wheel notch while the wheel moves the position; otherwise a notch moves the thumb
    /// three pixels.
    void setWheelStep(float positionsPerNotch) { wheelStep_ = positionsPerNotch; }
    void setWheelByPosition(bool byPosition) { wheelByPosition_ = byPosition; }

    void resized() override;
    void onTimer(unsigned timerId) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;

    virtual int getThumbLength();
    virtual Rect getDecrementArrowRect() = 0;
    virtual Rect getIncrementArrowRect() = 0;
    virtual Rect getTrackRect() = 0;
    virtual int getMinimumThumbLength() = 0;
    virtual int getRepeatDelay() { return 200; }
    virtual int getRepeatInterval() { return 100; }

private:
    struct TimerSlot {
        unsigned id = 0;
        bool active = false;
    };

    int trackLength();
    int trackStart();
    int alongTrack(Point point) const { return isVertical() ? point.y : point.x; }
    int clampToRange(long long position) const;
    /// Stores a different position, lays the thumb out and tells the listeners.
    void moveTo(int position);
    void startDelayTimer();
    void stopTimers();
    void capture();

    Signal<int> positionChanged_;
    Signal<bool> endReached_;
    int orientation_ = 0;
    int position_ = 0;
    int pageSize_ = 100;
    int minimum_ = 0;
    int maximum_ = 100;
    int thumbOffset_ = 0;
    int thumbLength_ = 0;
    int grabOffset_ = 0;
    bool thumbGrabbed_ = false;
    PressMode pressMode_ = PressMode::None;
    TimerSlot delayTimer_;
    TimerSlot repeatTimer_;
    float wheelStep_ = 40.0f;
    bool wheelByPosition_ = true;
};

} // namespace UI
