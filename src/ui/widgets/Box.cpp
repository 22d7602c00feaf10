#include "ui/widgets/Box.h"

#include "ui/draw/DrawContext.h"

namespace UI {

namespace {
const String kBoxStyleClass("Box");
const String kColorProperty("Color");
constexpr int kDefaultSide = 100;
} // namespace

Box::Box(Frame* frame, Window* parent, String name, bool outline, DynamicLayout layout,
    const checked_value<unsigned>& colour, const checked_value<Rect>& rect, const checked_value<String>& colourName)
    : Window(frame, parent, std::move(name))
    , filled_(!outline)
    , colourName_(colourName)
{
    AddStyleClass(kBoxStyleClass);
    setDynamicLayout(layout);
    if (colour.m_bValid)
        SetValue<unsigned>(kColorProperty, colour.m_val);
    reloadStyle();
    setEnabled(true);
    if (rect.m_bValid)
        setRect(rect.m_val.left, rect.m_val.top, rect.m_val.width(), rect.m_val.height());
    else
        setRect(getRect().left, getRect().top, kDefaultSide, kDefaultSide);
}

void Box::reloadStyle()
{
    if (!colourName_.m_bValid)
        return;
    const checked_value<unsigned> named = getPaletteColor(colourName_.m_val);
    if (!named.m_bValid)
        return;
    SetValue<unsigned>(kColorProperty, named.m_val);
    // A palette colour carries the box's translucency as well.
    setLocalAlpha(static_cast<std::uint8_t>(named.m_val >> 24));
}

void Box::draw(DrawContext& context)
{
    const checked_value<unsigned> colour = GetValue<unsigned>(kColorProperty);
    context.drawRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), filled_ ? 1 : 0, colour.m_bValid ? colour.m_val : 0u,
        getDrawAlpha());
    Window::draw(context);
}

} // namespace UI
