#pragma once

#include "ui/widgets/buttons/ButtonGroup.h"

namespace UI {

/// The product's group of choice buttons over a bool or enumerated parameter, made of product image
/// buttons whose labels carry the choices' names. Main thread only.
class LCButtonGroupParamView : public ButtonGroupParamView {
public:
    LCButtonGroupParamView(Frame* frame, Window* parent, String name, Controller::EnumParam* param);
    LCButtonGroupParamView(
        Frame* frame, Window* parent, String name, Controller::BoolParam* param, String trueLabel, String falseLabel);
    ~LCButtonGroupParamView() override;

    Button* createButton(Frame* frame, Window* parent, const String& name, const String& text) override;
};

} // namespace UI
