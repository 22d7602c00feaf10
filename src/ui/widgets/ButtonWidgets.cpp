#include "ui/widgets/ButtonWidgets.h"

#include "ui/core/WindowFactoryRegistration.h"
#include "ui/widgets/buttons/MouseOverPixmapButton.h"

#include <typeinfo>

namespace UI {

namespace {

// Places in the standard table.
constexpr int kMouseOverPixmapButtonOrder = 16;

} // namespace

void registerButtonWidgets()
{
    addStandardWindowKind({kMouseOverPixmapButtonOrder, String("MouseOverPixmapButton"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new MouseOverPixmapButton(frame, parent, name);
        },
        &typeid(MouseOverPixmapButton)});
}

} // namespace UI
