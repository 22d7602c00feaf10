#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/native/accessibility/AccessibleNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

// What the control nodes need of their widgets. The widget layers sit above this one, so each kind of
// widget is reached through one of these small views, made by the kind that registers the widget
// (`AccessibleWindowKind`) and owned by its node. Nodes ask them only while attached. Main thread.

class AccessibleButtonControl {
public:
    virtual ~AccessibleButtonControl() = default;
    virtual bool isPressed() = 0;
    /// A press and release, as the user's click.
    virtual void click() = 0;
};

/// A check box or a radio button: a button with a selected state of its own.
class AccessibleCheckControl : public AccessibleButtonControl {
public:
    virtual bool isChecked() = 0;
};

class AccessibleTabControl {
public:
    virtual ~AccessibleTabControl() = default;
    virtual String caption() = 0;
    virtual bool isSelected() = 0;
    virtual void click() = 0;
};

class AccessibleSliderControl {
public:
    virtual ~AccessibleSliderControl() = default;
    virtual bool isVertical() = 0;
    virtual unsigned position() = 0;
    virtual unsigned maxPosition() = 0;
    /// Moves the slider (clamped to its largest position) and announces the move as the user's, with
    /// the position it reached, also when it did not move.
    virtual void moveByUser(unsigned position) = 0;
};

/// A slider with a label and a readout over a float parameter.
class AccessibleSliderGroupControl {
public:
    virtual ~AccessibleSliderGroupControl() = default;
    virtual float minValue() = 0;
    virtual float maxValue() = 0;
    virtual float value() = 0;
    /// Writes the parameter in one gesture unless one is open.
    virtual void setValue(float value) = 0;
};

class AccessibleKnobControl {
public:
    virtual ~AccessibleKnobControl() = default;
    virtual int position() = 0;
    virtual int minPosition() = 0;
    virtual int maxPosition() = 0;
    /// Moves the knob when the position differs from its own.
    virtual void moveTo(int position) = 0;
};

class AccessibleEditControl {
public:
    virtual ~AccessibleEditControl() = default;
    virtual String text() = 0;
    virtual bool isInlineEditing() = 0;
    virtual void runInlineEdit() = 0;
    /// Emitted whenever the text changes; null when the widget has none.
    virtual Signal<>* textChangedSignal() = 0;
};

class AccessibleTextControl {
public:
    virtual ~AccessibleTextControl() = default;
    virtual String text() = 0;
};

class AccessibleListControl {
public:
    virtual ~AccessibleListControl() = default;
    virtual unsigned itemCount() = 0;
    virtual Window* item(unsigned index) = 0;
    /// Makes the item the selection and scrolls it into view.
    virtual void selectItem(unsigned index) = 0;
    /// A press and release at the item's centre.
    virtual void clickItem(unsigned index) = 0;
};

class AccessibleListItemControl {
public:
    virtual ~AccessibleListItemControl() = default;
    virtual bool isSelected() = 0;
    virtual String text() = 0;
};

class AccessibleComboControl {
public:
    virtual ~AccessibleComboControl() = default;
    virtual unsigned itemCount() = 0;
    virtual String itemText(unsigned index) = 0;
    virtual checked_value<unsigned> selectedIndex() = 0;
    virtual String labelText() = 0;
    /// Opens the list unless it is open.
    virtual void performPress() = 0;
    /// The first signal the box emits once a user's choice has set the new selection; null when none.
    virtual Signal<>* choiceSignal() = 0;
};

class AccessiblePopupControl {
public:
    virtual ~AccessiblePopupControl() = default;
    /// The box the list belongs to; null when it has gone.
    virtual AccessibleComboControl* combo() = 0;
    /// Where item `index` lies, in the list's coordinates.
    virtual Rect itemRect(unsigned index) = 0;
    virtual void itemChosen(unsigned index) = 0;
    /// Closes the list and gives the focus back to the box.
    virtual void dismiss() = 0;
};

// ---- the nodes ------------------------------------------------------------------------------------

/// A node that answers for its widget through a `Control` view, which it owns.
template <class Control, class Base = AccessibleNode>
class AccessibleControlNode : public Base {
public:
    AccessibleControlNode(Window* window, AccessibleNode* parent, std::unique_ptr<Control> control)
        : Base(window, parent), control_(std::move(control))
    {
    }

    /// The widget's view while the node is attached; null once it is detached.
    Control* control() const { return this->window_ ? control_.get() : nullptr; }

protected:
    std::unique_ptr<Control> control_;
};

class AccessibleButton : public AccessibleControlNode<AccessibleButtonControl> {
public:
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    std::vector<String> actions() override;
    void perform(const String& action) override;
};

/// A button that toggles on press: a check box to a client, with a whole-number value.
class AccessibleToggleButton : public AccessibleButton {
public:
    using AccessibleButton::AccessibleButton;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
};

/// Check boxes and radio buttons: buttons whose value is 1.0 when selected, else 0.0.
class AccessibleCheckBox : public AccessibleButton {
public:
    AccessibleCheckBox(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleCheckControl> control);

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;

private:
    AccessibleCheckControl* check_;
};

class AccessibleRadioButton final : public AccessibleCheckBox {
public:
    using AccessibleCheckBox::AccessibleCheckBox;
};

class AccessibleTab final : public AccessibleControlNode<AccessibleTabControl> {
public:
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override;
    std::vector<String> actions() override;
    void perform(const String& action) override;
};

/// Sliders step by one position per increment or decrement.
class AccessibleSlider : public AccessibleNode {
public:
    AccessibleSlider(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleSliderControl> control);

protected:
    /// Without a control: for the slider group, which answers from its parameter.
    AccessibleSlider(Window* window, AccessibleNode* parent);
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    std::vector<String> actions() override;
    void perform(const String& action) override;

private:
    std::unique_ptr<AccessibleSliderControl> control_;
};

/// A slider group steps by a hundredth of its parameter's range.
class AccessibleSliderGroup final : public AccessibleControlNode<AccessibleSliderGroupControl, AccessibleSlider> {
public:
    static constexpr double kStepsPerRange = 100.0;
    using AccessibleControlNode::AccessibleControlNode;

protected:
    AccessibleValue value(const String& attribute) override;
    void perform(const String& action) override;
};

/// Knobs step by a hundredth of their position range (whole positions; a range under 100 does not move).
class AccessibleKnob final : public AccessibleControlNode<AccessibleKnobControl> {
public:
    static constexpr int kStepsPerRange = 100;
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    std::vector<String> actions() override;
    void perform(const String& action) override;
};

/// An edit field: pressed, it opens the inline editor; its text changes are announced.
class AccessibleEdit final : public AccessibleControlNode<AccessibleEditControl> {
public:
    AccessibleEdit(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleEditControl> control);

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    void perform(const String& action) override;
};

class AccessibleStaticText final : public AccessibleControlNode<AccessibleTextControl> {
public:
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
};

/// A list box: its rows are its children (the list itself steps aside, being no leaf).
class AccessibleListBox final : public AccessibleControlNode<AccessibleListControl, AccessibleContainer> {
public:
    using AccessibleControlNode::AccessibleControlNode;
    ~AccessibleListBox() override;

    std::vector<AccessibleNode*> visibleChildren();
    /// How many children an array attribute has, and a part of them (clipped to what there is).
    unsigned arrayAttributeCount(const String& attribute);
    std::vector<AccessibleNode*> arrayAttributeValues(const String& attribute, unsigned index, unsigned maxCount);

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) override;
};

/// A row of a list box; its parent is the list box node, through which it selects and clicks itself.
class AccessibleListBoxItem final : public AccessibleControlNode<AccessibleListItemControl> {
public:
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    void setValue(const String& attribute, const AccessibleValue& value) override;
    bool ignored() override { return false; }
    std::vector<String> actions() override;
    void perform(const String& action) override;

private:
    /// Selects the row in its list box; the index, or unset when the list box does not hold it.
    checked_value<unsigned> select();
};

class AccessibleComboBox final : public AccessibleControlNode<AccessibleComboControl> {
public:
    static constexpr const char* kNoSelection = "No selection";
    AccessibleComboBox(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleComboControl> control);

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    std::vector<String> actions() override;
    void perform(const String& action) override;
};

/// The open list of a combo box: never shown itself; its items stand below the view.
class AccessibleComboBoxPopup final : public AccessibleControlNode<AccessiblePopupControl, AccessibleContainer> {
public:
    using AccessibleControlNode::AccessibleControlNode;
    ~AccessibleComboBoxPopup() override;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override { return true; }
    AccessibleNode* hit(Point screenPoint) override;
    /// Its items stand on its own window, so only the list itself answers for it.
    AccessibleNode* find(const Window* window) override { return AccessibleNode::find(window); }
    void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) override;
};

/// One item of an open combo box list. It has no window of its own: it stands on the list's window and
/// answers only what it lists.
class AccessibleComboBoxPopupItem final : public AccessibleNode {
public:
    AccessibleComboBoxPopupItem(Window* popup, AccessibleComboBoxPopup* parent, unsigned itemIndex);
    unsigned itemIndex() const { return itemIndex_; }
    /// The item's rectangle in screen coordinates.
    Rect itemScreenRect();

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override { return false; }
    std::vector<String> actions() override;
    void perform(const String& action) override;

private:
    AccessiblePopupControl* popup();
    unsigned itemIndex_;
};

class AccessibleFileExplorer final : public AccessibleNode {
public:
    using AccessibleNode::AccessibleNode;

protected:
    AccessibleValue value(const String& attribute) override;
};

} // namespace UI::Native
