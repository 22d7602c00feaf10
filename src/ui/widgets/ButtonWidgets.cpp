#include "ui/widgets/ButtonWidgets.h"

#include "ui/core/WindowFactoryRegistration.h"
#include "ui/widgets/buttons/MouseOverPixmapButton.h"
#include "ui/widgets/buttons/OnOffButton.h"
#include "ui/widgets/buttons/PixmapButton.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/buttons/RadioButton.h"

#include <typeinfo>

namespace UI {

namespace {

// Places in the standard table.
constexpr int kPushButtonOrder = 8;
constexpr int kRadioButtonOrder = 9;
constexpr int kPixmapButtonOrder = 10;
constexpr int kOnOffButtonOrder = 15;
constexpr int kMouseOverPixmapButtonOrder = 16;

} // namespace

void registerButtonWidgets()
{
    addStandardWindowKind({kPushButtonOrder, String("PushButton"),
        [](Frame* frame, Window* parent, const String& name) -> Window* { return new PushButton(frame, parent, name); },
        &typeid(PushButton)});
    addStandardWindowKind({kRadioButtonOrder, String("RadioButton"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new RadioButton(frame, parent, name, String());
        },
        &typeid(RadioButton)});
    addStandardWindowKind({kPixmapButtonOrder, String("PixmapButton"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new PixmapButton(frame, parent, name);
        },
        &typeid(PixmapButton)});
    addStandardWindowKind({kOnOffButtonOrder, String("OnOffButton"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new OnOffButton(frame, parent, name, nullptr);
        },
        &typeid(OnOffButton)});
    addStandardWindowKind({kMouseOverPixmapButtonOrder, String("MouseOverPixmapButton"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new MouseOverPixmapButton(frame, parent, name);
        },
        &typeid(MouseOverPixmapButton)});
}

} // namespace UI
