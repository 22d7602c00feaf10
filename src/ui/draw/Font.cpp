/*
 * Measures, shortens and draws text through one of two back ends chosen at construction: an owned
 * FreeType renderer, or the system's text drawing when that is asked for or the renderer fails.
 * Widths and elision work in logical units, while drawing converts to device pixels; the scale is
 * set on the renderer before it measures or draws. elideText builds on getTextWidth, which answers
 * from the shared width cache or through computeTextWidth.
 */
#include "ui/draw/Font.h"

#include "base/ConfigFile.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/FreeTypeFont.h"
#include "ui/draw/FreeTypeFontAGG.h"
#include "ui/draw/StringWidthCache.h"
#include "ui/draw/SystemFont.h"
#include "ui/draw/SystemTextRenderer.h"

#include <cmath>

namespace UI {

namespace {

bool startsCharacter(unsigned char byte) { return byte < 0x80 || byte >= 0xC0; }

bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte < 0xC0; }

} // namespace

Font::Font(FontHost& host, const FontSpec& spec)
    : host_(host)
    , spec_(spec)
{
    const bool forceSystem = Util::ConfigFile(String("com.halvorn")).GetBool(String("ForceSystemFontRenderer"), false);
    if (!forceSystem && spec_.useSystemRenderer == 0) {
        // The renderer writes the file it finds into this copy and into its own spec, while spec_
        // keeps the request as it came.
        FontSpec resolved = spec_;
        if (spec_.rendererKind == 2)
            renderer_ = std::make_unique<FreeTypeFontAGG>(host_, resolved);
        else
            renderer_ = std::make_unique<FreeTypeFont>(host_, resolved);
        if (renderer_->isOk()) {
            // The casts cut the fraction: 11.984 and 3.984 give ascent 11 and descent 3, while
            // their sum 15.968 gives height 15, so height can exceed the two together by one.
            ascent = static_cast<std::int32_t>(renderer_->getAscent());
            descent = static_cast<std::int32_t>(renderer_->getDescent());
            height = static_cast<std::int32_t>(renderer_->getLineHeight());
        } else {
            renderer_.reset();
        }
    }
    if (!renderer_)
        initSystemFont();
}

Font::~Font()
{
    if (renderer_)
        renderer_.reset();
    else
        releaseSystemFont();
}

SystemFont* Font::getNativeFont() const { return renderer_ ? renderer_->getSystemFont() : systemFont_.get(); }

int Font::getTextWidth(const String& text, float scale)
{
    StringWidthCache* cache = host_.stringWidthCache();
    // A filter can change the text that gets measured while the key holds the unfiltered text, so
    // widths taken under a filter stay out of the cache.
    if (!host_.useStringWidthCache() || !cache || host_.hasTextFilter())
        return computeTextWidth(text, scale);
    // The renderer's spec is preferred because it carries the file path found during construction.
    const FontSpec& key = renderer_ ? renderer_->getSpec() : spec_;
    if (const checked_value<std::uint32_t> cached = cache->getWidth(text, key, scale); cached.IsValid())
        return static_cast<int>(cached.Value());
    const int width = computeTextWidth(text, scale);
    cache->addWidth(text, key, static_cast<std::uint32_t>(width), scale);
    return width;
}

int Font::computeTextWidth(const String& text, float scale)
{
    const String measured = host_.hasTextFilter() ? host_.filterText(text) : text;
    if (!renderer_)
        return systemTextWidth(measured);
    renderer_->setScale(scale);
    FreeTypeFont::GlyphRun run;
    const int devicePx = renderer_->measureText(measured, run, scale);
    // 101 device pixels at scale 2 make 50.5 and round up to 51, so the logical width covers the
    // drawn one.
    return static_cast<int>(std::ceil(static_cast<float>(devicePx) / scale));
}

String Font::elideText(const String& text, int maxWidth, int mode, checked_value<String>& ellipsis)
{
    const auto fits = [&](const std::string& candidate) { return getTextWidth(String(candidate), 1.0f) <= maxWidth; };
    if (getTextWidth(text, 1.0f) < maxWidth)
        return text;
    if (!ellipsis.IsValid())
        ellipsis = String("...");
    const std::string dots = ellipsis.Value().ToStdString();
    // Without room for the ellipsis alone the result is empty.
    if (getTextWidth(ellipsis.Value(), 1.0f) > maxWidth)
        return String();

    const std::string whole = text.ToStdString();
    const bool keepEnd = mode == 1;
    std::string head;
    std::string tail;
    std::size_t tailStart = whole.size(); // where the bytes taken into the tail begin
    std::size_t tailCharacters = 0;
    std::size_t headCharacters = 0;
    std::size_t lastTailCharacterBytes = 0;

    // Cuts the last whole character off the head.
    const auto dropLastHeadCharacter = [&] {
        // Steps back over the continuation bytes and then the lead byte: 61 C3 A9 is cut to 61. An
        // empty head stays empty.
        std::size_t cut = head.size();
        while (cut > 0 && isContinuation(static_cast<unsigned char>(head[cut - 1])))
            --cut;
        if (cut > 0)
            --cut;
        head.resize(cut);
    };
    const auto result = [&] { return String(head + dots + tail); };

    for (std::size_t i = 0; i < whole.size(); ++i) {
        const auto byte = static_cast<unsigned char>(whole[i]);
        if (startsCharacter(byte)) {
            ++headCharacters;
            // Measured only where a new character begins, so head is never cut inside one. If
            // abc...fgh is too wide, f goes first; if abc...gh is still too wide, c goes too,
            // which leaves ab...gh.
            if (!fits(head + dots + tail)) {
                if (keepEnd && !tail.empty()) {
                    tail.erase(0, lastTailCharacterBytes);
                    if (fits(head + dots + tail))
                        return result();
                }
                dropLastHeadCharacter();
                return result();
            }
        }
        head.push_back(whole[i]);
        // The tail gains a character while it has fewer than the head, so the two ends grow in
        // step.
        if (keepEnd && tailCharacters < headCharacters && tailStart > i + 1) {
            // One more character from the end of the text into the front of the tail.
            std::size_t start = tailStart;
            while (start > i + 1) {
                --start;
                if (startsCharacter(static_cast<unsigned char>(whole[start])))
                    break;
            }
            lastTailCharacterBytes = tailStart - start;
            tail.insert(0, whole, start, lastTailCharacterBytes);
            tailStart = start;
            ++tailCharacters;
        }
    }
    // The last character added was not measured inside the loop.
    if (!fits(head + dots + tail))
        dropLastHeadCharacter();
    return result();
}

Rect Font::drawText(Point position, const String& text, std::uint32_t colour, std::uint8_t alpha, const Rect& clip,
    Native::DIBSection& buffer, int horizontalAlignment, int verticalAlignment, const Rect& alignmentRect)
{
    // The same filter as in computeTextWidth keeps measured and drawn text alike.
    const String shown = host_.hasTextFilter() ? host_.filterText(text) : text;
    const float scale = buffer.getScaleFactor();
    const Point devicePoint{
        roundHalfAway(static_cast<float>(position.x) * scale), roundHalfAway(static_cast<float>(position.y) * scale)};
    const Rect deviceClip = Rect::scaled(clip, scale);
    const Rect deviceAlignment = Rect::scaled(alignmentRect, scale);
    if (!renderer_)
        return systemDrawText(devicePoint, shown, colour, alpha, deviceClip, buffer, horizontalAlignment,
            verticalAlignment, deviceAlignment);
    renderer_->setScale(scale);
    const Rect drawn = renderer_->drawText(
        devicePoint, shown, colour, alpha, deviceClip, buffer, horizontalAlignment, verticalAlignment, deviceAlignment);
    // The renderer reports device pixels, and callers expect logical ones.
    return Rect::scaled(drawn, 1.0f / scale);
}

} // namespace UI
