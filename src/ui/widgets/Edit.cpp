/*
 * Keeps a field's text together with its optional number, shows the text in a child window and
 * lets the user change it in a native inline editor. Text from setText and from the editor goes
 * through normalise, which sets value_ and returns the text to store; the child is then updated
 * and laid out, and a signal is emitted last. Mouse and keys lead to runInlineEdit, whose nested
 * event loop may destroy the field, so a weak token is checked before members are touched again.
 * Style properties reach the members and the child through handlers connected at construction.
 */
#include "ui/widgets/Edit.h"

#include "base/TestAutomationEvents.h"
#include "ui/core/Cursor.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace UI {

namespace {

const String kEditStyleClass("Edit");
const String kTextChildName("Edit Text");
const String kMultiTextChildName("Edit MultiText");
const String kColorProperty("Color");
const String kDrawBorderProperty("Draw Border");
const String kTextColorProperty("Text Color");
const String kBackgroundColorProperty("Background Color");
const String kBorderColorProperty("Border Color");
const String kBorderTypeProperty("Border Type");
const String kDrawFillProperty("Draw Fill");
const String kHexPrefix("0x");
const String kDollarPrefix("$");

constexpr int kDefaultWidth = 100;
constexpr int kDefaultHeight = 20;
constexpr std::uint8_t kEnabledAlpha = 255;
// The editor of a multi-line field opens over its first line.
constexpr int kMultiLineEditorOffsetY = 10;
// On this platform the editor's text sits a little lower and to the right of ours; this lines them up.
constexpr Point kEditorNudge{-2, -1};
constexpr float kEditorWidthFactor = 1.0f;
// Elsewhere the editor is made wider than the field, without the nudge.
constexpr float kOtherEditorWidthFactor = 1.2f;
constexpr float kNegligibleValue = 1e-5f;

// The upper limit is applied last, so it wins if the limits are crossed.
float clampTo(float value, float minimum, float maximum) { return std::min(std::max(value, minimum), maximum); }

// Drops each listed char wherever it occurs: rejecting a comma turns "1,200" into "1200".
String withoutCharacters(const String& text, const std::vector<char>& rejected)
{
    if (rejected.empty())
        return text;
    std::string kept = text.ToStdString();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                   [&](char c) { return std::find(rejected.begin(), rejected.end(), c) != rejected.end(); }),
        kept.end());
    return String(std::move(kept));
}

} // namespace

// One child is made, a MultiText or a Text, and most later code tells the two cases apart by which
// pointer is set. The child exists before the properties are registered, so their handlers have a
// window to pass the colour to.
Edit::Edit(Frame* frame, Window* parent, const String& name, const String& text, bool multiLine)
    : Window(frame, parent, name)
    , multiLine_(multiLine)
    , text_(text)
{
    AddStyleClass(kEditStyleClass);
    setDynamicLayout(DynamicLayout::Full);
    if (multiLine_) {
        multiTextWindow_ = new MultiText(frame, this, kMultiTextChildName, text_, {}, false,
            static_cast<Justification>(alignment), DynamicLayout::Internal, {}, false);
    } else {
        textWindow_ = new Text(frame, this, kTextChildName, text_, {}, DynamicLayout::Internal, {}, {}, {}, true);
    }
    setCursor(Cursor(Cursor::Type::IBeam));
    registerProperties();
    setRect(getRect().left, getRect().top, kDefaultWidth, kDefaultHeight);
}

Edit::~Edit() = default;

Window* Edit::textChild() const
{
    return multiTextWindow_ ? static_cast<Window*>(multiTextWindow_) : static_cast<Window*>(textWindow_);
}

void Edit::registerProperties()
{
    // Registering runs no handler: the colours stay unset until something sets the properties.
    AddStyledProperty<bool>(kDrawBorderProperty, PropertyType::kBool, drawBorder_);
    AddStyledProperty<unsigned>(kTextColorProperty, PropertyType::kColor, 0u);
    AddStyledProperty<unsigned>(kBackgroundColorProperty, PropertyType::kColor, 0u);
    AddStyledProperty<unsigned>(kBorderColorProperty, PropertyType::kColor, 0u);
    // Held as a border style, though layouts name its type "Int".
    AddStyledProperty<BorderStyle>(kBorderTypeProperty, PropertyType::kInt, BorderStyle::Outline);
    AddStyledProperty<bool>(kDrawFillProperty, PropertyType::kBool, drawFill_);

    ObtainSignal(GetPropertySignal(kDrawBorderProperty)).connect(this, [this] {
        drawBorder_ = GetValue<bool>(kDrawBorderProperty).m_val;
        invalidate();
    });
    ObtainSignal(GetPropertySignal(kTextColorProperty)).connect(this, [this] {
        textColor_ = GetValue<unsigned>(kTextColorProperty);
        if (Window* child = textChild())
            child->SetValue<unsigned>(kColorProperty, textColor_.m_val);
    });
    ObtainSignal(GetPropertySignal(kBackgroundColorProperty)).connect(this, [this] {
        const checked_value<unsigned> colour = GetValue<unsigned>(kBackgroundColorProperty);
        // An unset value keeps the last background colour and skips both the hook and the repaint.
        if (!colour.m_bValid)
            return;
        backgroundColor_ = colour;
        backgroundColorChanged();
        invalidate();
    });
    ObtainSignal(GetPropertySignal(kBorderColorProperty)).connect(this, [this] {
        borderColor_ = GetValue<unsigned>(kBorderColorProperty);
        borderColorChanged();
    });
    ObtainSignal(GetPropertySignal(kBorderTypeProperty)).connect(this, [this] { borderTypeChanged(); });
    ObtainSignal(GetPropertySignal(kDrawFillProperty)).connect(this, [this] {
        drawFill_ = GetValue<bool>(kDrawFillProperty).m_val;
        invalidate();
    });
}

// ---- text and value -------------------------------------------------------------------------------

void Edit::setText(const String& text)
{
    // Comparing after normalising means that in a number field "5" and "5.0", which format alike,
    // count as the same text and emit nothing.
    const String normalised = normalise(text);
    if (normalised == text_)
        return;
    text_ = normalised;
    // The child needs the new string before resized measures it for alignment.
    updateDisplayedText();
    resized();
    textChanged_.emit();
}

void Edit::setFont(unsigned fontId)
{
    if (textWindow_)
        textWindow_->setFont(checked_value<unsigned>(fontId));
    else if (multiTextWindow_)
        multiTextWindow_->setFont(checked_value<unsigned>(fontId));
}

// Returns the text to store and sets value_ as a side effect. The value is cleared first, so empty
// text, plain text and unreadable input leave it unset.
String Edit::normalise(const String& text)
{
    value_ = {};
    if (text.IsEmpty() || !isNumberField())
        return text;

    // The C library also reads hexadecimal floating forms here, so a "0x" text is taken as a number.
    const checked_value<float> number = text.ToFloatNoNaN();
    if (number.m_bValid) {
        // The text is built from the clamped value, so with a range of 0 to 10 an entry of 25 is
        // both stored and shown as 10.
        value_ = checked_value<float>(clampTo(number.m_val, minimum_, maximum_));
        return formatValue();
    }
    // A number field without hexEntry turns unreadable text into an empty string; with it, text
    // that has neither prefix is kept as typed but has no value.
    if (!hexEntry)
        return String();

    String prefix;
    if (text.StartsWith(kHexPrefix, true))
        prefix = kHexPrefix;
    else if (text.StartsWith(kDollarPrefix, true))
        prefix = kDollarPrefix;
    else
        return text;
    const checked_value<unsigned> parsed = text.ReplaceString(prefix, String()).ToUInt(16);
    if (!parsed.m_bValid)
        return String();
    // The text keeps the number as typed; only the value is held to the range.
    value_ = checked_value<float>(clampTo(static_cast<float>(parsed.m_val), minimum_, maximum_));
    return String("0x%1").Arg(parsed.m_val, 16);
}

// Formats value_ with decimals places, or with more when autoDecimals is on and the value is small
// for its range. An unset value gives an empty string.
String Edit::formatValue() const
{
    if (!value_.m_bValid)
        return String();
    const float v = value_.m_val;
    int shown = decimals;
    if (autoDecimals) {
        // Values small against the range get more decimals. Kept in single precision: ten times 1e-5,
        // repeatedly, stays just short of the powers of ten, and the thresholds below depend on it.
        const float magnitude = std::max(std::fabs(minimum_), std::fabs(maximum_));
        float power = 1e-5f;
        while (magnitude > power)
            power = power * 10.0f;
        // For a range of 0 to 50 the power stops near 100 and step is about 10. Then 20 gets no
        // extra place, 5 gets one, 0.5 two, 0.05 three and 0.005 four. The factor 1.00001 keeps a
        // value lying on a threshold from counting as below it.
        const float step = power * 0.1f;
        const float size = 1.00001f * std::fabs(v);
        int extra = 0;
        if (0.001f * step > size)
            extra = 4;
        else if (0.01f * step > size)
            extra = 3;
        else if (0.1f * step > size)
            extra = 2;
        else if (step > size)
            extra = 1;
        shown = decimals + extra;
        // The cap applies only with autoDecimals; a fixed decimals is used as it stands.
        shown = shown < 0 ? 0 : std::min(shown, maxDecimals);
        // Values this close to zero are shown without decimals instead of as a row of zeros.
        if (std::fabs(v) < kNegligibleValue)
            shown = 0;
    }
    return String("%1").Arg(v, shown);
}

// Only the child receives the shortened string. text_ stays whole, so the editor opens with the
// full text, and a cut text is offered in full as the tool tip.
void Edit::updateDisplayedText()
{
    if (multiTextWindow_) {
        multiTextWindow_->setText(text_);
        return;
    }
    if (textWindow_ == nullptr)
        return;
    String shown = text_;
    if (ellipsis)
        shown = textWindow_->layoutWithEllipsis(text_, getWidth() - 2 * inset, ELLIPSIS_END);
    const bool cut = ellipsis && !(shown == text_);
    textWindow_->setText(shown);

    if (!ellipsis) {
        showingFullTextTip_ = false;
        if (toolTipSaved_)
            setToolTip(savedToolTip_);
    } else if (cut) {
        // The owner's tip is saved once, before it is overwritten. Without the two flags a second
        // pass would save the field's own full-text tip as if it were the owner's.
        if (!showingFullTextTip_ && !toolTipSaved_ && !getToolTip().IsEmpty()) {
            savedToolTip_ = getToolTip();
            toolTipSaved_ = true;
        }
        showingFullTextTip_ = true;
        setToolTip(text_);
    } else {
        // Only a tip this field put up is taken down again; an owner's own tip is left alone.
        if (showingFullTextTip_ || toolTipSaved_)
            setToolTip(toolTipSaved_ ? savedToolTip_ : String());
        showingFullTextTip_ = false;
    }
}

void Edit::resized()
{
    if (multiTextWindow_) {
        multiTextWindow_->setRect(inset, inset, getWidth() - 2 * inset, getHeight() - 2 * inset);
        return;
    }
    if (textWindow_ == nullptr)
        return;
    const int width = getWidth();
    const int textWidth = textWindow_->measureWidth(textWindow_->getText());
    // In a field 100 wide with an inset of 4 and a text of 40, x is 4 by default, 30 for alignment
    // 1 and 56 for alignment 2.
    int x = inset;
    if (alignment == 1)
        x = (width - textWidth) / 2;
    else if (alignment == 2)
        x = width - inset - textWidth;
    const int y = getHeight() / 2 - textWindow_->getHeight() / 2;
    textWindow_->setRect(x, y, textWindow_->getWidth(), textWindow_->getHeight());
    // The room for an ellipsis depends on the width, so the shown text is worked out again after a
    // resize.
    updateDisplayedText();
}

// ---- inline editing -------------------------------------------------------------------------------

void Edit::runInlineEdit()
{
    if (!editable || editing_)
        return;
    const std::weak_ptr<void> alive = TrackingToken();
    editingStarted_.emit();
    if (alive.expired())
        return;
    // Copied after editingStarted, so a listener that changes the text has its change edited. The
    // editor works on the copy, and cancelling leaves text_ and value_ as they were.
    String edited = text_;
    TestAutomation::logMessage("EditText", "InLineEdit", 0);
    editing_ = true;
    invalidate();

    const bool thisPlatform = Native::platformKind() == Native::kPlatformKind;
    const Point nudge = thisPlatform ? kEditorNudge : Point();
    const Point position = getAbsolutePosition();
    // A single-line field at (50, 40) sized 100 by 30 has its centre at (100, 55), nudged to (98,
    // 54) on this platform. Elsewhere there is no nudge, and the editor is 120 wide.
    const Point centre(position.x + getWidth() / 2 + nudge.x,
        position.y + (multiLine_ ? kMultiLineEditorOffsetY : getHeight() / 2) + nudge.y);
    const float widthFactor = thisPlatform ? kEditorWidthFactor : kOtherEditorWidthFactor;
    const int width = static_cast<int>(std::lround(static_cast<float>(getWidth()) * widthFactor));
    const bool accepted = Native::runInlineEditor(
        getFrame(), centre, edited, checked_value<int>(width), rejectedCharacters, multiLine_, alignment);
    // The editor's nested loop runs timers and events that may have closed the field.
    if (alive.expired())
        return;

    // Cleared before the result is tested, so a cancelled edit can be started again.
    editing_ = false;
    invalidate();
    if (!accepted)
        return;
    // Rejected characters (pasted ones, say) go before the text is read, so text and value agree.
    text_ = normalise(withoutCharacters(edited, rejectedCharacters));
    updateDisplayedText();
    resized();
    // Sent for each accepted edit, even one that leaves the text the same, and sent last because a
    // listener may destroy the field.
    textEntered_.emit();
}

bool Edit::mouseDown(Point position, std::uint32_t flags)
{
    if (editing_)
        return true;
    // Alt-click emits its own signal if altClickSignals is set, otherwise it restores the default
    // value and reports it like a typed entry. With neither available it falls through to ordinary
    // editing.
    if (Keyboard::isAltDown()) {
        if (altClickSignals) {
            altClicked_.emit();
            return true;
        }
        if (defaultValue.m_bValid) {
            value_ = defaultValue;
            text_ = formatValue();
            updateDisplayedText();
            resized();
            textEntered_.emit();
            return true;
        }
    }
    const std::weak_ptr<void> alive = TrackingToken();
    inMouseDown_ = true;
    setFocus();
    if (alive.expired())
        return true;
    // Taking the focus can run other code, so editing may have begun by now; a second editor must
    // not open over the first.
    if (!editing_)
        runInlineEdit();
    // The editor may have outlived the field, and clearing the flag would then write to freed
    // memory.
    if (!alive.expired())
        inMouseDown_ = false;
    return true;
}

bool Edit::keyDown(std::uint32_t key, std::uint32_t flags, bool repeat)
{
    if (key != kF2Key && key != kPressKey)
        return false;
    // The key counts as handled even if the field is not editable. No member is used after this
    // call, so no token is needed.
    runInlineEdit();
    return true;
}

// ---- appearance -----------------------------------------------------------------------------------

void Edit::enabledChanged(bool enabled)
{
    if (dimWhenDisabled)
        setAlpha(enabled ? kEnabledAlpha : kDisabledAlpha);
}

// Writes the same child property as the Text Color handler, so whichever ran last decides the
// colour.
void Edit::colorChanged()
{
    if (Window* child = textChild())
        child->SetValue<unsigned>(kColorProperty, getColorProperty());
}

// The child is a separate window, so the field's local alpha is passed on for the text to fade
// with it.
void Edit::localAlphaChanged(std::uint8_t alpha)
{
    if (Window* child = textChild())
        child->setLocalAlpha(alpha);
}

} // namespace UI
