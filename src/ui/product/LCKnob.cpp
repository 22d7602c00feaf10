/*
 * Lays out, paints and steers the product's round knob. radius() is the root of the geometry:
 * centre(), readoutRoom(), resized() and draw() all derive from it, so ring, readout and label
 * move together when the size or the label changes. Drawing turns the current position into an
 * angle and strokes the arc between it and the angle of value zero. Key and wheel steps are worked
 * out in parameter units and go through setParamValue(), while the context menu sends its choices
 * to handleMenuCommand().
 */
#include "ui/product/LCKnob.h"

#include "base/Clipboard.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/MouseWheel.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/draw/AGGInlineRenderer.h"
#include "ui/draw/DrawContext.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/PopupMenu.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace UI {

namespace {

// The circle sits this far below the top edge; a label takes this much height under it.
constexpr int kTopMargin = 6;
constexpr int kLabelHeight = 9;
constexpr float kTrackWidth = 2.0f;
constexpr float kValueWidth = 2.0f;
constexpr std::array<float, 3> kGlowWidths{4.0f, 7.0f, 9.0f};
constexpr std::array<float, 3> kGlowReach{0.1f, 0.05f, 0.025f};
// A span shorter than this is widened, so the value at the start of the track still shows a mark.
constexpr float kShortSpan = 0.1f;
constexpr float kShortSpanWidening = 0.08f;

// Replaces the top byte and keeps the rest: 0xFF0C2B4F with 180 becomes 0xB40C2B4F. The alpha has
// to lie in 0 to 255, as higher bits are shifted out.
std::uint32_t withAlpha(std::uint32_t colour, int alpha)
{
    return (static_cast<std::uint32_t>(alpha) << 24) | (colour & 0x00FFFFFFu);
}

/// A colour's own alpha scaled by the window's: a disabled knob fades with its texts instead of staying bright.
std::uint32_t faded(std::uint32_t colour, std::uint8_t windowAlpha)
{
    // Adding 127 rounds to nearest: a colour alpha of 180 under a window alpha of 90 gives 64,
    // where plain division would give 63.
    const unsigned alpha = ((colour >> 24) * windowAlpha + 127u) / 255u;
    return withAlpha(colour, static_cast<int>(alpha));
}

} // namespace

LCKnob::LCKnob(Frame* frame, Window* parent, String name, String label, int precision, int style)
    : Knob(frame, parent, std::move(name), std::move(label), precision)
    , style_(style)
{
    zeroAngle_ = angleForValue(0.0f);
    init();
}

LCKnob::~LCKnob() = default;

void LCKnob::init()
{
    resized();
    // The handler keeps references to the name and the field, so both must live as long as the
    // knob. Static names and members do; a temporary name would not.
    const auto offset = [this](const String& property, int& field) {
        AddStyledProperty<int>(property, PropertyType::kInt, 0);
        field = GetValue<int>(property).m_val;
        ObtainSignal(GetPropertySignal(property)).connect(this, [this, &property, &field] {
            field = GetValue<int>(property).m_val;
            resized();
        });
    };
    offset(kLabelXOffsetProperty, labelXOffset_);
    offset(kLabelYOffsetProperty, labelYOffset_);
    offset(kReadoutXOffsetProperty, readoutXOffset_);
    offset(kReadoutYOffsetProperty, readoutYOffset_);
    glowColor_ = 0xFF0C2B4Fu;
    // The readout sits inside the circle, where a drag is most often begun. It stays disabled, so that a
    // press there reaches the knob at its own point; its double clicks are taken by the knob (below).
}

bool LCKnob::mouseDoubleClick(Point position, std::uint32_t flags)
{
    // A double click on the readout types a value in; elsewhere it is the knob's own.
    if (readout_ && readout_->isVisible() && readout_->getRect().contains(position)) {
        editValueInline();
        return true;
    }
    return Knob::mouseDoubleClick(position, flags);
}

float LCKnob::radius() const
{
    // A label with text costs the circle kLabelHeight, an empty one nothing. A labelled knob of 50
    // by 59 gives min(20, 50 / 2.5) = 20, and both sides are cut to whole pixels.
    const int m = label_ && !label_->getText().IsEmpty() ? 1 : 0;
    return static_cast<float>(
        std::min(static_cast<int>(getWidth() / 2.5f), static_cast<int>((getHeight() - kLabelHeight * m) / 2.5f)));
}

Point LCKnob::centre() const { return Point(getWidth() / 2, static_cast<int>(radius()) + kTopMargin); }

// With a radius of 20 this is 40 - 2 - 2 = 36.
int LCKnob::readoutRoom() const
{
    // The inner edge of the ring (its stroke is centred on the radius), less a pixel of air each side.
    return static_cast<int>(2.0f * radius() - kTrackWidth) - 2;
}

void LCKnob::updateReadout()
{
    Knob::updateReadout();
    Text* readout = getReadout();
    if (readout == nullptr || !fixedReadoutText_.IsEmpty() || getController() == nullptr)
        return;
    const float value = getController()->Get();
    // The base has already written the full text, which stays for values under 1000 in size and
    // wherever it fits. A fixed text or a missing controller has left before this point.
    if (std::fabs(value) < 1000.0f || readout->measureWidth(readout->getText()) <= readoutRoom())
        return;
    String shorter = String("%1k").Arg(value / 1000.0f, 1, checked_value<char>('f'));
    if (readout->measureWidth(shorter) > readoutRoom())
        shorter = String("%1k").Arg(value / 1000.0f, 0, checked_value<char>('f'));
    const int widthBefore = readout->getWidth();
    readout->setText(shorter);
    // The readout's left edge is worked out from its width, so a new width needs a new layout to
    // stay centred.
    if (readout->getWidth() != widthBefore)
        resized();
}

void LCKnob::setLabelText(const String& text)
{
    Knob::setLabelText(text);
    // The text decides both the label's width and, by being empty or not, the radius.
    resized();
}

void LCKnob::resized()
{
    // A layout asked for before both texts exist does nothing.
    if (!readout_ || !label_)
        return;
    const int w = getWidth();
    const float r = radius();
    label_->setRect(w / 2 - label_->getWidth() / 2 + labelXOffset_,
        static_cast<int>(2.0f * r + kTopMargin + static_cast<float>(labelYOffset_)), label_->getWidth(),
        label_->getHeight());
    readout_->setRect(w / 2 - readout_->getWidth() / 2 + readoutXOffset_,
        static_cast<int>(
            static_cast<float>(readoutYOffset_) + r + kTopMargin - static_cast<float>(readout_->getHeight() / 2)),
        readout_->getWidth(), readout_->getHeight());
}

void LCKnob::draw(DrawContext& context)
{
    {
        // The enclosing block destroys the renderer before Window::draw() uses the same context.
        AGGInlineRenderer renderer(String("Knob renderer"), &context);
        const float r = radius();
        const Point c = centre();
        const float cx = static_cast<float>(c.x);
        const float cy = static_cast<float>(c.y);
        const float theta = angleForPosition(position_);
        // The value may lie on either side of zero, so the two angles are put in order first.
        const float lo = std::min(theta, zeroAngle_);
        const float hi = std::max(theta, zeroAngle_);
        // A span of 0.04 grows by 0.08 at each end to 0.2; one above 0.1 is left alone.
        const float widen = hi - lo > kShortSpan ? 0.0f : kShortSpanWidening;
        const std::uint8_t alpha = getDrawAlpha();
        renderer.strokeArc(faded(bodyColor_, alpha), cx, cy, kTrackWidth, r, endAngle_, startAngle_, 1.0f);
        // The wider a glow stroke, the fainter it is and the less it reaches past the ends. The
        // value arc comes last, to lie on top.
        for (std::size_t i = 0; i < kGlowWidths.size(); ++i)
            renderer.strokeArc(faded(withAlpha(glowColor_, glowAlphas_[i]), alpha), cx, cy, kGlowWidths[i], r,
                lo - widen - kGlowReach[i], hi + widen + kGlowReach[i], 1.0f);
        renderer.strokeArc(faded(ringColor_, alpha), cx, cy, kValueWidth, r, lo - widen, hi + widen, 1.0f);
    }
    Window::draw(context);
}

bool LCKnob::keyDown(std::uint32_t key, std::uint32_t flags, bool)
{
    float step = valueStep_;
    // Shift and Command together cancel out. The page keys apply the coarse factor once more on
    // top of either.
    if ((flags & Frame::ShiftFlag) != 0)
        step *= coarseFactor_;
    if ((flags & Frame::CommandFlag) != 0)
        step /= coarseFactor_;
    // Key repeats find the gesture active, so the position from before the first step is kept.
    if (!keyGestureActive_)
        keyStartPosition_ = position_;
    const float value = getController()->Get();
    switch (key) {
    case VirtualKey::PageUp:
        setParamValue(value + step * coarseFactor_);
        break;
    case VirtualKey::PageDown:
        setParamValue(value - step * coarseFactor_);
        break;
    case VirtualKey::Left:
    case VirtualKey::Down:
        setParamValue(value - step);
        break;
    case VirtualKey::Up:
    case VirtualKey::Right:
        setParamValue(value + step);
        break;
    case VirtualKey::End:
        setPosition(minPosition_);
        break;
    case VirtualKey::Home:
        setPosition(maxPosition_);
        break;
    default:
        // Leaves before the grab below, so a key the knob does not use opens no gesture.
        return false;
    }
    if (!keyGestureActive_) {
        grabParam();
        keyGestureActive_ = true;
    }
    return true;
}

bool LCKnob::keyUp(std::uint32_t key, std::uint32_t flags) { return Knob::keyUp(key, flags); }

bool LCKnob::mouseWheel(Point, int delta, std::uint32_t flags)
{
    // One full notch moves valueStep_ times wheelFactor_ units, and a partial notch moves its
    // share.
    float d = static_cast<float>(delta) * (valueStep_ * wheelFactor_) / static_cast<float>(kWheelNotch);
    if ((flags & Frame::ShiftFlag) != 0)
        d *= coarseFactor_;
    if ((flags & Frame::CommandFlag) != 0)
        d /= coarseFactor_;
    setParamValue(getController()->Get() + d);
    commitEdit();
    return true;
}

bool LCKnob::rightMouseDown(Point, std::uint32_t)
{
    showContextMenu();
    return true;
}

void LCKnob::fillContextMenu(Native::PopupMenu& menu)
{
    menu.clear();
    // The menu was just cleared, so Copy is item 0 and Paste item 1. setItemEnabled() below relies
    // on that order.
    if (Signal<>* copy = menu.addItem(false, String("Copy"), false, 0, 0, nullptr, {}, {}))
        copy->connect(this, [this] { handleMenuCommand(0); });
    const bool canPaste = Util::Clipboard::HasData(clipboardTypeId_) || Util::Clipboard::GetText().ToFloat().m_bValid;
    if (Signal<>* paste = menu.addItem(false, String("Paste"), false, 0, 0, nullptr, {}, {}))
        paste->connect(this, [this] { handleMenuCommand(1); });
    menu.setItemEnabled(1, canPaste);
}

void LCKnob::showContextMenu()
{
    // Held by a local and not by the knob, so the menu survives if its own loop destroys the knob.
    std::unique_ptr<Native::PopupMenu> menu(Native::createPopupMenu());
    if (!menu)
        return;
    fillContextMenu(*menu);
    // The menu's loop may close the editor with the knob in it, so nothing of the knob is touched after it.
    void* view = getFrame() ? getFrame()->getNativeView() : nullptr;
    menu->popUp(view, Native::getMouseScreenLocation());
}

void LCKnob::editValueInline() { editInline("#/", true); }

} // namespace UI
