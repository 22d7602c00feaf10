#pragma once

#include "ui/widgets/Borders.h"
#include "ui/widgets/Edit.h"

#include <memory>

namespace UI {

/// The edit field with the plain look: black text on a white background inside a one-pixel black
/// outline, the text clipped inside the border. Whatever the style sheet says, the constructor sets
/// that scheme; owners and layouts may change the colour properties afterwards. Main thread only.
class SimpleEdit : public Edit {
public:
    SimpleEdit(Frame* frame, Window* parent, const String& name, const String& text);
    ~SimpleEdit() override;

    void draw(DrawContext& context) override;
    void borderColorChanged() override;
    void backgroundColorChanged() override;
    void borderTypeChanged() override;

    const Borders* getBorders() const { return borders_.get(); }
    /// How far inside the edge the text is clipped.
    int getClipInset() const { return clipInset_; }

private:
    void updateClipInset();

    std::unique_ptr<Borders> borders_;
    int clipInset_ = 0;
};

} // namespace UI
