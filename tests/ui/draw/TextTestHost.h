#pragma once

#include "ui/draw/Font.h"
#include "ui/draw/FreeTypeFontFaceCache.h"
#include "ui/draw/StringWidthCache.h"
#include "ui/draw/TextBitmapCache.h"

#include <array>
#include <memory>

namespace TestSupport {

/// What a canvas gives its fonts, as small as the text tests need: a face cache, the three fallback
/// fonts made on first request (as the canvas makes them: 11 pixels, smooth), an optional width cache and
/// text filter, and a switch that marks the painting as inside a text-caching window.
class TextTestHost : public UI::FontHost {
public:
    static constexpr float kFallbackSize = 11.0f;

    bool useStringWidthCache() const override { return widthCache != nullptr; }
    UI::StringWidthCache* stringWidthCache() override { return widthCache.get(); }
    bool hasTextFilter() const override { return filter != nullptr; }
    String filterText(const String& text) override { return filter ? filter(text) : text; }
    UI::FreeTypeFontFaceCache& getFontFaceCache() override { return faces; }

    UI::Font* getFallbackFont(int kind) override
    {
        if (kind < 0 || kind >= kFallbackFontKinds || making_[kind])
            return nullptr;
        if (!fallbacks_[kind]) {
            static const char* const kFamilies[] = {"Arial Unicode MS", "New Gulim", "Microsoft JhengHei"};
            UI::FontSpec spec;
            spec.family = String(kFamilies[kind]);
            spec.size = kFallbackSize;
            spec.antialiasMode = 1;
            making_[kind] = true;
            fallbacks_[kind] = std::make_unique<UI::Font>(*this, spec);
            making_[kind] = false;
        }
        ++fallbackRequests;
        return fallbacks_[kind].get();
    }

    const void* currentTextCacheWindow() override { return cachingWindow; }
    UI::TextBitmapCache& getDialogTextCache() override { return textCache; }

    UI::FreeTypeFontFaceCache faces;
    std::unique_ptr<UI::StringWidthCache> widthCache;
    String (*filter)(const String&) = nullptr;
    const void* cachingWindow = nullptr;
    UI::TextBitmapCache textCache;
    int fallbackRequests = 0;

private:
    std::array<std::unique_ptr<UI::Font>, kFallbackFontKinds> fallbacks_;
    std::array<bool, kFallbackFontKinds> making_{};
};

inline UI::FontSpec fontSpec(
    const char* family, float size, std::uint32_t rendererKind = 0, std::uint32_t antialias = 1)
{
    UI::FontSpec spec;
    spec.family = String(family);
    spec.size = size;
    spec.rendererKind = rendererKind;
    spec.antialiasMode = antialias;
    return spec;
}

} // namespace TestSupport
