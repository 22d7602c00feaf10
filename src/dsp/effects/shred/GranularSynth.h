#pragma once

#include "dsp/blocks/Resampler.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace DSP::GranularSynth {

class GrainPlayer;

/// Samples that grains read, as a circular buffer.
class Source {
public:
    virtual ~Source() = default;
    virtual const float* getSamples() const = 0;
    virtual std::uint32_t getLength() const = 0;
    virtual int getAuxiliary() const { return 0; }
};

/// The raised cosine 0.5 - 0.5 cos(2 pi x) over [0, 1].
inline float RaisedCosine(float x) noexcept { return 0.5f - 0.5f * std::cos(6.2831855f * x); }

class Window {
public:
    virtual ~Window() = default;
    /// The weight at x in [0, 1]; 0 outside.
    virtual float value(float x) const = 0;
    /// value(x); inline for the plain raised cosine, which the grain renderer weighs every grain's
    /// every sample by.
    bool isRaisedCosine() const { return raisedCosine_; }
    float weight(float x) const
    {
        if (!raisedCosine_)
            return value(x);
        if (x < 0.0f || x > 1.0f)
            return 0.0f;
        return RaisedCosine(x);
    }

protected:
    // Set by a window whose value is exactly the plain raised cosine.
    bool raisedCosine_ = false;
};

class Interpolator {
public:
    virtual ~Interpolator() = default;
    /// `count` values of a circular buffer of `length` samples from `position` on, `step` apart.
    virtual void interpolate(std::uint32_t length, const float* samples, std::uint32_t count, float* out,
        double position, double step) const = 0;
    virtual std::uint32_t getLength() const = 0;
};

/// Samples of a source that an extraction wrote one per frame, frame k writing samples[begin + k], while
/// the grains that read them are rendered afterwards. `previous[k]` holds what samples[begin + k] held
/// before. The renderer trades the two back and forth, so that a grain reading near them at frame f sees
/// the source as it was at frame f; `shown` is that frame (count - 1 when every sample is the new one).
struct WrittenRun {
    const Source* source = nullptr;
    float* samples = nullptr;
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
    float* previous = nullptr;
    std::uint32_t shown = 0;
};

/// Watches the input and schedules grains on the player it is attached to.
class GrainExtractor {
public:
    virtual void extract(unsigned frames, float* const* channels) = 0;
    /// What the last extract wrote into the sources that grains read; none by default.
    virtual std::span<WrittenRun> writtenRuns() { return {}; }
    virtual void reset() = 0;
    virtual ~GrainExtractor() = default;
    virtual bool isEnabled() const { return true; }
    virtual void onPlayerAttached() { }

    void setPlayer(GrainPlayer* player)
    {
        player_ = player;
        onPlayerAttached();
    }

protected:
    GrainPlayer* player_ = nullptr;
};

class HannWindow final : public Window {
public:
    HannWindow() { raisedCosine_ = true; }
    float value(float x) const override;
};

/// A raised-cosine rise and fall of different lengths, meeting at the split.
class LopsidedHannWindow final : public Window {
public:
    LopsidedHannWindow(float rise, float fall);
    float value(float x) const override;
    float getSplit() const { return split_; }

private:
    float rise_;
    float fall_;
    float split_;
};

/// Band-limited reads through a polyphase windowed-sinc table, at unity rate.
class WindowedSincInterpolator final : public Interpolator {
public:
    WindowedSincInterpolator(std::int32_t phases, float zeroCrossings);
    WindowedSincInterpolator(const WindowedSincInterpolator&) = delete;
    WindowedSincInterpolator& operator=(const WindowedSincInterpolator&) = delete;

    void interpolate(std::uint32_t length, const float* samples, std::uint32_t count, float* out, double position,
        double step) const override;
    std::uint32_t getLength() const override;
    /// One value at `position`, as interpolate gives it for a count of 1 at step 1; 0 when there is
    /// nothing to read. Inline, for the grain renderer's loop over grains and samples.
    float readOne(std::uint32_t length, const float* samples, double position) const noexcept
    {
        float v = 0.0f;
        table_.InterpolateOne(samples, length, position, v);
        return v;
    }

    /// readOne at count positions of [0, length), into out; reads share their work four at a time.
    void readEach(std::uint32_t length, const float* const* buffers, const double* positions, std::uint32_t count,
        float* out) const noexcept
    {
        table_.InterpolateEach(buffers, length, positions, count, out);
    }

private:
    Resampler table_;
};

/// One stretch of a source played repeats + 1 times from outStart on.
struct RepeatSegment {
    double srcStart = -1.0;
    bool active = false;
    double segLength = 0.0;
    std::uint32_t repeats = 0;
    double srcEnd = 0.0;
    double outStart = 0.0;
    double outEnd = 0.0;
};

/// A captured loop read through a table of repeat segments: a running playback position maps onto
/// the loop, which is how repeat and shred patterns are played. Audio thread only; the table is
/// allocated when built.
class RepeaterLoopSource final : public Source {
public:
    static constexpr std::uint32_t kMaxSegments = 400;

    explicit RepeaterLoopSource(const float* samples);

    const float* getSamples() const override { return samples_; }
    std::uint32_t getLength() const override { return length_; }

    void resetPositions(bool clear);
    void clearSegments();
    /// Rows past the last one the table holds are ignored.
    void addSegment(
        std::uint32_t repeats, double srcStart, double segLength, double endLimit, double outStart, double outEnd);
    const RepeatSegment& getSegment(std::uint32_t index) const { return segments_[index]; }
    std::uint32_t getSegmentCount() const { return segmentCount_; }
    /// The first row whose source stretch holds x; row 0 when none does.
    const RepeatSegment& findSegment(double x) const;
    double mapPosition(double x) const;
    void advance(double step);
    /// advance without working out the read position, for frames that nothing reads it in;
    /// mapReadPosition then works it out as advance would have. Inline: the shredder steps every frame.
    void advanceUnmapped(double step)
    {
        rawPosition_ += step;
        if (rawPosition_ >= length_)
            rawPosition_ -= length_;
        else if (rawPosition_ < 0.0)
            rawPosition_ += length_;
    }
    void mapReadPosition();
    void setPosition(double x);
    void setLength(std::uint32_t length);

    double getReadPosition() const { return readPosition_; }
    double getRawPosition() const { return rawPosition_; }

private:
    std::vector<RepeatSegment> segments_;
    const float* samples_;
    double readPosition_ = 0.0;
    double rawPosition_ = 0.0;
    std::uint32_t length_ = 0;
    std::uint32_t segmentCount_ = 0;
    /// Whether the rows' output ends never fall from one row to the next, which lets a look-up skip
    /// the rows that end before its position.
    bool outEndsAscending_ = true;
    /// Where the last look-up's row search ended: a hint only, checked against the rows before use.
    mutable std::uint32_t lastFirstRow_ = 0;
    /// The repeat the last look-up found: a hint only, checked against the row before use.
    mutable std::uint32_t lastRepeat_ = 0;
};

struct Grain {
    double srcStart = 0.0;
    double srcSpan = 0.0;
    /// Relative to the first frame of the block being rendered.
    double start = 0.0;
    double duration = 0.0;
    const Window* window = nullptr;
    const Source* source = nullptr;
    std::uint32_t channel = 0;
    float gain = 1.0f;
    bool started = false;
};

/// A fixed set of grains moving between a free stack and an ordered list of live ones.
class GrainPool {
public:
    GrainPool(std::uint32_t channels, std::uint32_t grainsPerChannel);

    /// Null only when every grain is live.
    Grain* take();
    /// Returns the position of the grain that followed the released one.
    std::size_t release(std::size_t position);
    void markStarted(std::size_t position) { active_[position]->started = true; }
    /// Frees the grains that have not started yet.
    void dropPending();
    void releaseAll();
    std::vector<Grain*>& active() { return active_; }
    const std::vector<Grain*>& active() const { return active_; }
    std::size_t freeCount() const { return free_.size(); }

private:
    std::vector<Grain> grains_;
    std::vector<Grain*> active_;
    std::vector<Grain*> free_;
};

/// One step of a level that glides by a coefficient and lands on its target once a step stalls.
struct GlidingLevel {
    float target = 1.0f;
    float current = 1.0f;
    float coefficient = 0.0f;
    void step()
    {
        if (current != target) {
            const float next = current + (target - current) * coefficient;
            current = next == current ? target : next;
        }
    }
};

class GrainRenderer {
public:
    GrainRenderer(std::uint32_t channels, const Interpolator* interpolator, GrainPlayer* player, float coefficient);
    void setLevel(float percent);
    void reset();
    /// Adds every live grain into the buffers. A grain that reads near samples in `written` sees them as
    /// they were at its frame, so the frames come out as if extracted and rendered one at a time.
    void render(unsigned frames, float* const* channels, std::span<WrittenRun> written = {});

private:
    /// The most frames rendered grain by grain at once.
    static constexpr unsigned kChunk = 64;
    /// The grain's frames from `first` to the chunk's end or its own; true when it has ended.
    bool renderGrain(
        Grain& grain, unsigned base, unsigned first, unsigned count, const float* levels, float* out, WrittenRun* run);
    /// window.weight(x), the raised cosine from a cache: the frames of one grain after another come back
    /// to the same few hundred arguments, and a cosine costs more than a look-up.
    float weightOf(const Window& window, float x);

    struct CachedWeight {
        // The bits of an argument that never reaches the cosine, so that an empty slot never matches.
        std::uint32_t bits = 0xBF800000u;
        float weight = 0.0f;
    };
    static constexpr unsigned kWeightSlotBits = 10;
    std::vector<CachedWeight> weights_ = std::vector<CachedWeight>(1u << kWeightSlotBits);

    const Interpolator* interpolator_;
    // The interpolator when it is the windowed sinc, read without a virtual call; else null.
    const WindowedSincInterpolator* sinc_;
    GrainPlayer* player_;
    GlidingLevel level_;
    bool snap_ = false;
};

/// The grain pool, its renderer and the input level, driven by an extractor. Audio thread only.
class GrainPlayer {
public:
    GrainPlayer(std::uint32_t channels, std::uint32_t grainsPerChannel, GrainExtractor* extractor,
        const Interpolator* interpolator, float coefficient);
    ~GrainPlayer();

    void setInputLevel(float percent);
    void setOutputLevel(float percent);
    /// The extractor reads the buffers, the input is scaled by the input level and the grains are added.
    void process(unsigned frames, float* const* channels);
    void reset();
    GrainPool& pool() { return *pool_; }
    const GrainPool& pool() const { return *pool_; }

private:
    std::unique_ptr<GrainPool> pool_;
    std::unique_ptr<GrainRenderer> renderer_;
    GrainExtractor* extractor_;
    std::uint32_t channels_;
    GlidingLevel inputLevel_{0.0f, 0.0f, 0.0f};
    bool snap_ = false;
};

} // namespace DSP::GranularSynth
