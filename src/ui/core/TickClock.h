#pragma once

#include "base/Time.h"

#include <cstdint>

namespace UI {

/// The millisecond count that frame timers, animations, keyboard-navigation timeouts and tooltips measure
/// their waits on: the monotonic clock taken in 32 bits. Waits are compared only as unsigned differences,
/// which stay right across the wrap every 49 days, and a change of the wall clock cannot stall them.
inline std::uint32_t tickMilliseconds() { return static_cast<std::uint32_t>(Util::Time::GetMonotonicMilliseconds()); }

} // namespace UI
