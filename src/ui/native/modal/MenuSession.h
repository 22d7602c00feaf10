#pragma once

#include "ui/native/modal/ModalPanelWindow.h"

#include <memory>
#include <vector>

namespace UI::Native {

class DrawnPopupMenu;

/// One showing of a drawn popup menu: a grabbed window for the menu and one more for each open submenu,
/// run in a nested loop until an item is chosen or the menu is dismissed. The pointer opens submenus by
/// hovering and chooses on release; arrows, Return and Escape work the keyboard, and a shortcut chooses its
/// item. A click outside every level, losing the grab or the owner view going dismisses it. Main thread.
class MenuSession {
public:
    static constexpr int kRowPaddingPx = 3;
    static constexpr int kSeparatorHeightPx = 7;
    static constexpr int kCheckColumnPx = 22;
    static constexpr int kArrowColumnPx = 18;
    static constexpr int kShortcutGapPx = 24;
    static constexpr int kEdgePx = 4;
    static constexpr int kMinimumWidthPx = 120;

    struct Result {
        DrawnPopupMenu* menu = nullptr; ///< null when dismissed
        unsigned index = 0;
    };

    /// `view` (may be null) is the native view whose going ends the menu.
    MenuSession(Platform::WindowSystem& system, DrawnPopupMenu& menu, void* view, Point screenPoint);
    ~MenuSession();
    MenuSession(const MenuSession&) = delete;
    MenuSession& operator=(const MenuSession&) = delete;

    Result run();

    // For inspection while it runs.
    int levelCount() const { return static_cast<int>(levels_.size()); }
    Rect levelRect(int level) const;
    /// The item row under the pointer in a level; -1 for none.
    int hoveredItem(int level) const;
    ModalPanelWindow* levelWindow(int level) const;
    /// The row of an item in its level's window.
    Rect itemRect(int level, unsigned index) const;

private:
    struct Level;
    void openLevel(DrawnPopupMenu& menu, Point at, int besideLeft);
    void closeLevelsAbove(int level);
    void paintLevel(const Level& level, DrawContext& context, Size size);
    void handle(ModalPanelWindow& source, const Platform::WindowEvent& event);
    /// The level and row under a screen point; level -1 when outside every level.
    std::pair<int, int> hitTest(Point screenPoint) const;
    void hover(int level, int row);
    void moveHover(int step);
    void openSubmenuOf(int level, int row);
    void choose(int level, int row);
    bool chooseByShortcut(DrawnPopupMenu& menu, std::uint16_t character, std::uint32_t modifiers);
    void dismiss();

    Platform::WindowSystem& system_;
    void* view_ = nullptr;
    Point at_;
    std::vector<std::unique_ptr<Level>> levels_;
    DrawnPopupMenu& root_;
    Result result_;
    bool finished_ = false;
};

} // namespace UI::Native
