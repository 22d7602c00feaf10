#pragma once

namespace UI {

/// Tells the accessibility tree about the toolkit's widgets: which node each kind gets, how its title is
/// spoken, where it reacts to the pointer, and how a value a client types reaches it. Widgets that the
/// tree does not know yet appear as plain groups. Calling it again changes nothing. Main thread.
void registerAccessibleWidgets();

} // namespace UI
