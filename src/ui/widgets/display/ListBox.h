#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/Window.h"
#include "ui/widgets/display/ListBoxItem.h"

#include <memory>
#include <vector>

namespace UI {

class ScrollBar;
class ScrollView;

/// A vertical, scrolling list of one-line rows (`ListBoxItem`s) inside a scroll view. It keeps a current
/// row and a single selection, or with `multiSelect` a multiple one (Command toggles a row, Shift selects a
/// range from the anchor), moves through the rows with the arrow, page, Home and End keys, and reports
/// double clicks, clicks on left-hand icons and the Control+Shift wheel over a row. With `scrollOnly` it
/// selects nothing and its keys scroll. The list owns its rows. Main thread only.
class ListBox : public Window {
public:
    static inline const String kIconOnLeftProperty{"Icon On Left"};
    static inline const String kHighlightIconProperty{"Highlight Icon"};
    static inline const String kCellHeightProperty{"Cell Height"};
    static inline const String kCellMarginProperty{"Cell Margin"};
    static inline const String kBorderColorProperty{"Border Color"};
    static inline const String kDividerColorProperty{"Divider Color"};
    static constexpr int kDefaultCellHeight = 18;
    static constexpr int kDefaultWidth = 200;
    static constexpr int kDefaultHeight = 250;
    static constexpr std::uint8_t kDisabledRowAlpha = 125;

    /// Null scroll bars let the scroll view make its own.
    ListBox(Frame* frame, Window* parent, const String& name, const checked_value<unsigned>& textColor,
        const checked_value<unsigned>& selectedTextColor, const checked_value<unsigned>& highlightBackgroundColor,
        const checked_value<unsigned>& selectedBackgroundColor, ScrollBar* horizontalBar, ScrollBar* verticalBar,
        const checked_value<unsigned>& backgroundColor, const checked_value<unsigned>& highlightTextColor,
        checked_value<EllipsisMode> ellipsisMode);
    ~ListBox() override;

    void addItem(const String& text, const checked_value<unsigned>& index = {});
    /// An unset index, or one beyond the rows, appends.
    void insertItem(String text, std::shared_ptr<DIBits> icon, const checked_value<unsigned>& index = {});
    void removeAllItems();
    std::size_t getItemCount() const { return items_.size(); }
    ListBoxItem* getItem(unsigned index) const;
    String getItemText(unsigned index) const;
    std::vector<String> getItemTexts() const;
    checked_value<unsigned> findItem(const String& text) const;
    bool isItemSelected(unsigned index) const;
    /// Changes the selection mark only: neither the current row nor any signal.
    void setItemSelected(unsigned index, bool selected);
    void setItemColor(unsigned index, const checked_value<unsigned>& color);
    /// Scrolls the row (unset: the current row) fully into view.
    void scrollToItem(const checked_value<unsigned>& index);
    /// Copied into every row, where the highlight text colour is dropped.
    void setColors(const checked_value<unsigned>& textColor, const checked_value<unsigned>& selectedTextColor,
        const checked_value<unsigned>& highlightBackgroundColor, const checked_value<unsigned>& selectedBackgroundColor,
        const checked_value<unsigned>& backgroundColor, const checked_value<unsigned>& highlightTextColor);
    /// Lets the list box, not the scroll view, take the Control+Shift wheel.
    void setWheelAdjustEnabled(bool on);
    /// The single selection: the row becomes current and the only one selected. No signal.
    void setCurrentIndex(unsigned index, bool scrollIntoView);
    const checked_value<unsigned>& getCurrentIndex() const { return currentIndex_; }
    unsigned getAnchorIndex() const { return anchorIndex_; }
    ScrollView* getScrollView() const { return scrollView_; }
    int getCellHeight() const { return cellHeight_; }

    Signal<checked_value<unsigned>>& selectionChangedSignal() { return selectionChanged_; }
    Signal<unsigned>& itemDoubleClickedSignal() { return itemDoubleClicked_; }
    Signal<unsigned>& iconClickedSignal() { return iconClicked_; }
    /// Row index and wheel notches.
    Signal<unsigned, float>& itemWheelSignal() { return itemWheel_; }
    /// Rows moved by a navigation key that changed the current row.
    Signal<int>& keyStepSignal() { return keyStep_; }

    bool scrollOnly = false;
    bool multiSelect = false;

    /// Presses the row as a user would, at its centre.
    virtual void clickItem(unsigned index);
    virtual Rect getClientRect() const { return Rect(0, getWidth() - 1, 0, getHeight() - 1); }

    void draw(DrawContext& context) override;
    String getBoundParameterName() override { return String(); }
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override { return false; }
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;

private:
    void registerProperties();
    ListBoxColors rowColors() const;
    /// Places the rows from `first` on below each other, as wide as the view, and sizes the content.
    void layoutRows(std::size_t first = 0);
    checked_value<unsigned> rowAt(Point position) const;
    void selectRange(unsigned from, unsigned to);

    Signal<checked_value<unsigned>> selectionChanged_;
    Signal<unsigned> itemDoubleClicked_;
    Signal<unsigned> iconClicked_;
    Signal<unsigned, float> itemWheel_;
    Signal<int> keyStep_;
    checked_value<unsigned> currentIndex_;
    unsigned anchorIndex_ = 0;
    unsigned fontId_ = 0;
    bool iconOnLeft_ = false;
    bool highlightIcon_ = true;
    ListBoxColors colors_;
    checked_value<unsigned> borderColor_{0xFF000000u};
    checked_value<unsigned> dividerColor_;
    std::vector<std::shared_ptr<ListBoxItem>> items_;
    ScrollView* scrollView_ = nullptr;
    int cellHeight_ = kDefaultCellHeight;
    int cellMargin_ = 0;
    bool wheelAdjust_ = false;
    checked_value<EllipsisMode> ellipsisMode_;
};

} // namespace UI
