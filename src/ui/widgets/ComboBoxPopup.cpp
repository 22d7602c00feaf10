/*
 * Draws the rows of an open drop-down list and turns mouse and key input into a hover row or a
 * choice. Items, colours and row height are read from the box at each use, so the box must stay
 * alive while the list handles events. Drawing and hit testing share one geometry, in which item i
 * starts at i times the row height. A choice calls itemChosen first and closes the list through
 * the box second; listeners may destroy the box in between, so a weak token is held across that
 * call.
 */
#include "ui/widgets/ComboBoxPopup.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/controls/ParamView.h"

#include <algorithm>
#include <memory>

namespace UI {

namespace {
const String kPopupStyleClass("ComboBoxPopup");
constexpr unsigned kTextColour = 0xFFFFFFFFu;
constexpr unsigned kSwatchOutline = 0xFF000000u;
// The hover row stands out a little more than the rest of the list.
constexpr unsigned kHighlightAlphaBoost = 100;
constexpr int kSwatchInset = 3;
constexpr int kSwatchOutlineInset = 2;
} // namespace

// The window's name and later its metrics come from the box, so comboBox must not be null; a null
// hostWindow is accepted and passed on as a null frame.
ComboBoxPopup::ComboBoxPopup(Native::HostWindow* hostWindow, ComboBox* comboBox)
    : Window(hostWindow ? hostWindow->getFrame() : nullptr, nullptr, String("%1 Popup").Arg(comboBox->getName()))
    , comboBox_(comboBox)
{
    AddStyleClass(kPopupStyleClass);
    setTracksMouse(true);
    // A list that is open only while it is being chosen from is never a window to lay out.
    if (Frame* popupFrame = getFrame())
        popupFrame->setRuntimeDesignDisabled(true);
}

ComboBoxPopup::~ComboBoxPopup() = default;

unsigned ComboBoxPopup::itemCount() const { return static_cast<unsigned>(comboBox_->getItems().size()); }

// Reads an unset width as 0, so draw can subtract it without a test.
int ComboBoxPopup::scrollBarWidth() const
{
    const checked_value<int> width = comboBox_->getPopupScrollBarWidth();
    return width.m_bValid ? width.m_val : 0;
}

int ComboBoxPopup::getRowHeight() { return comboBox_->getRect().height(); }

Point ComboBoxPopup::getPopupOffset() { return Point(0, comboBox_->getRect().height() + 1); }

// With a box of 100 by 20, a widest text of 90, an inset of 4 and a 10 pixel bar, the width is 90
// + 8 + 14 = 112, or 132 with colours; five items make it 100 high. Without a font the texts count
// as 0 wide, and the box's width is still the least.
Size ComboBoxPopup::getPreferredSize()
{
    const std::vector<String>& items = comboBox_->getItems();
    if (items.empty())
        return Size(-1, -1);
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(fontId) : nullptr;
    const float scale = getFrame() ? getFrame()->getScaleFactor() : 1.0f;
    int widest = 0;
    if (font)
        for (const String& item : items)
            widest = std::max(widest, font->getTextWidth(item, scale));
    int width = widest + 2 * comboBox_->textInset;
    const checked_value<int> bar = comboBox_->getPopupScrollBarWidth();
    if (bar.m_bValid)
        width += bar.m_val + comboBox_->textInset;
    if (!comboBox_->getItemColors().empty())
        width += getRowHeight();
    return Size(std::max(comboBox_->getWidth(), width), getRowHeight() * static_cast<int>(items.size()));
}

// An unset index removes the highlight. The index is not checked against the items, so the caller
// must pass a row that exists.
void ComboBoxPopup::setHoverIndex(checked_value<unsigned> index)
{
    hoverIndex_ = index;
    invalidate();
}

// For a list 100 wide with rows of 20 and a 10 pixel bar, index 2 gives left 1, right 89, top 41,
// bottom 60; without the bar, right is 98.
Rect ComboBoxPopup::getItemRect(unsigned index)
{
    const int rowHeight = getRowHeight();
    const int bar = scrollBarWidth();
    const int right = bar > 0 ? getWidth() - 1 - bar : getWidth() - 2;
    const int top = rowHeight * static_cast<int>(index);
    // Rows start below the outline's pixel row.
    return Rect(1, right, top + 1, top + rowHeight);
}

checked_value<unsigned> ComboBoxPopup::itemAtPoint(Point point)
{
    const int rowHeight = getRowHeight();
    // Negative heights must be refused before the division: -5 / 20 truncates to 0 and would pass
    // for the first row. With rows of 20, a y of 45 is row 2; x plays no part.
    if (rowHeight <= 0 || point.y <= 0)
        return {};
    const unsigned row = static_cast<unsigned>(point.y / rowHeight);
    return row < itemCount() ? checked_value<unsigned>(row) : checked_value<unsigned>();
}

void ComboBoxPopup::draw(DrawContext& context)
{
    const int width = getWidth();
    const int height = getHeight();
    const std::uint8_t alpha = getDrawAlpha();
    const int rowHeight = getRowHeight();
    const int bar = scrollBarWidth();
    context.drawRect(Rect(0, width - 1, 0, height - 1), 0, frameColor, alpha);
    context.drawRect(Rect(1, width - 2, 1, height - 2), 1, fillColor, alpha);
    if (hoverIndex_.m_bValid) {
        const int top = static_cast<int>(hoverIndex_.m_val) * rowHeight + highlightInsetY;
        // The sum is capped before it is narrowed to a byte: 200 + 100 would otherwise wrap to 44
        // and fade the row instead of strengthening it.
        const auto boosted = static_cast<std::uint8_t>(std::min(255u, alpha + kHighlightAlphaBoost));
        context.drawRect(
            Rect(highlightInsetX, width - 1 - highlightInsetX - bar, top, top + rowHeight - 1 - 2 * highlightInsetY), 1,
            highlightColor, boosted);
    }

    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(fontId) : nullptr;
    const std::vector<String>& items = comboBox_->getItems();
    const std::vector<unsigned>& colours = comboBox_->getItemColors();
    // Swatches need exactly one colour per item, which also keeps colours[i] below within its
    // bounds.
    const bool swatches = !colours.empty() && colours.size() == items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int rowTop = static_cast<int>(i) * rowHeight;
        int x = comboBox_->textInset;
        if (centreText && font)
            x = (width - bar) / 2 - font->getTextWidth(items[i], context.getScale()) / 2;
        if (swatches) {
            // The text moves right by one row height, the square the swatch takes, even when it is
            // centred. In a row of 20 the fill spans 3 to 16 and the outline 2 to 17.
            x += rowHeight;
            context.drawRect(Rect(kSwatchInset, rowHeight - 1 - kSwatchInset, rowTop + kSwatchInset,
                                 rowTop + rowHeight - 1 - kSwatchInset),
                1, colours[i], alpha);
            context.drawRect(Rect(kSwatchOutlineInset, rowHeight - 1 - kSwatchOutlineInset,
                                 rowTop + kSwatchOutlineInset, rowTop + rowHeight - 1 - kSwatchOutlineInset),
                0, kSwatchOutline, alpha);
        }
        // Tested after the swatches, so they are drawn even when no font is available.
        if (font == nullptr)
            continue;
        const int y = rowTop + (rowHeight - font->getHeight()) / 2;
        context.drawText(*font, Point(x, y), items[i], kTextColour, alpha);
    }
}

bool ComboBoxPopup::mouseDown(Point position, std::uint32_t flags)
{
    commitAtPoint(position);
    return true;
}

bool ComboBoxPopup::mouseMove(Point position, std::uint32_t flags)
{
    const checked_value<Point> openPoint = comboBox_->getOpenPoint();
    if (!openPoint.m_bValid)
        return true;
    if (!comboBox_->isHoverArmed()) {
        // A list opened under the pointer keeps the selection lit until the pointer really moves.
        Frame* boxFrame = comboBox_->getFrame();
        if (boxFrame == nullptr)
            return true;
        // The opening point is in the box's coordinates, so the pointer is converted to those as
        // well instead of using this list's position. Once armed, later moves skip the distance
        // test.
        const Point mouse = boxFrame->getMousePosition();
        const Point boxPosition = comboBox_->getAbsolutePosition();
        const Point inBox(mouse.x - boxPosition.x, mouse.y - boxPosition.y);
        if (distance(inBox, openPoint.m_val) < ComboBox::kDragThreshold)
            return true;
        comboBox_->setHoverArmed(true);
    }
    const checked_value<unsigned> row = itemAtPoint(position);
    // Repaints only when the row changes; a point on no row leaves the last one lit.
    if (row.m_bValid && !(hoverIndex_.m_bValid && hoverIndex_.m_val == row.m_val)) {
        hoverIndex_ = row;
        invalidate();
    }
    return true;
}

// A point on no row closes the list without a choice. The box pointer is copied first, so the
// closing call does not read this list's member after the listeners have run.
void ComboBoxPopup::commitAtPoint(Point point)
{
    const checked_value<unsigned> row = itemAtPoint(point);
    ComboBox* box = comboBox_;
    const std::weak_ptr<void> boxAlive = box->TrackingToken();
    if (row.m_bValid) {
        itemChosen(row.m_val);
        // Whoever heard the choice may have closed the editor around the box.
        if (boxAlive.expired())
            return;
    }
    box->closePopup(box->takesFocusOnClick);
}

// Does nothing on a list that is already closed. While the box is announcing a choice, the
// keyboard is not handed back to it, so a listener that moved the focus keeps it there.
void ComboBoxPopup::dismiss()
{
    if (!open)
        return;
    comboBox_->closePopup(comboBox_->takesFocusOnClick && !comboBox_->isNotifying());
}

bool ComboBoxPopup::keyDown(std::uint32_t key, std::uint32_t flags, bool repeat)
{
    ComboBox* box = comboBox_;
    switch (key) {
    case kReturnKey:
    case kPressKey: {
        const std::weak_ptr<void> boxAlive = box->TrackingToken();
        // Without a hover row the key only closes the list.
        if (hoverIndex_.m_bValid) {
            itemChosen(hoverIndex_.m_val);
            if (boxAlive.expired())
                return true;
        }
        box->closePopup(box->takesFocusOnClick);
        return true;
    }
    case kEscapeKey:
        box->closePopup(box->takesFocusOnClick);
        return true;
    case ComboBox::kLeftKey:
    case ComboBox::kUpKey:
    case ComboBox::kRightKey:
    case ComboBox::kDownKey: {
        const unsigned count = itemCount();
        // An empty list still consumes the arrow keys, and leaving here keeps steppedIndex from
        // taking a remainder by zero.
        if (count == 0)
            return true;
        const bool forward = key == ComboBox::kRightKey || key == ComboBox::kDownKey;
        const unsigned next = ComboBox::steppedIndex(hoverIndex_, count, forward);
        // In a list of one item the step wraps to the same row, so nothing is announced.
        if (hoverIndex_.m_bValid && next == hoverIndex_.m_val)
            return true;
        // The row is stored before the hook and the signal, so listeners that ask for the hover
        // index get the new one.
        setHoverIndex(checked_value<unsigned>(next));
        keyHoverMoved(next);
        keyHoverChanged_.emit();
        return true;
    }
    default:
        return false;
    }
}

} // namespace UI
