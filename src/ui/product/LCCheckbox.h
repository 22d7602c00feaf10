#pragma once

#include "ui/core/EnumPropertyTypes.h"
#include "ui/widgets/buttons/CheckBox.h"

#include <memory>
#include <vector>

namespace UI {

class Image;

/// The product's check box: drawn from the skin's four check-box pictures (checked or not, enabled or
/// not) and sized to them, with a "Font" property for its label. Main thread only.
class LCCheckbox : public CheckBox {
public:
    static inline const String kFontProperty{"Font"};

    LCCheckbox(
        Frame* frame, Window* parent, String name, const String& label, Controller::BoolParam* parameter = nullptr);
    ~LCCheckbox() override;

    /// Only a check box with a label has anything to change.
    void setLabelFont(DefaultFont font);
    void draw(DrawContext& context) override;

private:
    void init();

    std::vector<std::shared_ptr<Image>> images_;
};

} // namespace UI
