#pragma once

#include "base/CheckedValue.h"
#include "ui/core/Window.h"
#include "ui/widgets/Borders.h"

#include <memory>
#include <vector>

namespace UI {

class ScrollBar;

/// A window onto a larger content area: it keeps its managed children at positions in content
/// coordinates, moves them as the view scrolls and hides the ones that lie outside, and draws an optional
/// outline border over them. The managed windows are the view's own children; inserting one does not
/// re-parent it.
///
/// This is the free-layout core that the combo box's list needs. Stacking with splitters and the scroll
/// bars join it once the scroll bar widget exists; until then no bar shows, the viewport is the whole
/// view and the wheel scrolls the view directly. Main thread only.
class ScrollView : public Window {
public:
    enum StackMode : int { FreeLayout = 0, VerticalStack = 1, HorizontalStack = 2 };
    enum BarPolicy : int { WhenNeeded = 0, Never = 1, Always = 2 };

    ScrollView(Frame* frame, Window* parent, String name, int stackMode, int horizontalPolicy, int verticalPolicy,
        ScrollBar* horizontalBar, ScrollBar* verticalBar, const checked_value<unsigned>& borderColour);
    ~ScrollView() override;

    void setBorder(const checked_value<unsigned>& colour);
    /// Each axis is held to [0, content − viewport].
    void setScrollPosition(Point offset);
    void scrollBy(int dx, int dy) { setScrollPosition(Point(scrollOffset_.x + dx, scrollOffset_.y + dy)); }
    /// Scrolls each axis by the least amount that shows the span (inclusive content coordinates).
    void scrollRectIntoView(int firstX, int lastX, int firstY, int lastY);
    Point getScrollOffset() const { return scrollOffset_; }
    /// An index beyond the entries does nothing; the entry count appends.
    void insertChild(int index, Window* window, Point position, bool visible);
    checked_value<unsigned> findChild(const Window* window) const;
    std::size_t getEntryCount() const { return children_.size(); }
    void setChildPosition(Window* window, Point position);
    void removeChildAt(int index);
    void removeAllChildren();
    /// Only in free layout.
    void setContentSize(int width, int height);
    Size getContentSize() const { return contentSize_; }
    /// The vertical bar while it shows; null otherwise.
    Window* getVisibleVerticalScrollBar() const { return nullptr; }
    void relayout();

    void draw(DrawContext& context) override;
    void childRemoved(Window* child) override;
    void resized() override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;

    bool suspendLayout = false;
    bool passCtrlShiftWheel = false;

private:
    struct ChildEntry {
        Window* window = nullptr;
        Point position;
        checked_value<int> minSize;
        checked_value<int> maxSize;
        bool visible = true;
    };

    Size viewportSize() const { return Size(getWidth(), getHeight()); }
    Point clampedOffset(Point offset) const;

    int stackMode_ = FreeLayout;
    int horizontalPolicy_ = WhenNeeded;
    int verticalPolicy_ = WhenNeeded;
    checked_value<unsigned> borderColour_;
    std::unique_ptr<Borders> borders_;
    std::vector<ChildEntry> children_;
    Size contentSize_{100, 100};
    Point scrollOffset_;
};

} // namespace UI
