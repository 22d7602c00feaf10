#pragma once

/// The unit of the wheel deltas that windows receive: one notch of the wheel, as the window system reports it.
/// Widgets divide by it so that a notch moves them one step whatever the wheel's resolution.
namespace UI {

constexpr int kWheelNotch = 120;

} // namespace UI
