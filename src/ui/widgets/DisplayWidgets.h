#pragma once

namespace UI {

/// Offers the toolkit's display widgets to every canvas made afterwards: the gliding focus indicator becomes
/// the default maker of each frame's focus ring, and the display kinds that layout files name join the
/// standard table. Call it while the program sets itself up, before the first canvas exists; calling it again
/// changes nothing. Main thread.
void registerDisplayWidgets();

} // namespace UI
