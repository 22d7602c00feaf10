#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/Window.h"

#include <functional>
#include <memory>
#include <vector>

namespace UI {

class Text;

/// The looks of a `Menu`. Any other value lays out like the plain one and draws nothing.
enum class MenuStyle : int { Plain = 0, Framed = 1 };

/// The editor's own pop-up menu: a vertical list of text rows that the user picks with the mouse. A frame
/// keeps one as its context menu (`Frame::setMenuWindow`); widgets fill it on a right click and pop it up
/// at the click: `clear`, `addTextItem` for each row (connecting to the signal it returns), `setRect`
/// inside the frame, `setPosition` with the click relative to the menu, `popUp`. While popped it holds
/// the frame's mouse capture and sees every click. The release of the button that opened it, near where
/// it was pressed, leaves it open. UI thread only, inside the UI code token.
class Menu : public Window {
public:
    static inline const String kSeparatorColorProperty{"Menu Separator Color"};
    static inline const String kDisabledItemColorProperty{"Disabled Item Color"};
    static inline const String kDisabledTextColorProperty{"Disabled Text Color"};
    /// The font of disabled rows.
    static constexpr unsigned kDisabledFontId = 9;
    /// A right release this close to the opening click (or the menu's corner) is the opening click's own.
    static constexpr int kReleaseSlop = 4;

    Menu(Frame* frame, Window* parent, const String& name, MenuStyle style);
    ~Menu() override;

    Signal<>& closedSignal() { return closed_; }

    /// Removes every row and makes the menu fillable again after a `popUp`.
    void clear();
    /// A row; returns its activation signal. While popped nothing is added and the signal returned is one
    /// that never fires.
    Signal<>& addTextItem(const String& text);
    /// A greyed row, in the disabled font; nothing can connect to it.
    void addDisabledItem(const String& text);
    /// The opening click, relative to the menu's top-left corner.
    void setPosition(const checked_value<Point>& anchor) { anchor_ = anchor; }
    /// Shows the menu above its siblings and takes the mouse; an empty menu stays hidden.
    void popUp();
    /// Pops up with its corner at a click in frame coordinates, moved left and up as far as it must to
    /// stay inside the frame (never past its top-left corner).
    void popUpAt(Point click);

    /// One row of a context menu: its text and what choosing it does.
    struct Row {
        String text;
        std::function<void()> chosen;
    };
    /// Refills the context menu of the owner's frame with `rows` (their handlers tracked by the owner)
    /// and pops it up at `position` in the owner's coordinates. False when the frame keeps no menu.
    static bool popUpContextMenu(Window& owner, Point position, const std::vector<Row>& rows);
    /// Lets the mouse go, hides the menu and tells `closedSignal`.
    void close();
    bool isPopped() const { return popped_; }

    /// The row under a point in menu coordinates.
    virtual checked_value<unsigned> itemAtPoint(Point point) const;
    void setHighlight(const checked_value<unsigned>& index);
    const checked_value<unsigned>& getHighlight() const { return highlight_; }

    std::size_t getItemCount() const { return items_.size(); }
    Text* getItemText(unsigned index) const;
    Rect getItemRect(unsigned index) const;
    int getRowHeight() const { return rowHeight_; }
    int getVerticalMargin() const { return verticalMargin_; }

    void draw(DrawContext& context) override;
    void resized() override;
    void reloadStyle() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool rightMouseUp(Point position, std::uint32_t flags) override;
    bool mouseUp(Point, std::uint32_t) override { return false; }
    bool mouseDoubleClick(Point, std::uint32_t) override { return false; }

private:
    struct Item {
        std::shared_ptr<Text> text;
        Rect rect;
        std::shared_ptr<Signal<>> activated;
        bool disabled = false;
    };

    Text* makeItemText(const String& text);
    void resizeToItems();
    void layoutItems();
    void drawFramed(DrawContext& context);
    bool inside(Point point) const;
    void activate(const checked_value<unsigned>& index);
    void addColorProperty(const String& name, const char* paletteName, std::uint32_t fallback, std::uint32_t& field);

    Signal<> closed_;
    Signal<> dummy_;
    std::vector<Item> items_;
    MenuStyle style_ = MenuStyle::Plain;
    int rowHeight_ = 18;
    int verticalMargin_ = 1;
    int horizontalMargin_ = 8;
    checked_value<unsigned> highlight_;
    checked_value<Point> anchor_;
    bool popped_ = false;
    std::uint32_t frameColor_ = 0xFF0A963Cu;
    std::uint32_t selectedColor_ = 0xFF0AFF64u;
    std::uint32_t unselectedColor_ = 0xFF0A9678u;
    std::uint32_t textSelectedColor_ = 0xFF960A32u;
    std::uint32_t textUnselectedColor_ = 0xFF960A32u;
    std::uint32_t disabledItemColor_ = 0xFF646464u;
    std::uint32_t disabledTextColor_ = 0xFFBEBEBEu;
    std::uint32_t separatorColor_ = 0xFF0AC850u;
};

} // namespace UI
