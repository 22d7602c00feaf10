#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"

namespace UI {

class ComboBox;

namespace Native {
class HostWindow;
}

/// The list a combo box opens: one row per item in the box's own height, a highlighted hover row,
/// optional colour swatches, and choice by mouse or keys. It lives in the box's popup window, inside its
/// scroll view, and reads the items, selection and metrics from the box; a choice goes out through
/// `chosenSignal`, which the box answers. Main thread only.
class ComboBoxPopup : public Window {
public:
    static constexpr std::uint32_t kReturnKey = VirtualKey::Return;
    static constexpr std::uint32_t kEscapeKey = VirtualKey::Escape;
    static constexpr std::uint32_t kPressKey = VirtualKey::Enter;

    ComboBoxPopup(Native::HostWindow* hostWindow, ComboBox* comboBox);
    ~ComboBoxPopup() override;

    Signal<unsigned>& chosenSignal() { return chosen_; }
    /// The keyboard moved the hover row.
    Signal<>& keyHoverChangedSignal() { return keyHoverChanged_; }
    ComboBox* getComboBox() const { return comboBox_; }

    /// Chooses the item under the point (in the list's coordinates), if any, and closes the list.
    void commitAtPoint(Point point);
    /// Closes the list without a choice (the popup window lost the keyboard, the owner went away).
    void dismiss();

    // Settings an owner makes after construction.
    checked_value<unsigned> fontId;
    unsigned frameColor = 0xFF888888u;
    unsigned fillColor = 0xFF222222u;
    unsigned highlightColor = 0xFF888888u;
    int highlightInsetX = 0;
    int highlightInsetY = 0;
    bool centreText = false;
    /// The list is showing; the box sets it on opening, the closing paths clear it.
    bool open = false;

    // ---- window overrides ----------------------------------------------------------------------
    void draw(DrawContext& context) override;
    bool hasAccessibleChildren() override { return false; }
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;

    // ---- list operations -----------------------------------------------------------------------
    /// Fits the widest item (or the box); (-1, -1) without items.
    virtual Size getPreferredSize();
    /// Where the list starts relative to the box: one pixel below it.
    virtual Point getPopupOffset();
    virtual checked_value<unsigned> getHoverIndex() { return hoverIndex_; }
    virtual void setHoverIndex(checked_value<unsigned> index);
    /// The row of an item in the list's coordinates, inside the outline and short of a scroll bar.
    virtual Rect getItemRect(unsigned index);
    virtual void itemChosen(unsigned index) { chosen_.emit(index); }
    virtual int getRowHeight();
    /// The item under a point; none on the list's top pixel row or below the last item.
    virtual checked_value<unsigned> itemAtPoint(Point point);
    virtual void keyHoverMoved(unsigned index) { }
    virtual void opened() { }
    virtual void closing() { }

private:
    unsigned itemCount() const;
    int scrollBarWidth() const;

    Signal<unsigned> chosen_;
    Signal<> keyHoverChanged_;
    ComboBox* comboBox_ = nullptr;
    checked_value<unsigned> hoverIndex_;
};

} // namespace UI
