#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Window.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>

namespace UI {

class DIBits;
class Font;

/// Where "…" goes when a text is cut to a width. Other values act as `ELLIPSIS_END`.
enum EllipsisMode : int { ELLIPSIS_END = 0, ELLIPSIS_MIDDLE = 1, ELLIPSIS_START = 2 };

/// One line of UTF-8 text in a font of the canvas, drawn in the window's "Color" and aligned left, centred or
/// right, optionally over a background with a soft edge and with a drop shadow. Widgets own Texts for their
/// captions, labels, units and readouts. A Text can follow the size of its text (keeping its left edge,
/// centre or right edge in place) and can draw from a cached rendering instead of rendering glyphs each
/// time. It starts disabled, so clicks fall through to whatever lies beneath until its user enables it.
/// It also measures strings and cuts them with an ellipsis for other widgets.
///
/// A colour's alpha byte acts through the window's local alpha, which the constructor and `reloadStyle`
/// set from it; the text itself is drawn opaque at the window's drawing alpha. UI thread only.
class Text : public Window {
public:
    static inline const String kTextProperty{"Text"};
    static inline const String kBackgroundColorProperty{"Background Color"};
    static inline const String kDropShadowColorProperty{"Drop Shadow Color"};
    static inline const String kFontProperty{"Font"};
    static inline const String kHAlignmentProperty{"HAlignment"};
    /// U+2026.
    static inline const String kEllipsis{"\xE2\x80\xA6"};

    /// Nearly every owner passes `DynamicLayout::Internal` and size-to-text. An unset colour takes the
    /// frame's text colour; a palette colour name overrides the colour whenever the style is reloaded.
    Text(Frame* frame, Window* parent, String name, String text, const checked_value<unsigned>& font,
        DynamicLayout layout, const checked_value<Point>& position, const checked_value<unsigned>& color,
        const checked_value<String>& paletteColorName, bool sizeToText);
    ~Text() override;

    /// Through the "Text" property, so the change handler runs.
    void setText(const String& text);
    String getText() const;
    /// The text as drawn (the last value the "Text" property handed over).
    const String& getDrawnText() const { return text_; }

    /// A font id of the canvas table; unset means font 0. The "Font" property is left as it is.
    void setFont(const checked_value<unsigned>& font);
    const checked_value<unsigned>& getFontId() const { return fontId_; }
    /// The canvas font the text uses, or null when the canvas has none.
    Font* getFont() const;

    /// A set colour goes through the "Background Color" property; an unset one switches the background off
    /// and leaves the property alone.
    void setBackgroundColor(const checked_value<unsigned>& color, int feather);
    const checked_value<unsigned>& getBackgroundColor() const { return backgroundColor_; }
    /// Unset switches the shadow off. The window re-sizes when it follows its text.
    void setDropShadow(const checked_value<unsigned>& color, Point offset);
    const checked_value<unsigned>& getDropShadowColor() const { return dropShadowColor_; }
    Point getDropShadowOffset() const { return dropShadowOffset_; }
    void setTextYOffset(int offset);
    int getTextYOffset() const { return textYOffset_; }
    HAlignment getHAlignment() const { return hAlignment_; }

    /// Draw from a cached rendering. The cache is built at the next drawing.
    void setPreRendered(bool preRendered);
    bool isPreRendered() const { return preRendered_; }
    /// The cached rendering, null until drawn or after something made it stale.
    const std::shared_ptr<DIBits>& getPreRenderedBitmap() const { return preRenderedBitmap_; }

    void setSizeToText(bool sizeToText) { sizeToTextFlag_ = sizeToText; }
    bool getSizeToText() const { return sizeToTextFlag_; }
    /// Follows the text's size when the flag is set; with `keepWidth` only the height.
    void sizeToText(bool keepWidth);

    /// Widths in the Text's font at the frame's scale factor; 0 without a font.
    int measureWidth(const String& text) const;
    /// The same, measured anew and kept out of the canvas's width cache: for the many throw-away
    /// candidates that cutting and wrapping try.
    int computeWidth(const String& text) const;
    /// The width in a canvas font, and that font's height.
    static Size measureString(Frame* frame, const String& text, const checked_value<unsigned>& font);
    /// The text cut at character boundaries to fit `maxWidth` with "…" where the mode says; the text itself
    /// when it is narrower, and empty when even "…" does not fit.
    String layoutWithEllipsis(const String& text, int maxWidth, EllipsisMode mode) const;

    Signal<>& mouseDownSignal() { return mouseDownSignal_; }
    Signal<>& mouseUpSignal() { return mouseUpSignal_; }
    Signal<>& doubleClickSignal() { return doubleClickSignal_; }
    /// The click point in frame coordinates, and the event's flags.
    Signal<Point, std::uint32_t>& rightClickSignal() { return rightClickSignal_; }

    /// Answer of `hasAccessibleChildren`: a Text is a leaf of the accessibility tree unless its user says.
    bool accessibleChildren = false;
    /// Mouse ups are reported (and handled) only when set.
    bool mouseUpEnabled = false;

    void draw(DrawContext& context) override;
    bool hasAccessibleChildren() override { return accessibleChildren; }
    void colorChanged() override;
    void localAlphaChanged(std::uint8_t alpha) override;
    void reloadStyle() override;
    void scaleFactorChanged() override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;

    /// A text rendered into a bitmap of the logical size at the scale, with straight per-pixel alpha: the
    /// shadow (when its colour is set) at three quarters of its coverage under the text. `x` places the
    /// text; the shadow offset moves the text so that the shadow stays inside the bitmap.
    static std::shared_ptr<DIBits> renderTextBitmap(const String& text, Font* font, Size size, int x,
        std::uint32_t textColor, Point shadowOffset, float scale, const checked_value<unsigned>& shadowColor);

private:
    void onTextPropertyChanged();
    void onBackgroundColorPropertyChanged();
    void onDropShadowColorPropertyChanged();
    void onFontPropertyChanged();
    void onHAlignmentPropertyChanged();
    void registerProperties(const String& text);
    void fontChanged(const checked_value<unsigned>& font);
    void updatePreRenderedBitmap(float scale);
    void dropPreRenderedBitmap() { preRenderedBitmap_.reset(); }
    float frameScale() const;
    /// Where the text starts horizontally in a window `width` wide, shadow allowance included.
    int textX(int width, int textWidth) const;

    Signal<> mouseDownSignal_;
    Signal<> mouseUpSignal_;
    Signal<> doubleClickSignal_;
    Signal<Point, std::uint32_t> rightClickSignal_;
    checked_value<String> paletteColorName_;
    String text_;
    checked_value<unsigned> fontId_;
    bool preRendered_ = false;
    bool sizeToTextFlag_ = false;
    HAlignment hAlignment_ = HAlignment::Left;
    checked_value<unsigned> dropShadowColor_;
    checked_value<unsigned> backgroundColor_;
    Point dropShadowOffset_;
    int backgroundFeather_ = 0;
    int textYOffset_ = 0;
    std::shared_ptr<DIBits> preRenderedBitmap_;
};

} // namespace UI
