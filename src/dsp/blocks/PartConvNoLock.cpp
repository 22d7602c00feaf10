#include "dsp/blocks/PartConvNoLock.h"

#include "base/String.h"
#include "dsp/blocks/FFT.h"
#include "dsp/blocks/FFTPool.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cstring>

namespace DSP {
namespace {

uint32_t log2Of(uint32_t powerOfTwo) noexcept
{
    uint32_t order = 0;
    while ((1u << order) < powerOfTwo)
        ++order;
    return order;
}

// The work buffers start on a cache line, as the transforms' own arrays do, so that the transforms run
// on them in place.
constexpr size_t kWorkAlignmentFloats = 16;
// Interleaved complex bins in a cache line.
constexpr uint32_t kBinsPerLine = uint32_t(kWorkAlignmentFloats / 2);

size_t alignedFloats(size_t floats) noexcept
{
    return (floats + kWorkAlignmentFloats - 1) / kWorkAlignmentFloats * kWorkAlignmentFloats;
}

// The spectra and the delay line are laid out from the first cache line inside their buffers, each
// partition and slot on a line of its own, so that a share of the delay line's sums reads whole lines and
// the transforms write the slots in place. The buffers hold a line more than the layout for that.
template <typename Floats> auto alignedStart(Floats& buffer) noexcept -> decltype(buffer.data())
{
    const auto misalignment = reinterpret_cast<uintptr_t>(buffer.data()) % (kWorkAlignmentFloats * sizeof(float));
    return buffer.data() + (misalignment ? kWorkAlignmentFloats - misalignment / sizeof(float) : 0);
}

} // namespace

PartConvNoLock::PartConvNoLock(uint32_t capacityLength, uint32_t inputCount, uint32_t outputCount, uint32_t minOrder,
    uint32_t maxOrder, ProcessingMemoryPool* memoryPool, ProcessingFFTPool* fftPool, bool useHostPools)
    : fftPool_(fftPool)
    , hostTransforms_(useHostPools && fftPool)
    , localFFTPool_(std::make_unique<Util::FFTPool>(String("PartConvNoLockLocalFFTPool")))
    , capacityLength_(capacityLength)
    , inputCount_(inputCount)
    , outputCount_(outputCount)
    , minOrder_(minOrder)
    , maxOrder_(std::max(minOrder, maxOrder))
{
    firstSize_ = 1u << minOrder_;
    largestSize_ = 1u << maxOrder_;
    for (uint32_t order = minOrder_; order <= maxOrder_; ++order)
        fftSizes_.push_back(int32_t(2u << order));

    const size_t partitions = countPartitions(capacityLength);
    const size_t slotFloats = slotStride() + kWorkAlignmentFloats;
    partitionSizes_.reserve(partitions);
    partitionOffsets_.reserve(partitions);
    slotOffsets_.reserve(partitions);
    levelSizes_.reserve(partitions);
    levelPositions_.reserve(partitions);
    impulseSpectra_.resize(outputCount_);
    for (auto& spectra : impulseSpectra_)
        spectra.reserve(slotStride() * partitions + kWorkAlignmentFloats);
    inputHistory_.resize(inputCount_);
    delayLines_.resize(inputCount_);
    for (uint32_t i = 0; i < inputCount_; ++i) {
        inputHistory_[i].reserve(largestSize_);
        delayLines_[i].reserve(slotStride() * partitions + kWorkAlignmentFloats);
    }
    outputAccumulators_.resize(size_t{inputCount_} * outputCount_);
    delayLineAccumulators_.resize(size_t{inputCount_} * outputCount_);
    for (auto& acc : outputAccumulators_)
        acc.reserve(2 * size_t{largestSize_});
    for (auto& acc : delayLineAccumulators_)
        acc.reserve(slotFloats);
    const size_t timeFloats = alignedFloats(2 * size_t{largestSize_});
    const size_t spectrumFloats = slotStride();
    work_.assign(kWorkAlignmentFloats + timeFloats + spectrumFloats + 2 * size_t{firstSize_}, 0.0f);
    const auto misalignment = reinterpret_cast<uintptr_t>(work_.data()) % (kWorkAlignmentFloats * sizeof(float));
    time_ = work_.data() + (misalignment ? kWorkAlignmentFloats - misalignment / sizeof(float) : 0);
    spectrum_ = time_ + timeFloats;
    firstTime_ = spectrum_ + spectrumFloats;

    for (int32_t size : fftSizes_) {
        const uint32_t order = log2Of(uint32_t(size));
        Transform transform;
        if (hostTransforms_) {
            fftPool_->PrepareFFT(order);
            transform = {fftPool_->GetFFT(order), fftPool_->GetFFTWorkBuffer()};
        } else {
            localFFTPool_->Prepare(order);
            transform = {localFFTPool_->Get(order), localFFTPool_->GetWorkBuffer()};
        }
        transforms_.push_back(transform);
    }

    const float unit = 1.0f;
    std::vector<const float*> units(outputCount_, &unit);
    SetImpulse(1, units.data(), false, useHostPools);
}

PartConvNoLock::~PartConvNoLock() = default;

uint32_t PartConvNoLock::countPartitions(uint32_t length) const noexcept
{
    uint32_t count = 1;
    uint64_t covered = firstSize_;
    uint32_t order = minOrder_;
    while (covered < length) {
        ++count;
        covered += 1u << order;
        if (order < maxOrder_ && covered < length)
            ++order;
    }
    return count;
}

uint32_t PartConvNoLock::DependenceFrames() const noexcept
{
    // A first-size chunk adds a transform's length (twice its block) from where it starts. A level's block
    // adds twice its size from the call that completes it, and reads the block of its size before; the
    // delay line's run reads every slot as well.
    uint32_t frames = 2 * firstSize_;
    if (partitionSizes_.size() >= 2)
        for (const uint32_t size : levelSizes_)
            frames = std::max(frames, size < largestSize_ ? 3 * size : (slotCount_ + 2) * size);
    return frames;
}

uint32_t PartConvNoLock::CatchUpFrames(uint64_t missed) const noexcept
{
    const uint32_t needed = DependenceFrames();
    if (missed <= needed)
        return uint32_t(missed);
    // The partitions' blocks line up again after whole multiples of the history's length.
    return needed + uint32_t((missed - needed) % levelSizes_.back());
}

const PartConvNoLock::Transform& PartConvNoLock::transformFor(uint32_t partitionSize) const noexcept
{
    return transforms_[log2Of(partitionSize) - minOrder_];
}

void PartConvNoLock::layOut(uint32_t length, std::vector<uint32_t>& sizes, std::vector<uint32_t>& levels,
    std::vector<uint32_t>& offsets, std::vector<uint32_t>& slots, uint32_t& slotCount) const
{
    sizes.assign(1, firstSize_);
    uint64_t covered = firstSize_;
    uint32_t order = minOrder_;
    uint32_t doublings = 0;
    slotCount = 0;
    while (covered < length) {
        sizes.push_back(1u << order);
        if (order == maxOrder_)
            ++slotCount;
        covered += 1u << order;
        if (order < maxOrder_ && covered < length) {
            ++order;
            ++doublings;
        }
    }

    levels.clear();
    for (uint32_t k = 0; k <= doublings; ++k)
        levels.push_back(firstSize_ << k);

    offsets.clear();
    uint32_t total = 0;
    for (uint32_t size : sizes) {
        offsets.push_back(total);
        total += uint32_t(alignedFloats(2 * size + 2));
    }

    slots.clear();
    for (uint32_t k = 0; k < slotCount; ++k)
        slots.push_back(k * slotStride());
}

size_t PartConvNoLock::spectraFloats(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& sizes) noexcept
{
    return offsets.back() + alignedFloats(2 * size_t{sizes.back()} + 2) + kWorkAlignmentFloats;
}

uint32_t PartConvNoLock::slotStride() const noexcept { return uint32_t(alignedFloats(2 * size_t{largestSize_} + 2)); }

void PartConvNoLock::plan()
{
    layOut(impulseLength_, partitionSizes_, levelSizes_, partitionOffsets_, slotOffsets_, slotCount_);
    levelPositions_.assign(levelSizes_.size(), 0);

    const uint32_t historyLength = levelSizes_.back();
    for (auto& history : inputHistory_)
        history.assign(historyLength, 0.0f);
    for (auto& acc : outputAccumulators_)
        acc.assign(accumulatorLength(), 0.0f);
    accumulatorStart_ = 0;

    const size_t total = spectraFloats(partitionOffsets_, partitionSizes_);
    for (auto& spectra : impulseSpectra_)
        spectra.assign(total, 0.0f);

    for (auto& line : delayLines_)
        line.assign(size_t{slotCount_} * slotStride() + kWorkAlignmentFloats, 0.0f);
    for (auto& acc : delayLineAccumulators_)
        acc.assign(slotStride() + kWorkAlignmentFloats, 0.0f);
    delayLineIndex_ = 0;
    olderBinsSummed_ = 0;
    olderSlotsFrom_ = 0;
}

template <typename TransformOf>
void PartConvNoLock::transformPartitions(uint32_t length, const float* const* impulses,
    const std::vector<uint32_t>& sizes, const std::vector<uint32_t>& offsets, std::vector<std::vector<float>>& spectra,
    float* time, TransformOf&& transformOf) const
{
    const uint32_t largestUsed = *std::max_element(sizes.begin(), sizes.end());
    uint32_t offset = 0;
    for (size_t p = 0; p < sizes.size(); ++p) {
        const uint32_t size = sizes[p];
        const Transform fft = transformOf(log2Of(2 * size));
        const uint32_t count = offset < length ? std::min(size, length - offset) : 0;
        for (uint32_t j = 0; j < outputCount_; ++j) {
            IPP::Zero32(2 * largestUsed, time);
            if (count > 0)
                IPP::Copy32(count, impulses[j] + offset, time);
            IPP::FFTForwardFloat(time, alignedStart(spectra[j]) + offsets[p], fft.state, fft.work);
        }
        offset += size;
    }
}

void PartConvNoLock::loadImpulse(const float* const* impulses, bool useHostPools)
{
    std::unique_ptr<Util::FFTPool> temporary;
    if (!(useHostPools && fftPool_)) {
        temporary = std::make_unique<Util::FFTPool>(String("TempPartConvFFTPool"));
        for (uint32_t size : partitionSizes_)
            temporary->Prepare(log2Of(2 * size));
    }

    transformPartitions(impulseLength_, impulses, partitionSizes_, partitionOffsets_, impulseSpectra_, time_,
        [&](uint32_t order) -> Transform {
            if (temporary)
                return {temporary->Get(order), temporary->GetWorkBuffer()};
            return {fftPool_->GetFFT(order), fftPool_->GetFFTWorkBuffer()};
        });
}

void PartConvNoLock::SetImpulse(uint32_t length, const float* const* impulses, bool keepState, bool useHostPools)
{
    if (length != impulseLength_) {
        impulseLength_ = length;
        plan();
        loadImpulse(impulses, useHostPools);
        Reset();
        return;
    }
    loadImpulse(impulses, useHostPools);
    if (!keepState)
        Reset();
    else
        restartOlderSlots();
}

std::unique_ptr<PartConvNoLock::PreparedImpulse> PartConvNoLock::PrepareImpulse(
    uint32_t length, const float* const* impulses) const
{
    auto prepared = std::make_unique<PreparedImpulse>();
    PreparedImpulse& p = *prepared;
    p.length = length;
    // Sized for the capacity, as the convolver's own buffers are, so that a later SetImpulse of up to
    // that length still finds its memory in place.
    const size_t partitions = std::max(countPartitions(capacityLength_), countPartitions(length));
    p.partitionSizes.reserve(partitions);
    p.partitionOffsets.reserve(partitions);
    p.slotOffsets.reserve(partitions);
    p.levelSizes.reserve(partitions);
    p.levelPositions.reserve(partitions);
    layOut(length, p.partitionSizes, p.levelSizes, p.partitionOffsets, p.slotOffsets, p.slotCount);
    p.levelPositions.assign(p.levelSizes.size(), 0);

    const size_t slotFloats = slotStride() + kWorkAlignmentFloats;
    const size_t historyLength = p.levelSizes.back();
    const size_t total = spectraFloats(p.partitionOffsets, p.partitionSizes);
    const size_t capacity = slotStride() * partitions + kWorkAlignmentFloats;
    const auto buffers = [](size_t count, size_t floats, size_t capacity) {
        std::vector<std::vector<float>> made(count);
        for (auto& buffer : made) {
            buffer.reserve(std::max(floats, capacity));
            buffer.assign(floats, 0.0f);
        }
        return made;
    };
    p.impulseSpectra = buffers(outputCount_, total, capacity);
    p.inputHistory = buffers(inputCount_, historyLength, largestSize_);
    p.outputAccumulators = buffers(size_t{inputCount_} * outputCount_, 2 * size_t{largestSize_}, 0);
    p.delayLines = buffers(inputCount_, size_t{p.slotCount} * slotStride() + kWorkAlignmentFloats, capacity);
    p.delayLineAccumulators = buffers(size_t{inputCount_} * outputCount_, slotFloats, 0);

    // Transforms of its own: the convolver's may be in use on the audio thread meanwhile.
    Util::FFTPool transforms(String("PartConvNoLockPrepareFFTPool"));
    std::vector<float> time(2 * size_t{largestSize_});
    transformPartitions(length, impulses, p.partitionSizes, p.partitionOffsets, p.impulseSpectra, time.data(),
        [&](uint32_t order) -> Transform {
            return {transforms.Get(order), transforms.GetWorkBuffer()};
        });
    return prepared;
}

void PartConvNoLock::InstallPrepared(PreparedImpulse& prepared, bool keepState) noexcept
{
    impulseSpectra_.swap(prepared.impulseSpectra);
    const bool replan = prepared.length != impulseLength_;
    std::swap(impulseLength_, prepared.length);
    if (!replan && keepState) {
        restartOlderSlots();
        return;
    }
    // A new plan, or a cleared stream: the prepared buffers are already cleared and sized for it.
    partitionSizes_.swap(prepared.partitionSizes);
    partitionOffsets_.swap(prepared.partitionOffsets);
    slotOffsets_.swap(prepared.slotOffsets);
    levelSizes_.swap(prepared.levelSizes);
    levelPositions_.swap(prepared.levelPositions);
    std::swap(slotCount_, prepared.slotCount);
    inputHistory_.swap(prepared.inputHistory);
    outputAccumulators_.swap(prepared.outputAccumulators);
    delayLines_.swap(prepared.delayLines);
    delayLineAccumulators_.swap(prepared.delayLineAccumulators);
    inputPosition_ = 0;
    outputPosition_ = 0;
    accumulatorStart_ = 0;
    delayLineIndex_ = 0;
    olderBinsSummed_ = 0;
    olderSlotsFrom_ = 0;
    if (!prepared.streamCleared)
        Reset();
    prepared.streamCleared = false;
}

void PartConvNoLock::Reset()
{
    for (auto& history : inputHistory_)
        std::fill(history.begin(), history.end(), 0.0f);
    for (auto& acc : outputAccumulators_)
        std::fill(acc.begin(), acc.end(), 0.0f);
    if (slotCount_ > 0) {
        for (auto& line : delayLines_)
            std::fill(line.begin(), line.end(), 0.0f);
        for (auto& acc : delayLineAccumulators_)
            std::fill(acc.begin(), acc.end(), 0.0f);
    }
    inputPosition_ = 0;
    outputPosition_ = 0;
    accumulatorStart_ = 0;
    delayLineIndex_ = 0;
    olderBinsSummed_ = 0;
    olderSlotsFrom_ = 0;
    std::fill(levelPositions_.begin(), levelPositions_.end(), 0u);
}

void PartConvNoLock::ProcessMatrix(uint32_t frames, const float* const* inputs, float* const* const* outputs)
{
    processAll(frames, inputs, outputs, outputCount_);
}

void PartConvNoLock::processAll(
    uint32_t frames, const float* const* inputs, float* const* const* outputs, uint32_t impulses)
{
    if (frames == 0)
        return;
    activeOutputs_ = std::min(impulses, outputCount_);

    for (uint32_t readOffset = 0; readOffset < frames;) {
        const uint32_t chunk = nextChunk(frames - readOffset);
        step(chunk, readOffset, inputs, outputs);
        readOffset += chunk;
    }
}

uint32_t PartConvNoLock::nextChunk(uint32_t left) const noexcept
{
    // A chunk never crosses a block boundary of the first partition.
    uint32_t chunk = std::min(left, firstSize_ - outputPosition_);
    if (levelPositions_[0] <= inputPosition_)
        chunk = std::min(chunk, levelPositions_[0] + firstSize_ - inputPosition_);
    return chunk;
}

void PartConvNoLock::step(uint32_t chunk, uint32_t readOffset, const float* const* inputs, float* const* const* outputs)
{
    const uint32_t historyLength = levelSizes_.back();
    if (leading_)
        std::fill(siteResults_.begin(), siteResults_.end(), nullptr);
    processChunk(chunk, readOffset, inputs, outputs);
    unheard_ -= std::min(unheard_, chunk);

    outputPosition_ += chunk;
    inputPosition_ += chunk;
    if (outputPosition_ >= firstSize_) {
        // The block just given out is cleared to take the sums that run on past the ring's end; the ring
        // turns rather than its contents moving down.
        for (auto& acc : outputAccumulators_)
            IPP::Zero32(firstSize_, acc.data() + accumulatorStart_);
        accumulatorStart_ = (accumulatorStart_ + firstSize_) % accumulatorLength();
        outputPosition_ -= firstSize_;
        // A later partition's block fills only as a first-size block does: every size is a multiple
        // of the first, each level's position a multiple of its size, and the input and output
        // positions move together from a common start.
        if (partitionSizes_.size() >= 2) {
            for (uint32_t level = 0; level < levelSizes_.size(); ++level) {
                if (levelSizes_[level] < largestSize_)
                    runLevel(level);
                else if (slotCount_ > 0)
                    runDelayLine(level);
            }
        }
    }
    if (inputPosition_ >= historyLength)
        inputPosition_ -= historyLength;
    // The older blocks' share so far, in proportion to the input that has come since the sums were
    // started: all of them one first-size block before the delay line runs, which leaves the call that
    // completes the largest block (and runs every smaller level's transforms too) the newest block's
    // product alone.
    // A share is left out while the delay line's next run adds only to unheard output, which it does
    // when that much is unheard: the run comes within a largest block and adds two.
    if (spreadsDelayLine_ && slotCount_ > 1 && unheard_ < 3 * largestSize_) {
        const uint32_t span = historyLength > firstSize_ ? historyLength - firstSize_ : historyLength;
        if (olderSlotsFrom_ < span) {
            const uint32_t came = std::min(inputPosition_, span) - std::min(inputPosition_, olderSlotsFrom_);
            // A share is a run of bins of every older block, ending on a whole line of each but the last.
            const uint32_t bins = largestSize_ + 1;
            auto due = uint32_t(uint64_t{bins} * came / (span - olderSlotsFrom_));
            if (due < bins)
                due -= due % kBinsPerLine;
            // Most chunks bring no new share: the call is made only when there is one to sum, or sums
            // taken for another set of impulses to forget.
            if (due > olderBinsSummed_ || olderSlotsOutputs_ != activeOutputs_)
                sumOlderSlots(due);
        }
    }
}

void PartConvNoLock::ReserveTwinSharing()
{
    const size_t sites = 2 + size_t{maxOrder_ - minOrder_};
    siteSpectra_.assign(sites * (2 * size_t{largestSize_} + 2), 0.0f);
    siteSources_.assign(sites, nullptr);
    siteResults_.assign(sites, nullptr);
    siteCounts_.assign(sites, 0);
}

bool PartConvNoLock::pairsWith(const PartConvNoLock& twin) const noexcept
{
    return &twin != this && inputCount_ == 1 && twin.inputCount_ == 1 && !siteSpectra_.empty()
        && !twin.siteSpectra_.empty() && firstSize_ == twin.firstSize_ && largestSize_ == twin.largestSize_
        && impulseLength_ == twin.impulseLength_ && partitionSizes_ == twin.partitionSizes_
        && levelSizes_ == twin.levelSizes_ && levelPositions_ == twin.levelPositions_
        && inputPosition_ == twin.inputPosition_ && outputPosition_ == twin.outputPosition_
        && siteResults_.size() >= levelSizes_.size() + 1;
}

void PartConvNoLock::ProcessInPlaceWithTwin(PartConvNoLock& twin, uint32_t frames, float* channel, float* twinChannel)
{
    if (frames == 0)
        return;
    if (!pairsWith(twin)) {
        ProcessInPlace(frames, &channel);
        twin.ProcessInPlace(frames, &twinChannel);
        return;
    }
    activeOutputs_ = std::min(1u, outputCount_);
    twin.activeOutputs_ = std::min(1u, twin.outputCount_);
    const float* const input[1] = {channel};
    float* const output[1] = {channel};
    float* const* const outputs[1] = {output};
    const float* const twinInput[1] = {twinChannel};
    float* const twinOutput[1] = {twinChannel};
    float* const* const twinOutputs[1] = {twinOutput};
    // Both take the same chunks: their positions are the same, and each chunk moves them alike.
    for (uint32_t readOffset = 0; readOffset < frames;) {
        const uint32_t chunk = nextChunk(frames - readOffset);
        leading_ = true;
        step(chunk, readOffset, input, outputs);
        leading_ = false;
        twin.leader_ = this;
        twin.step(chunk, readOffset, twinInput, twinOutputs);
        twin.leader_ = nullptr;
        readOffset += chunk;
    }
}

const float* PartConvNoLock::leadersSpectrum(uint32_t site, const float* source, uint32_t count) const noexcept
{
    const PartConvNoLock& lead = *leader_;
    if (site >= lead.siteResults_.size() || lead.siteResults_[site] == nullptr || lead.siteCounts_[site] != count)
        return nullptr;
    return std::memcmp(lead.siteSources_[site], source, size_t{count} * sizeof(float)) == 0 ? lead.siteResults_[site]
                                                                                            : nullptr;
}

const float* PartConvNoLock::siteSpectrum(
    uint32_t site, const float* time, const float* source, uint32_t count, const Transform& fft) noexcept
{
    if (leader_)
        return leadersSpectrum(site, source, count);
    if (!leading_)
        return nullptr;
    float* into = siteSpectra_.data() + size_t{site} * (2 * size_t{largestSize_} + 2);
    IPP::FFTForwardFloat(time, into, fft.state, fft.work);
    siteSources_[site] = source;
    siteCounts_[site] = count;
    siteResults_[site] = into;
    return into;
}

void PartConvNoLock::processChunk(
    uint32_t chunk, uint32_t readOffset, const float* const* inputs, float* const* const* outputs)
{
    const size_t bytes = size_t{chunk} * sizeof(float);
    // Every input is in the history before any output is written: an output may be its input's buffer.
    for (uint32_t i = 0; i < inputCount_; ++i)
        std::memcpy(inputHistory_[i].data() + inputPosition_, inputs[i] + readOffset, bytes);

    const Transform& fft = transforms_[0];
    float* const time = firstTime_;
    float* const spectrum = spectrum_;
    // The transform leaves its input as it was, so only what a longer chunk wrote is cleared, and an
    // input's chunk is copied in once for all its impulses.
    if (firstTimeWritten_ > chunk)
        IPP::Zero32(firstTimeWritten_ - chunk, time + chunk);
    firstTimeWritten_ = chunk;
    // Past chunk + first size - 1 the product is zero; only what fits the accumulator is added.
    const uint32_t added = std::min(2 * firstSize_, 2 * largestSize_ - outputPosition_);
    if (unheard_ >= added)
        return;
    for (uint32_t i = 0; i < inputCount_; ++i) {
        const float* source = inputHistory_[i].data() + inputPosition_;
        std::memcpy(time, source, bytes);
        // In twin processing the input's spectrum is worked out once, or taken from the leading twin.
        const float* shared = siteSpectrum(0, time, source, chunk, fft);
        for (uint32_t j = 0; j < activeOutputs_; ++j) {
            if (shared != nullptr) {
                IPP::MultiplyComplex(firstSize_ + 1, alignedStart(impulseSpectra_[j]), shared, spectrum);
            } else {
                IPP::FFTForwardFloat(time, spectrum, fft.state, fft.work);
                IPP::MultiplyComplexInPlace(firstSize_ + 1, alignedStart(impulseSpectra_[j]), spectrum);
            }
            // The chunk lies within one first-size block, and so within the ring; the sums past it may wrap.
            float* const ring = accumulator(i, j);
            const uint32_t at = (accumulatorStart_ + outputPosition_) % accumulatorLength();
            IPP::FFTInverseAddFloatToRing(spectrum, ring, accumulatorLength(), at, added, fft.state, fft.work);
            std::memcpy(outputs[j][i] + readOffset, ring + at, bytes);
        }
    }
}

void PartConvNoLock::runLevel(uint32_t level)
{
    float* const time = time_;
    float* const spectrum = spectrum_;
    const uint32_t size = levelSizes_[level];
    uint32_t& position = levelPositions_[level];
    if (inputPosition_ < position + size)
        return;
    const Transform& fft = transformFor(size);
    for (uint32_t i = 0; i < inputCount_ && unheard_ < 2 * size; ++i) {
        const float* source = inputHistory_[i].data() + position;
        const float* shared = nullptr;
        if (leader_ != nullptr) {
            shared = leadersSpectrum(1 + level, source, size);
        } else if (leading_) {
            IPP::Copy32(size, source, time);
            IPP::Zero32(size, time + size);
            shared = siteSpectrum(1 + level, time, source, size, fft);
        }
        for (uint32_t j = 0; j < activeOutputs_; ++j) {
            const float* partition = alignedStart(impulseSpectra_[j]) + partitionOffsets_[level + 1];
            if (shared != nullptr) {
                IPP::MultiplyComplex(size + 1, partition, shared, spectrum);
            } else {
                IPP::Copy32(size, source, time);
                IPP::Zero32(size, time + size);
                IPP::FFTForwardFloat(time, spectrum, fft.state, fft.work);
                IPP::MultiplyComplexInPlace(size + 1, partition, spectrum);
            }
            IPP::FFTInverseAddFloatToRing(
                spectrum, accumulator(i, j), accumulatorLength(), accumulatorStart_, 2 * size, fft.state, fft.work);
        }
    }
    position += size;
    if (position >= inputHistory_[0].size())
        position -= uint32_t(inputHistory_[0].size());
}

void PartConvNoLock::restartOlderSlots() noexcept
{
    // What is left is spread over the rest of the largest block.
    olderSlotsFrom_ = inputPosition_;
    if (olderBinsSummed_ == 0)
        return;
    for (auto& sum : delayLineAccumulators_)
        std::fill(sum.begin(), sum.end(), 0.0f);
    olderBinsSummed_ = 0;
}

void PartConvNoLock::sumOlderSlots(uint32_t bins) noexcept
{
    if (olderSlotsOutputs_ != activeOutputs_) {
        restartOlderSlots();
        olderSlotsOutputs_ = activeOutputs_;
    }
    if (bins <= olderBinsSummed_ || slotCount_ < 2)
        return;
    const uint32_t level = uint32_t(levelSizes_.size()) - 1;
    const uint32_t older = slotCount_ - 1;
    const size_t skipped = 2 * size_t{olderBinsSummed_};
    // A pass adds up to this many blocks' products to the sums, bin by bin, so that a sum is read and
    // written once a pass rather than once a block.
    constexpr uint32_t kSlotsPerPass = 32;
    const float* blocks[kSlotsPerPass];
    const float* partitions[kSlotsPerPass];
    for (uint32_t i = 0; i < inputCount_; ++i) {
        const float* line = alignedStart(delayLines_[i]) + skipped;
        for (uint32_t j = 0; j < activeOutputs_; ++j) {
            float* sum = alignedStart(delayLineAccumulators_[i * outputCount_ + j]) + skipped;
            const float* spectra = alignedStart(impulseSpectra_[j]) + skipped;
            // The oldest block meets the last partition, and each newer one the partition before it.
            for (uint32_t from = 0; from < older; from += kSlotsPerPass) {
                const uint32_t taken = std::min(kSlotsPerPass, older - from);
                for (uint32_t k = 0; k < taken; ++k) {
                    const uint32_t n = from + k;
                    blocks[k] = line + slotOffsets_[(delayLineIndex_ + n + 1) % slotCount_];
                    partitions[k] = spectra + partitionOffsets_[slotCount_ + level - n];
                }
                IPP::AddProductsComplex(bins - olderBinsSummed_, taken, blocks, partitions, sum);
            }
        }
    }
    olderBinsSummed_ = bins;
}

void PartConvNoLock::runDelayLine(uint32_t level)
{
    float* const time = time_;
    const uint32_t size = levelSizes_[level];
    if (inputPosition_ < levelPositions_[level] + size)
        return;
    const Transform& fft = transformFor(size);
    const uint32_t bins = size + 1;
    // Unheard, the run keeps only the newest block's spectrum for the runs to come.
    const bool heard = unheard_ < 2 * size;
    // Whatever of the older blocks' products earlier calls have not summed yet, in the same order.
    if (heard)
        sumOlderSlots(bins);
    const uint32_t newest = slotCount_ - 1;
    for (uint32_t i = 0; i < inputCount_; ++i) {
        float* line = alignedStart(delayLines_[i]);
        float* slot = line + slotOffsets_[delayLineIndex_];
        const float* source = inputHistory_[i].data() + levelPositions_[level];
        const float* shared = leader_ != nullptr ? leadersSpectrum(1 + level, source, size) : nullptr;
        if (shared != nullptr) {
            IPP::Copy32(2 * size + 2, shared, slot);
        } else {
            IPP::Copy32(size, source, time);
            IPP::Zero32(size, time + size);
            IPP::FFTForwardFloat(time, slot, fft.state, fft.work);
            if (leading_) {
                siteSources_[1 + level] = source;
                siteCounts_[1 + level] = size;
                siteResults_[1 + level] = slot;
            }
        }
        for (uint32_t j = 0; j < activeOutputs_; ++j) {
            float* sum = alignedStart(delayLineAccumulators_[i * outputCount_ + j]);
            const float* spectra = alignedStart(impulseSpectra_[j]);
            // The newest block meets the first partition of the largest size.
            if (heard) {
                IPP::AddProductComplex(bins, line + slotOffsets_[delayLineIndex_],
                    spectra + partitionOffsets_[slotCount_ + level - newest], sum);
                IPP::FFTInverseAddFloatToRing(
                    sum, accumulator(i, j), accumulatorLength(), accumulatorStart_, 2 * size, fft.state, fft.work);
            }
            IPP::Zero32(2 * size + 2, sum);
        }
    }
    olderBinsSummed_ = 0;
    olderSlotsFrom_ = 0;
    delayLineIndex_ = (delayLineIndex_ + 1) % slotCount_;
}

void PartConvNoLock::Process(uint32_t frames, const float* const* inputs, float* const* outputs)
{
    float* const* matrix[] = {outputs};
    processAll(frames, inputs, matrix, 1);
}

void PartConvNoLock::ProcessInPlace(uint32_t frames, float* const* channels) { Process(frames, channels, channels); }

} // namespace DSP
