/*
 * Shows a popup menu and its submenus as a stack of windows and runs a modal loop until an item is
 * chosen or the menu is dismissed. The windows send their events to one handler, which turns
 * points into screen coordinates and finds the level and row beneath. Arrow keys and Return act on
 * the last level of the stack, the deepest one open. A choice sets result_ and finished_; a
 * dismissal empties the stack instead, and run then returns an empty result.
 */
#include "ui/native/modal/MenuSession.h"

#include "ui/draw/DrawContext.h"
#include "ui/native/DrawnPopupMenu.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/modal/PanelLook.h"

#include <algorithm>

namespace UI::Native {

// One open menu window. Levels are held by unique_ptr because the window's callbacks keep a raw
// pointer to them, which must stay valid when levels_ grows.
struct MenuSession::Level {
    DrawnPopupMenu* menu = nullptr;
    std::unique_ptr<ModalPanelWindow> window;
    std::vector<Rect> rows; ///< one per item, window coordinates
    // -1 when no row is hovered. It can rest on an item that is not selectable, which is then
    // drawn unlit.
    int hovered = -1;
    Size size;
};

namespace {
using Type = Platform::WindowEvent::Type;
namespace Key = Platform::KeyCharacter;

void drawCheck(DrawContext& context, const Rect& row, std::uint32_t colour)
{
    const int x = row.left + 7;
    const int y = row.top + row.height() / 2;
    context.drawLine(Point(x, y), Point(x + 3, y + 3), colour, true, 255);
    context.drawLine(Point(x + 3, y + 3), Point(x + 9, y - 4), colour, true, 255);
    context.drawLine(Point(x, y + 1), Point(x + 3, y + 4), colour, true, 255);
    context.drawLine(Point(x + 3, y + 4), Point(x + 9, y - 3), colour, true, 255);
}

// Four vertical lines, shrinking from a span of y - 3 to y + 3 down to a single point, form a
// triangle pointing right.
void drawArrow(DrawContext& context, const Rect& row, std::uint32_t colour)
{
    const int x = row.right - MenuSession::kArrowColumnPx / 2 - 2;
    const int y = row.top + row.height() / 2;
    for (int i = 0; i < 4; ++i)
        context.drawLine(Point(x + i, y - 3 + i), Point(x + i, y + 3 - i), colour, false, 255);
}
} // namespace

MenuSession::MenuSession(Platform::WindowSystem& system, DrawnPopupMenu& menu, void* view, Point screenPoint)
    : system_(system)
    , view_(view)
    , at_(screenPoint)
    , root_(menu)
{
}

MenuSession::~MenuSession() { closeLevelsAbove(-1); }

MenuSession::Result MenuSession::run()
{
    openLevel(root_, at_, at_.x);
    if (levels_.empty())
        return {};
    // A null view counts as alive, so a menu without a host runs until something is chosen or it
    // is dismissed.
    void* const view = view_;
    runModalLoop(
        system_, [this] { return finished_ || levels_.empty(); },
        [view] { return view == nullptr || HVFrameView::fromNativeView(view) != nullptr; });
    closeLevelsAbove(-1);
    return finished_ ? result_ : Result{};
}

// Measures the menu, lays out one row per item and pushes the new level. besideLeft is the
// parent's left edge, used only when a submenu has to flip to the other side.
void MenuSession::openLevel(DrawnPopupMenu& menu, Point at, int besideLeft)
{
    PanelLook& look = PanelLook::get();
    auto level = std::make_unique<Level>();
    level->menu = &menu;
    const int rowHeight = look.lineHeight() + 2 * kRowPaddingPx;
    int textWidth = 0;
    int shortcutWidth = 0;
    bool anySubmenu = false;
    for (unsigned i = 0; i < menu.items.size(); ++i) {
        const PopupMenu::ItemInfo& item = menu.items[i];
        if (item.separator)
            continue;
        textWidth = std::max(textWidth, look.textWidth(item.text));
        const String label = menu.getKeyEquivalent(i).label();
        if (!label.IsEmpty())
            shortcutWidth = std::max(shortcutWidth, look.textWidth(label));
        anySubmenu = anySubmenu || item.submenu != nullptr;
    }
    const int width = std::max(kMinimumWidthPx,
        kCheckColumnPx + textWidth + (shortcutWidth ? kShortcutGapPx + shortcutWidth : 0)
            + (anySubmenu ? kArrowColumnPx : 0) + 2 * kEdgePx);
    int y = kEdgePx;
    for (const PopupMenu::ItemInfo& item : menu.items) {
        const int h = item.separator ? kSeparatorHeightPx : rowHeight;
        // Edges are inclusive: a 20 px row at y 4 covers 4 to 23 and the next starts at 24.
        // Separators get a row too, so row and item indexes stay equal.
        level->rows.push_back(Rect(1, width - 2, y, y + h - 1));
        y += h;
    }
    // Without items the first value is just 2 * kEdgePx; the maximum then adds one pixel.
    level->size = Size(width, std::max(y + kEdgePx, 2 * kEdgePx + 1));

    // A submenu opens to the right of its parent, or to the left when the screen ends there.
    Rect rect = placeOnScreen(system_, at, level->size);
    // A left edge short of at.x means the level was pushed back over its parent. With the parent
    // at 500 and a width of 150 the retry asks for 351, so the level's last column falls on 500,
    // the parent's first.
    if (!levels_.empty() && rect.left < at.x)
        rect = placeOnScreen(system_, Point(besideLeft - level->size.width + 1, at.y), level->size);

    Level* raw = level.get();
    level->window = std::make_unique<ModalPanelWindow>(
        system_, [this, raw](DrawContext& context, Size size) { paintLevel(*raw, context, size); },
        [this, raw](const Platform::WindowEvent& event) { handle(*raw->window, event); });
    // Has to be read before the push, as only the bottom level opens with true. A level whose
    // window fails to open is taken off again.
    const bool first = levels_.empty();
    levels_.push_back(std::move(level));
    if (!raw->window->open(rect, first))
        levels_.pop_back();
}

// Closes from the deepest level down and keeps levels 0 to the given one; -1 closes them all.
void MenuSession::closeLevelsAbove(int level)
{
    while (static_cast<int>(levels_.size()) > level + 1)
        levels_.pop_back();
}

void MenuSession::paintLevel(const Level& level, DrawContext& context, Size size)
{
    PanelLook& look = PanelLook::get();
    const Rect all(Point(0, 0), size);
    context.drawRect(all, 1, PanelLook::kBackground, 255);
    context.drawRect(all, 0, PanelLook::kRim, 255);
    const DrawnPopupMenu& menu = *level.menu;
    for (unsigned i = 0; i < menu.items.size() && i < level.rows.size(); ++i) {
        const Rect& row = level.rows[i];
        const PopupMenu::ItemInfo& item = menu.items[i];
        if (item.separator) {
            const int y = row.top + row.height() / 2;
            context.drawLine(
                Point(row.left + kEdgePx, y), Point(row.right - kEdgePx, y), PanelLook::kSeparator, false, 255);
            continue;
        }
        const bool selectable = menu.isItemSelectable(i);
        const bool lit = selectable && static_cast<int>(i) == level.hovered;
        if (lit)
            context.drawRect(row, 1, PanelLook::kHighlight, 255);
        const std::uint32_t ink = lit ? PanelLook::kHighlightText
            : selectable              ? PanelLook::kText
                                      : PanelLook::kDisabledText;
        if (menu.isChecked(i))
            drawCheck(context, row, ink);
        context.drawText(look.font(), Point(row.left + kCheckColumnPx, row.top + kRowPaddingPx), item.text, ink, 255);
        const String label = menu.getKeyEquivalent(i).label();
        if (!label.IsEmpty()) {
            const int right = row.right - kEdgePx - (item.submenu ? kArrowColumnPx : 0);
            context.drawText(
                look.font(), Point(right - look.textWidth(label), row.top + kRowPaddingPx), label, ink, 255);
        }
        if (item.submenu)
            drawArrow(context, row, ink);
    }
}

Rect MenuSession::levelRect(int level) const
{
    return level >= 0 && level < levelCount() ? levels_[level]->window->screenRect() : Rect();
}

int MenuSession::hoveredItem(int level) const
{
    return level >= 0 && level < levelCount() ? levels_[level]->hovered : -1;
}

ModalPanelWindow* MenuSession::levelWindow(int level) const
{
    return level >= 0 && level < levelCount() ? levels_[level]->window.get() : nullptr;
}

Rect MenuSession::itemRect(int level, unsigned index) const
{
    if (level < 0 || level >= levelCount() || index >= levels_[level]->rows.size())
        return Rect();
    return levels_[level]->rows[index];
}

// Searches from the deepest level, since a submenu may overlap its parent. A valid level with row
// -1 means the point is in the window but on no row; {-1, -1} means it is outside every level.
std::pair<int, int> MenuSession::hitTest(Point screenPoint) const
{
    for (int l = levelCount() - 1; l >= 0; --l) {
        const Rect rect = levels_[l]->window->screenRect();
        if (!rect.contains(screenPoint))
            continue;
        const Point local(screenPoint.x - rect.left, screenPoint.y - rect.top);
        for (unsigned i = 0; i < levels_[l]->rows.size(); ++i)
            if (levels_[l]->rows[i].contains(local))
                return {l, static_cast<int>(i)};
        return {l, -1};
    }
    return {-1, -1};
}

void MenuSession::hover(int level, int row)
{
    Level& target = *levels_[level];
    if (target.hovered != row) {
        target.hovered = row;
        target.window->redraw();
    }
}

void MenuSession::openSubmenuOf(int level, int row)
{
    Level& parent = *levels_[level];
    if (row < 0 || static_cast<unsigned>(row) >= parent.menu->items.size() || !parent.menu->isItemSelectable(row))
        return;
    auto* sub = dynamic_cast<DrawnPopupMenu*>(parent.menu->items[row].submenu.get());
    if (!sub)
        return;
    // Motion over the same row comes here repeatedly; leaving the open submenu alone keeps its
    // hover and any deeper levels.
    if (level + 1 < levelCount() && levels_[level + 1]->menu == sub)
        return;
    closeLevelsAbove(level);
    const Rect parentRect = parent.window->screenRect();
    const Rect& rowRect = parent.rows[row];
    // Raised by kEdgePx, the space above the submenu's first row, so that row lines up with the
    // one that opened it.
    openLevel(*sub, Point(parentRect.right + 1, parentRect.top + rowRect.top - kEdgePx), parentRect.left);
}

void MenuSession::choose(int level, int row)
{
    Level& target = *levels_[level];
    if (row < 0 || !target.menu->isItemSelectable(static_cast<unsigned>(row)))
        return;
    // An item with a submenu opens it and moves the hover into it instead of ending the menu.
    if (target.menu->items[row].submenu) {
        openSubmenuOf(level, row);
        if (level + 1 < levelCount())
            moveHover(1);
        return;
    }
    result_ = {target.menu, static_cast<unsigned>(row)};
    finished_ = true;
}

// Steps past items that cannot be selected and wraps around: of five, up from 0 gives 4 and down
// from 4 gives 0. With no hover it starts at the first or last item. The tries are limited to the
// item count, so a menu with nothing selectable leaves the hover as it is.
void MenuSession::moveHover(int step)
{
    Level& level = *levels_.back();
    const int count = static_cast<int>(level.menu->items.size());
    if (count == 0)
        return;
    int row = level.hovered;
    for (int tries = 0; tries < count; ++tries) {
        row = row < 0 ? (step > 0 ? 0 : count - 1) : (row + step + count) % count;
        if (level.menu->isItemSelectable(static_cast<unsigned>(row))) {
            hover(levelCount() - 1, row);
            return;
        }
    }
}

// Goes depth-first through the submenus, open or not, and the first match wins. An item that is
// not selectable hides its whole submenu from the search, and a submenu's own item is searched
// into rather than matched. result_ names the menu that holds the item, not the root.
bool MenuSession::chooseByShortcut(DrawnPopupMenu& menu, std::uint16_t character, std::uint32_t modifiers)
{
    for (unsigned i = 0; i < menu.items.size(); ++i) {
        if (!menu.isItemSelectable(i))
            continue;
        if (auto* sub = dynamic_cast<DrawnPopupMenu*>(menu.items[i].submenu.get())) {
            if (chooseByShortcut(*sub, character, modifiers))
                return true;
        } else if (menu.getKeyEquivalent(i).matches(character, modifiers)) {
            result_ = {&menu, i};
            finished_ = true;
            return true;
        }
    }
    return false;
}

// Emptying levels_ is what ends the loop; with finished_ false, run returns an empty result.
void MenuSession::dismiss()
{
    finished_ = false;
    closeLevelsAbove(-1);
}

void MenuSession::handle(ModalPanelWindow& source, const Platform::WindowEvent& event)
{
    if (finished_ || levels_.empty())
        return;
    // The grab reports events outside every level to the first level's window, so points are compared
    // on the screen.
    const Point at = source.toScreen(event);
    switch (event.type) {
    case Type::Motion: {
        const auto [level, row] = hitTest(at);
        if (level < 0) {
            // Only the deepest level loses its hover; the parents keep the lit rows that lead to
            // it.
            if (levelCount() > 0 && levels_.back()->hovered >= 0)
                hover(levelCount() - 1, -1);
            return;
        }
        hover(level, row);
        const bool rowHasSubmenu = row >= 0 && levels_[level]->menu->items[row].submenu != nullptr;
        if (rowHasSubmenu)
            openSubmenuOf(level, row);
        else
            closeLevelsAbove(level);
        return;
    }
    case Type::ButtonDown: {
        // A press matters only outside, where it dismisses. Choosing waits for the release, so
        // press, drag and release works as one gesture.
        if (hitTest(at).first < 0)
            dismiss();
        return;
    }
    case Type::ButtonUp: {
        const auto [level, row] = hitTest(at);
        if (level >= 0 && row >= 0)
            choose(level, row);
        return;
    }
    case Type::KeyDown: {
        const int top = levelCount() - 1;
        switch (event.character) {
        case Key::Escape:
            if (top > 0)
                closeLevelsAbove(top - 1);
            else
                dismiss();
            return;
        case Key::Up:
            moveHover(-1);
            return;
        case Key::Down:
            moveHover(1);
            return;
        case Key::Right: {
            const int row = levels_[top]->hovered;
            openSubmenuOf(top, row);
            // The count grows only if a submenu did open, so Right on a plain item leaves the
            // hover alone.
            if (levelCount() > top + 1)
                moveHover(1);
            return;
        }
        case Key::Left:
            if (top > 0)
                closeLevelsAbove(top - 1);
            return;
        case Key::Return:
        case Key::Enter:
        case ' ':
            choose(top, levels_[top]->hovered);
            return;
        default:
            // Searches from the root whatever level is open; a key that matches nothing leaves the
            // menu up.
            chooseByShortcut(root_, event.character, event.modifiers);
            return;
        }
    }
    case Type::FocusOut:
    case Type::CloseRequest:
    case Type::ParentDestroyed:
        dismiss();
        return;
    default:
        return;
    }
}

} // namespace UI::Native
