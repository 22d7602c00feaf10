#pragma once

#include "base/Signal.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/controls/ParamView.h"

#include <memory>

namespace UI {

class DIBits;
class Text;

/// One choice of an enumerated parameter: selected while the parameter holds this button's number, and a
/// click writes the number. Buttons on one parameter thus act as a group without knowing each other. The
/// caption is a text beside the button in the same parent. It draws two pictures when it has both, else a
/// small square whose middle lights up when selected. Main thread only, inside the UI code token.
class RadioButton : public Button, public ParamView<unsigned int> {
public:
    static inline const String kButtonNumberProperty{"ButtonNumber"};
    static inline const String kButtonTextProperty{"ButtonText"};
    static inline const String kIgnoreShiftClickProperty{"Ignore Shift Click"};
    static inline const String kOnBitsProperty{"On Bits"};
    static inline const String kOffBitsProperty{"Off Bits"};
    static constexpr int kLabelGap = 4;

    RadioButton(Frame* frame, Window* parent, const String& name, const String& caption);
    ~RadioButton() override;

    bool isSelected() const { return selected_; }
    /// Without a usable parameter only the picture changes; otherwise selecting writes the number and
    /// deselecting does nothing, since the parameter decides.
    void setSelected(bool on);
    String getLabelText() const;
    /// Sets the caption's text without touching "ButtonText".
    void setLabelText(const String& text);
    Text* getLabel() const { return label_; }
    unsigned getButtonNumber() const { return buttonNumber_; }
    /// Bound to a parameter whose range is not empty, so the parameter decides the selection.
    bool hasValidRange() const { return hasValidRange_; }

    Signal<>& selectedByUserSignal();
    Signal<>& selectionRefreshedSignal();

    void draw(DrawContext& context) override;
    String getTypeName() override { return String("RadioButton"); }
    bool hasAccessibleChildren() override { return false; }
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    void localAlphaChanged(std::uint8_t alpha) override;
    bool mouseDown(Point position, std::uint32_t flags) override;

    void controllerChanged() override;
    virtual void commitEdit();
    /// Places the caption and sizes the button to take it in.
    virtual void fitToLabel();

private:
    void init(const String& name);
    void onClicked();
    void refreshSelection();
    void loadBits(const String& property, std::shared_ptr<DIBits>& bits);
    bool isOnItsValue() const;

    std::unique_ptr<Signal<>> selectedByUser_;
    std::unique_ptr<Signal<>> selectionRefreshed_;
    // A sibling in the parent, which owns it.
    Text* label_ = nullptr;
    unsigned buttonNumber_ = 0;
    int labelGap_ = kLabelGap;
    bool hasValidRange_ = false;
    bool selected_ = false;
    std::shared_ptr<DIBits> onImage_;
    std::shared_ptr<DIBits> offImage_;
};

} // namespace UI
