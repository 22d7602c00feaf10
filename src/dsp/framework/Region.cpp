/*
 * Holds a selection as loops of (sample, Hz) vertices plus polygons that refer to those loops by
 * index, and answers questions about its shape and extent. Loops go in first, then polygons, whose
 * outer loops widen the running bounds that the range and length queries read. For rendering,
 * RegionResolutionSeconds derives a frame length from the polygons' sizes, while RegionEdgeMap
 * turns the loops into sorted edge events and sweeps them. Build must run before GetIntervalsAt,
 * and again after the region changes, because the map keeps its own copy of the edges.
 */
#include "dsp/framework/Region.h"

#include "base/DataStream.h"
#include "base/Exception.h"

#include <algorithm>
#include <cmath>

namespace DSP {

namespace {

constexpr double kAxisTolerance = 1e-5;
constexpr double kMinResolutionSeconds = 0.001;
constexpr double kMaxResolutionSeconds = 2.0;

// The tolerance is absolute and serves both samples and Hz, so corners that differ by rounding
// still count as aligned.
bool near(double a, double b) { return std::abs(a - b) <= kAxisTolerance; }

} // namespace

int32_t Region::AddLoop(Loop loop)
{
    loops_.push_back(std::move(loop));
    // The index stays valid because loops are only appended, never removed or reordered.
    return static_cast<int32_t>(loops_.size() - 1);
}

void Region::AddPolygon(int32_t outerLoop, std::vector<int32_t> holeLoops)
{
    polygons_.push_back({outerLoop, std::move(holeLoops)});
    // The outer loop must already have been added, as its index is used unchecked. Hole loops
    // leave the bounds alone. While high is below low the bounds are empty, so the first vertex
    // sets both ends instead of being merged with the initial 1 and 0.
    for (const Vertex& v : loops_[static_cast<size_t>(outerLoop)]) {
        const bool empty = timeHigh_ < timeLow_;
        timeLow_ = empty ? v.x : std::min(timeLow_, v.x);
        timeHigh_ = empty ? v.x : std::max(timeHigh_, v.x);
        const bool emptyF = frequencyHigh_ < frequencyLow_;
        frequencyLow_ = emptyF ? v.y : std::min(frequencyLow_, v.y);
        frequencyHigh_ = emptyF ? v.y : std::max(frequencyHigh_, v.y);
    }
}

void Region::AddRectangle(double firstSample, double lastSample, double lowHz, double highHz)
{
    const int32_t loop = AddLoop(
        {{firstSample, lowHz}, {lastSample, lowHz}, {lastSample, highHz}, {firstSample, highHz}, {firstSample, lowHz}});
    AddPolygon(loop);
}

void Region::GetBounds(SampleRange& samples, FrequencyRange& frequencies) const
{
    samples = GetSampleRange();
    frequencies = GetFrequencyRange();
}

Region::SampleRange Region::GetSampleRange() const
{
    if (timeHigh_ < timeLow_)
        return {};
    // Rounding inward keeps only whole samples inside the bounds: 10.2 to 20.7 gives 11 to 20. A
    // span lying between two samples, such as 10.2 to 10.8, gives 11 to 10, which GetLength
    // reports as 0.
    return {
        std::max<int64_t>(0, static_cast<int64_t>(std::ceil(timeLow_))), static_cast<int64_t>(std::floor(timeHigh_))};
}

Region::FrequencyRange Region::GetFrequencyRange() const
{
    return {static_cast<float>(frequencyLow_), static_cast<float>(frequencyHigh_)};
}

int64_t Region::GetLength() const
{
    const SampleRange range = GetSampleRange();
    return range.last < range.first ? 0 : range.last - range.first + 1;
}

bool Region::IsRectangle(const Polygon& polygon) const
{
    if (!polygon.holeLoops.empty())
        return false;
    const Loop& loop = loops_[static_cast<size_t>(polygon.outerLoop)];
    if (loop.size() != 5 || !(loop[4] == loop[0]))
        return false;
    // Accepts either direction around the corners: the first form has a to b along constant
    // frequency, as AddRectangle builds it, the second has a to b along constant time. The closing
    // vertex, unlike the corners, must match exactly.
    const Vertex &a = loop[0], &b = loop[1], &c = loop[2], &d = loop[3];
    return (near(b.x, c.x) && near(b.y, a.y) && near(d.x, a.x) && near(d.y, c.y))
        || (near(b.x, a.x) && near(b.y, c.y) && near(d.x, c.x) && near(d.y, a.y));
}

bool Region::IsSingleRectangle() const
{
    // A loop that no polygon uses also makes this false, since the loop count must be 1 too.
    return polygons_.size() == 1 && loops_.size() == 1 && IsRectangle(polygons_[0]);
}

bool Region::IsFullBandRectangle(float sampleRate) const
{
    if (!IsSingleRectangle())
        return false;
    // Without a positive sample rate there is no upper band limit to compare with, so the shape
    // alone decides.
    if (!(sampleRate > 0.0f))
        return true;
    return frequencyLow_ <= 0.0 && frequencyLow_ <= frequencyHigh_ && frequencyHigh_ >= 0.5 * sampleRate;
}

bool Region::IsFullBandOnly(float sampleRate) const
{
    for (const Polygon& polygon : polygons_) {
        if (!IsRectangle(polygon))
            return false;
        const Loop& loop = loops_[static_cast<size_t>(polygon.outerLoop)];
        const auto [low, high]
            = std::minmax_element(loop.begin(), loop.end(), [](const Vertex& a, const Vertex& b) { return a.y < b.y; });
        // Stricter than IsFullBandRectangle, which accepts a band reaching past the limits: at
        // 48000, a rectangle from 0 to 30000 Hz passes there but fails here, where the top must be
        // exactly 24000. A region without polygons passes.
        if (low->y != 0.0 || high->y != 0.5 * sampleRate)
            return false;
    }
    return true;
}

void Region::Offset(int64_t samples, float hertz)
{
    for (Loop& loop : loops_)
        for (Vertex& v : loop) {
            v.x += static_cast<double>(samples);
            v.y += hertz;
        }
    // The cached bounds move with the vertices, as nothing recomputes them later. Empty bounds
    // keep their initial values.
    if (timeLow_ <= timeHigh_) {
        timeLow_ += static_cast<double>(samples);
        timeHigh_ += static_cast<double>(samples);
    }
    if (frequencyLow_ <= frequencyHigh_) {
        frequencyLow_ += hertz;
        frequencyHigh_ += hertz;
    }
}

bool Region::Equals(const Region& other) const
{
    // Compares the stored lists, not the covered area, so the same shape with its loops or
    // vertices in another order counts as different.
    return fadeMs_ == other.fadeMs_ && polygons_ == other.polygons_ && loops_ == other.loops_;
}

std::shared_ptr<Region> Region::Clone() const
{
    // Copying is deleted on the class, so each member is copied by hand; a member added later must
    // be added here as well.
    auto copy = std::make_shared<Region>();
    copy->polygons_ = polygons_;
    copy->loops_ = loops_;
    copy->timeLow_ = timeLow_;
    copy->timeHigh_ = timeHigh_;
    copy->frequencyLow_ = frequencyLow_;
    copy->frequencyHigh_ = frequencyHigh_;
    copy->fadeMs_ = fadeMs_;
    return copy;
}

bool Region::WriteTo(Util::DataStream& stream) const
{
    // Each list is preceded by its count, and loops come before the polygons that index them. The
    // cached bounds are not written, since they follow from the outer loops.
    try {
        stream.Insert(static_cast<unsigned int>(kStreamTag));
        stream.Insert(static_cast<unsigned char>(0));
        stream.Insert(fadeMs_);
        stream.Insert(static_cast<unsigned int>(loops_.size()));
        for (const Loop& loop : loops_) {
            stream.Insert(static_cast<unsigned int>(loop.size()));
            for (const Vertex& v : loop) {
                stream.Insert(v.x);
                stream.Insert(v.y);
            }
        }
        stream.Insert(static_cast<unsigned int>(polygons_.size()));
        for (const Polygon& polygon : polygons_) {
            stream.Insert(static_cast<unsigned int>(polygon.outerLoop));
            stream.Insert(static_cast<unsigned int>(polygon.holeLoops.size()));
            for (int32_t hole : polygon.holeLoops)
                stream.Insert(static_cast<unsigned int>(hole));
        }
    } catch (const Util::Exception::DataStreamIO&) {
        return false;
    }
    return true;
}

void Region::Dump(std::FILE* out) const
{
    std::fprintf(out, "PolyRegion: ");
    for (size_t p = 0; p < polygons_.size(); ++p) {
        std::fprintf(out, "\tPoly %d edgeloops: %d", static_cast<int>(p), polygons_[p].outerLoop);
        for (int32_t hole : polygons_[p].holeLoops)
            std::fprintf(out, ",%d", hole);
        std::fprintf(out, "\n");
    }
    for (size_t l = 0; l < loops_.size(); ++l) {
        std::fprintf(out, "\t edge loop %d vertices: ", static_cast<int>(l));
        // The %a format prints hexadecimal floating point, which shows the exact stored value with
        // no decimal rounding.
        for (size_t v = 0; v < loops_[l].size(); ++v)
            std::fprintf(out, v ? " %a,%a" : "%a,%a", loops_[l][v].x, loops_[l][v].y);
        std::fprintf(out, "\n");
    }
}

double RegionResolutionSeconds(const Region& region, double sampleRate)
{
    // A narrow band needs long frames (32 cycles' worth of its height); a short polygon short ones.
    double a = 1.0;
    double b = 1.0;
    for (const auto& polygon : region.GetPolygons()) {
        const auto& loop = region.GetLoops()[static_cast<size_t>(polygon.outerLoop)];
        if (loop.empty())
            continue;
        double minX = loop[0].x, maxX = loop[0].x, minY = loop[0].y, maxY = loop[0].y;
        for (const auto& v : loop) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
        if (maxY > minY)
            a = std::max(a, 32.0 / (0.05 * (maxY - minY)));
        if (maxX > minX)
            b = std::max(b, 0.8 * sampleRate / (maxX - minX));
    }
    // The factor 0.05 cancels the one in a, leaving 32 / height seconds for bands under 640 Hz. A
    // 64 Hz band gives a = 10 and 0.5 s; if the shortest polygon is 9600 samples at 48000, b = 4
    // and the result drops to 0.125 s. The narrowest height and the shortest width may come from
    // different polygons.
    return std::clamp(0.05 * a / b, kMinResolutionSeconds, kMaxResolutionSeconds);
}

void RegionEdgeMap::Build(const Region& region)
{
    events_.clear();
    segments_.clear();
    const auto& loops = region.GetLoops();
    segments_.resize(loops.size());
    for (size_t l = 0; l < loops.size(); ++l) {
        const auto& loop = loops[l];
        // Edges join only successive vertices, so a loop must repeat its first vertex to be
        // closed. Each step adds exactly one segment, which keeps s usable as its index in
        // segments_[l].
        for (size_t s = 0; s + 1 < loop.size(); ++s) {
            Region::Vertex a = loop[s];
            Region::Vertex b = loop[s + 1];
            // The endpoint met first: smaller x, at equal x the larger y.
            if (b.x < a.x || (b.x == a.x && b.y > a.y))
                std::swap(a, b);
            segments_[l].push_back({a, b});
            events_.push_back({a.x, a.y, static_cast<int32_t>(l), static_cast<int32_t>(s), 2});
            events_.push_back({b.x, b.y, static_cast<int32_t>(l), static_cast<int32_t>(s), 1});
        }
    }
    // At equal x the larger y sorts first, so a vertical edge starts before it ends and is gone
    // again once the sweep has passed it. At the same point, ends come before starts.
    std::sort(events_.begin(), events_.end(), [](const Event& p, const Event& q) {
        if (p.x != q.x)
            return p.x < q.x;
        if (p.y != q.y)
            return p.y > q.y;
        if (p.kind != q.kind)
            return p.kind < q.kind;
        if (p.loop != q.loop)
            return p.loop < q.loop;
        return p.segment < q.segment;
    });
    started_ = false;
    nextEvent_ = 0;
    active_.clear();
}

void RegionEdgeMap::GetIntervalsAt(std::vector<Column>& columns)
{
    if (columns.empty())
        return;
    // A first column that is not beyond the last one handled restarts the sweep from the first
    // event; otherwise it continues from where the previous call stopped.
    if (!started_ || !(columns.front().x > lastX_)) {
        active_.clear();
        nextEvent_ = 0;
        started_ = true;
    }
    for (Column& column : columns) {
        // The strict comparison makes an edge active after its start and up to and including its
        // end. For a rectangle from 0 to 100, a column at 0 finds nothing, while one at 100 still
        // finds both horizontal edges.
        while (nextEvent_ < events_.size() && events_[nextEvent_].x < column.x) {
            const Event& e = events_[nextEvent_++];
            const std::pair<int32_t, int32_t> key{e.loop, e.segment};
            // Binary search relies on active_ staying sorted, which inserting at the found
            // position preserves.
            const auto at = std::lower_bound(active_.begin(), active_.end(), key);
            if (e.kind == 2) {
                if (at == active_.end() || *at != key)
                    active_.insert(at, key);
            } else if (at != active_.end() && *at == key) {
                active_.erase(at);
            }
        }
        crossings_.clear();
        for (const auto& [loop, segment] : active_) {
            const Segment& s = segments_[static_cast<size_t>(loop)][static_cast<size_t>(segment)];
            if (s.b.x == s.a.x) {
                crossings_.push_back(s.a.y);
                continue;
            }
            const double t = (column.x - s.a.x) / (s.b.x - s.a.x);
            crossings_.push_back(s.a.y + t * (s.b.y - s.a.y));
        }
        std::sort(crossings_.begin(), crossings_.end());
        // Crossings taken in pairs bound the inside: an outer loop at 100 and 1000 Hz with a hole
        // from 300 to 500 gives 100 to 300 and 500 to 1000. A leftover unpaired crossing is
        // dropped.
        for (size_t i = 0; i + 1 < crossings_.size(); i += 2)
            column.intervals.emplace_back(crossings_[i], crossings_[i + 1]);
        lastX_ = column.x;
    }
}

} // namespace DSP
