#include "ui/widgets/EditUndoStep.h"

#include "ui/core/Window.h"

namespace UI {

namespace {
const String kUndoPrefixProperty("UndoPrefix");
const String kUndoUnitsProperty("UndoUnits");
} // namespace

void announceEditUndoStep(Window& window, const std::function<String()>& valueText, UndoUnits units)
{
    const checked_value<String> prefix = window.GetValue<String>(kUndoPrefixProperty);
    if (!prefix.m_bValid || prefix.m_val.IsEmpty())
        return;
    if (units == UndoUnits::Shown)
        window.undoSignal().emit(String("%1: %2%3").Arg(prefix.m_val).Arg(valueText()).Arg(getUndoUnits(window)));
    else
        window.undoSignal().emit(String("%1: %2").Arg(prefix.m_val).Arg(valueText()));
}

String getUndoUnits(const Window& window)
{
    const checked_value<String> units = window.GetValue<String>(kUndoUnitsProperty);
    return units.m_bValid ? units.m_val : String();
}

} // namespace UI
