#pragma once

#include "controller/ValueRange.h"

#include <array>
#include <cstdint>

namespace UI {

/// How a control's positions spread over its parameter's values. Stored by name in layouts.
enum class SliderScaleType : std::int32_t {
    Linear = 0,
    Log = 1, ///< equal ratios per step
    RatioLinear = 2, ///< 1 at a split position: linear above, reciprocal-linear below
    RatioLog = 3, ///< 1 at a split position: geometric on both sides
    SquareRoot = 4, ///< signed roots interpolated, then raised again
    CubeRoot = 5,
    QuarticRoot = 6,
    MirroredLog = 7, ///< ranges around zero: geometric on each side of a zero position
};

inline constexpr std::array<const char*, 8> kSliderScaleTypeNames
    = {"Linear", "Log", "Ratio - Linear", "Ratio - Log", "Square Root", "Cube Root", "Quartic Root", "Mirrored Log"};

/// Maps the integer positions [minPosition, maxPosition] of a control onto a value range and back. The split
/// percentage (of the position range) places the value 1 for the two ratio tapers. Pure functions; any thread.
namespace SliderScale {

/// Any taper value outside 0 to 6 maps as `MirroredLog`.
float PositionToValue(SliderScaleType taper, int position, int minPosition, int maxPosition, value_range<float> values,
    float splitPercent = 50.0f);
int ValueToPosition(SliderScaleType taper, int minPosition, int maxPosition, value_range<float> values, float value,
    float splitPercent = 50.0f);

/// The knobs' pair: the same mappings for Linear, Log, RatioLog, CubeRoot, QuarticRoot and MirroredLog;
/// the other tapers answer 0 both ways.
float KnobPositionToValue(SliderScaleType taper, int position, int minPosition, int maxPosition,
    value_range<float> values, float splitPercent = 50.0f);
int KnobValueToPosition(SliderScaleType taper, int minPosition, int maxPosition, value_range<float> values, float value,
    float splitPercent = 50.0f);

} // namespace SliderScale
} // namespace UI
