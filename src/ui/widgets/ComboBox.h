#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "controller/Param.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"
#include "ui/widgets/controls/ParamView.h"

#include <memory>
#include <vector>

namespace UI {

class ComboBoxPopup;
class ScrollView;
class Text;

namespace Native {
class HostWindowBase;
}

/// The toolkit's drop-down list. The box shows the selected item's text (or a placeholder) inside an
/// outline, with an optional label beside, above or below it. A click, an accessibility press or the
/// press key opens the list of all items in a borderless popup window of its own, under the box on the
/// screen (above it when there is no room below). Choosing an item selects it, writes it to the bound
/// enumeration parameter in one gesture, announces it with three signals and posts an undo text. Arrow
/// keys step the selection with the list closed; Option-click goes back to the parameter's default.
///
/// Bound to an enumeration parameter, its items are the parameter's value names and item i stands for
/// the value minimum + i; the parameter changing elsewhere moves only the selection. Unbound boxes get
/// their items from their owner. Main thread only, inside the UI code token.
class ComboBox : public Window, public ParamView<unsigned int> {
public:
    /// Who makes the list: the canvas's window creators, or the caller afterwards through `setPopup`.
    enum class PopupCreation { Creators = 0, Caller = 1 };

    static constexpr std::uint32_t kPressKey = VirtualKey::Enter;
    static constexpr std::uint32_t kLeftKey = VirtualKey::Left;
    static constexpr std::uint32_t kUpKey = VirtualKey::Up;
    static constexpr std::uint32_t kRightKey = VirtualKey::Right;
    static constexpr std::uint32_t kDownKey = VirtualKey::Down;
    /// How far a press must drag into the list before the release chooses, and how far the pointer must
    /// move before the list follows it.
    static constexpr float kDragThreshold = 3.0f;

    /// The row an arrow key moves to among `count` rows, wrapping round; row 0 from none.
    static unsigned steppedIndex(checked_value<unsigned> current, unsigned count, bool forward)
    {
        if (!current.m_bValid)
            return 0;
        return forward ? (current.m_val + 1) % count : (current.m_val + count - 1) % count;
    }

    ComboBox(Frame* frame, Window* parent, String name, String labelText, Controller::EnumParam* param,
        checked_value<unsigned> colour, PopupCreation popupCreation);
    ~ComboBox() override;

    // ---- items and selection -------------------------------------------------------------------
    /// Unsets the selection; the placeholder and item colours stay.
    void setItems(const std::vector<String>& items);
    void addItem(const String& text, checked_value<float> value = {});
    void clearItems();
    const std::vector<String>& getItems() const { return items_; }
    const std::vector<checked_value<float>>& getItemValues() const { return itemValues_; }
    checked_value<unsigned> getSelectedIndex() const { return selectedIndex_; }
    /// The placeholder while nothing is selected; empty for a selection beyond the items.
    String getSelectedText() const;
    void setNoSelectionText(const String& text);
    /// Taken only with one colour per item.
    void setItemColors(const std::vector<unsigned>& colours);
    const std::vector<unsigned>& getItemColors() const { return itemColors_; }
    /// Chooses the first item that holds the text, ignoring ASCII case, as if the user had.
    bool selectItemByText(const String& text);
    /// Selects as a user choice: writes the parameter, emits the three signals, posts the undo text.
    void selectAndNotify(unsigned index);
    /// Goes back to the parameter's default item as a user choice.
    void resetToDefault();
    checked_value<unsigned> getDefaultIndex() const { return defaultIndex_; }

    // ---- label ---------------------------------------------------------------------------------
    void setLabelText(const String& text);
    String getLabelText() const;
    Text* getLabel() const { return label_; }

    // ---- list ----------------------------------------------------------------------------------
    Native::HostWindowBase* getPopupHostWindow() const { return popupHost_.get(); }
    ComboBoxPopup* getPopup() const { return popup_; }
    ScrollView* getPopupScrollView() const { return popupScrollView_; }
    /// For `PopupCreation::Caller`: installs the list in the popup window.
    void setPopup(ComboBoxPopup* popup);
    checked_value<int> getPopupScrollBarWidth() const;
    bool isPopupOpen() const;
    /// Opens the list unless it is open already.
    void performPress();
    /// `point` is in the box's coordinates; `fromPress` when a mouse press opens it.
    void openPopup(Point point, bool fromPress);
    /// Closes an open list; with `giveFocusBack` the box takes the keyboard again.
    void closePopup(bool giveFocusBack);

    // What the list reads of the press that opened it.
    checked_value<Point> getOpenPoint() const { return openPoint_; }
    bool isHoverArmed() const { return hoverArmed_; }
    void setHoverArmed(bool armed) { hoverArmed_ = armed; }
    bool isNotifying() const { return notifying_; }

    Signal<>& userSelectionStartedSignal() { return userSelectionStarted_; }
    Signal<unsigned>& userSelectedIndexSignal() { return userSelectedIndex_; }
    Signal<>& userSelectionEndedSignal() { return userSelectionEnded_; }
    Signal<>& altClickedSignal() { return altClicked_; }

    // Settings an owner makes after construction.
    checked_value<unsigned> fontId;
    int textInset = 4;
    int labelOffsetX = 0;
    int labelOffsetY = 0;
    int textOffsetY = 0;
    bool centreText = false;
    int labelGap = 3;
    bool takesFocusOnClick = true;
    bool labelAbove = false;
    bool labelBelow = false;
    bool labelCentred = false;

    // ---- window overrides ----------------------------------------------------------------------
    void draw(DrawContext& context) override;
    String getTypeName() override { return String("ComboBox"); }
    String getBoundParameterName() override { return String(); }
    bool hasAccessibleChildren() override { return false; }
    void shown() override;
    void hidden() override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;

    // ---- combo box operations ------------------------------------------------------------------
    virtual void reservedHook() { }
    /// Changes the selection and writes it to a bound parameter; an index beyond the items is ignored.
    virtual void setSelectedIndex(checked_value<unsigned> index);
    virtual void setBorderColor(unsigned colour);
    unsigned getBorderColor() const { return borderColour_; }
    /// The widest item in the box's font plus the text margins; 0 without items.
    virtual int getPreferredWidth();
    virtual bool reservedQuery() { return false; }
    void setController(Controller::EnumParam* param) override;
    using ParamView<unsigned int>::getController;
    /// Reloads the items from the bound parameter.
    virtual void rebuildFromController();
    /// The bound parameter changed: follow it with the selection only.
    void valueChanged(unsigned value) override;
    void controllerChanged() override { rebuildFromController(); }
    virtual void popupOpened() { }
    virtual void popupClosing() { }
    virtual bool opensOnUpDown() { return false; }
    virtual bool opensOnLeftRight() { return false; }
    virtual int getMaxPopupHeight() { return kMaxPopupHeight; }
    virtual Rect getEditArea() { return Rect(); }

private:
    static constexpr int kMaxPopupHeight = 150;

    void commonInit(
        const String& labelText, checked_value<unsigned> colour, PopupCreation popupCreation, bool initFromParameter);
    Text* makeLabel(const String& text);
    void connectPopup();
    /// Moves the selection; `writeParameter` for changes that come from this box.
    void changeSelection(checked_value<unsigned> index, bool writeParameter);
    void postUndoText();
    bool boundToRange(value_range<unsigned>& range);
    Point toPopupPoint(Point boxPoint) const;
    bool holdsCapture() const;

    Signal<> userSelectionStarted_;
    Signal<unsigned> userSelectedIndex_;
    Signal<> userSelectionEnded_;
    Signal<> altClicked_;
    std::vector<String> items_;
    std::vector<checked_value<float>> itemValues_;
    checked_value<unsigned> selectedIndex_;
    checked_value<unsigned> defaultIndex_;
    String noSelectionText_;
    Text* label_ = nullptr;
    unsigned borderColour_ = 0xFF888888u;
    std::unique_ptr<Native::HostWindowBase> popupHost_;
    ComboBoxPopup* popup_ = nullptr;
    ScrollView* popupScrollView_ = nullptr;
    std::vector<unsigned> itemColors_;
    bool bound_ = false;
    bool pressOpened_ = false;
    checked_value<Point> openPoint_;
    checked_value<Point> pressPoint_;
    bool releaseCommits_ = false;
    bool hoverArmed_ = false;
    bool notifying_ = false;
    ScopedConnection ownerGoingAway_;
};

} // namespace UI
