/*
 * Evaluates and edits a waveshape made of points joined by bendable segments, and turns it into a
 * stream and back. Insertion and removal change the point list and the curve list together, so
 * there stays exactly one curve fewer than points. Evaluation finds the segment around x, scales x
 * to 0...1 within it and lets that segment's curve bend the rise between its two ends.
 */
#include "dsp/effects/waveshaper/PiecewiseCurve.h"

#include "base/DataStream.h"
#include "base/Exception.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace DSP::Waveshaper {

namespace {
constexpr float kMaxOuterSlope = 10.0f;

/// The slope between two points, kept within +-10; two identical points count as flat.
float OuterSlope(Point a, Point b)
{
    const float s = (b.y - a.y) / (b.x - a.x);
    // For finite points only 0 / 0 gives NaN; a vertical step divides to infinity and is clamped
    // to 10 or -10.
    if (std::isnan(s))
        return 0.0f;
    return std::clamp(s, -kMaxOuterSlope, kMaxOuterSlope);
}
} // namespace

PiecewiseCurve::PiecewiseCurve()
    : points_{{0.0f, 0.0f}, {1.0f, 1.0f}}
    , curves_{LinearCurve()}
{
}

unsigned PiecewiseCurve::InsertPoint(Point point)
{
    auto at = std::find_if(points_.begin(), points_.end(), [&](const Point& p) { return p.x >= point.x; });
    const auto position = static_cast<unsigned>(at - points_.begin());
    points_.insert(at, point);
    // The old curve keeps the right part of a split segment: inserting x = 0.5 between 0 and 1
    // gives position 1 and curve index 0, so the straight line covers 0 to 0.5 and the old curve
    // moves to index 1.
    const unsigned curveIndex = position == 0 ? 0 : position - 1;
    curves_.insert(curves_.begin() + curveIndex, LinearCurve());
    return position;
}

void PiecewiseCurve::MovePoint(unsigned index, Point point)
{
    const float oldX = points_[index].x;
    points_[index].y = point.y;
    if (point.x < oldX) {
        unsigned first = 0;
        while (first < index && points_[first].x < point.x)
            ++first;
        // Neighbours keep their y. With x values 0, 0.3, 0.6, 1, moving point 2 to 0.2 gives first
        // = 1, so points 1 and 2 both end at 0.2.
        for (unsigned i = first; i <= index; ++i)
            points_[i].x = point.x;
    } else if (point.x > oldX) {
        for (unsigned i = index; i < points_.size() && (i == index || points_[i].x < point.x); ++i)
            points_[i].x = point.x;
    }
}

void PiecewiseCurve::RemovePoint(unsigned index)
{
    if (points_.size() <= 2)
        throw std::length_error("There can be no fewer than two points, so no more points can be removed.");
    points_.erase(points_.begin() + index);
    // The segment ending at the removed point goes, so the curve to its right now spans the merged
    // gap. The leftmost point has no such segment and takes the first curve with it.
    curves_.erase(curves_.begin() + (index == 0 ? 0 : index - 1));
}

void PiecewiseCurve::SetCurve(unsigned index, const AnyCurve& curve)
{
    if (index == 0)
        throw std::invalid_argument("Cannot set the curve for the leftmost point.");
    curves_[index - 1] = curve;
}

AnyCurve PiecewiseCurve::GetCurve(unsigned index) const
{
    if (index == 0)
        throw std::invalid_argument("Cannot get the curve for the leftmost point.");
    return curves_[index - 1];
}

float PiecewiseCurve::Evaluate(float x) const
{
    const std::size_t n = points_.size();
    const Point first = points_[0];
    const Point last = points_[n - 1];
    if (x < first.x) {
        const float s = OuterSlope(first, points_[1]);
        // The curve works on u in 0...1, so by the chain rule its derivative times the segment's
        // slope is the slope in x and y.
        return first.y + (x - first.x) * AsCurve(curves_.front()).Derivative(0.0f) * s;
    }
    if (x > last.x) {
        const float s = OuterSlope(points_[n - 2], last);
        return last.y + (x - last.x) * AsCurve(curves_.back()).Derivative(1.0f) * s;
    }
    auto at = std::lower_bound(points_.begin(), points_.end(), x, [](const Point& p, float v) { return p.x < v; });
    std::size_t h = std::min<std::size_t>(static_cast<std::size_t>(at - points_.begin()), n - 1);
    const Point left = h == 0 ? points_[0] : points_[h - 1];
    const Curve& curve = AsCurve(curves_[h == 0 ? 0 : h - 1]);
    const Point right = points_[h];
    // With points in order, both ends coincide only when h is 0, since otherwise left.x < x.
    // Setting u to 0 then avoids 0 / 0.
    const float u = right.x == left.x ? 0.0f : (x - left.x) / (right.x - left.x);
    return left.y + (right.y - left.y) * curve.Evaluate(u);
}

void PiecewiseCurve::Serialize(Util::DataStream& stream) const
{
    stream.Insert(static_cast<unsigned long long>(curves_.size()));
    for (const AnyCurve& curve : curves_)
        WriteCurve(curve, stream);
    stream.Insert(static_cast<unsigned long long>(points_.size()));
    for (const Point& p : points_) {
        stream.Insert(p.x);
        stream.Insert(p.y);
    }
}

PiecewiseCurve PiecewiseCurve::Read(Util::DataStream& stream)
{
    unsigned long long curveCount = 0;
    stream.Extract(curveCount);
    if (curveCount == 0)
        throw Util::Exception::DataStreamIO(
            String("PiecewiseCurve must have at least one curve."), String(__FILE__), __LINE__);
    PiecewiseCurve result;
    // The constructor's straight line has to go before the stored curves are appended; the same
    // holds for its two points below.
    result.curves_.clear();
    // Never trust a count for a reservation: a short stream throws long before a huge list is built.
    for (unsigned long long i = 0; i < curveCount; ++i)
        result.curves_.push_back(ReadCurve(stream));
    unsigned long long pointCount = 0;
    stream.Extract(pointCount);
    if (pointCount != curveCount + 1)
        throw Util::Exception::DataStreamIO(
            String("PiecewiseCurve must have exactly one more point than curves."), String(__FILE__), __LINE__);
    result.points_.clear();
    for (unsigned long long i = 0; i < pointCount; ++i) {
        Point p;
        stream.Extract(p.x);
        stream.Extract(p.y);
        result.points_.push_back(p);
    }
    return result;
}

} // namespace DSP::Waveshaper
