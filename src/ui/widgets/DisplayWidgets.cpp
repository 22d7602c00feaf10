/*
 * Registers makers for the focus indicator and for the Text and MultiText window kinds; the makers
 * capture nothing, so they stay valid after the function returns.
 */
#include "ui/widgets/DisplayWidgets.h"

#include "ui/core/WindowCreators.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/widgets/display/GlidingFocusIndicator.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <typeinfo>

namespace UI {

namespace {

// Places in the standard table, after the plain "Window" (4) and the combo box (5).
constexpr int kTextOrder = 6;
constexpr int kMultiTextOrder = 7;

} // namespace

void registerDisplayWidgets()
{
    WindowCreators::getDefault().setFocusIndicatorCreator(
        [](Frame* frame, Window* parent) -> FocusIndicator* { return new GlidingFocusIndicator(frame, parent); });
    // The caller supplies only frame, parent and name. The text starts empty and the other
    // arguments are fixed here, with Internal layout for Text and Full for MultiText; the typeid
    // must name the class the maker creates.
    addStandardWindowKind({kTextOrder, String("Text"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new Text(frame, parent, name, String(), {}, Window::DynamicLayout::Internal, {}, {}, {}, true);
        },
        &typeid(Text)});
    addStandardWindowKind({kMultiTextOrder, String("MultiText"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new MultiText(
                frame, parent, name, String(), {}, false, Justification::Left, Window::DynamicLayout::Full, {}, false);
        },
        &typeid(MultiText)});
}

} // namespace UI
