#include "ui/core/WindowCreators.h"

#include <utility>

namespace UI {

namespace {

// An empty member stands for a part the product does without, so its creation gives null, not an error.
template <typename Creator, typename... Args>
auto callIfSet(const Creator& creator, Args&&... args) -> decltype(creator(std::forward<Args>(args)...))
{
    if (!creator)
        return nullptr;
    return creator(std::forward<Args>(args)...);
}

} // namespace

WindowCreators& WindowCreators::getDefault()
{
    static WindowCreators defaults;
    return defaults;
}

WindowCreators& WindowCreators::setFocusIndicatorCreator(FocusIndicatorCreator creator)
{
    focusIndicator_ = std::move(creator);
    return *this;
}

WindowCreators& WindowCreators::setToolTipCreator(ToolTipCreator creator)
{
    toolTip_ = std::move(creator);
    return *this;
}

WindowCreators& WindowCreators::setPushButtonCreator(PushButtonCreator creator)
{
    pushButton_ = std::move(creator);
    return *this;
}

WindowCreators& WindowCreators::setScrollBarCreator(ScrollBarCreator creator)
{
    scrollBar_ = std::move(creator);
    return *this;
}

WindowCreators& WindowCreators::setComboBoxCreator(ComboBoxCreator creator)
{
    comboBox_ = std::move(creator);
    return *this;
}

WindowCreators& WindowCreators::setComboBoxPopupCreator(ComboBoxPopupCreator creator)
{
    comboBoxPopup_ = std::move(creator);
    return *this;
}

WindowCreators& WindowCreators::setCheckBoxCreator(CheckBoxCreator creator)
{
    checkBox_ = std::move(creator);
    return *this;
}

WindowCreators& WindowCreators::setSplitterCreator(SplitterCreator creator)
{
    splitter_ = std::move(creator);
    return *this;
}

WindowCreators& WindowCreators::setSliderGroupCreator(SliderGroupCreator creator)
{
    sliderGroup_ = std::move(creator);
    return *this;
}

FocusIndicator* WindowCreators::createFocusIndicator(Frame* frame, Window* parent) const
{
    return callIfSet(focusIndicator_, frame, parent);
}

ToolTip* WindowCreators::createToolTip(Frame* frame, Window* parent) const
{
    return callIfSet(toolTip_, frame, parent);
}

PushButton* WindowCreators::createPushButton(
    Frame* frame, Window* parent, const String& name, const String& caption, const String& label) const
{
    return callIfSet(pushButton_, frame, parent, name, caption, label);
}

ScrollBar* WindowCreators::createScrollBar(
    Frame* frame, Window* parent, const String& name, Orientation orientation) const
{
    return callIfSet(scrollBar_, frame, parent, name, orientation);
}

ComboBox* WindowCreators::createComboBox(
    Frame* frame, Window* parent, const String& name, const String& label, Controller::EnumParam* controller) const
{
    return callIfSet(comboBox_, frame, parent, name, label, controller);
}

ComboBoxPopup* WindowCreators::createComboBoxPopup(Native::HostWindow* popupHost, ComboBox* owner) const
{
    return callIfSet(comboBoxPopup_, popupHost, owner);
}

CheckBox* WindowCreators::createCheckBox(Frame* frame, Window* parent, const String& name, const String& label) const
{
    return callIfSet(checkBox_, frame, parent, name, label);
}

Splitter* WindowCreators::createSplitter(
    Frame* frame, Window* parent, const String& name, Orientation orientation, bool flag) const
{
    return callIfSet(splitter_, frame, parent, name, orientation, flag);
}

SliderGroupBase* WindowCreators::createSliderGroup(Frame* frame, Window* parent, const String& name,
    const String& styleClass, Orientation orientation, Controller::FloatParam* controller) const
{
    return callIfSet(sliderGroup_, frame, parent, name, styleClass, orientation, controller);
}

} // namespace UI
