#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace Util {
class DataStream;
}

namespace DSP {

/// A selection in the time-frequency plane for offline rendering: polygons whose vertices are (sample,
/// Hz), each an outer edge loop with optional hole loops. Built by whoever starts a render; read on
/// that thread. Shared through shared pointers, never copied implicitly (Clone makes a copy).
class Region {
public:
    struct Vertex {
        double x = 0.0; ///< samples
        double y = 0.0; ///< Hz
        bool operator==(const Vertex&) const = default;
    };
    /// A closed edge loop: the last vertex repeats the first.
    using Loop = std::vector<Vertex>;
    struct Polygon {
        int32_t outerLoop = 0;
        std::vector<int32_t> holeLoops;
        bool operator==(const Polygon&) const = default;
    };
    struct SampleRange {
        int64_t first = 1;
        int64_t last = 0;
    };
    struct FrequencyRange {
        float low = 1.0f;
        float high = 0.0f;
    };

    /// Tag that opens the stored form.
    static constexpr uint32_t kStreamTag = 0x00A7EA00;

    Region() = default;
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    virtual ~Region() = default;

    /// Adds a loop and returns its index.
    int32_t AddLoop(Loop loop);
    /// Adds a polygon over existing loops and widens the bounds by its outer loop.
    void AddPolygon(int32_t outerLoop, std::vector<int32_t> holeLoops = {});
    /// A closed axis-aligned rectangle polygon, as a convenience for callers and tests.
    void AddRectangle(double firstSample, double lastSample, double lowHz, double highHz);

    void GetBounds(SampleRange& samples, FrequencyRange& frequencies) const;
    /// Whole samples covered: first rounded up (at least 0), last rounded down; {1, 0} when empty.
    SampleRange GetSampleRange() const;
    FrequencyRange GetFrequencyRange() const;
    int64_t GetLength() const;
    bool IsFullBandRectangle(float sampleRate) const;
    bool IsFullBandOnly(float sampleRate) const;
    float GetFadeMilliseconds() const { return fadeMs_; }
    void SetFadeMilliseconds(float fadeMs) { fadeMs_ = fadeMs; }
    void Offset(int64_t samples, float hertz);
    bool HasPolygons() const { return !polygons_.empty(); }
    bool IsSingleRectangle() const;
    bool Equals(const Region& other) const;
    std::shared_ptr<Region> Clone() const;
    /// Writes the stored form; false when the stream fails part-way (what was written stays).
    bool WriteTo(Util::DataStream& stream) const;
    /// Debugging aid: the polygons and loops as text.
    void Dump(std::FILE* out = stdout) const;

    const std::vector<Polygon>& GetPolygons() const { return polygons_; }
    const std::vector<Loop>& GetLoops() const { return loops_; }
    bool IsRectangle(const Polygon& polygon) const;

private:
    std::vector<Polygon> polygons_;
    std::vector<Loop> loops_;
    double timeLow_ = 1.0;
    double timeHigh_ = 0.0;
    double frequencyLow_ = 1.0;
    double frequencyHigh_ = 0.0;
    float fadeMs_ = 0.0f;
};

/// The time-frequency resolution, in seconds, that a render of the region needs for its narrowest band
/// and shortest polygon: 0.001 to 2.
double RegionResolutionSeconds(const Region& region, double sampleRate);

/// The region's edges ordered for a sweep from left to right, answering which frequency intervals lie
/// inside the region at given times. One render's thread.
class RegionEdgeMap {
public:
    using Interval = std::pair<double, double>;
    struct Column {
        double x = 0.0;
        std::vector<Interval> intervals;
    };

    void Build(const Region& region);
    /// Appends to each column, in increasing x, the inside intervals there (even-odd rule).
    void GetIntervalsAt(std::vector<Column>& columns);

private:
    struct Event {
        double x;
        double y;
        int32_t loop;
        int32_t segment;
        int32_t kind; ///< 2: a segment starts, 1: it ends
    };
    struct Segment {
        Region::Vertex a; ///< the endpoint met first
        Region::Vertex b;
    };

    std::vector<Event> events_;
    std::vector<std::vector<Segment>> segments_;
    bool started_ = false;
    double lastX_ = 0.0;
    size_t nextEvent_ = 0;
    /// Active segments as (loop, segment), kept sorted.
    std::vector<std::pair<int32_t, int32_t>> active_;
    std::vector<double> crossings_;
};

} // namespace DSP
