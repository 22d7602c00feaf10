#pragma once

namespace UI {

/// Offers the toolkit's parameter buttons to every canvas made afterwards: their window kinds join the
/// standard table that layout files name. Call it while the program sets itself up, before the first
/// canvas exists; calling it again changes nothing. Main thread.
void registerButtonWidgets();

} // namespace UI
