#include "ui/product/LCButtonGroupParamView.h"

#include "ui/product/LCButton.h"
#include "ui/widgets/display/MultiText.h"

namespace UI {

// The buttons are made here rather than by the base, whose constructor cannot reach `createButton`.
LCButtonGroupParamView::LCButtonGroupParamView(Frame* frame, Window* parent, String name, Controller::EnumParam* param)
    : ButtonGroupParamView(frame, parent, std::move(name), param)
{
    createButtons();
}

LCButtonGroupParamView::LCButtonGroupParamView(
    Frame* frame, Window* parent, String name, Controller::BoolParam* param, String trueLabel, String falseLabel)
    : ButtonGroupParamView(frame, parent, std::move(name), param, std::move(trueLabel), std::move(falseLabel))
{
    createButtons();
}

LCButtonGroupParamView::~LCButtonGroupParamView() = default;

Button* LCButtonGroupParamView::createButton(Frame* frame, Window* parent, const String& name, const String& text)
{
    auto* button = new LCButton(frame, parent, name);
    button->getLabel()->SetValue<String>(MultiText::kTextProperty, text);
    return button;
}

} // namespace UI
