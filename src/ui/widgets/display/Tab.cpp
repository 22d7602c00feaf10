/*
 * Keeps a caption child in step with three styled properties and reports presses through one
 * signal. Property changes arrive in handlers that store the value and pass it to the child.
 * Selection, enabling and alpha changes all end in updateCaptionColor, which picks the colour. A
 * press only emits the signal; whoever listens has to call setSelected.
 */
#include "ui/widgets/display/Tab.h"

#include "ui/core/PropertyTypes.h"
#include "ui/widgets/display/Text.h"

namespace UI {

namespace {
const String kColorProperty("Color");
} // namespace

Tab::Tab(Frame* frame, Window* parent, String name, const String& caption, const checked_value<unsigned>& font)
    : Window(frame, parent, std::move(name))
{
    // The handlers are connected before the caption child exists, which is why they test
    // captionText_ for null.
    AddStyledProperty<int>(kCaptionXOffsetProperty, PropertyType::kInt, 0);
    ObtainSignal(GetPropertySignal(kCaptionXOffsetProperty)).connect(this, [this] { onCaptionXOffsetChanged(); });
    AddStyledProperty<int>(kCaptionYOffsetProperty, PropertyType::kInt, 0);
    ObtainSignal(GetPropertySignal(kCaptionYOffsetProperty)).connect(this, [this] { onCaptionYOffsetChanged(); });
    AddStyledProperty<String>(kCaptionProperty, PropertyType::kString, String());
    ObtainSignal(GetPropertySignal(kCaptionProperty)).connect(this, [this] { onCaptionPropertyChanged(); });

    captionText_ = new Text(frame, this, String("Tab Text"), String(), font, DynamicLayout::Internal, {}, {}, {}, true);
    // Shown even when the style sheet already gave the same caption.
    SetValue<String>(kCaptionProperty, caption);
    setDynamicLayout(DynamicLayout::Full);
    updateCaptionColor();
}

void Tab::onCaptionPropertyChanged()
{
    const checked_value<String> caption = GetValue<String>(kCaptionProperty);
    caption_ = caption.IsValid() ? caption.Value() : String();
    if (captionText_)
        captionText_->setText(caption_);
    // Comes last, so an override sees the new caption in both caption_ and the child. While this
    // constructor runs, the call reaches the empty version here and not a subclass's override.
    captionChanged();
}

// Each offset moves the caption along its own axis only; the other keeps the caption's current place.
void Tab::onCaptionXOffsetChanged()
{
    const checked_value<int> x = GetValue<int>(kCaptionXOffsetProperty);
    captionXOffset_ = x.IsValid() ? x.Value() : 0;
    if (captionText_) {
        const Rect at = captionText_->getRect();
        captionText_->setRect(captionXOffset_, at.top, at.width(), at.height());
    }
}

void Tab::onCaptionYOffsetChanged()
{
    const checked_value<int> y = GetValue<int>(kCaptionYOffsetProperty);
    captionYOffset_ = y.IsValid() ? y.Value() : 0;
    if (captionText_) {
        const Rect at = captionText_->getRect();
        captionText_->setRect(at.left, captionYOffset_, at.width(), at.height());
    }
}

void Tab::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    updateCaptionColor();
    invalidate();
}

void Tab::updateCaptionColor()
{
    if (!captionText_)
        return;
    // A disabled tab looks plain even when selected, and regains the bright colour once it is
    // enabled again.
    const std::uint32_t colour = selected_ && isEnabled() ? kSelectedCaptionColour : kPlainCaptionColour;
    captionText_->SetValue<unsigned>(kColorProperty, colour);
    // The colour's top byte becomes the child's alpha, 0xFF and so 255 for both colours.
    captionText_->setLocalAlpha(static_cast<std::uint8_t>(colour >> 24));
}

void Tab::click()
{
    const Point centre(getWidth() / 2, getHeight() / 2);
    // The token is taken before the press, as the tab's members may no longer exist after it.
    const std::weak_ptr<void> alive = TrackingToken();
    mouseDown(centre, 0);
    // The owner may have deleted the tab while switching pages.
    if (!alive.expired())
        mouseUp(centre, 0);
}

void Tab::enabledChanged(bool) { updateCaptionColor(); }

void Tab::localAlphaChanged(std::uint8_t) { updateCaptionColor(); }

bool Tab::mouseDown(Point, std::uint32_t)
{
    clicked_.emit();
    return true;
}

bool Tab::keyDown(std::uint32_t key, std::uint32_t, bool)
{
    // Other keys are reported as not handled.
    if (key != kEnterKey)
        return false;
    clicked_.emit();
    return true;
}

} // namespace UI
