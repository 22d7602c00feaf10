/*
 * Styles the caption once, at construction; the grey then stays put because the class's
 * updateCaptionColor override does nothing.
 */
#include "ui/product/LCTab.h"

#include "ui/core/EnumPropertyTypes.h"
#include "ui/widgets/display/Text.h"

namespace UI {

LCTab::LCTab(Frame* frame, Window* parent, String name, const String& caption)
    : Tab(frame, parent, std::move(name), caption, {})
{
    Text* text = getCaptionText();
    text->setFont(static_cast<unsigned>(DefaultFont::Larger));
    text->SetValue<unsigned>(String("Color"), kCaptionColour);
}

} // namespace UI
