#pragma once

namespace UI {

/// Tells accessibility that file explorer views are spoken through the file explorer's node. Called by
/// the first view made; later calls do nothing. Main thread.
void registerAccessibleBrowser();

} // namespace UI
