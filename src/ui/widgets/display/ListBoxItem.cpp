/*
 * Builds and paints one row of a list from state that its owner sets: colours, selected and
 * highlighted marks, icon side and swatch. The constructor stores the look first and then hands
 * the text to setText, which measures it for the tool tip. Drawing goes from back to front: fill,
 * swatch, label, icon, divider, then the base window. textX picks the label's start from the
 * decoration present, and the room left for the label follows from it. A number editor or check
 * box is a child window bound to a parameter that the row holds a share of.
 */
#include "ui/widgets/display/ListBoxItem.h"

#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/controls/ScrubText.h"

namespace UI {

namespace {
const String kListBoxStyleClass("ListBox");
constexpr std::uint32_t kSwatchFrame = 0xFF000000u;

std::uint8_t alphaOf(std::uint32_t argb) { return static_cast<std::uint8_t>(argb >> 24); }
} // namespace

ListBoxItem::ListBoxItem(Frame* frame, Window* parent, String name, String text, unsigned font,
    std::shared_ptr<DIBits> icon, int height, bool isSelected, const ListBoxColors& rowColors, int rowMargin,
    checked_value<EllipsisMode> mode)
    : Window(frame, parent, std::move(name))
    , colors(rowColors)
    , selected(isSelected)
    , margin(rowMargin)
    , fontId(font)
    , ellipsisMode(mode)
    , icon_(std::move(icon))
{
    AddStyleClass(kListBoxStyleClass);
    // Measuring needs the font id and the parent, so this must come after the initialisers.
    setText(std::move(text));
    setRect(getRect().left, getRect().top, kDefaultWidth, height);
}

// Compares the bare text, without the swatch suffix, with the parent's width. A text exactly as
// wide gets no tip, and neither does one that can't be measured for want of a canvas, font or
// parent; the empty tip then replaces an earlier one.
void ListBoxItem::setText(String text)
{
    text_ = std::move(text);
    String tip;
    const Canvas* canvas = getCanvas();
    if (Font* font = canvas ? canvas->getFont(fontId) : nullptr) {
        const float scale = getFrame() ? getFrame()->getScaleFactor() : 1.0f;
        const Window* parent = getParent();
        if (parent && font->getTextWidth(text_, scale) > parent->getWidth())
            tip = text_;
    }
    setToolTip(tip);
}

int ListBoxItem::getIconWidth() const { return icon_ && icon_->width > 0 ? icon_->width : 0; }

int ListBoxItem::getIconColumnWidth() const { return getIconWidth() > 0 ? 2 * padding + getIconWidth() : 0; }

// A swatch of 0x80123456 appends ": 0x123456 (alpha: 0x80)"; an opaque one leaves out the alpha
// part.
String ListBoxItem::getLabel() const
{
    if (!swatchColor.IsValid())
        return text_;
    const unsigned colour = swatchColor.Value();
    String label = text_;
    label += String(": 0x%1%2%3")
                 .Arg((colour >> 16) & 0xFFu, 16, 2)
                 .Arg((colour >> 8) & 0xFFu, 16, 2)
                 .Arg(colour & 0xFFu, 16, 2);
    if (alphaOf(colour) < 0xFF)
        label += String(" (alpha: 0x%1)").Arg(static_cast<unsigned>(alphaOf(colour)), 16, 2);
    return label;
}

ListBoxItem::~ListBoxItem()
{
    // The editor ends its gesture on the parameter as it goes, so it must go while the row still keeps
    // that parameter alive.
    delete scrubText_;
}

// The parameter stays set even if the editor is destroyed early, so a second call is refused then
// too. A null parameter changes nothing.
void ListBoxItem::setScrubTextController(std::shared_ptr<Controller::FloatParam> param)
{
    constexpr int kEditorWidth = 25;
    constexpr int kEditorHeight = 14;
    if (scrubText_ != nullptr || scrubController_ != nullptr || param == nullptr)
        return;
    // Stored before the editor is made, because the editor gets only a raw pointer.
    scrubController_ = std::move(param);
    scrubText_ = new ScrubText(getFrame(), this, String("Scrub Text"), scrubController_.get());
    // If something else destroys the editor first, this clears the pointer, and the row's
    // destructor then deletes null instead of a dead window.
    scrubText_->destroyedSignal().connect(this, [this] { scrubText_ = nullptr; });
    scrubText_->setRect(padding, (getHeight() - kEditorHeight) / 2, kEditorWidth, kEditorHeight);
    scrubText_->setDecimals(0);
    scrubText_->underline = true;
    scrubText_->invalidate();
    invalidate();
}

// Works like the number editor: one parameter per row, kept by the row while the box uses a raw
// pointer. In a row 18 high the box sits at y = (18 - 14) / 2 = 2.
void ListBoxItem::setCheckboxParam(std::shared_ptr<Controller::BoolParam> param)
{
    constexpr int kCheckBoxSide = 14;
    if (checkBox_ != nullptr || checkBoxParam_ != nullptr || param == nullptr)
        return;
    checkBoxParam_ = std::move(param);
    checkBox_ = new CheckBox(getFrame(), this, String("Checkbox"), String(), checkBoxParam_.get());
    checkBox_->destroyedSignal().connect(this, [this] { checkBox_ = nullptr; });
    checkBox_->setRect(padding, (getHeight() - kCheckBoxSide) / 2, kCheckBoxSide, kCheckBoxSide);
    invalidate();
}

// A left icon takes precedence over the other decorations. With padding 4 and a 16 pixel icon the
// text starts at 24; with a swatch, editor or check box at 35; otherwise at 4.
int ListBoxItem::textX() const
{
    if (getIconWidth() > 0 && iconOnLeft)
        return 2 * padding + getIconWidth();
    if (swatchColor.IsValid() || scrubText_ != nullptr || checkBox_ != nullptr)
        return kDecoratedTextX;
    return padding;
}

void ListBoxItem::draw(DrawContext& context)
{
    const int w = getWidth();
    const int h = getHeight();
    const std::uint8_t alpha = getDrawAlpha();
    const int iconWidth = getIconWidth();

    // Rect takes left, right, top, bottom, with the last pixel included, hence the - 1.
    Rect highlight(margin, w - 1 - margin, margin, h - 1 - margin);
    // Keeps the fill off the icon. With width 200, margin 0, padding 4 and a 16 pixel icon at the
    // right, the fill ends at 179 and the icon starts at 180.
    if (!highlightIcon && iconWidth > 0) {
        if (iconOnLeft)
            highlight.left = margin + iconWidth + padding;
        else
            highlight.right = w - 1 - margin - iconWidth - padding;
    }
    // Selection beats highlight for the fill. Fills use their colour's own alpha, or the default
    // fill alpha, and not the window's draw alpha.
    if (selected) {
        if (colors.selectedBackground.IsValid())
            context.drawRect(
                highlight, 1, colors.selectedBackground.Value(), alphaOf(colors.selectedBackground.Value()));
        else
            context.drawRect(highlight, 1, kDefaultSelectedFill, kDefaultFillAlpha);
    } else if (highlighted) {
        if (colors.highlightBackground.IsValid())
            context.drawRect(
                highlight, 1, colors.highlightBackground.Value(), alphaOf(colors.highlightBackground.Value()));
        else
            context.drawRect(highlight, 1, kDefaultHighlightFill, kDefaultFillAlpha);
    } else if (colors.background.IsValid()) {
        context.drawRect(highlight, 1, colors.background.Value(), alphaOf(colors.background.Value()));
    }

    const int x = textX();
    if (swatchColor.IsValid()) {
        // A square that follows the row height: at height 18 it spans 4 to 17 across and 2 to 15
        // down. Its inside is painted opaque, so a translucent swatch shows its alpha only in the
        // label.
        const Rect frameRect(padding, padding + h - 5, 2, h - 3);
        context.drawRect(frameRect, 0, kSwatchFrame, alpha);
        context.drawRect(Rect(frameRect.left + 1, frameRect.right - 1, frameRect.top + 1, frameRect.bottom - 1), 1,
            swatchColor.Value() | 0xFF000000u, alpha);
    }

    // The order differs from the fill's: a set highlight text colour wins even on a selected row.
    std::uint32_t textColour = kDefaultText;
    if (highlighted && colors.highlightText.IsValid())
        textColour = colors.highlightText.Value();
    else if (selected)
        textColour = colors.selectedText.IsValid() ? colors.selectedText.Value() : kDefaultSelectedText;
    else if (colors.text.IsValid())
        textColour = colors.text.Value();

    const Canvas* canvas = getCanvas();
    if (Font* font = canvas ? canvas->getFont(fontId) : nullptr) {
        String label = getLabel();
        if (ellipsisMode.IsValid()) {
            // The text offset is kept free on both sides: width 200, offset 35 and margin 0 leave
            // 130 pixels for the label.
            checked_value<String> ellipsis(Text::kEllipsis, true);
            label = font->elideText(label, w - 2 * x - 2 * margin, ellipsisMode.Value(), ellipsis);
        }
        context.drawText(*font, Point(x, (h - font->getHeight()) / 2), label, textColour, alpha);
    }

    if (iconWidth > 0) {
        const int y = margin + (h - icon_->height - 2 * margin) / 2;
        const int iconX = iconOnLeft ? padding : w - iconWidth - padding - 2 * margin;
        context.drawBitmap(*icon_, icon_->getBounds(), Point(iconX, y), alpha);
    }
    if (dividerColor.IsValid())
        context.drawLine(Point(0, h - 1), Point(w - 1, h - 1), dividerColor.Value(), false, alpha);
    Window::draw(context);
}

} // namespace UI
