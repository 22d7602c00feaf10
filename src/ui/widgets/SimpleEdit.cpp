/*
 * Paints the field in layers: the background, then the text through Window::draw(), then the
 * border on top. The property callbacks keep the border object and the clip inset in step with the
 * border's colour and type, and draw() relies on both being current. An invalid colour switches
 * its layer off.
 */
#include "ui/widgets/SimpleEdit.h"

#include "ui/draw/DrawContext.h"
#include "ui/widgets/display/Text.h"

namespace UI {

namespace {
const String kSimpleEditStyleClass("SimpleEdit");
const String kColorProperty("Color");
const String kBackgroundColorProperty("Background Color");
const String kBorderColorProperty("Border Color");
const String kBorderTypeProperty("Border Type");
constexpr unsigned kBlack = 0xFF000000u;
constexpr unsigned kWhite = 0xFFFFFFFFu;
// A sunken border is two pixels deep at the top; the text stays clear of it.
constexpr int kShadowClipInset = 2;
} // namespace

SimpleEdit::SimpleEdit(Frame* frame, Window* parent, const String& name, const String& text)
    : Edit(frame, parent, name, text, false)
{
    AddStyleClass(kSimpleEditStyleClass);
    borders_ = std::make_unique<Borders>(
        this, BorderStyle::Outline, getBorderColor(), checked_value<Rect>(Rect(0, getWidth() - 1, 0, getHeight() - 1)));
    SetValue<unsigned>(kBorderColorProperty, kBlack);
    SetValue<unsigned>(kBackgroundColorProperty, kWhite);
    // The text colour has no callback override in this class, unlike the border and background
    // properties, so the repaint is hooked to its signal.
    ObtainSignal(GetPropertySignal(kColorProperty)).connect(this, [this] { invalidate(); });
    SetValue<unsigned>(kBackgroundColorProperty, kWhite);
    SetValue<BorderStyle>(kBorderTypeProperty, BorderStyle::Outline);
    SetValue<unsigned>(kBorderColorProperty, kBlack);
    SetValue<unsigned>(kColorProperty, kBlack);
}

SimpleEdit::~SimpleEdit() = default;

void SimpleEdit::updateClipInset()
{
    // Both the style and the colour decide the inset, so both callbacks call this. An outline gets
    // 0, and so does a sunken border without a valid colour, which is not drawn.
    const bool sunken = borders_ && borders_->getStyle() == BorderStyle::ShadowFromTop;
    clipInset_ = sunken && getBorderColor().m_bValid ? kShadowClipInset : 0;
}

void SimpleEdit::borderColorChanged()
{
    if (borders_)
        borders_->setColor(getBorderColor());
    updateClipInset();
    invalidate();
}

void SimpleEdit::backgroundColorChanged()
{
    // The pre-rendered text is drawn on this colour, so the text window must know it.
    if (Text* text = getTextWindow())
        text->setBackgroundColor(getBackgroundColor(), 0);
}

void SimpleEdit::borderTypeChanged()
{
    const checked_value<BorderStyle> style = GetValue<BorderStyle>(kBorderTypeProperty);
    // A missing border type counts as None, and draw() then leaves out both the clip and the
    // border.
    if (borders_)
        borders_->setStyle(style.m_bValid ? style.m_val : BorderStyle::None);
    updateClipInset();
    invalidate();
}

void SimpleEdit::draw(DrawContext& context)
{
    const Rect savedClip = context.getClip();
    // The inline editor covers the field while it is open.
    if (isEditing())
        return;
    const Rect area(0, getWidth() - 1, 0, getHeight() - 1);
    const checked_value<unsigned>& background = getBackgroundColor();
    if (background.m_bValid) {
        // The fill blends by its own alpha, dimmed with the field.
        const unsigned alpha = ((background.m_val >> 24) * getDrawAlpha() + 127) / 255;
        // Adding 127 before the division rounds to the nearest step: a fill alpha of 128 on a
        // field at 128 gives 16511 / 255 = 64.
        context.drawRect(area, 1, background.m_val, static_cast<std::uint8_t>(alpha));
    }
    const bool bordered = getBorderColor().m_bValid && borders_ && borders_->getStyle() != BorderStyle::None;
    if (bordered) {
        const Rect inside = area.translated(context.getOrigin());
        // The clip is in the context's coordinates, hence the shift by the origin. Intersecting
        // keeps the text inside any clip already set. A 100 by 20 field at origin (10, 5) with
        // inset 2 clips to columns 12 to 107 and rows 7 to 22.
        context.setClip(Rect::intersect(savedClip,
            Rect(inside.left + clipInset_, inside.right - clipInset_, inside.top + clipInset_,
                inside.bottom - clipInset_)));
    }
    Window::draw(context);
    borders_->setRect(area);
    if (bordered) {
        // The old clip must be back before the border is drawn, or the inset would cut off the
        // very edge it lies on.
        context.setClip(savedClip);
        borders_->draw(context);
    }
}

} // namespace UI
