/*
 * Sets up a child window with full dynamic layout and its own layout key when constructed.
 */
#include "ui/editor/DelayDesignerPanel.h"

namespace UI {

DelayDesignerPanel::DelayDesignerPanel(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
    setDynamicLayout(DynamicLayout::Full);
    setLayoutKey(String(kLayoutKey));
}

DelayDesignerPanel::~DelayDesignerPanel() = default;

} // namespace UI
