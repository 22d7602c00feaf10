/*
 * Gives the palette's eleven names their built-in colours. The constructor runs this, so a new
 * palette starts filled; running it again puts the built-in colours back over any changes to these
 * names.
 */
#include "ui/product/LoomcraftPalette.h"

namespace UI {

void LoomcraftPalette::populate()
{
    setColor(kMenuFrameColor, kOutline);
    setColor(kMenuUnselectedColor, kSurface);
    setColor(kMenuTextUnselectedColor, kTextDim);
    setColor(kComboBoxPopupSeparatorColor, kOutline);
    setColor(kMenuSelectedColor, kHighlight);
    setColor(kMenuTextSelectedColor, kTextBright);
    setColor(kDialogBackgroundColor, kBackground);
    setColor(kAccentLeadColor, kAccentLead);
    setColor(kAccentVocoderColor, kAccentVocoder);
    setColor(kAccentTalkboxColor, kAccentTalkbox);
    setColor(kAccentComputerVoiceColor, kAccentComputerVoice);
    populated = true;
}

} // namespace UI
