/*
 * Shows one run of text in a window that can size itself to it. Setters mostly write styled
 * properties, whose handlers update cached members, resize the window, drop the pre-rendered
 * bitmap and ask for a repaint. draw works from those members: it paints the background, then
 * either the cached bitmap or shadow and text directly. The bitmap is made lazily in draw for the
 * context's scale, so a change that affects it just has to drop it. Widths come from the font at
 * the frame's scale, and strings are cut only between whole UTF-8 characters.
 */
#include "ui/widgets/display/Text.h"

#include "base/PropertySerializer.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/draw/MemoryDrawContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace UI {

namespace {

const String kColorProperty("Color");
const String kPreRenderedContextName("Pre-rendered Text");
/// The frame's default colour entry that texts take when given none (opaque white).
constexpr std::size_t kFrameTextColorEntry = 1;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Colours hold alpha in the top byte, above red, green and blue: 0x80FF0000 gives 0x80.
std::uint8_t alphaOf(std::uint32_t color) { return static_cast<std::uint8_t>(color >> 24); }

bool isContinuationByte(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

/// Byte count of the character whose lead byte is at `position`.
std::size_t characterLength(const std::string& text, std::size_t position)
{
    // The lead byte counts as 1 and the continuation bytes after it are added, so "é" gives 2. The
    // position must lie inside the text.
    std::size_t end = position + 1;
    while (end < text.size() && isContinuationByte(static_cast<unsigned char>(text[end])))
        ++end;
    return end - position;
}

/// Removes the last whole character: its continuation bytes and the lead byte before them.
void popLastCharacter(std::string& text)
{
    while (!text.empty() && isContinuationByte(static_cast<unsigned char>(text.back())))
        text.pop_back();
    if (!text.empty())
        text.pop_back();
}

std::size_t characterCount(const std::string& text)
{
    // Counts the bytes that start a character: "aé" has three bytes and two characters.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !isContinuationByte(static_cast<unsigned char>(c)); }));
}

} // namespace

Text::Text(Frame* frame, Window* parent, String name, String text, const checked_value<unsigned>& font,
    DynamicLayout layout, const checked_value<Point>& position, const checked_value<unsigned>& color,
    const checked_value<String>& paletteColorName, bool followText)
    : Window(frame, parent, std::move(name))
    , paletteColorName_(paletteColorName)
    , text_(text)
    , fontId_(font)
    , sizeToTextFlag_(followText)
{
    setDynamicLayout(layout);
    // Until a user enables it, the hit test passes over a Text to whatever lies beneath.
    setEnabled(false);

    // A colour passed in comes first, then the frame's default, and white when there is no frame.
    const std::uint32_t initialColor
        = color.m_bValid ? color.m_val : (frame ? frame->getDefaultColor(kFrameTextColorEntry) : kOpaqueWhite);
    if (color.m_bValid) {
        SetValue<unsigned>(kColorProperty, initialColor);
        // The alpha of a given colour also becomes the window's local alpha, so a colour with a
        // zero top byte makes the text invisible.
        setLocalAlpha(alphaOf(color.m_val));
    } else if (Entry* entry = FindEntry(kColorProperty)) {
        // Only the frame's default: a colour that a layout or a style gives the text still replaces it.
        SetSpecifiedValue(entry->second, std::any(initialColor));
    }
    // Runs after the colour was set, so a palette name overrides a colour passed in.
    reloadStyle();
    registerProperties(text);

    if (position.m_bValid)
        setRect(position.m_val.x, position.m_val.y, getWidth(), getHeight());
    // An empty text keeps the width the window has and sets just the height; any other text sets
    // both.
    sizeToText(text_.IsEmpty());
}

Text::~Text() = default;

void Text::registerProperties(const String& text)
{
    AddStyledProperty<String>(kTextProperty, PropertyType::kString, text);
    // Connecting after adding means that the default does not go through the handler. For the font
    // below, this lets fontId_ keep the constructor's value instead of taking the default 0.
    ObtainSignal(GetPropertySignal(kTextProperty)).connect(this, &Text::onTextPropertyChanged);
    AddStyledProperty<unsigned>(kBackgroundColorProperty, PropertyType::kColor, 0u);
    ObtainSignal(GetPropertySignal(kBackgroundColorProperty)).connect(this, &Text::onBackgroundColorPropertyChanged);
    AddStyledProperty<unsigned>(kDropShadowColorProperty, PropertyType::kColor, 0u);
    ObtainSignal(GetPropertySignal(kDropShadowColorProperty)).connect(this, &Text::onDropShadowColorPropertyChanged);
    AddStyledProperty<unsigned>(kFontProperty, PropertyType::kUInt, 0u);
    ObtainSignal(GetPropertySignal(kFontProperty)).connect(this, &Text::onFontPropertyChanged);

    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<HAlignment>(*canvas->propertySerializer);
    AddStyledProperty<HAlignment>(kHAlignmentProperty, EnumPropertyType<HAlignment>::typeName, HAlignment::Left);
    ObtainSignal(GetPropertySignal(kHAlignmentProperty)).connect(this, &Text::onHAlignmentPropertyChanged);
    // Run by hand to load hAlignment_ from the value the property already holds.
    onHAlignmentPropertyChanged();
}

// ---- text and font -----------------------------------------------------------------------------------

void Text::setText(const String& text) { SetValue<String>(kTextProperty, text); }

String Text::getText() const
{
    const checked_value<String> value = GetValue<String>(kTextProperty);
    return value.m_bValid ? value.m_val : String();
}

void Text::onTextPropertyChanged()
{
    const String text = getText();
    if (text == text_)
        return;
    // Stored before sizing, because sizeToText measures text_.
    text_ = text;
    sizeToText(false);
    dropPreRenderedBitmap();
    invalidate();
}

// Changes the font in use without touching kFontProperty; a later change of that property replaces
// this font.
void Text::setFont(const checked_value<unsigned>& font) { fontChanged(font); }

void Text::onFontPropertyChanged()
{
    const checked_value<unsigned> value = GetValue<unsigned>(kFontProperty);
    fontChanged(checked_value<unsigned>(value.m_val, true));
}

void Text::fontChanged(const checked_value<unsigned>& font)
{
    if (font == fontId_)
        return;
    fontId_ = font;
    sizeToText(false);
    dropPreRenderedBitmap();
    invalidate();
}

Font* Text::getFont() const
{
    Canvas* canvas = getCanvas();
    return canvas ? canvas->getFont(fontId_) : nullptr;
}

float Text::frameScale() const { return getFrame() ? getFrame()->getScaleFactor() : 1.0f; }

// ---- colours, shadow, alignment --------------------------------------------------------------------

void Text::onBackgroundColorPropertyChanged()
{
    const checked_value<unsigned> value = GetValue<unsigned>(kBackgroundColorProperty);
    backgroundColor_ = checked_value<unsigned>(value.m_val, true);
    invalidate();
}

void Text::onDropShadowColorPropertyChanged()
{
    const checked_value<unsigned> value = GetValue<unsigned>(kDropShadowColorProperty);
    dropShadowColor_ = checked_value<unsigned>(value.m_val, true);
    // The cached rendering holds the shadow, so it is stale now.
    dropPreRenderedBitmap();
    invalidate();
}

void Text::setBackgroundColor(const checked_value<unsigned>& color, int feather)
{
    backgroundFeather_ = feather;
    if (color.m_bValid)
        SetValue<unsigned>(kBackgroundColorProperty, color.m_val);
    else
        backgroundColor_ = checked_value<unsigned>(color.m_val, false);
    invalidate();
}

void Text::setDropShadow(const checked_value<unsigned>& color, Point offset)
{
    // The offset goes in first, as drawing and sizing depend on it together with the colour. The
    // shadow makes the window larger, hence the new size below.
    dropShadowOffset_ = offset;
    if (color.m_bValid) {
        SetValue<unsigned>(kDropShadowColorProperty, color.m_val);
    } else {
        dropShadowColor_ = checked_value<unsigned>(color.m_val, false);
    }
    dropPreRenderedBitmap();
    sizeToText(false);
    invalidate();
}

void Text::setTextYOffset(int offset)
{
    if (offset == textYOffset_)
        return;
    textYOffset_ = offset;
    invalidate();
}

void Text::onHAlignmentPropertyChanged()
{
    const checked_value<HAlignment> value = GetValue<HAlignment>(kHAlignmentProperty);
    hAlignment_ = value.m_bValid ? value.m_val : HAlignment::Left;
}

void Text::colorChanged()
{
    // The bitmap has the text colour in its pixels, so it cannot be reused with another one.
    dropPreRenderedBitmap();
    invalidate();
}

void Text::localAlphaChanged(std::uint8_t)
{
    dropPreRenderedBitmap();
    invalidate();
}

void Text::reloadStyle()
{
    if (!paletteColorName_.m_bValid)
        return;
    // An unknown name gives colour 0 and so an invisible text; that shows a missing palette entry at once.
    const checked_value<unsigned> color = getPaletteColor(paletteColorName_.m_val);
    const std::uint32_t value = color.m_bValid ? color.m_val : 0u;
    SetValue<unsigned>(kColorProperty, value);
    setLocalAlpha(alphaOf(value));
}

void Text::scaleFactorChanged() { sizeToText(false); }

void Text::resized()
{
    // The cached rendering has the window's size; a new size needs a new one.
    if (preRenderedBitmap_) {
        // The bitmap counts device pixels and the window logical ones, so the size is scaled
        // before comparing: 33 wide at 1.5 is 49.5, rounded to 50. A resize that ends at the same
        // pixel size keeps the bitmap.
        const Size pixels(
            static_cast<int>(std::lround(static_cast<float>(getWidth()) * preRenderedBitmap_->scaleFactor)),
            static_cast<int>(std::lround(static_cast<float>(getHeight()) * preRenderedBitmap_->scaleFactor)));
        if (pixels.width != preRenderedBitmap_->width || pixels.height != preRenderedBitmap_->height)
            dropPreRenderedBitmap();
    }
}

void Text::setPreRendered(bool preRendered)
{
    if (preRendered == preRendered_)
        return;
    preRendered_ = preRendered;
    dropPreRenderedBitmap();
}

// ---- sizing and measuring ----------------------------------------------------------------------------

void Text::sizeToText(bool keepWidth)
{
    if (!sizeToTextFlag_)
        return;
    Font* font = getFont();
    const bool shadow = dropShadowColor_.m_bValid;
    // An empty text has no width, even with a shadow, but still gets the height of a line. A
    // shadow adds its offset whatever its direction: a text 80 wide with an offset of -2 needs 82.
    int width = text_.IsEmpty() ? 0 : measureWidth(text_);
    if (!text_.IsEmpty() && shadow)
        width += std::abs(dropShadowOffset_.x);
    int height = font ? font->getHeight() : 0;
    if (shadow)
        height += std::abs(dropShadowOffset_.y);

    if (keepWidth) {
        setHeight(height);
        return;
    }
    // Read before setSize, since the alignment below needs the old left edge and width.
    const Rect old = getRect();
    const int oldWidth = old.width();
    setSize(width, height);
    if (width == oldWidth)
        return;

    const checked_value<HAlignment> alignment = GetValue<HAlignment>(kHAlignmentProperty);
    switch (alignment.m_bValid ? alignment.m_val : HAlignment::Left) {
    case HAlignment::Center:
        // Keeps the middle in place: from left 10 and width 100, a new width of 120 moves the left
        // edge to 0.
        setRect(old.left - (width - oldWidth) / 2, getRect().top, width, height);
        break;
    case HAlignment::Right:
        // Keeps the right edge in place: the same change gives 10 + 100 - 120 = -10, and the edge
        // stays at 110. Left alignment needs no move, as setSize is enough.
        setRect(old.left + oldWidth - width, getRect().top, width, height);
        break;
    case HAlignment::Left:
        break;
    }
}

int Text::measureWidth(const String& text) const
{
    Font* font = getFont();
    return font ? font->getTextWidth(text, frameScale()) : 0;
}

// Measures without the shared width cache, for strings that are tried once and thrown away, such
// as the prefixes MultiText measures while wrapping.
int Text::computeWidth(const String& text) const
{
    Font* font = getFont();
    return font ? font->computeTextWidth(text, frameScale()) : 0;
}

Size Text::measureString(Frame* frame, const String& text, const checked_value<unsigned>& font)
{
    Canvas* canvas = frame ? frame->getCanvas() : nullptr;
    Font* found = canvas ? canvas->getFont(font) : nullptr;
    // Without a frame, canvas or font there is nothing to measure with. Otherwise the height is
    // that of one line.
    if (found == nullptr)
        return Size(0, 0);
    return Size(found->getTextWidth(text, frame->getScaleFactor()), found->getHeight());
}

String Text::layoutWithEllipsis(const String& text, int maxWidth, EllipsisMode mode) const
{
    Font* font = getFont();
    if (font == nullptr)
        return text;
    // The text must be strictly narrower to be returned as it is; one exactly maxWidth wide goes
    // on to the cut below.
    if (measureWidth(text) < maxWidth)
        return text;
    const float scale = frameScale();
    const std::string ellipsis = kEllipsis.ToStdString();
    // Candidates are measured without the shared width cache: they are throw-away strings, and a cut of
    // every long text would otherwise fill the cache with prefixes nobody asks for again.
    auto width = [&](const std::string& candidate) { return font->computeTextWidth(String(candidate), scale); };
    if (width(ellipsis) > maxWidth)
        return String();

    // The start mode keeps only the tail, the middle mode keeps both ends, and any other mode
    // keeps only the head.
    const bool keepsHead = mode != ELLIPSIS_START;
    const bool keepsTail = mode == ELLIPSIS_MIDDLE || mode == ELLIPSIS_START;
    const std::string bytes = text.ToStdString();
    const std::size_t n = bytes.size();
    const std::size_t totalCharacters = characterCount(bytes);
    std::string head;
    std::string tail;
    std::size_t characters = 0;
    std::size_t tailCharacters = 0;
    std::size_t tailBytes = 0;

    // Grows head and tail by one character per round and tests the result at the next character's
    // start. Take "abcdef", maxWidth 4, every character and the ellipsis 1 wide, in middle mode:
    // "a" and "f" make 3, "ab" and "ef" make 5, so the tail loses "e" and "ab", ellipsis, "f" is
    // returned. The extra round at i == n tests the candidate completed by the last byte.
    for (std::size_t i = 0; i <= n; ++i) {
        const bool atEnd = i == n;
        const unsigned char byte = atEnd ? 0 : static_cast<unsigned char>(bytes[i]);
        if (atEnd || !isContinuationByte(byte)) {
            if (!atEnd)
                ++characters;
            // Head and tail together never repeat a character of the text.
            const bool overlaps = characterCount(head) + tailCharacters > totalCharacters;
            if (overlaps || width(head + ellipsis + tail) > maxWidth) {
                if (keepsTail && !tail.empty()) {
                    tail.erase(0, characterLength(tail, 0));
                    --tailCharacters;
                    // Giving up one tail character may be enough, which leaves the head one longer
                    // than the tail. If not, the head loses its last character too, and the result
                    // is the candidate of the round before, which fitted.
                    if (characterCount(head) + tailCharacters <= totalCharacters
                        && width(head + ellipsis + tail) <= maxWidth)
                        return String(head + ellipsis + tail);
                }
                popLastCharacter(head);
                return String(head + ellipsis + tail);
            }
            if (atEnd)
                break;
        }
        if (keepsHead)
            head.push_back(static_cast<char>(byte));
        // Adds one tail character for each character started in the head. Continuation bytes do
        // not raise the count, so they add nothing to the tail, and the byte limit stops it at the
        // front of the text.
        if (keepsTail && tailCharacters < characters && tailBytes < n) {
            // Starts at the last byte not yet in the tail and walks back to its lead byte. For
            // "aé" with an empty tail, start goes from 2 to 1 and the length is 3 - 0 - 1 = 2.
            std::size_t start = n - 1 - tailBytes;
            while (start > 0 && isContinuationByte(static_cast<unsigned char>(bytes[start])))
                --start;
            const std::size_t length = n - tailBytes - start;
            tail.insert(0, bytes, start, length);
            tailBytes += length;
            ++tailCharacters;
        }
    }
    return String(head + ellipsis + tail);
}

// ---- drawing -------------------------------------------------------------------------------------------

int Text::textX(int width, int textWidth) const
{
    int x = 0;
    switch (hAlignment_) {
    case HAlignment::Center:
        x = (width - textWidth) / 2;
        break;
    case HAlignment::Right:
        x = width - textWidth;
        break;
    case HAlignment::Left:
        break;
    }
    // A shadow to the left needs room inside the window, so the text moves right by that much: an
    // offset of -2 adds 2.
    if (dropShadowColor_.m_bValid)
        x += std::max(0, -dropShadowOffset_.x);
    return x;
}

void Text::draw(DrawContext& context)
{
    const float scale = context.getScale();
    // A bitmap rendered for another scale would be drawn with the wrong pixel density, so it is
    // rendered again.
    if (preRendered_ && (!preRenderedBitmap_ || preRenderedBitmap_->getScaleFactor() != scale))
        updatePreRenderedBitmap(scale);

    const int w = getWidth();
    const int h = getHeight();
    if (backgroundColor_.m_bValid) {
        const std::uint32_t color = backgroundColor_.m_val;
        const std::uint8_t alpha = alphaOf(color);
        const int feather = backgroundFeather_;
        if (feather <= 0) {
            context.drawRect(Rect(0, w - 1, 0, h - 1), 1, color, alpha);
        } else {
            // At 1x the rings are one pixel apart, so outlines suffice; at higher densities an outline is
            // thinner than a logical pixel and would leave gaps between the rings, so each ring is filled.
            const int ringStyle = frameScale() <= 1.0f ? 0 : 1;
            for (int i = 0; i < feather; ++i) {
                // Alpha rises from the outer ring inwards, taken at the middle of each step: alpha
                // 200 with a feather of 4 gives 25, 75, 125 and 175. The area inside the rings
                // then gets the full 200.
                const long ringAlpha
                    = std::lround(static_cast<double>(alpha) * (static_cast<double>(i) + 0.5) / feather);
                context.drawRect(
                    Rect(i, w - 1 - i, i, h - 1 - i), ringStyle, color, static_cast<std::uint8_t>(ringAlpha));
            }
            context.drawRect(Rect(feather, w - 1 - feather, feather, h - 1 - feather), 1, color, alpha);
        }
    }

    // The bitmap already holds both text and shadow, so drawing ends here. The background is not
    // part of it and was painted above.
    if (preRenderedBitmap_) {
        context.drawBitmap(*preRenderedBitmap_, preRenderedBitmap_->getScaledBounds(), Point(0, 0), getDrawAlpha());
        return;
    }

    Font* font = getFont();
    if (text_.IsEmpty() || font == nullptr)
        return;
    const int textWidth = measureWidth(text_);
    const int x = textX(w, textWidth);
    // A shadow going upwards pushes the text down by the same amount, so that the shadow starts at
    // row 0.
    int y = dropShadowColor_.m_bValid ? std::max(0, -dropShadowOffset_.y) : 0;
    y += textYOffset_;
    const std::uint8_t alpha = getDrawAlpha();
    // Drawn before the text, which must lie on top, and at three quarters of its alpha: 255
    // becomes 191.
    if (dropShadowColor_.m_bValid)
        context.drawText(*font, Point(x + dropShadowOffset_.x, y + dropShadowOffset_.y), text_, dropShadowColor_.m_val,
            static_cast<std::uint8_t>(3 * alpha / 4));
    context.drawText(*font, Point(x, y), text_, getColorProperty(), alpha);
}

void Text::updatePreRenderedBitmap(float scale)
{
    // With nothing to render the bitmap stays empty, and draw goes on to its direct path.
    if (!preRendered_ || text_.IsEmpty()) {
        preRenderedBitmap_.reset();
        return;
    }
    const int x = textX(getWidth(), measureWidth(text_));
    preRenderedBitmap_ = renderTextBitmap(text_, getFont(), Size(getWidth(), getHeight()), x, getColorProperty(),
        dropShadowOffset_, scale, dropShadowColor_);
}

std::shared_ptr<DIBits> Text::renderTextBitmap(const String& text, Font* font, Size size, int x,
    std::uint32_t textColor, Point shadowOffset, float scale, const checked_value<unsigned>& shadowColor)
{
    // Text and shadow are rendered separately on black and turned into coverage, then composed: the
    // shadow's coverage in its own colour, the text's over it in the text colour. One rendering for both
    // could not tell a shadow pixel from a text pixel where they overlap. Each is rendered in its own
    // colour, since the glyph renderer weighs edges by the colour's contrast; the coverage is then the
    // strongest channel over that channel of the colour.
    const bool shadow = shadowColor.m_bValid;
    const Point textAt(x, shadow ? std::max(0, -shadowOffset.y) : 0);
    auto coverage = [&](Point at, std::uint32_t color) -> std::shared_ptr<DIBits> {
        MemoryDrawContext work(kPreRenderedContextName);
        work.resize(size, scale);
        work.drawRect(Rect(0, size.width - 1, 0, size.height - 1), 1, kOpaqueBlack, 255);
        // Black ink would leave no trace on the black ground, so white stands in for it; the
        // result is a coverage, in which the ink's colour no longer shows. This also makes sure
        // that the strongest channel is not 0, as it is the divisor below.
        const std::uint32_t ink = (color & 0x00FFFFFFu) == 0 ? kOpaqueWhite : color;
        if (font)
            work.drawText(*font, at, text, ink, 255);
        std::shared_ptr<DIBits> bits = work.copyToBitmap();
        if (!bits || !bits->pixels)
            return bits;
        // Starts with red and moves on only to a channel that is strictly stronger.
        int strongest = 16;
        for (int shift : {0, 8})
            if (((ink >> shift) & 0xFFu) > ((ink >> strongest) & 0xFFu))
                strongest = shift;
        const unsigned full = (ink >> strongest) & 0xFFu;
        for (int row = 0; row < bits->height; ++row) {
            std::uint32_t* pixel = bits->row(row);
            for (int column = 0; column < bits->width; ++column) {
                const unsigned value = (pixel[column] >> strongest) & 0xFFu;
                // Scales the channel to 0-255 with rounding: a value of 100 where full ink is 200
                // gives 25600 / 200 = 128. The min caps pixels brighter than the ink itself.
                pixel[column] = std::min(255u, (value * 255u + full / 2) / full);
            }
        }
        return bits;
    };
    std::shared_ptr<DIBits> bits = coverage(textAt, textColor);
    // Without pixels there is nothing to compose. A null result leaves the cache empty, and draw
    // then draws the text directly.
    if (!bits || !bits->pixels)
        return bits;
    std::shared_ptr<DIBits> shadowBits;
    if (shadow)
        shadowBits = coverage(Point(textAt.x + shadowOffset.x, textAt.y + shadowOffset.y), shadowColor.m_val);

    const std::uint32_t textRGB = textColor & 0x00FFFFFFu;
    const std::uint32_t shadowRGB = shadow ? (shadowColor.m_val & 0x00FFFFFFu) : 0u;
    for (int row = 0; row < bits->height; ++row) {
        std::uint32_t* pixel = bits->row(row);
        // Both bitmaps were rendered at the same size and scale, so their rows and columns match.
        // If the shadow could not be rendered, the text is composed alone.
        const std::uint32_t* under = shadowBits && shadowBits->pixels ? shadowBits->row(row) : nullptr;
        for (int column = 0; column < bits->width; ++column) {
            const unsigned textAlpha = pixel[column];
            if (under == nullptr) {
                pixel[column] = (textAlpha << 24) | textRGB;
                continue;
            }
            // The shadow at three quarters, as drawn directly; straight alpha "over".
            const unsigned shadowAlpha = (under[column] * 3u) / 4u;
            // The shadow shows only where the text leaves room. With text alpha 128 over full
            // shadow coverage, shadowAlpha is 191, behind is 191 * 127 = 24257 and total is 32640
            // + 24257 = 56897, which gives an alpha of 223.
            const unsigned behind = shadowAlpha * (255u - textAlpha); // both scaled by 255 * 255
            const unsigned total = textAlpha * 255u + behind;
            // Neither text nor shadow touches this pixel; total is also the divisor below and must
            // not be 0.
            if (total == 0) {
                pixel[column] = 0;
                continue;
            }
            std::uint32_t out = ((total + 127u) / 255u) << 24;
            for (int shift = 0; shift <= 16; shift += 8) {
                const unsigned t = (textRGB >> shift) & 0xFFu;
                const unsigned s = (shadowRGB >> shift) & 0xFFu;
                // Each colour counts by its share of the total, and dividing by that total keeps
                // the channel free of alpha. In the example above, white text over a black shadow
                // gives 146. The sums stay below 255 * 65025 plus rounding, well within 32 bits.
                const unsigned channel = (t * textAlpha * 255u + s * behind + total / 2) / total;
                out |= std::min(channel, 255u) << shift;
            }
            pixel[column] = out;
        }
    }
    bits->hasAlpha = true;
    return bits;
}

// ---- input ---------------------------------------------------------------------------------------------

bool Text::mouseDown(Point, std::uint32_t)
{
    mouseDownSignal_.emit();
    return true;
}

bool Text::mouseUp(Point, std::uint32_t)
{
    // While releases are switched off they are reported as not handled and no signal is sent.
    if (!mouseUpEnabled)
        return false;
    mouseUpSignal_.emit();
    return true;
}

bool Text::mouseDoubleClick(Point, std::uint32_t)
{
    doubleClickSignal_.emit();
    return true;
}

bool Text::rightMouseDown(Point position, std::uint32_t flags)
{
    // Listeners get the position with the window's own absolute position added: a click at (5, 3)
    // in a text at (100, 40) is sent as (105, 43).
    const Point absolute = getAbsolutePosition();
    rightClickSignal_.emit(Point(position.x + absolute.x, position.y + absolute.y), flags);
    return true;
}

} // namespace UI
