#pragma once

#include "dsp/effects/waveshaper/Curve.h"

#include <vector>

namespace DSP::Waveshaper {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

/// A waveshape: points in non-decreasing x and one curve for each gap between neighbours (curve i
/// bends the segment from point i to point i + 1). "The curve of point k" is the curve of the segment
/// that ends at k, so the leftmost point has none. There are always at least two points. Copies are
/// independent. One thread at a time; evaluation is for table building, not for audio.
class PiecewiseCurve {
public:
    /// (0, 0) to (1, 1) with one straight line.
    PiecewiseCurve();

    unsigned GetPointCount() const { return static_cast<unsigned>(points_.size()); }
    Point GetPoint(unsigned index) const { return points_[index]; }
    const std::vector<Point>& GetPoints() const { return points_; }
    const std::vector<AnyCurve>& GetCurves() const { return curves_; }

    /// Lands before the first point whose x is not below the new x; the new segment on its left is straight.
    unsigned InsertPoint(Point point);
    /// Never reorders: neighbours that the move crosses are pushed onto the new x.
    void MovePoint(unsigned index, Point point);
    /// Throws std::length_error when only two points remain.
    void RemovePoint(unsigned index);
    /// Index 0 throws std::invalid_argument.
    void SetCurve(unsigned index, const AnyCurve& curve);
    AnyCurve GetCurve(unsigned index) const;

    /// Beyond the outer points the shape continues along the outer curves' end slopes.
    float Evaluate(float x) const;

    void Serialize(Util::DataStream& stream) const;
    /// Throws the stream's exception for short or inconsistent data and std::runtime_error for bad curves.
    static PiecewiseCurve Read(Util::DataStream& stream);

private:
    std::vector<Point> points_;
    std::vector<AnyCurve> curves_;
};

} // namespace DSP::Waveshaper
