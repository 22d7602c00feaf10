#pragma once

// How a drag moves in time, the same on every window system: the updates a target keeps getting while the
// pointer rests over it, and the slide of a refused drag's picture back to where the drag began.

#include "platform/WindowSystem.h"

#include <algorithm>
#include <cmath>

namespace Platform {

/// While a drag is over one of our windows, the window hears it again at the pointer's place this often
/// even when the pointer stays still, so that a target can scroll, open or change its answer under a
/// resting pointer.
inline constexpr int kDragUpdateIntervalMs = 50;
/// How long a refused drag's picture takes to return to where the drag began, and how often it moves on
/// the way.
inline constexpr int kDragSlideBackMs = 250;
inline constexpr int kDragSlideBackStepMs = 16;

/// Where the picture's hot spot stands `elapsedMs` into its slide from `from` (where the drop was refused)
/// back to `to` (where the drag began): quick at first and settling onto the start, which it reaches
/// exactly once the time has run.
inline WindowPoint dragSlideBackPoint(WindowPoint from, WindowPoint to, int elapsedMs)
{
    const double t = std::clamp(static_cast<double>(elapsedMs) / kDragSlideBackMs, 0.0, 1.0);
    const double eased = 1.0 - (1.0 - t) * (1.0 - t);
    return {from.x + static_cast<int>(std::lround((to.x - from.x) * eased)),
        from.y + static_cast<int>(std::lround((to.y - from.y) * eased))};
}

} // namespace Platform
