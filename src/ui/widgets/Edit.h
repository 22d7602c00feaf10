#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"

#include <vector>

namespace UI {

class MultiText;
class Text;

/// The toolkit's text field. It shows its text through a child text window (one line or several) and
/// has it edited in the platform's inline editor, which opens over the field on a click, on F2 or on an
/// accessibility press. With a numeric range it is a number field: every text it receives is parsed,
/// clamped and shown again with a precision chosen from the range and the value; with hexadecimal entry,
/// "0x" and "$" texts are read in base 16. Option-click restores the default value or tells the owner.
/// A cut text (with the ellipsis on) shows its full form as the tool tip. The base draws only its text;
/// skins add background and border. Main thread only, inside the UI code token.
class Edit : public Window {
public:
    static constexpr std::uint32_t kF2Key = VirtualKey::F2;
    static constexpr std::uint32_t kPressKey = VirtualKey::Enter;
    static constexpr std::uint8_t kDisabledAlpha = 120;

    Edit(Frame* frame, Window* parent, const String& name, const String& text, bool multiLine);
    ~Edit() override;

    /// Normalises the text (which recomputes the value) and shows it; `textChanged` only when it differs.
    void setText(const String& text);
    const String& getText() const { return text_; }
    void setFont(unsigned fontId);
    /// Opens the inline editor unless editing is off or it is open already.
    void runInlineEdit();
    bool isInlineEditing() const { return editing_; }
    const checked_value<float>& getValue() const { return value_; }

    /// A number field while maximum >= minimum; the default range (1, 0) makes a plain text field.
    void setRange(float minimum, float maximum)
    {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    bool isNumberField() const { return maximum_ >= minimum_; }

    Signal<>& editingStartedSignal() { return editingStarted_; }
    /// The user committed a text: the editor was accepted, or Option-click restored the default.
    Signal<>& textEnteredSignal() { return textEntered_; }
    Signal<>& altClickedSignal() { return altClicked_; }
    Signal<>& textChangedSignal() { return textChanged_; }

    Text* getTextWindow() const { return textWindow_; }
    MultiText* getMultiTextWindow() const { return multiTextWindow_; }

    // Settings an owner makes after construction.
    int alignment = 0; ///< 0 left, 1 centre, 2 right
    int decimals = 1;
    int maxDecimals = 2;
    bool autoDecimals = false;
    checked_value<float> defaultValue;
    int inset = 3;
    bool dimWhenDisabled = true;
    bool altClickSignals = false;
    bool editable = true;
    bool hexEntry = false;
    std::vector<char> rejectedCharacters;
    bool ellipsis = false;

    // ---- window overrides ----------------------------------------------------------------------
    bool isTextEntry() override { return true; }
    String getTypeName() override { return String("Edit"); }
    String getBoundParameterName() override { return String(); }
    bool hasAccessibleChildren() override { return false; }
    void enabledChanged(bool enabled) override;
    void resized() override;
    void colorChanged() override;
    void localAlphaChanged(std::uint8_t alpha) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;

    // ---- skin hooks ----------------------------------------------------------------------------
    virtual void borderColorChanged() { }
    virtual void backgroundColorChanged() { }
    virtual void borderTypeChanged() { }
    virtual checked_value<unsigned> getReservedColor() { return {}; }

protected:
    const checked_value<unsigned>& getBackgroundColor() const { return backgroundColor_; }
    const checked_value<unsigned>& getTextColor() const { return textColor_; }
    const checked_value<unsigned>& getBorderColor() const { return borderColor_; }
    bool isEditing() const { return editing_; }

private:
    /// Reads a text the way a number field takes it: sets the value and returns the text to show.
    String normalise(const String& text);
    String formatValue() const;
    Window* textChild() const;
    void updateDisplayedText();
    void registerProperties();

    Signal<> editingStarted_;
    Signal<> textEntered_;
    Signal<> altClicked_;
    Signal<> textChanged_;
    bool multiLine_ = false;
    Text* textWindow_ = nullptr;
    MultiText* multiTextWindow_ = nullptr;
    String text_;
    float minimum_ = 1.0f;
    float maximum_ = 0.0f;
    checked_value<float> value_;
    bool drawBorder_ = true;
    bool inMouseDown_ = false;
    bool showingFullTextTip_ = false;
    String savedToolTip_;
    bool toolTipSaved_ = false;
    checked_value<unsigned> backgroundColor_;
    checked_value<unsigned> textColor_;
    checked_value<unsigned> borderColor_;
    bool editing_ = false;
    bool drawFill_ = false;
};

} // namespace UI
