#pragma once

#include "base/String.h"
#include "ui/core/Palette.h"

#include <cstdint>

namespace UI {

/// The product's named colours: a dark, calm, flat look. Menus and the combo box's popup read the menu
/// colours; dialogs their background; the skin takes one accent per voice mode. Saved palette entries
/// loaded later override these. Installed with `Canvas::setPalette` once the product's widget kinds are
/// registered. UI thread.
class LoomcraftPalette : public Palette {
public:
    static inline const String kMenuFrameColor{"MenuFrameColor"};
    static inline const String kMenuUnselectedColor{"MenuUnselectedColor"};
    static inline const String kMenuTextUnselectedColor{"MenuTextUnselectedColor"};
    static inline const String kComboBoxPopupSeparatorColor{"ComboBoxPopupSeparatorColor"};
    static inline const String kMenuSelectedColor{"MenuSelectedColor"};
    static inline const String kMenuTextSelectedColor{"MenuTextSelectedColor"};
    static inline const String kDialogBackgroundColor{"DialogBackgroundColor"};
    static inline const String kAccentLeadColor{"AccentLeadColor"};
    static inline const String kAccentVocoderColor{"AccentVocoderColor"};
    static inline const String kAccentTalkboxColor{"AccentTalkboxColor"};
    static inline const String kAccentComputerVoiceColor{"AccentComputerVoiceColor"};

    // The colours themselves, shared with the artwork generator's palette (resources/tools/artwork/make_skin.py).
    static constexpr std::uint32_t kBackground = 0xFF1B1E23; ///< dialogs and panels
    static constexpr std::uint32_t kSurface = 0xFF262A31; ///< menu rows, fields
    static constexpr std::uint32_t kOutline = 0xFF3B414B; ///< frames and separators
    static constexpr std::uint32_t kTextDim = 0xFFB4BAC4; ///< unselected text
    static constexpr std::uint32_t kHighlight = 0xFF2F6FB8; ///< selected row
    static constexpr std::uint32_t kTextBright = 0xFFF3F5F8; ///< selected text
    static constexpr std::uint32_t kAccentLead = 0xFF4FB3E8; ///< pitch-corrected lead voice
    static constexpr std::uint32_t kAccentVocoder = 0xFF3CC9A9;
    static constexpr std::uint32_t kAccentTalkbox = 0xFFE9A23B;
    static constexpr std::uint32_t kAccentComputerVoice = 0xFFA88BF0;

    LoomcraftPalette() { populate(); }

    void populate() override;
};

} // namespace UI
