/*
 * Keeps a float value and the base slider's whole-number position in step. A drag arrives as a
 * position and is turned into a value, while typed text arrives as a value and is turned into a
 * position; both paths then report through the value signal. The label and readout are siblings of
 * the slider, so it must place, dim and delete them itself, and any of them may vanish earlier.
 */
#include "ui/widgets/SimpleSlider.h"

#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/PNGImage.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
const String kSimpleSliderStyleClass("SimpleSlider");
constexpr int kUnsizedWidthPx = 100;
constexpr int kLabelGapPx = 4;
constexpr int kReadoutGapPx = 5;
constexpr int kReadoutDecimals = 1;
} // namespace

SimpleSlider::SimpleSlider(Frame* frame, Window* parent, String name, String labelText)
    : Slider(frame, parent, name, Orientation::Horizontal)
{
    AddStyleClass(kSimpleSliderStyleClass);
    background_ = loadEmbeddedImage(kBackgroundImage);
    overlay_ = loadEmbeddedImage(kOverlayImage);
    trackLeft_ = loadEmbeddedImage(kTrackLeftImage);

    // The slider's own readout area is not used: its value shows in the readout beside it.
    setReadoutVisible(false);
    if (!labelText.IsEmpty())
        label_ = makeText(String("%1 Label").Arg(name), labelText);
    valueReadout_ = makeText(String("%1 Readout").Arg(name), String());
    showReadout_ = true;
    valueReadout_->setEnabled(true);
    valueReadout_->mouseDownSignal().connect(this, [this] { editReadout(); });

    // The background picture sets the size. Without it the track picture lends only its height,
    // and with neither the slider keeps the size it had.
    if (background_)
        setRect(getRect().left, getRect().top, background_->width, background_->height);
    else if (trackLeft_)
        setRect(getRect().left, getRect().top, kUnsizedWidthPx, trackLeft_->height);

    userPositionSignal().connect(this, [this](unsigned p) { onUserPosition(p); });
    readoutTextEnteredSignal().connect(this, [this](String text) { onTextEntered(text); });
    // Value 0 sits in the middle of the travel, not at the left end where −1 lives.
    setPosition(positionForValue(value_));
    updateValueReadout();
    // Placement reads the sizes of the texts, so it comes after both exist and the readout has its
    // first number.
    resized();
}

SimpleSlider::~SimpleSlider()
{
    Text* texts[] = {label_, valueReadout_};
    // The members are cleared before the deletes, so the destroyed handlers find nothing to reset.
    // A text that was destroyed earlier is already null here, and deleting null does nothing.
    label_ = valueReadout_ = nullptr;
    for (Text* text : texts)
        delete text;
}

Text* SimpleSlider::makeText(const String& name, const String& text)
{
    auto* made = new Text(getFrame(), getParent(), name, text, {}, DynamicLayout::Internal, {}, {}, {}, true);
    // The slider deletes its texts in its destructor, so the parent must not delete them as well.
    made->setDeleteWithParent(false);
    // If something else destroys the text, this clears the pointer to it, which the null checks
    // elsewhere depend on.
    made->destroyedSignal().connect(this, [this, made] {
        if (label_ == made)
            label_ = nullptr;
        if (valueReadout_ == made)
            valueReadout_ = nullptr;
    });
    return made;
}

unsigned SimpleSlider::positionForValue(float value) const
{
    const unsigned n = getPositionRange();
    // An empty value range would divide by zero, so it maps to position 0.
    if (maximum_ == minimum_)
        return 0;
    // With a range of 100 positions, value 0 gives 1 / 2 * 100 = 50 and 0.5 gives 75. The result
    // stays signed until it is clamped, so a value below the minimum becomes 0 instead of wrapping
    // to a huge position.
    const long position = std::lround((value - minimum_) / (maximum_ - minimum_) * static_cast<float>(n));
    return static_cast<unsigned>(std::clamp<long>(position, 0, static_cast<long>(n)));
}

void SimpleSlider::onUserPosition(unsigned position)
{
    const unsigned n = getPositionRange();
    value_
        = n == 0 ? minimum_ : minimum_ + (maximum_ - minimum_) * static_cast<float>(position) / static_cast<float>(n);
    // The value is stored before the signal goes out, so a listener that calls getValue() already
    // gets the new one. Position 25 of 100 gives -1 + 2 * 0.25 = -0.5.
    valueChanged_.emit(value_);
    if (showReadout_)
        updateValueReadout();
}

void SimpleSlider::onTextEntered(const String& text)
{
    // Only a real number counts: 0 centres the slider like any other value, and NaN is no value at all.
    const checked_value<float> parsed = text.ToFloatNoNaN();
    if (!parsed.m_bValid)
        return;
    const float entered = std::clamp(parsed.m_val, minimum_, maximum_);
    if (entered != value_) {
        // The typed number is kept as it is, not rounded to a position: with 100 positions, 0.123
        // puts the thumb at 56 but stays 0.123.
        value_ = entered;
        setPosition(positionForValue(entered));
        if (showReadout_)
            updateValueReadout();
    }
    // Sent for every valid entry, even one equal to the current value.
    valueChanged_.emit(entered);
}

void SimpleSlider::updateValueReadout()
{
    if (!valueReadout_)
        return;
    const String number = String("%1").Arg(value_, kReadoutDecimals, checked_value<char>('f'));
    valueReadout_->setText(String("%1%2%3").Arg(String()).Arg(number).Arg(String()));
}

void SimpleSlider::resized()
{
    // The texts lie in the parent's coordinates, as does this rectangle. The label ends 4 pixels
    // before the slider and is centred on its height: 12 pixels of label beside 20 of slider start
    // 4 pixels down.
    const Rect r = getRect();
    if (label_)
        label_->setRect(r.left - label_->getWidth() - kLabelGapPx, r.top + (r.height() - label_->getHeight()) / 2,
            label_->getWidth(), label_->getHeight());
    if (valueReadout_)
        valueReadout_->setRect(r.right + kReadoutGapPx, r.top + (r.height() - valueReadout_->getHeight()) / 2,
            valueReadout_->getWidth(), valueReadout_->getHeight());
    Slider::resized();
}

void SimpleSlider::enabledChanged(bool enabled)
{
    const std::uint8_t alpha = enabled ? 255 : kDisabledAlpha;
    setAlpha(alpha);
    for (Text* text : {label_, valueReadout_})
        if (text)
            text->setAlpha(alpha);
}

void SimpleSlider::draw(DrawContext& context)
{
    const std::uint8_t alpha = getDrawAlpha();
    if (background_)
        context.drawBitmap(*background_, Rect(0, getWidth() - 1, 0, getHeight() - 1), Point(0, 0), alpha);
    if (!overlay_)
        return;
    // The bar runs from the centre mark to the thumb's position; next to the mark there is none.
    const int m = static_cast<int>(getPosition());
    const int bottom = overlay_->height - 1;
    // The position serves directly as a column of the overlay, without scaling. Position 20 draws
    // columns 20 to 45 and position 80 draws 48 to 80; 46 and 47 draw nothing. The source point
    // equals the target's corner, so the picture is uncovered in place instead of sliding with the
    // thumb.
    if (m <= kCentreFirstColumn)
        context.drawBitmap(*overlay_, Rect(m, kCentreFirstColumn, 0, bottom), Point(m, 0), alpha);
    else if (m >= kCentreLastColumn)
        context.drawBitmap(*overlay_, Rect(kCentreLastColumn, m, 0, bottom), Point(kCentreLastColumn, 0), alpha);
}

} // namespace UI
