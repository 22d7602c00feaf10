/*
 * Shows a parameter's value as text and edits it by dragging, wheel, keys, typing, pasting or a
 * reset. Edits go through setSafely to the parameter, whose change comes back synchronously
 * through valueChanged and rebuilds the text, so the text is not set by the edits themselves. A
 * drag or a held key keeps one gesture open over many changes, while other edits outside a gesture
 * are each a whole one. commitEdit announces the undo step once the new value is in place.
 * gestureStartValue_ holds the value from before the latest drag, reset, paste or typed entry, and
 * a Shift click swaps it with the current one.
 */
#include "ui/widgets/controls/ScrubText.h"

#include "base/Clipboard.h"
#include "ui/core/Canvas.h"
#include "ui/core/Cursor.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/MouseWheel.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/native/FilePanels.h"
#include "ui/widgets/EditUndoStep.h"
#include "ui/widgets/controls/ValueClipboard.h"
#include "ui/widgets/display/Menu.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

constexpr int kDefaultHeight = 14;
constexpr int kDefaultWidth = 30;
constexpr unsigned kMaxClipboardBytes = 10000;
constexpr int kEditorExtraWidth = 15;
constexpr int kEditorCentred = 1;
constexpr std::uint8_t kDisabledTextAlpha = 136;
constexpr float kCoarseFactor = 10.0f;
constexpr float kFineFactor = 0.1f;
// Log drags move in span units: 0.1 per pixel crosses the default 0-100 span in 1000 pixels.
constexpr float kLogDragStep = 0.1f;
// Serves as the lowest power of ten tried when sizing a log range, and as the magnitude below
// which a log-scale value is shown without decimals.
constexpr float kTinyMagnitude = 0.00001f;

// NaN fails both comparisons and comes back unchanged, so addDelta tests for it. Unlike
// std::clamp, this is also defined when min exceeds max: a value below min then gives min.
float clampTo(float value, float min, float max)
{
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

// Around zero it gives a huge negative number instead of minus infinity, so the arithmetic in
// mapLogDelta stays finite there.
double safeLog10(double x) { return (x > -1e-36 && x < 1e-36) ? -1e35 : std::log10(x); }

} // namespace

ScrubText::ScrubText(Frame* frame, Window* parent, String name, Controller::FloatParam* controller)
    : Window(frame, parent, std::move(name))
    , ParamView<float>(this, controller)
    , clipboardType_(Util::Clipboard::MakeTypeId(kClipboardTypeName, kClipboardCode))
{
    init();
}

ScrubText::~ScrubText()
{
    // The gesture ends while the window part still stands, so the host sees every edit closed.
    ungrabParam();
}

void ScrubText::init()
{
    AddStyledProperty<float>(kWheelMultiplierProperty, PropertyType::kFloat, 1.0f);
    AddStyledProperty<unsigned>(kInlineEditDecimalsProperty, PropertyType::kUInt, 0u);
    ObtainSignal(GetPropertySignal(kInlineEditDecimalsProperty)).connect(this, [this] {
        refreshInlineEditPrecision();
    });
    // The signal reports later changes only, so the initial value is read once by hand.
    refreshInlineEditPrecision();
    // Builds the first text, now that this class's valueChanged can be reached.
    refreshFromController();
    const Rect at = getRect();
    setRect(at.left, at.top, at.width(), kDefaultHeight);
    // The left and top edges are kept, but the size given so far is replaced by 30 by 14.
    setRect(at.left, at.top, kDefaultWidth, kDefaultHeight);
    setCursor(Cursor(Cursor::Type::PointingHand));
    refreshStyle(false);
}

void ScrubText::refreshInlineEditPrecision()
{
    const checked_value<unsigned> value = GetValue<unsigned>(kInlineEditDecimalsProperty);
    // An invalid property clears the override, and the inline editor then starts from the
    // displayed text.
    inlineEditPrecision_ = value.m_bValid ? value : checked_value<unsigned>();
}

float ScrubText::frameScale() const { return getFrame() ? getFrame()->getScaleFactor() : 1.0f; }

// Zero stands for empty text as well as for a missing canvas or font, so callers need no test of
// their own.
int ScrubText::textWidth(float scale) const
{
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>(fontId)) : nullptr;
    return font && !text_.IsEmpty() ? font->getTextWidth(text_, scale) : 0;
}

int ScrubText::textOffset(int width) const
{
    // 1 centres, 2 aligns right and anything else aligns left. Text wider than the window gets a
    // negative offset: 40 pixels in a 30-pixel window start at -5 centred and at -10 aligned
    // right.
    switch (alignment) {
    case 1:
        return (getWidth() - width) / 2;
    case 2:
        return getWidth() - width;
    default:
        return 0;
    }
}

// ---- range and text -------------------------------------------------------------------------------------

void ScrubText::applyRange()
{
    // Picks decimals and drag step from the size of the range, both ends counted. 0 to 100 gives
    // 101, hence one decimal and a step of 1; 0 to 1 gives 2, hence two decimals and 0.01. A range
    // with its ends reversed gets fixed values of its own.
    const value_range<float> range = getController()->GetRange();
    const float n = range.max - range.min + 1.0f;
    if (range.max < range.min) {
        decimals_ = 2;
        dragStep_ = 0.001f;
    } else if (n >= 1000.0f) {
        decimals_ = 0;
        dragStep_ = 10.0f;
    } else if (n >= 50.0f) {
        decimals_ = 1;
        dragStep_ = 1.0f;
    } else if (n > 20.0f) {
        decimals_ = 1;
        dragStep_ = 0.1f;
    } else if (n >= 5.0f) {
        decimals_ = 2;
        dragStep_ = 0.1f;
    } else {
        decimals_ = 2;
        dragStep_ = 0.01f;
    }
    updateText();
}

void ScrubText::setDecimals(int count)
{
    if (count == decimals_ && decimalsFixed_)
        return;
    // Fixing the count also switches off the log-scale adjustment in updateText, though
    // autoDecimals still goes first.
    decimals_ = count;
    decimalsFixed_ = true;
    updateText();
    invalidate();
}

void ScrubText::updateText()
{
    Controller::FloatParam* param = getController();
    const float v = param->Get();
    const value_range<float> range = param->GetRange();
    const float magnitude = std::fabs(v);
    int d = decimals_;
    // Here the value alone decides: 0.5 gets two decimals, 42 one and 250 none.
    if (autoDecimals) {
        d = magnitude <= 1.0f ? 2 : (magnitude < 100.0f ? 1 : 0);
    } else if (logScale && !decimalsFixed_) {
        // Finds the highest power of ten below the range's larger end, then adds or drops decimals
        // by how far the value lies beneath it. For 20 to 20000 that power is 10000: 5 gets two
        // more decimals, 50 one more, 500 the usual count, 5000 one fewer and 20000 two fewer,
        // before the limits below.
        const float m = std::max(std::fabs(range.min), std::fabs(range.max));
        double p = kTinyMagnitude;
        while (m > p)
            p *= 10.0;
        p /= 10.0;
        // The slight enlargement puts a value lying exactly on a power of ten into the upper band
        // despite rounding errors.
        const double a = 1.00001 * magnitude;
        if (a < p / 1000.0)
            d += 2;
        else if (a < p / 100.0)
            d += 1;
        else if (a < p / 10.0) {
        } else if (a < p)
            d -= 1;
        else
            d -= 2;
        d = std::min(std::max(d, 0), maxDecimals);
        if (magnitude < kTinyMagnitude)
            d = 0;
    }
    d = std::max(d, 0);
    // Values below one can be shown as their reciprocal in brackets: 0.25 without decimals reads
    // "(4)".
    if (reciprocalBelowOne && v < 1.0f)
        text_ = String("(%1)").Arg(1.0f / v, d);
    else
        text_ = String("%1").Arg(v, d);

    Frame* frame = getFrame();
    // The focus indicator follows the width of the text, so it is updated with each new text
    // unless a fixed width is set.
    if (frame && frame->getFocusWindow() == this && !fixedWidth.m_bValid)
        frame->updateFocusIndicator(false);
    // The bitmap shows the old text; draw makes a new one when it next needs it.
    preRenderedBitmap_.reset();
    invalidate();
}

void ScrubText::refresh()
{
    updateText();
    invalidate();
}

void ScrubText::valueChanged(float)
{
    // Runs for changes from the host as well as for this widget's own, before setSafely returns.
    // Listeners of valueEdited_ therefore find the text already updated.
    updateText();
    invalidate();
}

// ---- drawing --------------------------------------------------------------------------------------------

void ScrubText::draw(DrawContext& context)
{
    if (preRendered && !preRenderedBitmap_)
        preRenderText();
    // Disabled text is scaled by 136 / 255 on top of the window's own opacity: a draw alpha of 128
    // becomes 68.
    const std::uint8_t alpha
        = static_cast<std::uint8_t>(std::lround(getDrawAlpha() / 255.0 * (isEnabled() ? 255.0 : kDisabledTextAlpha)));
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>(fontId)) : nullptr;
    if (font == nullptr)
        return;
    const int w = text_.IsEmpty() ? 0 : font->getTextWidth(text_, context.getScale());
    const int x = textOffset(w);
    const std::uint32_t colour = getColorProperty();
    if (isEnabled() || !hideTextWhenDisabled) {
        if (preRenderedBitmap_ && preRenderedBitmap_->pixels)
            context.drawBitmap(*preRenderedBitmap_, preRenderedBitmap_->getScaledBounds(), Point(x, 0), getDrawAlpha());
        else if (!text_.IsEmpty())
            context.drawText(*font, Point(x, 0), text_, colour, alpha);
    }
    if (underline && w > 0) {
        const int row = font->getAscent() + 1;
        // Every second pixel is drawn, which makes the underline dotted.
        for (int column = x; column < x + w; column += 2)
            context.drawRect(Rect(column, column, row, row), 1, colour, alpha);
    }
}

void ScrubText::preRenderText()
{
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>(fontId)) : nullptr;
    // Without text or font there is nothing to cache, and draw goes on without a bitmap. Past this
    // test the font pointer is valid.
    if (!preRendered || text_.IsEmpty() || font == nullptr) {
        preRenderedBitmap_.reset();
        return;
    }
    // The bitmap is laid out in logical pixels at the frame's density, so it stays sharp at 2x.
    const float scale = frameScale();
    const Size size(std::max(1, font->getTextWidth(text_, scale)), std::max(1, font->getHeight()));
    preRenderedBitmap_ = Text::renderTextBitmap(text_, font, size, 0, getColorProperty(), Point(), scale, {});
}

Rect ScrubText::getFocusRect()
{
    // A fixed width replaces the measured one and starts at the left edge whatever the alignment.
    // The right and bottom edges are inclusive: a height of 14 gives rows 2 to 11.
    const int w = fixedWidth.m_bValid ? fixedWidth.m_val : textWidth(frameScale());
    const int offset = fixedWidth.m_bValid ? 0 : textOffset(w);
    const Point at = getAbsolutePosition();
    const int left = at.x + offset;
    return Rect(left, left + w - 1, at.y + 2, at.y + getHeight() - 3);
}

void ScrubText::enabledChanged(bool)
{
    preRenderedBitmap_.reset();
    invalidate();
}

void ScrubText::focusGained() { gotFocus_.emit(); }

void ScrubText::focusLost()
{
    // A key held while the focus moves never sends us its release; the host must still see the end.
    if (keyGestureOpen_) {
        // Cleared before the calls below, so that a listener which moves the focus again cannot
        // close the same gesture twice.
        keyGestureOpen_ = false;
        commitEdit();
        ungrabParam();
        keyEditEnded_.emit();
    }
}

// ---- values ---------------------------------------------------------------------------------------------

void ScrubText::setSafely(float value) { setParamValue(value); }

// Tells whether the value changed. In a range of 0 to 100, adding 1 to 99.5 stores 100 and returns
// true; the next call finds nothing to change, signals nothing and returns false.
bool ScrubText::addDelta(float delta)
{
    const value_range<float> range = getController()->GetRange();
    const float current = currentValue();
    const float next = clampTo(current + delta, range.min, range.max);
    if (next == current || std::isnan(next))
        return false;
    setSafely(next);
    valueEdited_.emit();
    return true;
}

// Converts a step along a logarithmic scale into the difference to add to the value. Over 1 to
// 1000 with the span 0 to 100, the value 10 lies at 33.3; a step of 33.3 leads to 100, so 90 is
// returned. The result may lead outside the range, because addDelta clamps it.
float ScrubText::mapLogDelta(float min, float max, std::pair<float, float> span, float delta, float value)
{
    double lo = min;
    double hi = max;
    // A logarithm needs positive ends, so a range starting at zero or below is shifted to start at
    // 1. 0 to 99 is treated as 1 to 100: the value 9 maps to 10, the middle of the scale.
    if (min <= 0.0f) {
        lo = 1.0;
        hi = static_cast<double>(max) - min + 1.0;
    }
    const double a = safeLog10(lo);
    const double b = safeLog10(hi);
    double s0 = 0.0, s1 = 100.0;
    // A span whose first end exceeds its second counts as unset and leaves 0 to 100.
    if (span.first <= span.second) {
        s0 = span.first;
        s1 = span.second;
    }
    const double c = clampTo(value, min, max);
    // The tests for equal ends here and below prevent divisions by zero when the range or the span
    // has no width.
    const double o = min != max ? lo + (hi - lo) * (c - min) / (static_cast<double>(max) - min) : lo;
    const double position = a != b ? s0 + (s1 - s0) * (safeLog10(o) - a) / (b - a) : s0;
    const double e = s0 != s1 ? a + (b - a) * (position + delta - s0) / (s1 - s0) : a;
    const double next = lo != hi ? min + (static_cast<double>(max) - min) * (std::pow(10.0, e) - lo) / (hi - lo) : min;
    return static_cast<float>(next - c);
}

void ScrubText::resetToDefault()
{
    Controller::FloatParam* param = getController();
    // Saved before the value is replaced, so a Shift click can bring it back. The undo step is
    // left to the caller.
    gestureStartValue_ = checked_value<float>(param->Get());
    setSafely(param->GetDefault());
    valueEdited_.emit();
}

void ScrubText::commitEdit()
{
    // Call this after the new value is stored, since the text is made from currentValue(). The max
    // guards against a negative decimal count.
    announceEditUndoStep(*this, [this] { return String("%1").Arg(currentValue(), std::max(decimals_, 0)); });
}

void ScrubText::commitTypedText(const String& typed)
{
    String t = typed.Simplified();
    // "hz" goes before "k", so "2.5khz" becomes "2.5k" and then 2.5 with a multiplier of 1000,
    // which makes 2500.
    if (t.EndsWith(String("hz"), false))
        t = t.Left(t.Length() - 2);
    float multiplier = 1.0f;
    if (t.EndsWith(String("k"), false)) {
        t = t.Left(t.Length() - 1);
        multiplier = 1000.0f;
    }
    // "1.5 k" keeps a blank before the unit: that is not a number we were given.
    if (t.EndsWith(String(" ")))
        return;
    const checked_value<float> parsed = t.ToFloatNoNaN();
    if (!parsed.m_bValid)
        return;
    const value_range<float> range = getController()->GetRange();
    const float current = currentValue();
    gestureStartValue_ = checked_value<float>(current);
    // The clamp follows the multiplier: "30k" in a range ending at 20000 gives 20000.
    const float v = clampTo(parsed.m_val * multiplier, range.min, range.max);
    if (v == current)
        return;
    setSafely(v);
    valueEdited_.emit();
    commitEdit();
}

void ScrubText::beginInlineEdit()
{
    Frame* frame = getFrame();
    if (frame == nullptr)
        return;
    const int w = textWidth(frameScale());
    const Point at = getAbsolutePosition();
    const Point centre(at.x + w / 2, at.y + getHeight() / 2 - 1);
    const String original = inlineEditPrecision_.m_bValid
        ? String("%1").Arg(currentValue(), static_cast<int>(inlineEditPrecision_.m_val))
        : text_;
    String text = original;
    // This widget may be destroyed while the editor is open. The weak token, held in a local,
    // shows that afterwards, and no member may be touched before it has been tested.
    std::weak_ptr<bool> alive = aliveToken_;
    const bool confirmed = Native::runInlineEditorForWindow(
        frame, centre, text, checked_value<int>(getWidth() + kEditorExtraWidth), {}, false, kEditorCentred);
    if (alive.expired())
        return;
    // The editor starts from the rounded text; confirming it unchanged must not round the value.
    if (confirmed && text != original)
        commitTypedText(text);
}

// ---- clipboard ------------------------------------------------------------------------------------------

std::vector<ScrubText::MenuItem> ScrubText::contextMenuItems() const
{
    std::vector<MenuItem> items{{String("Copy"), Copy}};
    // Paste is offered for this control's own clipboard format or for plain text that reads as a
    // number.
    if (Util::Clipboard::HasData(clipboardType_) || Util::Clipboard::GetText().ToFloatNoNaN().m_bValid)
        items.push_back({String("Paste"), Paste});
    return items;
}

void ScrubText::onContextMenuItem(unsigned action)
{
    if (action == Copy) {
        const float v = currentValue();
        // Puts the value on the clipboard both in the control's own format and as text, taken from
        // the parameter and not from the rounded display.
        ValueClipboard::copy(clipboardType_, v, ValueClipboard::text(v));
        return;
    }
    if (action != Paste)
        return;
    const checked_value<float> value = ValueClipboard::paste(
        clipboardType_, kMaxClipboardBytes, [](const String& text) { return text.ToFloatNoNaN(); });
    if (!value.m_bValid)
        return;
    // A pasted value may come from a control with another range; the parameter only takes its own.
    const value_range<float> range = getController()->GetRange();
    const float v = clampTo(value.m_val, range.min, range.max);
    const float current = currentValue();
    // Pasting the value already there leaves the remembered start value alone and makes no undo
    // step.
    if (v == current)
        return;
    gestureStartValue_ = checked_value<float>(current);
    setSafely(v);
    valueEdited_.emit();
    commitEdit();
}

// ---- mouse ----------------------------------------------------------------------------------------------

bool ScrubText::mouseDown(Point position, std::uint32_t flags)
{
    const bool alt = Keyboard::isAltDown();
    const bool shift = Keyboard::isShiftDown();
    // Alt resets to the default, but with Shift also down it needs Control as well; Alt and Shift
    // alone go on to the tests below.
    if ((alt && !shift) || (alt && shift && Keyboard::isControlDown())) {
        pressed_.emit();
        resetToDefault();
        commitEdit();
        return true;
    }
    // Swaps the current value with the remembered one, so a second Shift click swaps back. After a
    // drag from 10 to 40 the first click gives 10 and the next 40.
    if ((flags & Frame::ShiftFlag) != 0 && gestureStartValue_.m_bValid) {
        const float c = currentValue();
        pressed_.emit();
        setSafely(gestureStartValue_.m_val);
        valueEdited_.emit();
        gestureStartValue_ = checked_value<float>(c);
        if (currentValue() != c)
            commitEdit();
        return true;
    }
    pressed_.emit();
    Frame* frame = getFrame();
    if (frame && takeFocusOnClick)
        frame->setFocusWindow(this);
    dragStarted_.emit();
    if (frame)
        frame->setCaptureWindow(this);
    lastMousePoint_ = checked_value<Point>(position);
    setCursor(Cursor(Cursor::Type::PointingHand));
    // mouseUp compares against this value to decide on an undo step, so it is taken before the
    // drag can change anything.
    gestureStartValue_ = checked_value<float>(currentValue());
    // Keeps one gesture open until mouseUp, so the changes made by the moves in between are plain
    // sets inside it.
    grabParam();
    return true;
}

bool ScrubText::mouseMove(Point position, std::uint32_t flags)
{
    Frame* frame = getFrame();
    // Without the capture no drag is running here, and the move is reported as not handled.
    if (frame == nullptr || frame->getCaptureWindow() != this)
        return false;
    if (lastMousePoint_.m_bValid && lastMousePoint_.m_val == position)
        return true;
    const Point last = lastMousePoint_.m_bValid ? lastMousePoint_.m_val : position;
    const bool logarithmic = logScale || logDrag;
    const float step = logarithmic ? kLogDragStep : dragStep_;
    // Right and up both increase the value; y grows downwards, so its difference is taken the
    // other way round.
    float delta = combineDragDelta(
        static_cast<float>(position.x - last.x) * step, static_cast<float>(last.y - position.y) * step);
    const bool coarse = (flags & Frame::ShiftFlag) != 0;
    const bool fine = (flags & Frame::CommandFlag) != 0;
    // Shift makes the drag ten times coarser and Command ten times finer; together they cancel
    // out.
    if (coarse && !fine)
        delta *= kCoarseFactor;
    else if (fine && !coarse)
        delta *= kFineFactor;
    if (logarithmic) {
        const value_range<float> range = getController()->GetRange();
        // Until here a logarithmic delta is in span units; addDelta needs it in units of the
        // value.
        delta = mapLogDelta(range.min, range.max, logSpan, delta, currentValue());
    }
    // Each move counts from the previous point, not from the press. After dragging past the end of
    // the range, the value therefore follows as soon as the pointer turns back.
    lastMousePoint_ = checked_value<Point>(position);
    addDelta(delta);
    return true;
}

bool ScrubText::mouseUp(Point, std::uint32_t)
{
    Frame* frame = getFrame();
    if (frame == nullptr || frame->getCaptureWindow() != this)
        return false;
    frame->clearCaptureWindow();
    lastMousePoint_ = {};
    setCursor(Cursor(Cursor::Type::PointingHand));
    ungrabParam();
    dragEnded_.emit();
    // A press and release without a change of value makes no undo step.
    if (!(gestureStartValue_.m_bValid && gestureStartValue_.m_val == currentValue()))
        commitEdit();
    return true;
}

bool ScrubText::mouseDoubleClick(Point, std::uint32_t flags)
{
    // With Shift held, a double click swaps the values as a Shift press does and does not open the
    // editor.
    if ((flags & Frame::ShiftFlag) != 0 && gestureStartValue_.m_bValid) {
        const float c = currentValue();
        setSafely(gestureStartValue_.m_val);
        valueEdited_.emit();
        gestureStartValue_ = checked_value<float>(c);
        return true;
    }
    beginInlineEdit();
    return true;
}

bool ScrubText::rightMouseDown(Point position, std::uint32_t)
{
    Frame* frame = getFrame();
    if (frame == nullptr)
        return false;
    // During a drag a right press is swallowed, so no menu opens in the middle of the gesture.
    if (frame->getCaptureWindow() != nullptr)
        return true;
    std::vector<Menu::Row> rows;
    for (const MenuItem& item : contextMenuItems()) {
        // The closure runs when the row is chosen, so it takes a copy of the action instead of a
        // reference to the loop's item.
        const unsigned action = item.action;
        rows.push_back({item.text, [this, action] { onContextMenuItem(action); }});
    }
    return Menu::popUpContextMenu(*this, position, rows);
}

bool ScrubText::mouseWheel(Point, int delta, std::uint32_t flags)
{
    pressed_.emit();
    if (!wheelEnabled)
        return false;
    const checked_value<float> multiplier = GetValue<float>(kWheelMultiplierProperty);
    // One notch is worth one drag step times the styled multiplier: with a range of 0 to 100 and a
    // multiplier of 1 it moves the value by 1. Shift and Command together cancel out here too.
    float change = static_cast<float>(delta) * (multiplier.m_bValid ? multiplier.m_val : 1.0f)
        / static_cast<float>(kWheelNotch) * dragStep_;
    if ((flags & Frame::ShiftFlag) != 0)
        change *= kCoarseFactor;
    if ((flags & Frame::CommandFlag) != 0)
        change *= kFineFactor;
    if (logScale) {
        // On a log scale the change so far counts as span units and is converted like a drag.
        const value_range<float> range = getController()->GetRange();
        change = mapLogDelta(range.min, range.max, logSpan, change, currentValue());
    }
    const float before = currentValue();
    if (addDelta(change))
        wheelChanged_.emit();
    // Each wheel event that changes the value makes its own undo step, as a wheel turn has no
    // release to wait for.
    if (currentValue() != before)
        commitEdit();
    return true;
}

// ---- keys -----------------------------------------------------------------------------------------------

bool ScrubText::keyDown(std::uint32_t key, std::uint32_t flags, bool)
{
    if (Keyboard::isAltDown())
        return false;
    float steps = 0.0f;
    switch (key) {
    case VirtualKey::PageUp:
        steps = 10.0f;
        break;
    case VirtualKey::PageDown:
        steps = -10.0f;
        break;
    case VirtualKey::End:
        // Deliberately large: End and Home rely on the clamp in addDelta to stop at the ends of
        // the range.
        steps = 100000.0f;
        break;
    case VirtualKey::Home:
        steps = -100000.0f;
        break;
    case VirtualKey::Left:
    case VirtualKey::Down:
        steps = -1.0f;
        break;
    case VirtualKey::Up:
    case VirtualKey::Right:
        steps = 1.0f;
        break;
    case VirtualKey::F2:
    case VirtualKey::Enter:
        beginInlineEdit();
        return true;
    default:
        return false;
    }
    // keyStep, when set, replaces the default step; the modifiers scale either. With a step of 1,
    // PageUp adds 10, or 100 with Shift.
    float delta = steps * ((flags & Frame::ShiftFlag) != 0 ? kCoarseFactor : 1.0f)
        * ((flags & Frame::CommandFlag) != 0 ? kFineFactor : 1.0f)
        * (keyStep.m_bValid ? keyStep.m_val : defaultKeyStep);
    if (logScale) {
        const value_range<float> range = getController()->GetRange();
        delta = mapLogDelta(range.min, range.max, logSpan, delta, currentValue());
    }
    addDelta(delta);
    // A held key sends repeated presses; the flag makes them share one gesture, which keyUp or
    // focusLost closes.
    if (!keyGestureOpen_) {
        keyGestureOpen_ = true;
        grabParam();
    }
    return true;
}

bool ScrubText::keyUp(std::uint32_t, std::uint32_t)
{
    // The release is not matched to a key, so the first one to arrive ends the gesture. With none
    // open, nothing is committed or signalled.
    if (keyGestureOpen_) {
        keyGestureOpen_ = false;
        commitEdit();
        ungrabParam();
        keyEditEnded_.emit();
    }
    return true;
}

} // namespace UI
