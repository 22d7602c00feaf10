#pragma once

#include "ui/widgets/buttons/CheckBox.h"

namespace UI {

/// The toolkit's plain check box: an outlined square in the window's colour with a filled inner square
/// when checked, on its own bool parameter. It shows no focus ring and ignores the keyboard: only clicks
/// change it. Main thread only, inside the UI code token.
class SimpleCheckBox : public CheckBox {
public:
    /// How much more opaque the squares of a disabled box are drawn, so they stay readable.
    static constexpr int kDisabledAlphaBoost = 80;
    static constexpr int kCheckAlphaBoost = 100;

    SimpleCheckBox(Frame* frame, Window* parent, String name, String label);
    ~SimpleCheckBox() override;

    void draw(DrawContext& context) override;
    Rect getFocusRect() override { return Rect(0, -1, 0, -1); }
    void enabledChanged(bool enabled) override { CheckBox::enabledChanged(enabled); }
    bool keyDown(std::uint32_t, std::uint32_t, bool) override { return false; }
    bool keyUp(std::uint32_t, std::uint32_t) override { return false; }
    bool keyChar(std::uint32_t, std::uint32_t, bool) override { return false; }
};

} // namespace UI
