#include "ui/widgets/display/ListBox.h"

#include "ui/core/Frame.h"
#include "ui/core/MouseWheel.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/draw/DrawContext.h"
#include "ui/widgets/ScrollView.h"

#include <algorithm>

namespace UI {

namespace {

constexpr std::uint32_t kControlShift = Frame::ControlFlag | Frame::ShiftFlag;
constexpr std::uint32_t kAnyModifier = Frame::ControlFlag | Frame::ShiftFlag | Frame::CommandFlag;

bool has(std::uint32_t flags, std::uint32_t wanted) { return (flags & wanted) == wanted; }

} // namespace

ListBox::ListBox(Frame* frame, Window* parent, const String& name, const checked_value<unsigned>& textColor,
    const checked_value<unsigned>& selectedTextColor, const checked_value<unsigned>& highlightBackgroundColor,
    const checked_value<unsigned>& selectedBackgroundColor, ScrollBar* horizontalBar, ScrollBar* verticalBar,
    const checked_value<unsigned>& backgroundColor, const checked_value<unsigned>& highlightTextColor,
    checked_value<EllipsisMode> ellipsisMode)
    : Window(frame, parent, name)
    , colors_{textColor, selectedTextColor, highlightBackgroundColor, highlightTextColor, selectedBackgroundColor,
          backgroundColor}
    , ellipsisMode_(ellipsisMode)
{
    // The rows are placed by the list itself (see `layoutRows`), so the view runs its free layout.
    scrollView_ = new ScrollView(
        frame, this, String("Scroll View"), ScrollView::FreeLayout, 1, 0, horizontalBar, verticalBar, {});
    setRect(getRect().left, getRect().top, kDefaultWidth, kDefaultHeight);
    registerProperties();
}

// The rows go first, last one first, while the scroll view that shows them still exists.
ListBox::~ListBox()
{
    while (!items_.empty())
        items_.pop_back();
}

void ListBox::registerProperties()
{
    AddStyledProperty<bool>(kIconOnLeftProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kIconOnLeftProperty)).connect(this, [this] {
        const checked_value<bool> value = GetValue<bool>(kIconOnLeftProperty);
        iconOnLeft_ = value.IsValid() && value.Value();
        for (const auto& row : items_) {
            row->iconOnLeft = iconOnLeft_;
            row->invalidate();
        }
    });
    AddStyledProperty<bool>(kHighlightIconProperty, PropertyType::kBool, true);
    ObtainSignal(GetPropertySignal(kHighlightIconProperty)).connect(this, [this] {
        const checked_value<bool> value = GetValue<bool>(kHighlightIconProperty);
        highlightIcon_ = value.IsValid() && value.Value();
        for (const auto& row : items_) {
            row->highlightIcon = highlightIcon_;
            row->invalidate();
        }
    });
    AddStyledProperty<int>(kCellHeightProperty, PropertyType::kInt, kDefaultCellHeight);
    ObtainSignal(GetPropertySignal(kCellHeightProperty)).connect(this, [this] {
        const checked_value<int> value = GetValue<int>(kCellHeightProperty);
        cellHeight_ = value.IsValid() ? value.Value() : 0;
        for (const auto& row : items_)
            row->setRect(row->getRect().left, row->getRect().top, row->getWidth(), cellHeight_);
        layoutRows();
    });
    AddStyledProperty<int>(kCellMarginProperty, PropertyType::kInt, 0);
    ObtainSignal(GetPropertySignal(kCellMarginProperty)).connect(this, [this] {
        const checked_value<int> value = GetValue<int>(kCellMarginProperty);
        cellMargin_ = value.IsValid() ? value.Value() : 0;
        for (const auto& row : items_) {
            row->margin = cellMargin_;
            row->invalidate();
        }
    });
    AddStyledProperty<unsigned>(kBorderColorProperty, PropertyType::kColor, 0xFF000000u);
    ObtainSignal(GetPropertySignal(kBorderColorProperty)).connect(this, [this] {
        const checked_value<unsigned> value = GetValue<unsigned>(kBorderColorProperty);
        borderColor_ = checked_value<unsigned>(value.IsValid() ? value.Value() : 0u);
        invalidate();
    });
    AddStyledProperty<unsigned>(kDividerColorProperty, PropertyType::kColor, 0xFF000000u);
    ObtainSignal(GetPropertySignal(kDividerColorProperty)).connect(this, [this] {
        const checked_value<unsigned> value = GetValue<unsigned>(kDividerColorProperty);
        dividerColor_ = checked_value<unsigned>(value.IsValid() ? value.Value() : 0u);
        for (const auto& row : items_) {
            row->dividerColor = dividerColor_;
            row->invalidate();
        }
    });
}

ListBoxColors ListBox::rowColors() const { return colors_; }

void ListBox::layoutRows(std::size_t first)
{
    ScrollView& view = *scrollView_;
    const int width = view.getWidth();
    view.suspendLayout = true;
    int y = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        ListBoxItem& row = *items_[i];
        if (i >= first) {
            row.setRect(row.getRect().left, row.getRect().top, width, row.getHeight());
            view.setChildPosition(&row, Point(0, y));
        }
        y += row.getHeight();
    }
    view.suspendLayout = false;
    view.setContentSize(width, y);
    view.relayout();
    invalidate();
}

void ListBox::addItem(const String& text, const checked_value<unsigned>& index) { insertItem(text, nullptr, index); }

void ListBox::insertItem(String text, std::shared_ptr<DIBits> icon, const checked_value<unsigned>& index)
{
    const auto count = static_cast<unsigned>(items_.size());
    const unsigned position = index.IsValid() ? std::min(index.Value(), count) : count;
    if (currentIndex_.IsValid() && currentIndex_.Value() >= position)
        currentIndex_ = currentIndex_.Value() + 1;

    auto row = std::make_shared<ListBoxItem>(getFrame(), scrollView_, String("ListBoxItem %1").Arg(count),
        std::move(text), fontId_, std::move(icon), cellHeight_, false, rowColors(), cellMargin_, ellipsisMode_);
    // The list, not the window tree, owns its rows.
    row->setDeleteWithParent(false);
    row->setDynamicLayout(DynamicLayout::Internal);
    row->iconOnLeft = iconOnLeft_;
    row->highlightIcon = highlightIcon_;
    row->dividerColor = dividerColor_;
    row->setEnabled(isEnabled());
    row->setAlpha(isEnabled() ? 255 : kDisabledRowAlpha);
    ListBoxItem* window = row.get();
    items_.insert(items_.begin() + position, std::move(row));
    scrollView_->insertChild(static_cast<int>(position), window, Point(0, 0), true);
    layoutRows(position);
}

void ListBox::removeAllItems()
{
    while (!items_.empty())
        items_.pop_back();
    currentIndex_ = {};
    layoutRows();
}

ListBoxItem* ListBox::getItem(unsigned index) const { return index < items_.size() ? items_[index].get() : nullptr; }

String ListBox::getItemText(unsigned index) const
{
    return index < items_.size() ? items_[index]->getItemText() : String();
}

std::vector<String> ListBox::getItemTexts() const
{
    std::vector<String> texts;
    texts.reserve(items_.size());
    for (const auto& row : items_)
        texts.push_back(row->getItemText());
    return texts;
}

checked_value<unsigned> ListBox::findItem(const String& text) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->getItemText() == text)
            return static_cast<unsigned>(i);
    return {};
}

bool ListBox::isItemSelected(unsigned index) const { return index < items_.size() && items_[index]->selected; }

void ListBox::setItemSelected(unsigned index, bool selected)
{
    if (index >= items_.size())
        return;
    items_[index]->selected = selected;
    invalidate();
}

void ListBox::setItemColor(unsigned index, const checked_value<unsigned>& color)
{
    if (index >= items_.size())
        return;
    items_[index]->swatchColor = color;
    invalidate();
}

void ListBox::scrollToItem(const checked_value<unsigned>& index)
{
    if (items_.empty())
        return;
    const checked_value<unsigned> target = index.IsValid() ? index : currentIndex_;
    if (!target.IsValid() || target.Value() >= items_.size())
        return;
    int top = 0;
    for (unsigned i = 0; i < target.Value(); ++i)
        top += items_[i]->getHeight();
    const int height = items_[target.Value()]->getHeight();
    scrollView_->scrollRectIntoView(0, 0, top, top + std::max(height, 1) - 1);
    invalidate();
}

void ListBox::setColors(const checked_value<unsigned>& textColor, const checked_value<unsigned>& selectedTextColor,
    const checked_value<unsigned>& highlightBackgroundColor, const checked_value<unsigned>& selectedBackgroundColor,
    const checked_value<unsigned>& backgroundColor, const checked_value<unsigned>& highlightTextColor)
{
    colors_ = {textColor, selectedTextColor, highlightBackgroundColor, highlightTextColor, selectedBackgroundColor,
        backgroundColor};
    ListBoxColors forRows = colors_;
    forRows.highlightText = {};
    for (const auto& row : items_)
        row->colors = forRows;
}

void ListBox::setWheelAdjustEnabled(bool on)
{
    wheelAdjust_ = on;
    scrollView_->passCtrlShiftWheel = on;
}

void ListBox::setCurrentIndex(unsigned index, bool scrollIntoView)
{
    if (index >= items_.size())
        return;
    currentIndex_ = index;
    if (scrollIntoView) {
        scrollToItem(currentIndex_);
        invalidate();
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->selected = i == index;
    invalidate();
}

void ListBox::selectRange(unsigned from, unsigned to)
{
    const unsigned low = std::min(from, to);
    const unsigned high = std::max(from, to);
    for (std::size_t i = 0; i < items_.size(); ++i)
        items_[i]->selected = i >= low && i <= high;
}

checked_value<unsigned> ListBox::rowAt(Point position) const
{
    const Point inFrame(position.x + getAbsolutePosition().x, position.y + getAbsolutePosition().y);
    for (Window* child : scrollView_->getChildren()) {
        if (!child->isVisible() || !child->getAbsoluteRect().contains(inFrame))
            continue;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == child)
                return static_cast<unsigned>(i);
        return {};
    }
    return {};
}

void ListBox::resized()
{
    const Rect client = getClientRect();
    scrollView_->setRect(client.left, client.top, client.width(), client.height());
    layoutRows();
}

bool ListBox::mouseDown(Point position, std::uint32_t flags)
{
    if (items_.empty())
        return false;
    setFocus();
    if (scrollOnly)
        return true;
    const std::weak_ptr<void> alive = TrackingToken();
    const checked_value<unsigned> hit = rowAt(position);
    if (hit.IsValid() && iconOnLeft_) {
        const ListBoxItem& row = *items_[hit.Value()];
        if (position.x - scrollView_->getRect().left < row.getIconColumnWidth()) {
            iconClicked_.emit(hit.Value());
            return true;
        }
    }

    bool changed = false;
    if (hit.IsValid()) {
        const unsigned i = hit.Value();
        if (multiSelect && (flags & Frame::CommandFlag)) {
            items_[i]->selected = !items_[i]->selected;
            currentIndex_ = i;
            anchorIndex_ = i;
            changed = true;
        } else if (multiSelect && (flags & Frame::ShiftFlag)) {
            selectRange(anchorIndex_, i);
            currentIndex_ = i;
            changed = true;
        } else if (!(currentIndex_.IsValid() && currentIndex_.Value() == i)) {
            setCurrentIndex(i, true);
            anchorIndex_ = i;
            changed = true;
        }
    }
    if (changed) {
        scrollToItem(currentIndex_);
        invalidate();
        selectionChanged_.emit(currentIndex_);
    }
    if (!alive.expired())
        invalidate();
    return true;
}

bool ListBox::mouseUp(Point, std::uint32_t)
{
    if (getFrame() && getFrame()->getCaptureWindow() == this)
        getFrame()->clearCaptureWindow();
    invalidate();
    return true;
}

bool ListBox::mouseDoubleClick(Point position, std::uint32_t flags)
{
    if (scrollOnly)
        return true;
    const checked_value<unsigned> hit = rowAt(position);
    if ((multiSelect && (flags & kAnyModifier)) || !hit.IsValid())
        return mouseDown(position, flags);
    const std::weak_ptr<void> alive = TrackingToken();
    itemDoubleClicked_.emit(hit.Value());
    if (!alive.expired())
        invalidate();
    return true;
}

// Every row reports its wheel, the first one included.
bool ListBox::mouseWheel(Point position, int delta, std::uint32_t flags)
{
    if (!has(flags, kControlShift) || !wheelAdjust_)
        return false;
    const checked_value<unsigned> hit = rowAt(position);
    if (hit.IsValid())
        itemWheel_.emit(hit.Value(), static_cast<float>(delta) / kWheelNotch);
    return true;
}

bool ListBox::keyDown(std::uint32_t key, std::uint32_t flags, bool)
{
    if (items_.empty() || key < VirtualKey::PageUp || key > VirtualKey::Down)
        return false;
    const int count = static_cast<int>(items_.size());
    // A height of 0 (or less) from a layout would divide by zero; a row is at least a pixel.
    const int h = std::max(cellHeight_, 1);
    const int current = currentIndex_.IsValid() ? static_cast<int>(currentIndex_.Value()) : 0;
    const int offsetY = scrollView_->getScrollOffset().y;
    int step = 0;
    switch (key) {
    case VirtualKey::PageUp:
        step = -(getHeight() / h);
        break;
    case VirtualKey::PageDown:
        step = getHeight() / h;
        break;
    case VirtualKey::End:
        step = currentIndex_.IsValid() ? (count - 1) - current : (scrollView_->getContentSize().height - offsetY) / h;
        break;
    case VirtualKey::Home:
        step = currentIndex_.IsValid() ? -current : -(offsetY / h);
        break;
    case VirtualKey::Left:
    case VirtualKey::Up:
        step = -1;
        break;
    default:
        step = 1;
        break;
    }

    if (scrollOnly) {
        scrollView_->scrollBy(0, step * h);
        invalidate();
        return true;
    }
    const checked_value<unsigned> before = currentIndex_;
    if (currentIndex_.IsValid()) {
        const auto target = static_cast<unsigned>(std::clamp(current + step, 0, count - 1));
        if (multiSelect && (flags & Frame::ShiftFlag)) {
            selectRange(anchorIndex_, target);
            currentIndex_ = target;
        } else {
            setCurrentIndex(target, true);
            anchorIndex_ = target;
        }
    } else {
        setCurrentIndex(0, true);
    }
    if (currentIndex_.IsValid() && currentIndex_.Value() < items_.size()) {
        scrollToItem(currentIndex_);
        invalidate();
    }
    const std::weak_ptr<void> alive = TrackingToken();
    if (!(before == currentIndex_)) {
        selectionChanged_.emit(currentIndex_);
        if (!alive.expired())
            keyStep_.emit(step);
    }
    if (!alive.expired())
        invalidate();
    return true;
}

void ListBox::clickItem(unsigned index)
{
    if (index >= items_.size())
        return;
    const Rect row = items_[index]->getRect();
    // The row's rectangle is in the scroll view's coordinates; the view fills the client area.
    const Point centre(scrollView_->getRect().left + row.left + row.width() / 2,
        scrollView_->getRect().top + row.top + row.height() / 2);
    const std::weak_ptr<void> alive = TrackingToken();
    mouseDown(centre, 0);
    if (!alive.expired())
        mouseUp(centre, 0);
}

void ListBox::draw(DrawContext& context)
{
    const std::uint8_t alpha = getDrawAlpha();
    const Rect whole(0, getWidth() - 1, 0, getHeight() - 1);
    context.drawRect(whole, 1, getColorProperty(), alpha);
    Window::draw(context);
    if (borderColor_.IsValid())
        context.drawRect(whole, 0, borderColor_.Value(), alpha);
}

} // namespace UI
