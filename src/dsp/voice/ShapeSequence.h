#pragma once

#include <algorithm>
#include <functional>
#include <vector>

namespace DSP::Envelope {

/// A breakpoint curve: points sorted by time, and one segment between each pair of neighbours that
/// carries its own shape function. A falling segment uses its shape mirrored in time and level, so
/// one shape serves both directions. The point capacity (segments + 1) is fixed at construction and
/// nothing allocates afterwards. Audio thread only.
class ShapeSequence {
public:
    using Shape = std::function<float(float)>;

    struct Point {
        float time = 0.0f;
        float level = 0.0f;
    };

    explicit ShapeSequence(unsigned segmentCount);
    virtual ~ShapeSequence() = default;

    unsigned addShape(Shape shape);
    bool setShape(unsigned index, Shape shape);
    bool addPoint(float time, float level);
    /// A point `dt` after the last one (after 0 when there is none).
    bool appendPoint(float dt, float level);
    bool setPoint(unsigned index, Point point);
    /// Moves point `index` to `time` and every later point by the same amount.
    bool moveFrom(unsigned index, float time);
    bool setLevel(unsigned index, float level);

    const Point& getPoint(unsigned index) const { return points_[index]; }
    unsigned pointCount() const { return static_cast<unsigned>(points_.size()); }
    unsigned segmentCount() const { return static_cast<unsigned>(segments_.size()); }
    /// The last point's time rounded up to whole samples.
    int endTime() const;
    bool inRange(unsigned i, unsigned j, float x) const;

    void recompute(bool sort);
    float evaluate(float t) const;
    /// The same value as `evaluate(t)`; `hint` remembers where the last look-up ended, so a caller
    /// stepping forward in time finds its segment without a search.
    float evaluate(float t, std::size_t& hint) const;
    /// True when every value that `evaluate` gives inside segment `segment` (between the point before
    /// and the point after, the first excluded) is the same, which it then writes to `level`: the
    /// segment neither rises nor falls and its shape is one whose values are always finite.
    bool isLevel(std::size_t segment, float& level) const;

private:
    /// The value at t, given n: the first point whose time is not below t.
    float evaluateBefore(float t, std::size_t n) const;

    struct Segment {
        float startLevel = 0.0f;
        float levelChange = 1.0f;
        Shape shape;
    };

    std::size_t pointCapacity_ = 0;
    std::vector<Point> points_;
    std::vector<Segment> segments_;
};

// Inline: envelopes evaluate their curve once per voice and sample.
inline float ShapeSequence::evaluate(float t) const
{
    if (points_.size() < 2 || t < points_.front().time || t > points_.back().time)
        return 0.0f;
    const auto found = std::lower_bound(
        points_.begin(), points_.end(), t, [](const Point& p, float value) { return p.time < value; });
    return evaluateBefore(t, static_cast<std::size_t>(found - points_.begin()));
}

inline float ShapeSequence::evaluate(float t, std::size_t& hint) const
{
    if (points_.size() < 2 || t < points_.front().time || t > points_.back().time)
        return 0.0f;
    // The first point not below t, as the binary search finds it: from the hint, step forward while
    // points lie below t; a hint past that point falls back to the search.
    std::size_t n = hint < points_.size() ? hint : 0;
    if (n > 0 && !(points_[n - 1].time < t))
        return evaluate(t);
    while (points_[n].time < t)
        ++n;
    hint = n;
    return evaluateBefore(t, n);
}

inline float ShapeSequence::evaluateBefore(float t, std::size_t n) const
{
    std::size_t segment = 0;
    float fraction = 0.0f;
    if (n == 0) {
        const float length = points_[1].time - points_[0].time;
        fraction = length == 0.0f ? points_[0].time : (t - points_[0].time) / length;
    } else {
        segment = n - 1;
        fraction = (t - points_[n - 1].time) / (points_[n].time - points_[n - 1].time);
    }
    if (segment >= segments_.size())
        return 0.0f;
    const Segment& s = segments_[segment];
    if (s.levelChange >= 0.0f)
        return s.startLevel + s.shape(fraction) * s.levelChange;
    return s.startLevel + s.levelChange * (1.0f - s.shape(1.0f - fraction));
}

} // namespace DSP::Envelope
