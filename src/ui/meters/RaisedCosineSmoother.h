#pragma once

namespace UI {

/// Smooths `count` values of `source` into `destination` (a distinct array of the same length) with a
/// unity-gain raised-cosine window of `halfWidth` values either side, mirroring the array at its ends:
/// about the first value at the start, and past the last one, which is repeated, at the end. The half-width
/// is limited to count / 2 - 1; arrays shorter than three values, or a half-width of 0, are copied.
/// One pass with a rotating phasor, so the cost per value does not depend on the half-width; allocates
/// nothing. Any thread.
void smoothRaisedCosine(const float* source, float* destination, unsigned count, unsigned halfWidth);

} // namespace UI
