#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/Window.h"
#include "ui/widgets/Borders.h"

#include <memory>
#include <vector>

namespace UI {

class ScrollBar;

/// A window onto a larger content area. It keeps its managed children at positions in content
/// coordinates, moves them as the view scrolls and hides the ones that lie wholly outside, shows a
/// horizontal and a vertical scroll bar as its policies and the content ask, can stack its children one
/// after another, and draws an optional outline border over everything. The managed windows are the
/// view's own children: inserting one does not re-parent it, and removing an entry neither hides nor
/// destroys it. The bars are child windows of the view too, made through the canvas's window creators
/// when the caller passes none. Main thread only, inside the UI code token.
class ScrollView : public Window {
public:
    enum StackMode : int { FreeLayout = 0, VerticalStack = 1, HorizontalStack = 2 };
    enum BarPolicy : int { WhenNeeded = 0, Never = 1, Always = 2 };

    ScrollView(Frame* frame, Window* parent, String name, int stackMode, int horizontalPolicy, int verticalPolicy,
        ScrollBar* horizontalBar, ScrollBar* verticalBar, const checked_value<unsigned>& borderColour);
    ~ScrollView() override;

    /// The scroll offset after each wheel event the view handed to its vertical bar.
    Signal<Point>& wheelSignal() { return wheel_; }

    void setBorder(const checked_value<unsigned>& colour);
    /// Each axis is held to [0, content − viewport]; a change lays the view out again.
    void setScrollPosition(Point offset);
    void scrollBy(int dx, int dy) { setScrollPosition(Point(scrollOffset_.x + dx, scrollOffset_.y + dy)); }
    /// Scrolls each axis by the least amount that shows the span (inclusive content coordinates).
    void scrollRectIntoView(int firstX, int lastX, int firstY, int lastY);
    /// Nothing for a window without an entry.
    void scrollToChild(Window* window);
    Point getScrollOffset() const { return scrollOffset_; }

    /// An index beyond the entries does nothing; the entry count appends.
    void insertChild(int index, Window* window, Point position, bool visible);
    /// An entry whose size a splitter may change, held within the limits along the stacking direction.
    void insertSizedChild(int index, Window* window, checked_value<int> minSize, checked_value<int> maxSize);
    checked_value<unsigned> findChild(const Window* window) const;
    std::size_t getEntryCount() const { return children_.size(); }
    void setChildPosition(Window* window, Point position);
    void setChildVisible(Window* window, bool visible);
    /// Whether the entry is meant to be shown, scrolled into view or not; false without an entry.
    bool isChildVisible(const Window* window) const;
    void removeChildAt(int index);
    void removeAllChildren();
    /// Only in free layout: stacks size their content themselves.
    void setContentSize(int width, int height);
    Size getContentSize() const { return contentSize_; }
    void update() { relayout(); }
    void relayout();

    /// A splitter entry asks for its leading edge at `newPosition` (view coordinates): the entry before
    /// it takes the difference, within its limits, and everything after it restacks.
    void onSplitterMoved(Window* splitter, int newPosition);

    ScrollBar* getHorizontalScrollBar() const { return horizontalBar_; }
    ScrollBar* getVerticalScrollBar() const { return verticalBar_; }
    /// The vertical bar while it shows; null otherwise.
    Window* getVisibleVerticalScrollBar() const;
    /// The view less the bars that currently show.
    Size getViewportSize() const;

    void draw(DrawContext& context) override;
    void childRemoved(Window* child) override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;

    /// While set, layout passes do nothing, so that an owner can rebuild its entries in one batch.
    bool suspendLayout = false;
    /// Leaves wheel events with Control and Shift both held to the parent.
    bool passCtrlShiftWheel = false;

private:
    struct ChildEntry {
        Window* window = nullptr;
        Point position;
        checked_value<int> minSize;
        checked_value<int> maxSize;
        bool visible = true;
    };

    ScrollBar* adoptOrCreateBar(ScrollBar* given, const char* nameTemplate, int orientation);
    int verticalBarWidth() const;
    int horizontalBarHeight() const;
    Point clampedOffset(Point offset) const;
    void stackContentSize();
    void layoutScrollBars();
    void placeStack();
    void placeEntries();
    void onHorizontalScroll(int value) { setScrollPosition(Point(value, scrollOffset_.y)); }
    void onVerticalScroll(int value) { setScrollPosition(Point(scrollOffset_.x, value)); }

    Signal<Point> wheel_;
    int stackMode_ = FreeLayout;
    int horizontalPolicy_ = WhenNeeded;
    int verticalPolicy_ = WhenNeeded;
    ScrollBar* horizontalBar_ = nullptr;
    ScrollBar* verticalBar_ = nullptr;
    checked_value<unsigned> borderColour_;
    std::unique_ptr<Borders> borders_;
    std::vector<ChildEntry> children_;
    Size contentSize_{100, 100};
    Point scrollOffset_;
};

} // namespace UI
