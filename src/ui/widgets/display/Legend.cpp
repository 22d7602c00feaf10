#include "ui/widgets/display/Legend.h"

#include "controller/BoolParamMemory.h"
#include "ui/core/Canvas.h"
#include "ui/core/Cursor.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>

namespace UI {

namespace {
const String kColorProperty("Color");
constexpr std::uint32_t kOnOutline = 0xFF000000u;
constexpr std::uint32_t kOffOutline = 0xFFFFFFFFu;
/// Space above and below the taller of a bar (with its outline room) and a label.
constexpr int kSwatchRoom = 8;
constexpr int kHeightPadding = 6;
/// How far right of an item a click still counts as on it.
constexpr int kClickSlack = 6;
} // namespace

Legend::Legend(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
    AddStyledProperty<bool>(kPlaceTextOnLeftProperty, PropertyType::kBool, true);
    ObtainSignal(GetPropertySignal(kPlaceTextOnLeftProperty)).connect(this, [this] { layout(); });
    AddStyledProperty<int>(kTextLabelsYOffsetProperty, PropertyType::kInt, 0);
    ObtainSignal(GetPropertySignal(kTextLabelsYOffsetProperty)).connect(this, [this] { layout(); });
    setCursor(Cursor(Cursor::Type::PointingHand));
    setEnabled(false);
}

Legend::~Legend() = default;

bool Legend::textOnLeft() const
{
    const checked_value<bool> value = GetValue<bool>(kPlaceTextOnLeftProperty);
    return value.IsValid() && value.Value();
}

int Legend::labelsYOffset() const
{
    const checked_value<int> value = GetValue<int>(kTextLabelsYOffsetProperty);
    return value.IsValid() ? value.Value() : 0;
}

void Legend::addItem(std::uint32_t colour, const String& text, const checked_value<unsigned>& textColour)
{
    const unsigned index = static_cast<unsigned>(items_.size());
    while (params_.size() <= index) {
        auto param = std::make_shared<Controller::BoolParamMemory>(true);
        param->ValueChangedSignal().connect(this, [this](bool) { invalidate(); });
        params_.push_back(std::move(param));
    }
    Controller::BoolParamMemory& param = *params_[index];
    Controller::SetWithGesture(param, true);

    auto* label = new Text(
        getFrame(), this, String("Legend Item %1").Arg(index), text, {}, DynamicLayout::Internal, {}, {}, {}, true);
    label->SetValue<unsigned>(kColorProperty, textColour.IsValid() ? textColour.Value() : kDefaultLabelColour);
    label->setPreRendered(true);

    items_.push_back({&param, colour, label, Rect()});
    layout();
    invalidate();
}

void Legend::layout()
{
    const Canvas* canvas = getCanvas();
    const Font* font = canvas ? canvas->getFont({}) : nullptr;
    const int fontHeight = font ? font->getHeight() : 0;
    const int count = static_cast<int>(items_.size());
    const int width = getWidth();
    const int height = getHeight();
    const bool onLeft = textOnLeft();

    int total = 0;
    for (const Item& item : items_)
        total += swatchWidth + labelSpacing + item.label->getWidth();
    if (count > 0)
        total += kItemGap * (count - 1);

    int x = std::max(width - total - kRightMargin, 0);
    const int swatchTop = (height - swatchHeight) / 2;
    const int labelY = labelsYOffset() + (height - fontHeight) / 2;
    for (Item& item : items_) {
        Text& label = *item.label;
        if (onLeft) {
            label.setRect(x, labelY, label.getWidth(), label.getHeight());
            x += label.getWidth();
            const int left = x + labelSpacing;
            item.swatchRect = Rect(left, left + swatchWidth - 1, swatchTop, swatchTop + swatchHeight - 1);
            x = item.swatchRect.right + 1;
        } else {
            item.swatchRect = Rect(x, x + swatchWidth - 1, swatchTop, swatchTop + swatchHeight - 1);
            x += swatchWidth + labelSpacing;
            label.setRect(x, labelY, label.getWidth(), label.getHeight());
            x += label.getWidth();
        }
        x += kItemGap;
    }
    totalWidth_ = count > 0 ? total + 1 : 0;
    setHeight(std::max(swatchHeight + kSwatchRoom, fontHeight) + kHeightPadding);
}

void Legend::draw(DrawContext& context)
{
    if (getWidth() >= totalWidth_) {
        const std::uint8_t alpha = getDrawAlpha();
        for (const Item& item : items_) {
            const bool on = item.param->Get();
            const int grow = on ? 1 : 0;
            const Rect& swatch = item.swatchRect;
            context.drawRect(Rect(swatch.left - grow, swatch.right + grow, swatch.top - grow, swatch.bottom + grow), 0,
                on ? kOnOutline : kOffOutline, alpha);
            if (on)
                context.drawRect(swatch, 1, item.colour, alpha);
        }
    }
    Window::draw(context);
}

bool Legend::mouseDown(Point position, std::uint32_t)
{
    if (getWidth() < totalWidth_)
        return true;
    const bool onLeft = textOnLeft();
    for (unsigned index = 0; index < items_.size(); ++index) {
        int rightEnd = items_[index].label->getRect().right + 1;
        if (onLeft)
            rightEnd += labelSpacing + swatchWidth;
        if (rightEnd + kClickSlack >= position.x) {
            itemClicked_.emit(index);
            return true;
        }
    }
    return false;
}

} // namespace UI
