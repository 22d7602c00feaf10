#include "ui/widgets/DisplayWidgets.h"

#include "ui/core/WindowCreators.h"
#include "ui/widgets/display/GlidingFocusIndicator.h"

namespace UI {

void registerDisplayWidgets()
{
    WindowCreators::getDefault().setFocusIndicatorCreator(
        [](Frame* frame, Window* parent) -> FocusIndicator* { return new GlidingFocusIndicator(frame, parent); });
}

} // namespace UI
