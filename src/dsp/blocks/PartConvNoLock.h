#pragma once

#include "dsp/blocks/ProcessingPools.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace IPP {
struct FFTState_Float;
}
namespace Util {
class FFTPool;
}

namespace DSP {

/// Convolves input channels with impulse responses block by block, without latency and without locks.
/// The impulse is cut into partitions that double from 2^minOrder to 2^maxOrder and then stay at the
/// largest size. The first partition is applied to every piece of input as it arrives, so each output
/// sample is complete in the call that brings its input; the later partitions run when the input has
/// filled a block of their size, and the largest ones share a delay line of input spectra.
///
/// Processing allocates nothing: its work buffers (a few kilobytes) are made at construction, the stream
/// buffers when the impulse is set, and every transform is prepared at construction. The owner
/// serialises all calls; the transform pool passed in is not owned and must outlive the convolver (the
/// memory pool is not drawn on). The one exception is
/// `PrepareImpulse`, which reads only the configuration and may run on any thread at any time.
class PartConvNoLock {
public:
    /// Everything the convolver reads for one impulse, made away from the audio thread: the plan of
    /// its partitions, their spectra in the layout processing reads, and stream buffers cleared and
    /// sized for that plan. `InstallPrepared` trades it for what the convolver holds, so that after
    /// the call it carries the previous impulse, to be released where releasing may take time.
    struct PreparedImpulse {
        uint32_t length = 0;
        std::vector<uint32_t> partitionSizes;
        std::vector<uint32_t> partitionOffsets;
        std::vector<uint32_t> slotOffsets;
        std::vector<uint32_t> levelSizes;
        std::vector<uint32_t> levelPositions;
        uint32_t slotCount = 0;
        std::vector<std::vector<float>> impulseSpectra;
        std::vector<std::vector<float>> inputHistory;
        std::vector<std::vector<float>> outputAccumulators;
        std::vector<std::vector<float>> delayLines;
        std::vector<std::vector<float>> delayLineAccumulators;
        /// The stream buffers hold zeros: true when prepared, false once they have been swapped for a
        /// running stream's (installing such an object again then clears them in place).
        bool streamCleared = true;
    };

    /// capacityLength is the impulse length memory is set aside for; longer impulses are accepted and
    /// grow the buffers on the calling thread. Without host pools, the convolver uses its own.
    PartConvNoLock(uint32_t capacityLength, uint32_t inputCount, uint32_t outputCount, uint32_t minOrder,
        uint32_t maxOrder, ProcessingMemoryPool* memoryPool, ProcessingFFTPool* fftPool, bool useHostPools);
    /// For a host that is both pools (an element host).
    template <typename Host>
    PartConvNoLock(uint32_t capacityLength, uint32_t inputCount, uint32_t outputCount, uint32_t minOrder,
        uint32_t maxOrder, Host* host, bool useHostPools)
        : PartConvNoLock(capacityLength, inputCount, outputCount, minOrder, maxOrder,
            static_cast<ProcessingMemoryPool*>(host), static_cast<ProcessingFFTPool*>(host), useHostPools)
    {
    }
    ~PartConvNoLock();
    PartConvNoLock(const PartConvNoLock&) = delete;
    PartConvNoLock& operator=(const PartConvNoLock&) = delete;

    /// impulses: outputCount pointers to length samples. A new length replans and clears the stream;
    /// the same length clears it unless keepState, in which case the new impulse applies from the
    /// next partition computations on.
    void SetImpulse(uint32_t length, const float* const* impulses, bool keepState, bool useHostPools);
    void Reset();

    /// Any thread: the impulse transformed for this convolver's configuration, with its own transforms.
    /// impulses: outputCount pointers to length samples (none for length 0).
    std::unique_ptr<PreparedImpulse> PrepareImpulse(uint32_t length, const float* const* impulses) const;
    /// Audio thread, no allocation or release: the prepared impulse takes effect exactly as `SetImpulse`
    /// with the same samples would, and `prepared` is left holding the one it replaced. Constant time for
    /// a freshly prepared impulse; one given back again clears the stream in place when it must.
    void InstallPrepared(PreparedImpulse& prepared, bool keepState) noexcept;

    /// outputs[j][i] receives input i convolved with impulse j; an output may be its input's buffer.
    void ProcessMatrix(uint32_t frames, const float* const* inputs, float* const* const* outputs);
    /// Impulse 0 only: outputs[i] receives input i convolved with it.
    void Process(uint32_t frames, const float* const* inputs, float* const* outputs);
    void ProcessInPlace(uint32_t frames, float* const* channels);
    /// `ProcessInPlace` of this convolver's one input on `channel` and of `twin`'s on `twinChannel`, side by
    /// side: a transform of the twin's input that reads the same samples as this one's did at the same step
    /// takes this one's spectrum instead of being worked out again (as where both are fed one signal). Each
    /// output is the same bit for bit as the convolver's own `ProcessInPlace` would give. Convolvers whose
    /// plans or positions differ, or that have not been made ready with `ReserveTwinSharing`, are each
    /// processed on their own.
    void ProcessInPlaceWithTwin(PartConvNoLock& twin, uint32_t frames, float* channel, float* twinChannel);
    /// Sets aside the spectra that a step of `ProcessInPlaceWithTwin` keeps for the twin. Allocates; where the
    /// convolver is built.
    void ReserveTwinSharing();

    /// On (the default), the delay line's products of older input blocks are summed a share at a time
    /// as the next block of the largest size fills, so that the call completing that block does only its
    /// own block's product and the two transforms. Off, every product waits for that call. The output is
    /// the same bit for bit either way: each sum is taken in the same order; only the call it lands in
    /// moves.
    void SetSpreadsDelayLine(bool spread) noexcept { spreadsDelayLine_ = spread; }

    /// The output of the next `frames` input samples will not be read: the work whose sums land only on
    /// those samples is left out, while everything that reaches past them, and the stream's state, is made
    /// as in full. What the calls write out meanwhile is unspecified. Twins are given the same count.
    void SetUnheard(uint32_t frames) noexcept { unheard_ = frames; }
    /// A stream that `missed` samples of input never reached comes to stand, for every output from then
    /// on, as if it had taken them all, once it is given the latest `CatchUpFrames(missed)` of them (cut
    /// into calls as they came, and unheard): all of them when that is few enough, else the samples that
    /// any later output depends on, rounded up so that every partition keeps its phase.
    uint32_t CatchUpFrames(uint64_t missed) const noexcept;
    /// The most that `CatchUpFrames` asks for with the present impulse.
    uint32_t MostCatchUpFrames() const noexcept { return DependenceFrames() + levelSizes_.back() - 1; }
    /// How many of the latest input samples any output from now on depends on, through the stream's state.
    uint32_t DependenceFrames() const noexcept;

    uint32_t GetImpulseLength() const noexcept { return impulseLength_; }
    uint32_t GetInputCount() const noexcept { return inputCount_; }
    uint32_t GetMaxOrder() const noexcept { return maxOrder_; }
    const std::vector<uint32_t>& GetPartitionSizes() const noexcept { return partitionSizes_; }

private:
    struct Transform {
        IPP::FFTState_Float* state = nullptr;
        uint8_t* work = nullptr;
    };

    uint32_t countPartitions(uint32_t length) const noexcept;
    /// The partition sizes, the levels of doubling sizes, where each partition's spectrum sits and
    /// where each delay-line slot sits, for an impulse of `length`.
    void layOut(uint32_t length, std::vector<uint32_t>& sizes, std::vector<uint32_t>& levels,
        std::vector<uint32_t>& offsets, std::vector<uint32_t>& slots, uint32_t& slotCount) const;
    /// The floats a buffer of spectra for that layout takes, with the line it may start into.
    static size_t spectraFloats(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) noexcept;
    /// The floats from one delay-line slot to the next: a spectrum of the largest size, to whole lines.
    uint32_t slotStride() const noexcept;
    void plan();
    void loadImpulse(const float* const* impulses, bool useHostPools);
    template <typename TransformOf>
    void transformPartitions(uint32_t length, const float* const* impulses, const std::vector<uint32_t>& sizes,
        const std::vector<uint32_t>& offsets, std::vector<std::vector<float>>& spectra, float* time,
        TransformOf&& transformOf) const;
    const Transform& transformFor(uint32_t partitionSize) const noexcept;
    void processAll(uint32_t frames, const float* const* inputs, float* const* const* outputs, uint32_t impulses);
    /// The samples the next chunk may take, at most `left`.
    uint32_t nextChunk(uint32_t left) const noexcept;
    /// One chunk: the first partition, the later ones whose blocks it completes, and the delay line's share.
    void step(uint32_t chunk, uint32_t readOffset, const float* const* inputs, float* const* const* outputs);
    /// Whether `twin` takes each chunk and each partition's block exactly where this one does.
    bool pairsWith(const PartConvNoLock& twin) const noexcept;
    /// The spectrum of `time`, a transform of the `count` input samples at `source`, for the step's
    /// transform `site` (0 the first partition, 1 + level a later level): taken from the leading twin where
    /// its transform at the site read the same samples, else worked out into this one's own memory for the
    /// site (noted for the twin when this one leads). Null outside twin processing: the caller transforms.
    const float* siteSpectrum(
        uint32_t site, const float* time, const float* source, uint32_t count, const Transform& fft) noexcept;
    /// The leading twin's spectrum for `site` when its transform there read the same `count` samples as
    /// `source` holds; else null.
    const float* leadersSpectrum(uint32_t site, const float* source, uint32_t count) const noexcept;
    void processChunk(uint32_t chunk, uint32_t readOffset, const float* const* inputs, float* const* const* outputs);
    void runLevel(uint32_t level);
    void runDelayLine(uint32_t level);
    /// Adds every older block's product to the delay line's sums, bin by bin, up to bin `bins`.
    void sumOlderSlots(uint32_t bins) noexcept;
    /// Forgets the delay line's partial sums: their spectra or their inputs changed.
    void restartOlderSlots() noexcept;
    /// The output sums of an input and impulse: a ring of `accumulatorLength()` floats whose output
    /// position 0 is at `accumulatorStart_`.
    float* accumulator(uint32_t input, uint32_t output) noexcept
    {
        return outputAccumulators_[input * outputCount_ + output].data();
    }
    uint32_t accumulatorLength() const noexcept { return 2 * largestSize_; }

    ProcessingFFTPool* fftPool_ = nullptr;
    bool hostTransforms_ = false;
    std::unique_ptr<Util::FFTPool> localFFTPool_;
    std::vector<int32_t> fftSizes_;
    std::vector<Transform> transforms_;

    uint32_t impulseLength_ = 0;
    uint32_t capacityLength_ = 0;
    uint32_t inputCount_ = 0;
    uint32_t outputCount_ = 0;
    uint32_t minOrder_ = 0;
    uint32_t maxOrder_ = 0;
    std::vector<uint32_t> partitionSizes_;
    uint32_t firstSize_ = 0;
    uint32_t largestSize_ = 0;

    /// The work buffers, in one aligned allocation: the signal and spectrum of any partition's
    /// transform, and the first partition's own signal, whose samples past `firstTimeWritten_` stay zero
    /// from one chunk to the next, so that a chunk clears only what a longer one before it left.
    std::vector<float> work_;
    float* time_ = nullptr;
    float* spectrum_ = nullptr;
    float* firstTime_ = nullptr;
    uint32_t firstTimeWritten_ = 0;
    std::vector<std::vector<float>> inputHistory_;
    std::vector<std::vector<float>> outputAccumulators_;
    std::vector<uint32_t> levelSizes_;
    std::vector<uint32_t> levelPositions_;
    uint32_t inputPosition_ = 0;
    std::vector<std::vector<float>> impulseSpectra_;
    std::vector<std::vector<float>> delayLines_;
    std::vector<std::vector<float>> delayLineAccumulators_;
    std::vector<uint32_t> partitionOffsets_;
    std::vector<uint32_t> slotOffsets_;
    uint32_t slotCount_ = 0;
    uint32_t outputPosition_ = 0;
    /// Where in each output ring the current first-size block begins: a multiple of the first size.
    uint32_t accumulatorStart_ = 0;
    uint32_t delayLineIndex_ = 0;
    bool spreadsDelayLine_ = true;
    /// How many bins of the sums already hold every older block's product for the delay line's next
    /// run, for how many impulses they were taken, and the input position they were started at.
    uint32_t olderBinsSummed_ = 0;
    uint32_t olderSlotsOutputs_ = 0;
    uint32_t olderSlotsFrom_ = 0;
    /// Impulses that the running call convolves with: all of them, or only the first.
    uint32_t activeOutputs_ = 0;
    /// Samples of output from the present input position on that nobody reads (`SetUnheard`).
    uint32_t unheard_ = 0;

    /// Twin processing: each site's spectrum of the step (the delay line's lies in its slot), where it came
    /// from in the input history and how many samples it read; this one leads the step, or follows `leader_`.
    std::vector<float> siteSpectra_;
    std::vector<const float*> siteSources_;
    std::vector<const float*> siteResults_;
    std::vector<uint32_t> siteCounts_;
    bool leading_ = false;
    const PartConvNoLock* leader_ = nullptr;
};

} // namespace DSP
