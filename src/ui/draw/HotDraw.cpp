/*
 * Defines the two process-wide hot-draw settings, both initially off.
 */
#include "ui/draw/HotDraw.h"

namespace UI {

int hotDrawMode = static_cast<int>(HotDrawMode::Off);
bool hotDrawTextOnly = false;

} // namespace UI
