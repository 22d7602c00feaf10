#pragma once

#include "base/String.h"
#include "ui/core/EnumPropertyTypes.h"

#include <functional>

namespace Controller {
class EnumParam;
class FloatParam;
} // namespace Controller

namespace UI {

class CheckBox;
class ComboBox;
class ComboBoxPopup;
class FocusIndicator;
class Frame;
class PushButton;
class ScrollBar;
class SliderGroupBase;
class Splitter;
class ToolTip;
class Window;

namespace Native {
class HostWindow;
}

/// Which concrete class plays each standard part that toolkit code builds for itself: the focus ring of
/// every frame, a scroll view's bars, a combo box's popup list and so on. Toolkit code asks the record of
/// its canvas instead of naming a class, so a product can swap in its own widget without touching that
/// code. A process-wide default record exists; every canvas takes a copy of it when it is made and owns
/// that copy from then on. An empty member means there is no such part: its `create` call yields null.
/// A plain value: copies share nothing. Main thread only; the default record is changed only while the
/// program sets itself up, before the first canvas exists.
class WindowCreators {
public:
    using FocusIndicatorCreator = std::function<FocusIndicator*(Frame*, Window* parent)>;
    using ToolTipCreator = std::function<ToolTip*(Frame*, Window* parent)>;
    using PushButtonCreator = std::function<PushButton*(
        Frame*, Window* parent, const String& name, const String& caption, const String& label)>;
    using ScrollBarCreator = std::function<ScrollBar*(Frame*, Window* parent, const String& name, Orientation)>;
    using ComboBoxCreator = std::function<ComboBox*(
        Frame*, Window* parent, const String& name, const String& label, Controller::EnumParam* controller)>;
    using ComboBoxPopupCreator = std::function<ComboBoxPopup*(Native::HostWindow* popupHost, ComboBox* owner)>;
    using CheckBoxCreator = std::function<CheckBox*(Frame*, Window* parent, const String& name, const String& label)>;
    using SplitterCreator
        = std::function<Splitter*(Frame*, Window* parent, const String& name, Orientation, bool flag)>;
    using SliderGroupCreator = std::function<SliderGroupBase*(
        Frame*, Window* parent, String name, String styleClass, Orientation, Controller::FloatParam* controller)>;

    /// The process-wide record that new canvases copy. It starts with every member empty; the widget
    /// library fills it with its plain widgets while the program sets itself up.
    static WindowCreators& getDefault();

    // Each setter returns the record, so that a set-up can chain them.
    WindowCreators& setFocusIndicatorCreator(FocusIndicatorCreator creator);
    WindowCreators& setToolTipCreator(ToolTipCreator creator);
    WindowCreators& setPushButtonCreator(PushButtonCreator creator);
    WindowCreators& setScrollBarCreator(ScrollBarCreator creator);
    WindowCreators& setComboBoxCreator(ComboBoxCreator creator);
    WindowCreators& setComboBoxPopupCreator(ComboBoxPopupCreator creator);
    WindowCreators& setCheckBoxCreator(CheckBoxCreator creator);
    WindowCreators& setSplitterCreator(SplitterCreator creator);
    WindowCreators& setSliderGroupCreator(SliderGroupCreator creator);

    /// A frame makes its focus ring this way when it is constructed, without a parent.
    FocusIndicator* createFocusIndicator(Frame* frame, Window* parent) const;
    ToolTip* createToolTip(Frame* frame, Window* parent) const;
    PushButton* createPushButton(
        Frame* frame, Window* parent, const String& name, const String& caption, const String& label) const;
    ScrollBar* createScrollBar(Frame* frame, Window* parent, const String& name, Orientation orientation) const;
    ComboBox* createComboBox(
        Frame* frame, Window* parent, const String& name, const String& label, Controller::EnumParam* controller) const;
    ComboBoxPopup* createComboBoxPopup(Native::HostWindow* popupHost, ComboBox* owner) const;
    CheckBox* createCheckBox(Frame* frame, Window* parent, const String& name, const String& label) const;
    Splitter* createSplitter(
        Frame* frame, Window* parent, const String& name, Orientation orientation, bool flag) const;
    SliderGroupBase* createSliderGroup(Frame* frame, Window* parent, const String& name, const String& styleClass,
        Orientation orientation, Controller::FloatParam* controller) const;

    const FocusIndicatorCreator& focusIndicatorCreator() const { return focusIndicator_; }
    const ToolTipCreator& toolTipCreator() const { return toolTip_; }
    const PushButtonCreator& pushButtonCreator() const { return pushButton_; }
    const ScrollBarCreator& scrollBarCreator() const { return scrollBar_; }
    const ComboBoxCreator& comboBoxCreator() const { return comboBox_; }
    const ComboBoxPopupCreator& comboBoxPopupCreator() const { return comboBoxPopup_; }
    const CheckBoxCreator& checkBoxCreator() const { return checkBox_; }
    const SplitterCreator& splitterCreator() const { return splitter_; }
    const SliderGroupCreator& sliderGroupCreator() const { return sliderGroup_; }

private:
    FocusIndicatorCreator focusIndicator_;
    ToolTipCreator toolTip_;
    PushButtonCreator pushButton_;
    ScrollBarCreator scrollBar_;
    ComboBoxCreator comboBox_;
    ComboBoxPopupCreator comboBoxPopup_;
    CheckBoxCreator checkBox_;
    SplitterCreator splitter_;
    SliderGroupCreator sliderGroup_;
};

} // namespace UI
