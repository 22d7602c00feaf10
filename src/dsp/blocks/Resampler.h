#pragma once

#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/PolyphaseTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace DSP {

namespace resampler_detail {

/// Four-lane single-precision dot product. Every read
/// sums its taps through this one function, so a value never depends on which path computed it.
inline float Dot(const float* taps, const float* x, size_t n) noexcept
{
    // The four lanes are one vector: lane l sums taps l, l + 4, ... in order, exactly as four scalars
    // would, and the remainder joins lane 0.
    using Lanes = float __attribute__((vector_size(16)));
    Lanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
    size_t j = 0;
    for (; j + 4 <= n; j += 4) {
        Lanes t;
        Lanes v;
        std::memcpy(&t, taps + j, sizeof(t));
        std::memcpy(&v, x + j, sizeof(v));
        sum += t * v;
    }
    float first = sum[0];
    for (; j < n; ++j)
        first += taps[j] * x[j];
    return (first + sum[1]) + (sum[2] + sum[3]);
}

} // namespace resampler_detail

/// A run of reads for Resampler::InterpolateRuns: `count` values from `position` on, `step` apart.
struct ResamplerRun {
    double position = 0.0;
    double step = 0.0;
    uint32_t count = 0;
};

/// Reads signals at fractional positions through a polyphase windowed-sinc table: pitch-shifted grains
/// and wavetables, decimated waveform views, converted impulses. Inputs are circular buffers. Init
/// builds the table (allocates, off the audio path); reads never allocate. The owner sets the phase
/// count before Init. A table must not be rebuilt while another thread reads it.
class Resampler {
public:
    /// Phase count of the next Init.
    int32_t phaseCount = 256;

    /// Builds the table for reading a signal of rateIn at rateOut, with `crossings` zero crossings of
    /// the sinc on each side. `direct` computes every sine instead of using the recurrence. Does nothing
    /// unless all three numbers are positive.
    void Init(bool direct, float crossings, float rateIn, float rateOut);

    /// Writes out[c][outputOffset + k] = input c read at position + k step, for k below count.
    void Interpolate(const float* const* inputs, uint32_t channels, uint32_t inputLength, float* const* outputs,
        uint32_t outputOffset, double position, double step, uint32_t count, bool allowCopy) const noexcept;
    /// What Interpolate gives for one value of one channel at step 1 without the copy shortcut, for
    /// callers that read one value at a time (grains); `out` is left alone when there is nothing to read.
    /// Inline: the grain player calls it once per grain and sample from code compiled for AVX2, where a
    /// call into the plain build cost more than the read.
    void InterpolateOne(const float* input, uint32_t inputLength, double position, float& out) const noexcept
    {
        if (inputLength == 0 || table_.IsEmpty())
            return;
        // The interior test and the edge read of Interpolate for a count of 1 and a step of 1.
        const double last = 1.0 + position;
        const bool interior = position >= 0.0 && table_.GetReachBefore() < static_cast<int64_t>(position)
            && static_cast<int64_t>(last) + table_.GetReachAfter() < static_cast<int64_t>(inputLength);
        if (interior)
            out = readDirect(input, position);
        else
            out = readOneEdge(input, inputLength, position);
    }
    /// `InterpolateAt` of position + k * step for k below `count`, each position wrapped once into the
    /// buffer, into out[k]. Four reads share one pass over their taps, each summed as `InterpolateAt`
    /// sums it, so the values are the same and their additions overlap.
    /// On processors with AVX the grouped reads work out the positions themselves.
    void InterpolateRun(
        const float* buffer, uint32_t length, double position, double step, uint32_t count, float* out) const noexcept
    {
        const ResamplerRun run{position, step, count};
        InterpolateRuns(buffer, length, &run, 1, out);
    }
    /// InterpolateRun of each run in turn, each run's values right after the last one's. Inline, and on
    /// processors with AVX straight to the grouped reads, which are set up once for all the runs: the
    /// grains read every run of a block in one call.
    void InterpolateRuns(
        const float* buffer, uint32_t length, const ResamplerRun* runs, uint32_t runCount, float* out) const noexcept
    {
        if (hasAvx_ && length != 0 && !table_.IsEmpty()) {
            readGroupsAvx<true>(&buffer, length, nullptr, runs, runCount, out);
            return;
        }
        for (uint32_t r = 0; r < runCount; ++r) {
            interpolateRunPlain(buffer, length, runs[r].position, runs[r].step, runs[r].count, out);
            out += runs[r].count;
        }
    }
    /// One value of a circular buffer. Inline: oscillators call it once per voice and sample.
    float InterpolateAt(const float* buffer, uint32_t length, double position) const noexcept
    {
        if (length == 0 || table_.IsEmpty())
            return 0.0f;
        while (position < 0.0)
            position += length;
        // Most reads of a single-cycle table lie inside it; only those that cross its end pay for wrapping.
        const Phase p = locate(position);
        const int64_t first = p.index - p.offset;
        if (first >= 0 && first + static_cast<int64_t>(p.count) <= static_cast<int64_t>(length))
            return resampler_detail::Dot(p.taps, buffer + first, p.count);
        return readWrapped(buffer, length, position);
    }

    /// out[k] = InterpolateAt(buffers[k], length, positions[k]) for k below `count`, bit for bit. On
    /// processors with AVX two reads share each vector step, each in its own half summed as Dot sums it.
    /// `guard` is how many samples every buffer repeats circularly before its start and after its end
    /// (its last samples before it, its first after it); up to WrapGuard() of them let the reads that
    /// cross the end go together with the others.
    void InterpolateEach(const float* const* buffers, uint32_t length, const double* positions, uint32_t count,
        float* out, uint32_t guard = 0) const noexcept
    {
        if (hasAvx_ && length != 0 && !table_.IsEmpty()) {
            const ResamplerRun all{0.0, 0.0, count};
            readGroupsAvx<false>(buffers, length, positions, &all, 1, out, std::min(guard, wrapGuard_));
            return;
        }
        readSingly(buffers, 1, length, positions, count, out);
    }
    /// The guard that lets every read of InterpolateEach across a buffer's end go in a group; 0 where a
    /// read straight through a guard would add its taps in another order than a read that wraps.
    uint32_t WrapGuard() const noexcept { return wrapGuard_; }

    /// Reads every output frame of every channel without checking for wrap: the caller guarantees that
    /// the taps stay inside the input. Returns position + frames step.
    double ReadInterior(const MultichannelBufferView<const float>& input, const MultichannelBufferView<float>& output,
        double position, double step) const noexcept;
    /// As ReadInterior, reading the inputs as circular; returns the next position, reduced into the input.
    double ReadWrapping(const MultichannelBufferView<const float>& input, const MultichannelBufferView<float>& output,
        double position, double step) const noexcept;

    /// About the number of samples a read reaches on either side of its position.
    uint32_t GetReach() const noexcept;
    const PolyphaseTable& GetTable() const noexcept { return table_; }

private:
    /// The branch a read takes, its taps from the packed lines.
    struct Phase {
        const float* taps;
        uint32_t count;
        int32_t offset;
        int64_t index;
    };
    Phase locate(double position) const noexcept
    {
        // The nearest of the P phases is used: no interpolation between neighbouring phases.
        const double u = position + halfPhase_;
        const double whole = std::floor(u);
        auto phase = static_cast<uint32_t>((u - whole) * table_.GetPhaseCount());
        phase = std::min(phase, table_.GetPhaseCount());
        const BranchSpan& span = spans_[phase];
        return {packedTaps() + span.at, span.taps, span.offset, static_cast<int64_t>(whole)};
    }
    float readDirect(const float* x, double position) const noexcept
    {
        const Phase p = locate(position);
        return resampler_detail::Dot(p.taps, x + (p.index - p.offset), p.count);
    }
    /// InterpolateOne's read of a position that may wrap; out of line, as few reads take it.
    [[gnu::noinline]] float readOneEdge(const float* input, uint32_t inputLength, double position) const noexcept;
    /// InterpolateRun without the gathered reads, for processors without AVX; out of line, so that the
    /// inline run stays a test and a call.
    [[gnu::noinline]] void interpolateRunPlain(
        const float* buffer, uint32_t length, double position, double step, uint32_t count, float* out) const noexcept;
    /// The reads of InterpolateEach (one run, whose count is taken), or with `Run` those of
    /// InterpolateRuns: then every read takes buffers[0] and the k-th position of a run is its position +
    /// k step wrapped once, `positions` unused.
    /// `guard` is InterpolateEach's, at most wrapGuard_.
    template <bool Run>
    __attribute__((target("avx"))) void readGroupsAvx(const float* const* buffers, uint32_t length,
        const double* positions, const ResamplerRun* runs, uint32_t runCount, float* out,
        uint32_t guard = 0) const noexcept;
    /// Of a run of InterpolateRuns read at step 1, its reads from the k-th on, eight at a time while each
    /// eight lie inside [first, last] one after another in one branch, into out[k] on; returns the first
    /// read left. The same values as the grouped reads.
    __attribute__((target("avx"))) uint32_t readUnitEights(const float* buffer, uint32_t length, double position,
        uint32_t k, uint32_t count, int32_t first, int32_t last, float* out) const noexcept;
    /// Whether the processor has AVX, asked once when the library loads.
    static const bool hasAvx_;
    /// out[k] = InterpolateAt(buffers[k * bufferStep], length, positions[k]) for k below count; kept out
    /// of line so that the grouped reads around its calls keep their registers.
    void readSingly(const float* const* buffers, uint32_t bufferStep, uint32_t length, const double* positions,
        uint32_t count, float* out) const noexcept;
    float readWrapped(const float* x, uint32_t length, double position) const noexcept;
    /// True when the taps of a read at `position` lie inside [0, length).
    bool fitsInside(double position, uint32_t length) const noexcept;
    void readEdge(
        const float* x, uint32_t length, float* out, double position, double step, uint32_t count) const noexcept;

    /// A branch's offset and tap count side by side, for reads that look up several branches at once,
    /// and where its taps start in the packed taps.
    struct BranchSpan {
        int32_t offset = 0;
        uint32_t taps = 0;
        uint32_t at = 0;
    };
    /// Taps in a cache line.
    static constexpr uint32_t kLineTaps = 64 / sizeof(float);
    /// The packed taps, from the first whole cache line of their storage.
    const float* packedTaps() const noexcept { return tapStore_.data() + tapStart_; }

    PolyphaseTable table_;
    double halfPhase_ = 0.0;
    std::vector<BranchSpan> spans_;
    /// Every branch's taps again, packed in one block with each branch from the start of a line: the
    /// reads take a 16-tap branch from one line rather than from two lines of its own allocation
    /// somewhere on the heap. One plain run of floats, so that a read may index it anywhere; the lines
    /// start `tapStart_` floats in (a copy keeps the values there, if not the alignment).
    std::vector<float> tapStore_;
    uint32_t tapStart_ = 0;
    // A read whose whole index lies in [spanBefore_, length - spanAfter_] has every branch's taps inside.
    int64_t spanBefore_ = 0;
    int64_t spanAfter_ = 0;
    uint32_t wrapGuard_ = 0;
    /// What the grouped reads take from the table, worked out once by Init.
    struct GroupConstants {
        double phaseScale = 0.0;
        int32_t lastPhase = 0;
        int32_t firstWhole = 0;
        // The shortest buffer in which some read has all its taps inside; never, before a table.
        int64_t shortest = INT64_MAX;
    };
    GroupConstants groups_;
};

/// Converts a whole signal from rateIn to rateOut (impulse loading; allocates, not for the audio thread).
/// Outside the input the signal counts as silence. Quality 0 to 1 picks 4 to 28 zero crossings; 16
/// without one.
void ResampleBuffer(uint32_t rateIn, uint32_t rateOut, uint32_t count, const float* input, std::vector<float>& output,
    std::optional<float> quality = std::nullopt);

} // namespace DSP
