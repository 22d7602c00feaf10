#pragma once

namespace UI {

/// Offers the toolkit's basic widgets to every canvas made afterwards: their window kinds join the
/// standard table that layout files name, and the plain widgets become the default makers of the parts
/// that toolkit code builds for itself (a combo box's popup list, for one). Call it while the program
/// sets itself up, before the first canvas exists; calling it again changes nothing. Main thread.
void registerBasicWidgets();

} // namespace UI
