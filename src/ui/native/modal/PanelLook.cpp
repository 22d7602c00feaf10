#include "ui/native/modal/PanelLook.h"

#include "ui/draw/DrawContext.h"
#include "ui/draw/FreeTypeFontFaceCache.h"
#include "ui/draw/TextBitmapCache.h"

namespace UI::Native {

namespace {
constexpr const char* kFamily = "DejaVu Sans";
constexpr const char* kFallbackFamily = "Liberation Sans";

FontSpec specFor(const char* family)
{
    FontSpec spec;
    spec.family = String(family);
    spec.fallbackFamily = String(kFallbackFamily);
    spec.size = PanelLook::kFontSize;
    spec.antialiasMode = 1;
    spec.rendererKind = 1;
    return spec;
}
} // namespace

PanelLook& PanelLook::get()
{
    static PanelLook look;
    return look;
}

PanelLook::PanelLook()
    : faces_(std::make_unique<FreeTypeFontFaceCache>())
    , textCache_(std::make_unique<TextBitmapCache>())
{
    font_ = std::make_shared<Font>(*this, specFor(kFamily));
}

PanelLook::~PanelLook() = default;

int PanelLook::lineHeight() const { return font_->getHeight() > 0 ? font_->getHeight() : 15; }

int PanelLook::textWidth(const String& text) { return font_->getTextWidth(text, 1.0f); }

void PanelLook::drawButton(DrawContext& context, const Rect& rect, const String& title, bool isDefault, bool pressed)
{
    if (rect.isEmpty())
        return;
    constexpr int kCornerPx = 4;
    const std::uint32_t face = pressed ? kRim : isDefault ? kHighlight : kButtonFace;
    context.drawRoundedRect(rect, kCornerPx, 1, face, 255);
    context.drawRoundedRect(rect, kCornerPx, 0, kRim, 255);
    context.drawTextAligned(font(), rect, Point(0, 0), title, isDefault || pressed ? kHighlightText : kText, 255, 1, 1);
}

FreeTypeFontFaceCache& PanelLook::getFontFaceCache() { return *faces_; }

TextBitmapCache& PanelLook::getDialogTextCache() { return *textCache_; }

Font* PanelLook::getFallbackFont(int kind)
{
    // One fallback of every kind; asked for while it is being made, there is none yet.
    if (kind < 0 || kind >= kFallbackFontKinds || makingFallback_)
        return nullptr;
    if (!fallback_) {
        makingFallback_ = true;
        fallback_ = std::make_shared<Font>(*this, specFor(kFallbackFamily));
        makingFallback_ = false;
    }
    return fallback_.get();
}

} // namespace UI::Native
