#pragma once

namespace UI {

/// Hot-draw diagnostics, which flash what gets drawn so that needless drawing shows. Process-wide: the console
/// and the host's drawing switches write them, the frame painter and the text drawing read them. Main thread.
enum class HotDrawMode : int {
    Off = 0,
    WhileCapsLock = 1,
    /// While the mouse pointer is in the top-left 20 x 20 pixels of the screen.
    WhilePointerInCorner = 2,
    Always = 3,
};

extern int hotDrawMode;
/// Limits hot drawing to text.
extern bool hotDrawTextOnly;

} // namespace UI
