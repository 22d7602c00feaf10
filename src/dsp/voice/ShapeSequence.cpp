#include "dsp/voice/ShapeSequence.h"

#include "dsp/voice/EnvelopeFunctions.h"

#include <algorithm>
#include <cmath>

namespace DSP::Envelope {

ShapeSequence::ShapeSequence(unsigned segmentCount)
    : pointCapacity_(std::size_t{segmentCount} + 1)
{
    points_.reserve(pointCapacity_);
    segments_.reserve(segmentCount);
}

unsigned ShapeSequence::addShape(Shape shape)
{
    segments_.push_back(Segment{0.0f, 1.0f, std::move(shape)});
    return static_cast<unsigned>(segments_.size() - 1);
}

bool ShapeSequence::setShape(unsigned index, Shape shape)
{
    if (index >= segments_.size())
        return false;
    segments_[index].shape = std::move(shape);
    return true;
}

bool ShapeSequence::addPoint(float time, float level)
{
    if (points_.size() >= pointCapacity_)
        return false;
    points_.push_back({time, level});
    recompute(true);
    return true;
}

bool ShapeSequence::appendPoint(float dt, float level)
{
    const float last = points_.empty() ? 0.0f : points_.back().time;
    return addPoint(last + dt, level);
}

bool ShapeSequence::setPoint(unsigned index, Point point)
{
    if (index >= points_.size())
        return false;
    points_[index] = point;
    recompute(true);
    return true;
}

bool ShapeSequence::moveFrom(unsigned index, float time)
{
    // An index equal to the count names no point: reading it would run past the array.
    if (index >= points_.size())
        return false;
    const float delta = time - points_[index].time;
    for (std::size_t i = index; i < points_.size(); ++i)
        points_[i].time += delta;
    recompute(true);
    return true;
}

bool ShapeSequence::setLevel(unsigned index, float level)
{
    if (index >= points_.size())
        return false;
    points_[index].level = level;
    recompute(false);
    return true;
}

int ShapeSequence::endTime() const
{
    if (points_.empty())
        return 0;
    return static_cast<int>(std::ceil(points_.back().time));
}

bool ShapeSequence::isLevel(std::size_t segment, float& level) const
{
    if (segment >= segments_.size() || segment + 1 >= points_.size())
        return false;
    const Segment& s = segments_[segment];
    if (s.levelChange != 0.0f)
        return false;
    // A zero change times a finite shape value leaves the start level; these shapes give x itself for
    // fractions in (0, 1], so the product carries the change's sign and every frame agrees bit for bit.
    bool straight = s.shape.target<EnvelopeFunctions::Linear<float>>() != nullptr;
    if (const auto* exp = s.shape.target<EnvelopeFunctions::VariableExp<float>>())
        straight = exp->k == 0.0f;
    if (!straight)
        return false;
    level = s.startLevel + s.levelChange;
    return true;
}

bool ShapeSequence::inRange(unsigned i, unsigned j, float x) const
{
    return points_[i].time <= x && x <= points_[j].time;
}

void ShapeSequence::recompute(bool sort)
{
    if (sort) {
        // A stable insertion sort in place: the library's stable sort may take a buffer from the
        // heap, and this runs on the audio thread with a handful of points.
        for (std::size_t i = 1; i < points_.size(); ++i) {
            const Point moving = points_[i];
            std::size_t j = i;
            while (j > 0 && moving.time < points_[j - 1].time) {
                points_[j] = points_[j - 1];
                --j;
            }
            points_[j] = moving;
        }
    }
    const std::size_t count = std::min(segments_.size(), points_.empty() ? 0 : points_.size() - 1);
    for (std::size_t k = 0; k < count; ++k) {
        segments_[k].startLevel = points_[k].level;
        segments_[k].levelChange = points_[k + 1].level - points_[k].level;
    }
}

} // namespace DSP::Envelope
