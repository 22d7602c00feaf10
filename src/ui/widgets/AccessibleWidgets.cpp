#include "ui/widgets/AccessibleWidgets.h"

#include "controller/Param.h"
#include "ui/native/accessibility/AccessibleButtons.h"
#include "ui/native/accessibility/AccessibleComboBoxes.h"
#include "ui/native/accessibility/AccessibleGroup.h"
#include "ui/native/accessibility/AccessibleLists.h"
#include "ui/native/accessibility/AccessibleSliders.h"
#include "ui/native/accessibility/AccessibleTexts.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ComboBoxPopup.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/ButtonGroup.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/buttons/RadioButton.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/controls/SliderGroup.h"
#include "ui/widgets/display/ListBox.h"
#include "ui/widgets/display/ListBoxItem.h"
#include "ui/widgets/display/Tab.h"
#include "ui/widgets/display/Text.h"
#include "ui/widgets/display/WindowStack.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace UI {

using namespace Native;

namespace {

// ---- views of the widgets for their nodes --------------------------------------------------------

/// The exclusive group that `button` was added to; null when none. A group is an object owned by the window
/// it was made for, which holds the buttons or is one of their ancestors.
const ButtonGroup* exclusiveGroupOf(Button& button)
{
    // One vector serves every group tested, which spares an allocation per candidate.
    std::vector<Window*> members;
    // The climb starts at the parent and the nearest match wins. With a button in a panel inside a
    // page, and the group owned by the page, the panel's children yield nothing and the second
    // step finds it.
    for (const Window* above = button.getParent(); above; above = above->getParent())
        for (const Object* child : above->GetChildren()) {
            // Children are plain objects of many classes, so the cast gives null for whatever is
            // not a group. Non-exclusive groups are passed over too, since their buttons are not
            // alternatives to each other.
            const auto* group = dynamic_cast<const ButtonGroup*>(child);
            if (!group || !group->isExclusive())
                continue;
            // Emptied before each query so that members of a group tested earlier cannot produce a
            // match for this one.
            members.clear();
            group->getButtons(members);
            // Owning a group near the button is not enough: a page may hold several groups, and
            // only the one that lists this very button, compared by address, counts.
            if (std::find(members.begin(), members.end(), &button) != members.end())
                return group;
        }
    return nullptr;
}

class ButtonView final : public AccessibleButtonControl {
public:
    explicit ButtonView(Button& button)
        : button_(button)
    {
    }
    bool isPressed() override { return button_.isPressed(); }
    void click() override { button_.click(); }
    // Read from the current mode on each call, so a later mode change shows here, although the
    // node class chosen in makeNode stays as it was.
    bool latches() override
    {
        const ButtonMode mode = button_.getMode();
        return mode == ButtonMode::Sticky || mode == ButtonMode::ToggleOnMousePress
            || mode == ButtonMode::ToggleOnMouseRelease;
    }
    // Lists the whole exclusive group, this button included. A button in no such group gets an
    // empty list. The ancestors are searched again on each call, so changes in grouping are picked
    // up.
    std::vector<Window*> choiceGroup() override
    {
        std::vector<Window*> members;
        if (const ButtonGroup* group = exclusiveGroupOf(button_))
            group->getButtons(members);
        return members;
    }

private:
    Button& button_;
};

class RadioButtonView final : public AccessibleCheckControl {
public:
    explicit RadioButtonView(RadioButton& button)
        : button_(button)
    {
    }
    bool isPressed() override { return button_.isPressed(); }
    void click() override { button_.click(); }
    bool isChecked() override { return button_.isSelected(); }

private:
    RadioButton& button_;
};

class CheckBoxView final : public AccessibleCheckControl {
public:
    explicit CheckBoxView(CheckBox& box)
        : box_(box)
    {
    }
    bool isPressed() override { return box_.isPressed(); }
    void click() override { box_.click(); }
    bool isChecked() override { return box_.isChecked(); }

private:
    CheckBox& box_;
};

class TabView final : public AccessibleTabControl {
public:
    explicit TabView(Tab& tab)
        : tab_(tab)
    {
    }
    String caption() override { return tab_.getCaption(); }
    bool isSelected() override { return tab_.isSelected(); }
    void click() override { tab_.click(); }

private:
    Tab& tab_;
};

class SliderView final : public AccessibleSliderControl {
public:
    explicit SliderView(Slider& slider)
        : slider_(slider)
    {
    }
    // Any orientation other than Horizontal counts as vertical.
    bool isVertical() override { return slider_.getOrientation() != Orientation::Horizontal; }
    unsigned position() override { return slider_.getPosition(); }
    unsigned maxPosition() override { return slider_.getPositionRange(); }
    // Acts as a move made by the user: the position is set first, then announced through the user
    // signal. The value sent is read back from the slider, so listeners hear the position it
    // really holds, even if that differs from the one requested.
    void moveByUser(unsigned position) override
    {
        slider_.setPosition(position);
        slider_.userPositionSignal().emit(slider_.getPosition());
    }

private:
    Slider& slider_;
};

/// Reads and writes the group's parameter directly; without one the group reads as an empty range at 0.
class SliderGroupView final : public AccessibleSliderGroupControl {
public:
    explicit SliderGroupView(SliderGroupBase& group)
        : group_(group)
    {
    }
    float minValue() override { return param() ? param()->GetRange().min : 0.0f; }
    float maxValue() override { return param() ? param()->GetRange().max : 0.0f; }
    float value() override { return param() ? param()->Get() : 0.0f; }
    // Does nothing when the group has no parameter. The value is passed on as given, so limiting
    // it to the range is the caller's job, as setValueFromString does.
    void setValue(float value) override
    {
        if (Controller::FloatParam* p = param())
            Controller::SetWithGesture<float>(*p, value);
    }

private:
    // Looked up on every use instead of being stored, so a group that gains, loses or swaps its
    // parameter is followed. The result may be null, and each caller checks it.
    Controller::FloatParam* param() { return group_.getController(); }
    SliderGroupBase& group_;
};

class KnobView final : public AccessibleKnobControl {
public:
    explicit KnobView(Knob& knob)
        : knob_(knob)
    {
    }
    int position() override { return knob_.getPosition(); }
    int minPosition() override { return knob_.getMinPosition(); }
    int maxPosition() override { return knob_.getMaxPosition(); }
    void moveTo(int position) override { knob_.setPositionIfChanged(position); }
    // Builds the spoken value from the readout text and a unit, for example "-6.0" and "dB" give
    // "-6.0 dB". With no readout, or an empty one, the result is empty, so a unit is never spoken
    // alone.
    String valueText() override
    {
        const Text* readout = knob_.getReadout();
        if (!readout || readout->getText().IsEmpty())
            return {};
        String text = readout->getText();
        // The unit beside the readout, else the parameter's own, which the layout may draw elsewhere.
        String units = knob_.getUnits() ? knob_.getUnits()->getText() : String();
        // The fallback also applies when the units widget exists but holds no text, not just when
        // it is absent.
        if (units.IsEmpty() && knob_.getController())
            units = knob_.getController()->GetUnits();
        // The separating space is added only with a unit, so a plain number has no trailing blank.
        if (!units.IsEmpty())
            text += " " + units;
        return text;
    }

private:
    Knob& knob_;
};

class EditView final : public AccessibleEditControl {
public:
    explicit EditView(Edit& edit)
        : edit_(edit)
    {
    }
    String text() override { return edit_.getText(); }
    bool isInlineEditing() override { return edit_.isInlineEditing(); }
    void runInlineEdit() override { edit_.runInlineEdit(); }
    // The signal belongs to the edit; the pointer is good only while the edit lives.
    Signal<>* textChangedSignal() override { return &edit_.textChangedSignal(); }

private:
    Edit& edit_;
};

class TextView final : public AccessibleTextControl {
public:
    explicit TextView(Text& text)
        : text_(text)
    {
    }
    String text() override { return text_.getText(); }

private:
    Text& text_;
};

class ListBoxView final : public AccessibleListControl {
public:
    explicit ListBoxView(ListBox& list)
        : list_(list)
    {
    }
    unsigned itemCount() override { return static_cast<unsigned>(list_.getItemCount()); }
    Window* item(unsigned index) override { return list_.getItem(index); }
    void selectItem(unsigned index) override { list_.setCurrentIndex(index, true); }
    void clickItem(unsigned index) override { list_.clickItem(index); }

private:
    ListBox& list_;
};

class ListBoxItemView final : public AccessibleListItemControl {
public:
    explicit ListBoxItemView(ListBoxItem& item)
        : item_(item)
    {
    }
    bool isSelected() override { return item_.selected; }
    String text() override { return item_.getItemText(); }

private:
    ListBoxItem& item_;
};

class ComboBoxView final : public AccessibleComboControl {
public:
    explicit ComboBoxView(ComboBox& box)
        : box_(box)
    {
    }
    unsigned itemCount() override { return static_cast<unsigned>(box_.getItems().size()); }
    // An index past the end gives an empty string. With three items, 2 is the last valid index and
    // 3 already falls outside.
    String itemText(unsigned index) override
    {
        const auto& items = box_.getItems();
        return index < items.size() ? items[index] : String();
    }
    checked_value<unsigned> selectedIndex() override { return box_.getSelectedIndex(); }
    String labelText() override { return box_.getLabelText(); }
    void performPress() override { box_.performPress(); }
    // An index outside the current items is ignored, which also covers an empty box, where even 0
    // fails the test. A valid choice goes through the notifying call, so the box's listeners learn
    // of it.
    void choose(unsigned index) override
    {
        if (index < box_.getItems().size())
            box_.selectAndNotify(index);
    }
    // The selection is already the new one when this goes out.
    Signal<>* choiceSignal() override { return &box_.userSelectionStartedSignal(); }

private:
    ComboBox& box_;
};

// Serves the open list of a combo box and hands out a view of the box it belongs to. That view is
// created on demand and owned here, so callers get a borrowed pointer.
class ComboBoxPopupView final : public AccessiblePopupControl {
public:
    explicit ComboBoxPopupView(ComboBoxPopup& popup)
        : popup_(popup)
    {
    }
    // Returns null when the popup has no box. Otherwise the same view is returned for as long as
    // the box stays the same; a change of box destroys the old view, so a pointer from an earlier
    // call must not be kept across it.
    AccessibleComboControl* combo() override
    {
        ComboBox* box = popup_.getComboBox();
        if (!box)
            return nullptr;
        // The address of the box last wrapped tells whether the cached view still fits. Both
        // members must change together, or a view of the former box would be returned.
        if (!combo_ || comboOf_ != box) {
            combo_ = std::make_unique<ComboBoxView>(*box);
            comboOf_ = box;
        }
        return combo_.get();
    }
    Rect itemRect(unsigned index) override { return popup_.getItemRect(index); }
    void itemChosen(unsigned index) override { popup_.itemChosen(index); }
    void dismiss() override { popup_.dismiss(); }
    Window* comboWindow() override { return popup_.getComboBox(); }
    checked_value<unsigned> highlightedIndex() override { return popup_.getHoverIndex(); }

private:
    ComboBoxPopup& popup_;
    std::unique_ptr<ComboBoxView> combo_;
    ComboBox* comboOf_ = nullptr;
};

// ---- the kinds -----------------------------------------------------------------------------------

class WidgetKinds final : public AccessibleWindowKind {
public:
    // Picks the node by the first class test that succeeds, so a derived class must be tested
    // before its base or it would get the base's node. The returned node takes ownership of its
    // view, while window and parent are passed as plain pointers. Null means the window is none of
    // the classes handled here.
    std::unique_ptr<AccessibleNode> makeNode(Window& window, AccessibleNode* parent) override
    {
        Window* w = &window;
        if (auto* edit = dynamic_cast<Edit*>(w))
            return std::make_unique<AccessibleEdit>(w, parent, std::make_unique<EditView>(*edit));
        if (auto* check = dynamic_cast<CheckBox*>(w))
            return std::make_unique<AccessibleCheckBox>(w, parent, std::make_unique<CheckBoxView>(*check));
        if (auto* radio = dynamic_cast<RadioButton*>(w))
            return std::make_unique<AccessibleRadioButton>(w, parent, std::make_unique<RadioButtonView>(*radio));
        if (auto* button = dynamic_cast<Button*>(w)) {
            // Only this mode gets the toggle node. The other two modes that ButtonView reports as
            // latching get the ordinary button node. The choice is made once, when the node is
            // created.
            if (button->getMode() == ButtonMode::ToggleOnMousePress)
                return std::make_unique<AccessibleToggleButton>(w, parent, std::make_unique<ButtonView>(*button));
            return std::make_unique<AccessibleButton>(w, parent, std::make_unique<ButtonView>(*button));
        }
        if (auto* knob = dynamic_cast<Knob*>(w))
            return std::make_unique<AccessibleKnob>(w, parent, std::make_unique<KnobView>(*knob));
        if (auto* group = dynamic_cast<SliderGroupBase*>(w))
            return std::make_unique<AccessibleSliderGroup>(w, parent, std::make_unique<SliderGroupView>(*group));
        if (auto* slider = dynamic_cast<Slider*>(w))
            return std::make_unique<AccessibleSlider>(w, parent, std::make_unique<SliderView>(*slider));
        if (auto* list = dynamic_cast<ListBox*>(w))
            return std::make_unique<AccessibleListBox>(w, parent, std::make_unique<ListBoxView>(*list));
        if (auto* item = dynamic_cast<ListBoxItem*>(w))
            return std::make_unique<AccessibleListBoxItem>(w, parent, std::make_unique<ListBoxItemView>(*item));
        if (auto* box = dynamic_cast<ComboBox*>(w))
            return std::make_unique<AccessibleComboBox>(w, parent, std::make_unique<ComboBoxView>(*box));
        if (auto* popup = dynamic_cast<ComboBoxPopup*>(w))
            return std::make_unique<AccessibleComboBoxPopup>(w, parent, std::make_unique<ComboBoxPopupView>(*popup));
        if (auto* text = dynamic_cast<Text*>(w))
            return std::make_unique<AccessibleStaticText>(w, parent, std::make_unique<TextView>(*text));
        // Needs no view: the node is built from the window and parent alone.
        if (dynamic_cast<WindowStack*>(w))
            return std::make_unique<AccessibleWindowStack>(w, parent);
        if (auto* tab = dynamic_cast<Tab*>(w))
            return std::make_unique<AccessibleTab>(w, parent, std::make_unique<TabView>(*tab));
        return nullptr;
    }

    // Derives a title from the widget's own label where it has a usable one, else from the window
    // name without its widget-type ending. The first matching class decides, so special cases come
    // before general ones. An empty result means no title is offered for this class.
    checked_value<String> title(Window& window) override
    {
        Window* w = &window;
        const String& name = window.getName();
        // Two endings are tried in turn because " Button", with its leading space, does not match
        // the end of "Save PushButton".
        if (dynamic_cast<PushButton*>(w))
            return stripAccessibleSuffix(stripAccessibleSuffix(name, " PushButton"), " Button");
        // A radio button answers with its label text even if that is empty; the window name is not
        // used instead.
        if (auto* radio = dynamic_cast<RadioButton*>(w))
            return radio->getLabelText();
        if (dynamic_cast<Button*>(w))
            return stripAccessibleSuffix(name, " Button");
        // Returns only for a non-empty label. A group without one falls through to the next test,
        // which works from the window name.
        if (auto* group = dynamic_cast<SliderGroupBase*>(w))
            if (String label = group->getLabelText(); !label.IsEmpty())
                return label;
        // " Slider" does not match the end of "Gain SliderGroup", so the second ending is tried as
        // well.
        if (dynamic_cast<SliderGroupBase*>(w) || dynamic_cast<Slider*>(w))
            return stripAccessibleSuffix(stripAccessibleSuffix(name, " Slider"), " SliderGroup");
        if (dynamic_cast<Edit*>(w))
            return stripAccessibleSuffix(stripAccessibleSuffix(name, " Edit"), " Text");
        if (dynamic_cast<ListBox*>(w))
            return stripAccessibleSuffix(name, " ListBox");
        if (dynamic_cast<Text*>(w))
            return stripAccessibleSuffix(name, " Label");
        if (dynamic_cast<ComboBox*>(w))
            return stripAccessibleSuffix(name, " ComboBox");
        if (dynamic_cast<Knob*>(w))
            return stripAccessibleSuffix(name, " Knob");
        return {};
    }

    // Only buttons supply their own hit area; other windows give an empty result.
    checked_value<Rect> hitRect(Window& window) override
    {
        if (auto* button = dynamic_cast<Button*>(&window))
            return button->getHitRect();
        return {};
    }

    Window* accessibleWindow(Window& window) override
    {
        // A slider that is part of a composite is spoken as the composite.
        if (dynamic_cast<Slider*>(&window) && window.getParent())
            return window.getParent();
        return nullptr;
    }

    // Applies typed text according to the widget class. True means the class takes text, not that
    // anything changed: text that cannot be read as a value is dropped and still gives true. False
    // is returned only for classes not handled here.
    bool setValueFromString(Window& window, const String& text) override
    {
        Window* w = &window;
        if (auto* edit = dynamic_cast<Edit*>(w)) {
            edit->setText(text);
            // Sent after the text is in place, so a listener that reads the edit sees the new
            // content.
            edit->textEnteredSignal().emit();
            return true;
        }
        if (auto* group = dynamic_cast<SliderGroupBase*>(w)) {
            // A typed value never takes the parameter outside its range.
            SliderGroupView view(*group);
            // With a range of 0 to 10, "12" is set as 10. NaN is refused first because it compares
            // false with both bounds and would pass through the clamp. std::clamp requires the
            // lower bound not to exceed the upper, so for a range that runs backwards the value is
            // passed on unclamped. Without a parameter both bounds are 0 and setValue does
            // nothing.
            if (const checked_value<float> value = text.ToFloat(); value.m_bValid && !std::isnan(value.m_val))
                view.setValue(view.maxValue() >= view.minValue()
                        ? std::clamp(value.m_val, view.minValue(), view.maxValue())
                        : value.m_val);
            return true;
        }
        if (auto* slider = dynamic_cast<Slider*>(w)) {
            // The text is a whole decimal position, not a parameter value as for a group. As in
            // SliderView::moveByUser, the position is set first and the one read back is sent to
            // listeners.
            if (const checked_value<unsigned> position = text.ToUInt(10); position.m_bValid) {
                slider->setPosition(position.m_val);
                slider->userPositionSignal().emit(slider->getPosition());
            }
            return true;
        }
        // The outcome of the lookup is deliberately discarded, so text that matches no item still
        // counts as handled.
        if (auto* box = dynamic_cast<ComboBox*>(w)) {
            (void)box->selectItemByText(text);
            return true;
        }
        // With positions 0 to 127, "63.6" rounds to 64 and "500" ends at 127. Clamping comes
        // before rounding, so a huge or infinite number is brought into range before the
        // conversion to an integer.
        if (auto* knob = dynamic_cast<Knob*>(w)) {
            // A position, the way the knob's own value reads; it moves as a drag to there would.
            if (const checked_value<float> position = text.ToFloat(); position.m_bValid && !std::isnan(position.m_val))
                knob->setPositionIfChanged(static_cast<int>(std::lround(
                    std::clamp(position.m_val, float(knob->getMinPosition()), float(knob->getMaxPosition())))));
            return true;
        }
        if (auto* check = dynamic_cast<CheckBox*>(w)) {
            // Lower-casing first makes "TRUE" and "True" work as well. Any text other than the two
            // words leaves the box as it is.
            const String lower = text.ToLower();
            if (lower == std::string_view("true"))
                check->setChecked(true);
            else if (lower == std::string_view("false"))
                check->setChecked(false);
            return true;
        }
        return false;
    }
};

} // namespace

// Can be called repeatedly; only the first call registers, so the kind is not added twice. One
// object without state of its own then serves all windows.
void registerAccessibleWidgets()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before registering, so a call that came back here during registration would return at
    // once.
    registered = true;
    registerAccessibleWindowKind(std::make_shared<WidgetKinds>());
}

} // namespace UI
