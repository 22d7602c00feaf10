#pragma once

#include "ui/draw/Font.h"

#include <cstdint>
#include <memory>

namespace UI {
class DrawContext;
}

namespace UI::Native {

/// The plain look that our own menus, alerts, the inline editor and file panels share: a light card with a
/// dark rim, one sans-serif font, and a blue highlight. It keeps its own font (and what a font needs from a
/// host) so that these windows draw the same in every editor and also before any canvas exists. Main
/// thread; made on first use and kept for the life of the module.
class PanelLook final : public FontHost {
public:
    static constexpr std::uint32_t kBackground = 0xFFF2F2F0;
    static constexpr std::uint32_t kRim = 0xFF6E6E6E;
    static constexpr std::uint32_t kText = 0xFF1C1C1C;
    static constexpr std::uint32_t kDisabledText = 0xFF9A9A9A;
    static constexpr std::uint32_t kHighlight = 0xFF3870C8;
    static constexpr std::uint32_t kHighlightText = 0xFFFFFFFF;
    static constexpr std::uint32_t kSeparator = 0xFFC8C8C4;
    static constexpr std::uint32_t kFieldBackground = 0xFFFFFFFF;
    static constexpr std::uint32_t kSelection = 0xFFB4CCF0;
    static constexpr std::uint32_t kButtonFace = 0xFFE2E2DE;
    static constexpr float kFontSize = 13.0f;

    static PanelLook& get();

    /// Never null once made; when no font file is found it measures and draws through the fallbacks.
    Font& font() { return *font_; }
    /// Pixels of one text line.
    int lineHeight() const;
    int textWidth(const String& text);
    /// A push button: the default one filled with the highlight, a pressed one dark.
    void drawButton(DrawContext& context, const Rect& rect, const String& title, bool isDefault, bool pressed = false);

    // FontHost
    bool useStringWidthCache() const override { return false; }
    StringWidthCache* stringWidthCache() override { return nullptr; }
    bool hasTextFilter() const override { return false; }
    String filterText(const String& text) override { return text; }
    FreeTypeFontFaceCache& getFontFaceCache() override;
    Font* getFallbackFont(int kind) override;
    const void* currentTextCacheWindow() override { return nullptr; }
    TextBitmapCache& getDialogTextCache() override;

    PanelLook(const PanelLook&) = delete;
    PanelLook& operator=(const PanelLook&) = delete;
    ~PanelLook() override;

private:
    PanelLook();

    std::unique_ptr<FreeTypeFontFaceCache> faces_;
    std::unique_ptr<TextBitmapCache> textCache_;
    std::shared_ptr<Font> font_;
    std::shared_ptr<Font> fallback_;
    bool makingFallback_ = false;
};

} // namespace UI::Native
