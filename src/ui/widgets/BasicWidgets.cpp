#include "ui/widgets/BasicWidgets.h"

#include "ui/core/WindowFactoryRegistration.h"
#include "ui/widgets/Bitmap.h"

#include <typeinfo>

namespace UI {

namespace {

// Places in the standard table; the plain "Window" of the UI core is number 4.
constexpr int kBitmapOrder = 14;

} // namespace

void registerBasicWidgets()
{
    addStandardWindowKind({kBitmapOrder, String("Bitmap"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new Bitmap(frame, parent, name, Window::DynamicLayout::NamedChild);
        },
        &typeid(Bitmap)});
}

} // namespace UI
