#include "ui/widgets/display/Line.h"

#include "ui/draw/DrawContext.h"

namespace UI {

namespace {
const String kColorProperty("Color");
constexpr int kDefaultSide = 100;
} // namespace

Line::Line(Frame* frame, Window* parent, String name, DynamicLayout layout, const checked_value<Rect>& rect,
    const checked_value<unsigned>& colour, const checked_value<String>& paletteColorName)
    : Window(frame, parent, std::move(name))
    , paletteColorName_(paletteColorName)
{
    setEnabled(false);
    setDynamicLayout(layout);
    if (colour.IsValid())
        SetValue<unsigned>(kColorProperty, colour.Value());
    reloadStyle();
    if (rect.IsValid())
        setRect(rect.Value());
    else
        setRect(0, 0, kDefaultSide, kDefaultSide);
}

void Line::reloadStyle()
{
    if (!paletteColorName_.IsValid())
        return;
    // A name the palette lacks still gives its (unset) value: the line then goes transparent.
    const checked_value<unsigned> colour = getPaletteColor(paletteColorName_.Value());
    const unsigned value = colour.IsValid() ? colour.Value() : 0u;
    SetValue<unsigned>(kColorProperty, value);
    setLocalAlpha(static_cast<std::uint8_t>(value >> 24));
}

void Line::draw(DrawContext& context)
{
    context.drawLine(Point(0, 0), Point(getWidth() - 1, getHeight() - 1), getColorProperty(), false, getDrawAlpha());
}

} // namespace UI
