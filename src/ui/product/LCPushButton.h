#pragma once

#include "ui/widgets/buttons/PushButton.h"

#include <memory>

namespace UI {

class DIBits;

/// The product's text push button: a grey rounded rectangle with a black caption, or a pair of bitmaps
/// (released, pressed), with a "Font" property and four built-in looks for the options dialog's buttons.
/// Main thread only.
class LCPushButton : public PushButton {
public:
    /// The built-in looks; `None` draws the rounded rectangle unless bitmaps were set.
    enum ButtonType : int { None = 0, Ok = 1, Cancel = 2, Reset = 3, Help = 4 };

    static inline const String kFontProperty{"Font"};
    static inline const String kBitsEnabledProperty{"Bits Enabled"};
    static inline const String kBitsPressedProperty{"Bits Pressed"};
    static inline const String kEdgeRadiusProperty{"Button Edge Radius"};
    static constexpr std::uint32_t kReleasedFill = 0xFF838C88u;
    static constexpr std::uint32_t kPressedFill = 0xFF6F7874u;
    static constexpr std::uint32_t kCaptionColour = 0xFF000000u;
    static constexpr unsigned kDefaultEdgeRadius = 4;

    LCPushButton(Frame* frame, Window* parent, String name, const String& caption, int buttonType);
    ~LCPushButton() override;

    /// A type above `Help` is ignored; `None` keeps the bitmaps there are.
    void setButtonType(int type);
    int getButtonType() const { return buttonType_; }
    /// A missing or empty name brings back the built-in look of the type.
    void setBits(const String& name, bool pressed);
    void applyFont(unsigned fontId);
    const std::shared_ptr<DIBits>& getNormalBits() const { return normalBits_; }
    const std::shared_ptr<DIBits>& getPressedBits() const { return pressedBits_; }

    void draw(DrawContext& context) override;

private:
    int buttonType_ = None;
    std::shared_ptr<DIBits> normalBits_;
    std::shared_ptr<DIBits> pressedBits_;
};

} // namespace UI
