#include "ui/product/LCButton.h"

#include "ui/core/Cursor.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/product/EnabledController.h"
#include "ui/widgets/display/MultiText.h"

namespace UI {

LCButton::LCButton(Frame* frame, Window* parent, String name)
    : LabeledMouseOverPixmapButton(frame, parent, std::move(name), Options{})
    , enabledController_(std::make_unique<EnabledController>(this))
{
    getLabel()->setFont(checked_value<unsigned>(static_cast<unsigned>(DefaultFont::Large)));
}

// The controller listens to parameters on the window's behalf, so it goes while the window is whole.
LCButton::~LCButton() { enabledController_.reset(); }

void LCButton::mouseEnter()
{
    if (isEnabled())
        setCursor(Cursor(Cursor::Type::PointingHand));
    MouseOverPixmapButton::mouseEnter();
}

void LCButton::mouseLeave()
{
    resetCursor();
    MouseOverPixmapButton::mouseLeave();
}

} // namespace UI
