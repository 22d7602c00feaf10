#include "ui/widgets/ScrollView.h"

#include "ui/core/Frame.h"
#include "ui/draw/DrawContext.h"

#include <algorithm>

namespace UI {

namespace {
const String kScrollViewStyleClass("ScrollView");
constexpr int kDefaultSide = 100;
constexpr int kWheelNotch = 120;
constexpr int kWheelStepPx = 20;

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
    int verticalPolicy, ScrollBar*, ScrollBar*, const checked_value<unsigned>& borderColour)
    : Window(frame, parent, std::move(name))
    , stackMode_(stackMode)
    , horizontalPolicy_(horizontalPolicy)
    , verticalPolicy_(verticalPolicy)
    , borderColour_(borderColour)
{
    AddStyleClass(kScrollViewStyleClass);
    borders_ = std::make_unique<Borders>(
        this, BorderStyle::Outline, borderColour_, checked_value<Rect>(Rect(0, getWidth() - 1, 0, getHeight() - 1)));
    setDynamicLayout(DynamicLayout::Full);
    setRect(getRect().left, getRect().top, kDefaultSide, kDefaultSide);
}

ScrollView::~ScrollView() = default;

void ScrollView::setBorder(const checked_value<unsigned>& colour)
{
    borderColour_ = colour;
    borders_->setColor(colour);
    invalidate();
}

Point ScrollView::clampedOffset(Point offset) const
{
    const Size viewport = viewportSize();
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
    const Size viewport = viewportSize();
    setScrollPosition(Point(leastScroll(firstX, lastX, scrollOffset_.x, viewport.width),
        leastScroll(firstY, lastY, scrollOffset_.y, viewport.height)));
}

void ScrollView::insertChild(int index, Window* window, Point position, bool visible)
{
    if (index < 0 || static_cast<std::size_t>(index) > children_.size())
        return;
    children_.insert(children_.begin() + index, ChildEntry{window, position, {}, {}, visible});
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
    // Stacks size their content themselves.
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
    const Size viewport = viewportSize();
    const Rect visiblePart(Point(scrollOffset_.x, scrollOffset_.y), viewport);
    // A handler of show or hide may change the entries; walk a copy.
    const std::vector<ChildEntry> entries = children_;
    for (const ChildEntry& entry : entries) {
        Window* window = entry.window;
        if (!entry.visible) {
            window->hide();
            continue;
        }
        const Rect placed(entry.position, window->getRect().size());
        const Rect shown = Rect::intersect(placed, visiblePart);
        if (shown.width() <= 0 || shown.height() <= 0) {
            window->hide();
            continue;
        }
        window->setRect(entry.position.x - scrollOffset_.x, entry.position.y - scrollOffset_.y, window->getWidth(),
            window->getHeight());
        window->show();
    }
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
    if (getFrame() && getFrame()->isDestroying())
        return;
    const checked_value<unsigned> index = findChild(child);
    if (!index.m_bValid)
        return;
    children_.erase(children_.begin() + index.m_val);
    relayout();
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
    if ((passCtrlShiftWheel && (flags & controlShift) == controlShift) || verticalPolicy_ == Never)
        return false;
    // Without a bar to hand the wheel to, the view scrolls itself: a notch up shows earlier content.
    const Point before = scrollOffset_;
    scrollBy(0, -delta * kWheelStepPx / kWheelNotch);
    return !(before == scrollOffset_);
}

} // namespace UI
