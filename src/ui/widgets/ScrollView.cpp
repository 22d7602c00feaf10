#include "ui/widgets/ScrollView.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/draw/DrawContext.h"
#include "ui/widgets/controls/ScrollBar.h"

#include <algorithm>

namespace UI {

namespace {
const String kScrollViewStyleClass("ScrollView");
constexpr int kDefaultSide = 100;
constexpr int kHorizontal = 0;
constexpr int kVertical = 1;

// The least move of a view [offset, offset + viewport - 1] that shows [first, last].
int leastScroll(int first, int last, int offset, int viewport)
{
    const int visibleLast = offset + viewport - 1;
    const bool inside = first >= offset && last <= visibleLast;
    const bool covers = first <= offset && last >= visibleLast;
    if (inside || covers)
        return offset;
    const bool fits = last - first + 1 < viewport;
    if (first < offset)
        return fits ? first : last + 1 - viewport;
    return fits ? last + 1 - viewport : first;
}
} // namespace

ScrollView::ScrollView(Frame* frame, Window* parent, String name, int stackMode, int horizontalPolicy,
    int verticalPolicy, ScrollBar* horizontalBar, ScrollBar* verticalBar, const checked_value<unsigned>& borderColour)
    : Window(frame, parent, std::move(name))
    , stackMode_(stackMode)
    , horizontalPolicy_(horizontalPolicy)
    , verticalPolicy_(verticalPolicy)
    , borderColour_(borderColour)
{
    AddStyleClass(kScrollViewStyleClass);
    borders_ = std::make_unique<Borders>(
        this, BorderStyle::Outline, borderColour_, checked_value<Rect>(Rect(0, getWidth() - 1, 0, getHeight() - 1)));
    horizontalBar_ = adoptOrCreateBar(horizontalBar, "%1 Horizontal ScrollBar", kHorizontal);
    verticalBar_ = adoptOrCreateBar(verticalBar, "%1 Vertical ScrollBar", kVertical);
    layoutScrollBars();
    setDynamicLayout(DynamicLayout::Full);
    setRect(getRect().left, getRect().top, kDefaultSide, kDefaultSide);
}

ScrollView::~ScrollView() = default;

ScrollBar* ScrollView::adoptOrCreateBar(ScrollBar* given, const char* nameTemplate, int orientation)
{
    ScrollBar* bar = given;
    if (bar) {
        bar->setParent(this);
    } else if (Frame* frame = getFrame(); frame && frame->getCanvas()) {
        bar = frame->getCanvas()->windowCreators.createScrollBar(frame, this, String(nameTemplate).Arg(getName()),
            orientation == kHorizontal ? Orientation::Horizontal : Orientation::Vertical);
    }
    if (!bar)
        return nullptr;
    if (orientation == kHorizontal)
        bar->positionChangedSignal().connect(this, [this](int value) { onHorizontalScroll(value); });
    else
        bar->positionChangedSignal().connect(this, [this](int value) { onVerticalScroll(value); });
    return bar;
}

int ScrollView::verticalBarWidth() const { return verticalBar_ ? verticalBar_->getWidth() : 0; }

int ScrollView::horizontalBarHeight() const { return horizontalBar_ ? horizontalBar_->getHeight() : 0; }

Window* ScrollView::getVisibleVerticalScrollBar() const
{
    return verticalBar_ && verticalBar_->isVisible() ? verticalBar_ : nullptr;
}

Size ScrollView::getViewportSize() const
{
    const bool vertical = verticalBar_ && verticalBar_->isVisible();
    const bool horizontal = horizontalBar_ && horizontalBar_->isVisible();
    return Size(
        getWidth() - (vertical ? verticalBarWidth() : 0), getHeight() - (horizontal ? horizontalBarHeight() : 0));
}

void ScrollView::setBorder(const checked_value<unsigned>& colour)
{
    borderColour_ = colour;
    borders_->setColor(colour);
    invalidate();
}

Point ScrollView::clampedOffset(Point offset) const
{
    const Size viewport = getViewportSize();
    const int maxX = std::max(0, contentSize_.width - viewport.width);
    const int maxY = std::max(0, contentSize_.height - viewport.height);
    return Point(std::clamp(offset.x, 0, maxX), std::clamp(offset.y, 0, maxY));
}

void ScrollView::setScrollPosition(Point offset)
{
    const Point clamped = clampedOffset(offset);
    if (clamped == scrollOffset_)
        return;
    scrollOffset_ = clamped;
    relayout();
}

void ScrollView::scrollRectIntoView(int firstX, int lastX, int firstY, int lastY)
{
    const Size viewport = getViewportSize();
    setScrollPosition(Point(leastScroll(firstX, lastX, scrollOffset_.x, viewport.width),
        leastScroll(firstY, lastY, scrollOffset_.y, viewport.height)));
}

void ScrollView::scrollToChild(Window* window)
{
    const checked_value<unsigned> index = findChild(window);
    if (!index.m_bValid)
        return;
    const Point at = children_[index.m_val].position;
    scrollRectIntoView(at.x, at.x + window->getWidth() - 1, at.y, at.y + window->getHeight() - 1);
}

void ScrollView::insertChild(int index, Window* window, Point position, bool visible)
{
    if (index < 0 || static_cast<std::size_t>(index) > children_.size())
        return;
    children_.insert(children_.begin() + index, ChildEntry{window, position, {}, {}, visible});
    relayout();
}

void ScrollView::insertSizedChild(int index, Window* window, checked_value<int> minSize, checked_value<int> maxSize)
{
    if (index < 0 || static_cast<std::size_t>(index) > children_.size())
        return;
    children_.insert(children_.begin() + index, ChildEntry{window, Point(0, 0), minSize, maxSize, true});
    relayout();
}

checked_value<unsigned> ScrollView::findChild(const Window* window) const
{
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].window == window)
            return checked_value<unsigned>(static_cast<unsigned>(i));
    return {};
}

void ScrollView::setChildPosition(Window* window, Point position)
{
    const checked_value<unsigned> index = findChild(window);
    if (!index.m_bValid)
        return;
    children_[index.m_val].position = position;
    relayout();
}

void ScrollView::setChildVisible(Window* window, bool visible)
{
    const checked_value<unsigned> index = findChild(window);
    if (!index.m_bValid || children_[index.m_val].visible == visible)
        return;
    children_[index.m_val].visible = visible;
    relayout();
}

bool ScrollView::isChildVisible(const Window* window) const
{
    const checked_value<unsigned> index = findChild(window);
    return index.m_bValid && children_[index.m_val].visible;
}

void ScrollView::removeChildAt(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= children_.size())
        return;
    children_.erase(children_.begin() + index);
    relayout();
}

void ScrollView::removeAllChildren()
{
    children_.clear();
    relayout();
}

void ScrollView::setContentSize(int width, int height)
{
    if (stackMode_ != FreeLayout || (contentSize_.width == width && contentSize_.height == height))
        return;
    contentSize_ = Size(width, height);
    scrollOffset_ = clampedOffset(scrollOffset_);
    relayout();
}

void ScrollView::relayout()
{
    if (suspendLayout)
        return;
    if (stackMode_ != FreeLayout)
        stackContentSize();
    layoutScrollBars();
    if (stackMode_ != FreeLayout)
        placeStack();
    placeEntries();
}

void ScrollView::stackContentSize()
{
    const int w = getWidth();
    const int h = getHeight();
    int sum = 0;
    for (const ChildEntry& entry : children_)
        sum += stackMode_ == VerticalStack ? entry.window->getHeight() : entry.window->getWidth();
    // The bar's room comes off whatever its policy: a stack never lies under its own bar.
    if (stackMode_ == VerticalStack)
        contentSize_ = Size(w - (sum > h ? verticalBarWidth() : 0), sum);
    else
        contentSize_ = Size(sum, h - (sum > w ? horizontalBarHeight() : 0));
    scrollOffset_ = clampedOffset(scrollOffset_);
}

void ScrollView::layoutScrollBars()
{
    const int w = getWidth();
    const int h = getHeight();
    const int barWidth = verticalBarWidth();
    const int barHeight = horizontalBarHeight();
    const bool horizontalFixed = horizontalPolicy_ == Never || horizontalPolicy_ == Always;
    const bool verticalFixed = verticalPolicy_ == Never || verticalPolicy_ == Always;

    bool showHorizontal = horizontalPolicy_ == Always;
    bool showVertical = verticalPolicy_ == Always;
    if (!horizontalFixed && !verticalFixed) {
        // Each bar takes room from the other axis, so a second look decides.
        const bool firstHorizontal = contentSize_.width > w;
        const bool firstVertical = contentSize_.height > h;
        showHorizontal = contentSize_.width > w - (firstVertical ? barWidth : 0);
        showVertical = contentSize_.height > h - (firstHorizontal ? barHeight : 0);
    } else if (horizontalFixed && !verticalFixed) {
        showVertical = contentSize_.height > h - (showHorizontal ? barHeight : 0);
    } else if (verticalFixed && !horizontalFixed) {
        showHorizontal = contentSize_.width > w - (showVertical ? barWidth : 0);
    }
    if (!horizontalBar_)
        showHorizontal = false;
    if (!verticalBar_)
        showVertical = false;

    int viewportHeight = h;
    if (horizontalBar_) {
        if (showHorizontal) {
            const int length = w - (showVertical ? barWidth : 0);
            horizontalBar_->show();
            horizontalBar_->moveAbove(nullptr);
            horizontalBar_->setRect(0, h - barHeight, length, barHeight);
            horizontalBar_->setRange({0, contentSize_.width - length}, scrollOffset_.x, length);
            viewportHeight = h - barHeight;
        } else {
            horizontalBar_->hide();
        }
    }
    if (verticalBar_) {
        if (showVertical) {
            verticalBar_->show();
            verticalBar_->moveAbove(nullptr);
            verticalBar_->setRect(w - barWidth, 0, barWidth, viewportHeight);
            verticalBar_->setRange({0, contentSize_.height - viewportHeight}, scrollOffset_.y, viewportHeight);
        } else {
            verticalBar_->hide();
        }
    }
}

void ScrollView::placeStack()
{
    const Size viewport = getViewportSize();
    int running = 0;
    for (ChildEntry& entry : children_) {
        Window* window = entry.window;
        if (stackMode_ == VerticalStack) {
            window->setRect(window->getRect().left, window->getRect().top, viewport.width, window->getHeight());
            entry.position = Point(0, running);
            running += window->getHeight();
        } else {
            window->setRect(window->getRect().left, window->getRect().top, window->getWidth(), viewport.height);
            entry.position = Point(running, 0);
            running += window->getWidth();
        }
    }
}

void ScrollView::placeEntries()
{
    const Size viewport = getViewportSize();
    const Rect visiblePart(scrollOffset_, viewport);
    // A handler of show or hide may change the entries; walk a copy.
    const std::vector<ChildEntry> entries = children_;
    for (const ChildEntry& entry : entries) {
        Window* window = entry.window;
        if (!entry.visible) {
            window->hide();
            continue;
        }
        const Rect shown = Rect::intersect(Rect(entry.position, window->getRect().size()), visiblePart);
        if (shown.isEmpty()) {
            window->hide();
            continue;
        }
        // A child partly inside is shown whole; drawing clips it.
        window->setRect(entry.position.x - scrollOffset_.x, entry.position.y - scrollOffset_.y, window->getWidth(),
            window->getHeight());
        window->show();
    }
}

void ScrollView::onSplitterMoved(Window* splitter, int newPosition)
{
    if (stackMode_ == FreeLayout)
        return;
    const checked_value<unsigned> found = findChild(splitter);
    if (!found.m_bValid || found.m_val == 0)
        return;
    const ChildEntry& before = children_[found.m_val - 1];
    const ChildEntry& split = children_[found.m_val];
    Window* previous = before.window;
    const bool vertical = stackMode_ == VerticalStack;
    const int current = vertical ? previous->getHeight() : previous->getWidth();
    const int splitterAt = vertical ? split.position.y - scrollOffset_.y : split.position.x - scrollOffset_.x;
    int size = std::max(current + (newPosition - splitterAt), before.minSize.m_bValid ? before.minSize.m_val : 1);
    if (before.maxSize.m_bValid)
        size = std::min(size, before.maxSize.m_val);
    if (size == current)
        return;
    const Rect r = previous->getRect();
    if (vertical)
        previous->setRect(r.left, r.top, r.width(), size);
    else
        previous->setRect(r.left, r.top, size, r.height());
    relayout();
}

void ScrollView::draw(DrawContext& context)
{
    const bool bordered = borderColour_.m_bValid && borders_->getStyle() != BorderStyle::None;
    if (!bordered) {
        Window::draw(context);
        return;
    }
    const Rect savedClip = context.getClip();
    context.setClip(Rect::intersect(savedClip, Rect(context.getOrigin(), getRect().size())));
    Window::draw(context);
    context.setClip(savedClip);
    borders_->draw(context);
}

void ScrollView::childRemoved(Window* child)
{
    // A bar may go before the view does; nothing may reach it afterwards.
    if (child == horizontalBar_)
        horizontalBar_ = nullptr;
    if (child == verticalBar_)
        verticalBar_ = nullptr;
    if (getFrame() && getFrame()->isDestroying())
        return;
    const checked_value<unsigned> index = findChild(child);
    if (!index.m_bValid)
        return;
    children_.erase(children_.begin() + index.m_val);
    relayout();
}

void ScrollView::enabledChanged(bool enabled)
{
    for (ScrollBar* bar : {horizontalBar_, verticalBar_})
        if (bar)
            bar->setEnabled(enabled);
}

void ScrollView::resized()
{
    scrollOffset_ = clampedOffset(scrollOffset_);
    relayout();
    if (borders_)
        borders_->setRect(Rect(0, getWidth() - 1, 0, getHeight() - 1));
}

bool ScrollView::mouseWheel(Point position, int delta, std::uint32_t flags)
{
    const std::uint32_t controlShift = Frame::ControlFlag | Frame::ShiftFlag;
    if ((passCtrlShiftWheel && (flags & controlShift) == controlShift) || !verticalBar_ || verticalPolicy_ == Never)
        return false;
    Frame* frame = getFrame();
    if (!frame)
        return false;
    // Wheel events always go to the vertical bar, which moves the view through its position signal.
    const Point self = getAbsolutePosition();
    const Point bar = verticalBar_->getAbsolutePosition();
    const Point inBar(position.x + self.x - bar.x, position.y + self.y - bar.y);
    const bool handled = frame->sendMouseEventToWindow(Frame::MouseWheel, verticalBar_, inBar, flags, delta);
    wheel_.emit(scrollOffset_);
    return handled;
}

} // namespace UI
