#include "dsp/blocks/PartConvNoLock.h"

#include "base/String.h"
#include "dsp/blocks/FFT.h"
#include "dsp/blocks/FFTPool.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <optional>

namespace DSP {
namespace {

uint32_t log2Of(uint32_t powerOfTwo) noexcept
{
    uint32_t order = 0;
    while ((1u << order) < powerOfTwo)
        ++order;
    return order;
}

// Scratch of one call: taken from the memory pool and given back, last first, when it goes.
class PoolScratch {
public:
    PoolScratch(ProcessingMemoryPool& pool, uint32_t timeFloats, uint32_t spectrumFloats)
        : pool_(pool), timeBytes_(timeFloats * sizeof(float)), spectrumBytes_(spectrumFloats * sizeof(float))
    {
        time = timeBytes_ ? static_cast<float*>(pool_.AllocateScratch(timeBytes_)) : nullptr;
        spectrum = spectrumBytes_ ? static_cast<float*>(pool_.AllocateScratch(spectrumBytes_)) : nullptr;
    }
    ~PoolScratch()
    {
        if (spectrum)
            pool_.FreeScratch(spectrum, spectrumBytes_);
        if (time)
            pool_.FreeScratch(time, timeBytes_);
    }
    PoolScratch(const PoolScratch&) = delete;
    PoolScratch& operator=(const PoolScratch&) = delete;

    float* time = nullptr;
    float* spectrum = nullptr;

private:
    ProcessingMemoryPool& pool_;
    uint32_t timeBytes_;
    uint32_t spectrumBytes_;
};

} // namespace

PartConvNoLock::PartConvNoLock(uint32_t capacityLength, uint32_t inputCount, uint32_t outputCount, uint32_t minOrder,
                               uint32_t maxOrder, ProcessingMemoryPool* memoryPool, ProcessingFFTPool* fftPool,
                               bool useHostPools)
    : memoryPool_(memoryPool), fftPool_(fftPool), hostTransforms_(useHostPools && fftPool),
      localFFTPool_(std::make_unique<Util::FFTPool>(String("PartConvNoLockLocalFFTPool"))), inputCount_(inputCount),
      outputCount_(outputCount), minOrder_(minOrder), maxOrder_(std::max(minOrder, maxOrder))
{
    firstSize_ = 1u << minOrder_;
    largestSize_ = 1u << maxOrder_;
    for (uint32_t order = minOrder_; order <= maxOrder_; ++order)
        fftSizes_.push_back(int32_t(2u << order));

    const size_t partitions = countPartitions(capacityLength);
    const size_t slotFloats = 2 * size_t{largestSize_} + 2;
    partitionSizes_.reserve(partitions);
    partitionOffsets_.reserve(partitions);
    slotOffsets_.reserve(partitions);
    levelSizes_.reserve(partitions);
    levelPositions_.reserve(partitions);
    impulseSpectra_.resize(outputCount_);
    for (auto& spectra : impulseSpectra_)
        spectra.reserve(slotFloats * partitions);
    inputHistory_.resize(inputCount_);
    delayLines_.resize(inputCount_);
    for (uint32_t i = 0; i < inputCount_; ++i) {
        inputHistory_[i].reserve(largestSize_);
        delayLines_[i].reserve(slotFloats * partitions);
    }
    outputAccumulators_.resize(size_t{inputCount_} * outputCount_);
    delayLineAccumulators_.resize(size_t{inputCount_} * outputCount_);
    for (auto& acc : outputAccumulators_)
        acc.reserve(2 * size_t{largestSize_});
    for (auto& acc : delayLineAccumulators_)
        acc.reserve(slotFloats);
    if (memoryPool_) {
        memoryPool_->ReserveScratch(GetScratchBytes());
    } else {
        localTime_.reserve(2 * size_t{largestSize_});
        localSpectrum_.reserve(slotFloats);
    }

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

const PartConvNoLock::Transform& PartConvNoLock::transformFor(uint32_t partitionSize) const noexcept
{
    return transforms_[log2Of(partitionSize) - minOrder_];
}

void PartConvNoLock::plan()
{
    partitionSizes_.assign(1, firstSize_);
    uint64_t covered = firstSize_;
    uint32_t order = minOrder_;
    uint32_t doublings = 0;
    slotCount_ = 0;
    while (covered < impulseLength_) {
        partitionSizes_.push_back(1u << order);
        if (order == maxOrder_)
            ++slotCount_;
        covered += 1u << order;
        if (order < maxOrder_ && covered < impulseLength_) {
            ++order;
            ++doublings;
        }
    }

    levelSizes_.clear();
    for (uint32_t k = 0; k <= doublings; ++k)
        levelSizes_.push_back(firstSize_ << k);
    levelPositions_.assign(levelSizes_.size(), 0);

    const uint32_t historyLength = firstSize_ << doublings;
    for (auto& history : inputHistory_)
        history.assign(historyLength, 0.0f);
    if (!memoryPool_) {
        localTime_.assign(2 * size_t{historyLength}, 0.0f);
        localSpectrum_.assign(2 * size_t{historyLength} + 2, 0.0f);
    }
    for (auto& acc : outputAccumulators_)
        acc.assign(2 * size_t{largestSize_}, 0.0f);

    partitionOffsets_.clear();
    uint32_t total = 0;
    for (uint32_t size : partitionSizes_) {
        partitionOffsets_.push_back(total);
        total += 2 * size + 2;
    }
    for (auto& spectra : impulseSpectra_)
        spectra.assign(total, 0.0f);

    const uint32_t slotFloats = 2 * largestSize_ + 2;
    slotOffsets_.clear();
    for (uint32_t k = 0; k < slotCount_; ++k)
        slotOffsets_.push_back(k * slotFloats);
    for (auto& line : delayLines_)
        line.assign(size_t{slotCount_} * slotFloats, 0.0f);
    for (auto& acc : delayLineAccumulators_)
        acc.assign(slotFloats, 0.0f);
    delayLineIndex_ = 0;
}

void PartConvNoLock::loadImpulse(const float* const* impulses, bool useHostPools)
{
    const uint32_t largestUsed = *std::max_element(partitionSizes_.begin(), partitionSizes_.end());
    const bool fromHost = useHostPools && memoryPool_ && fftPool_;

    std::optional<PoolScratch> pooled;
    std::vector<float> ownTime;
    float* time = nullptr;
    if (fromHost) {
        pooled.emplace(*memoryPool_, 2 * largestSize_, 0);
        time = pooled->time;
    } else if (memoryPool_) {
        ownTime.resize(2 * size_t{largestSize_});
        time = ownTime.data();
    } else {
        time = localTime_.data();
    }

    std::unique_ptr<Util::FFTPool> temporary;
    if (!(useHostPools && fftPool_)) {
        temporary = std::make_unique<Util::FFTPool>(String("TempPartConvFFTPool"));
        for (uint32_t size : partitionSizes_)
            temporary->Prepare(log2Of(2 * size));
    }

    uint32_t offset = 0;
    for (size_t p = 0; p < partitionSizes_.size(); ++p) {
        const uint32_t size = partitionSizes_[p];
        const uint32_t order = log2Of(2 * size);
        IPP::FFTState_Float* fft = temporary ? temporary->Get(order) : fftPool_->GetFFT(order);
        uint8_t* work = temporary ? temporary->GetWorkBuffer() : fftPool_->GetFFTWorkBuffer();
        const uint32_t count = offset < impulseLength_ ? std::min(size, impulseLength_ - offset) : 0;
        for (uint32_t j = 0; j < outputCount_; ++j) {
            IPP::Zero32(2 * largestUsed, time);
            IPP::Copy32(count, impulses[j] + offset, time);
            IPP::FFTForwardFloat(time, impulseSpectra_[j].data() + partitionOffsets_[p], fft, work);
        }
        offset += size;
    }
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
    delayLineIndex_ = 0;
    std::fill(levelPositions_.begin(), levelPositions_.end(), 0u);
}

void PartConvNoLock::ProcessMatrix(uint32_t frames, const float* const* inputs, float* const* const* outputs)
{
    processAll(frames, inputs, outputs, outputCount_);
}

void PartConvNoLock::processAll(uint32_t frames, const float* const* inputs, float* const* const* outputs,
                                uint32_t impulses)
{
    if (frames == 0)
        return;
    activeOutputs_ = std::min(impulses, outputCount_);
    std::optional<PoolScratch> scratch;
    float* time = localTime_.data();
    float* spectrum = localSpectrum_.data();
    if (memoryPool_) {
        scratch.emplace(*memoryPool_, 2 * largestSize_, 2 * largestSize_ + 2);
        time = scratch->time;
        spectrum = scratch->spectrum;
    }

    const uint32_t historyLength = levelSizes_.back();
    for (uint32_t readOffset = 0; readOffset < frames;) {
        // A chunk never crosses a block boundary of the first partition.
        uint32_t chunk = std::min(frames - readOffset, firstSize_ - outputPosition_);
        if (levelPositions_[0] <= inputPosition_)
            chunk = std::min(chunk, levelPositions_[0] + firstSize_ - inputPosition_);
        processChunk(chunk, readOffset, inputs, outputs, time, spectrum);

        outputPosition_ += chunk;
        inputPosition_ += chunk;
        if (outputPosition_ >= firstSize_) {
            for (auto& acc : outputAccumulators_) {
                IPP::Move32(uint32_t(acc.size()) - firstSize_, acc.data() + firstSize_, acc.data());
                IPP::Zero32(firstSize_, acc.data() + acc.size() - firstSize_);
            }
            outputPosition_ -= firstSize_;
        }
        if (partitionSizes_.size() >= 2) {
            for (uint32_t level = 0; level < levelSizes_.size(); ++level) {
                if (levelSizes_[level] < largestSize_)
                    runLevel(level, time, spectrum);
                else if (slotCount_ > 0)
                    runDelayLine(level, time);
            }
        }
        if (inputPosition_ >= historyLength)
            inputPosition_ -= historyLength;
        readOffset += chunk;
    }
}

void PartConvNoLock::processChunk(uint32_t chunk, uint32_t readOffset, const float* const* inputs,
                                  float* const* const* outputs, float* time, float* spectrum)
{
    for (uint32_t i = 0; i < inputCount_; ++i)
        IPP::Copy32(chunk, inputs[i] + readOffset, inputHistory_[i].data() + inputPosition_);

    const Transform& fft = transforms_[0];
    const uint32_t fftSize = 2 * firstSize_;
    for (uint32_t i = 0; i < inputCount_; ++i) {
        for (uint32_t j = 0; j < activeOutputs_; ++j) {
            IPP::Copy32(chunk, inputHistory_[i].data() + inputPosition_, time);
            IPP::Zero32(fftSize - chunk, time + chunk);
            IPP::FFTForwardFloat(time, spectrum, fft.state, fft.work);
            IPP::MultiplyComplexInPlace(firstSize_ + 1, impulseSpectra_[j].data(), spectrum);
            IPP::FFTInverseFloat(spectrum, time, fft.state, fft.work);
            // Past chunk + first size - 1 the product is zero; only what fits the accumulator is added.
            float* acc = accumulator(i, j);
            IPP::AddInPlace(std::min(fftSize, 2 * largestSize_ - outputPosition_), time, acc + outputPosition_);
            IPP::Copy32(chunk, acc + outputPosition_, outputs[j][i] + readOffset);
        }
    }
}

void PartConvNoLock::runLevel(uint32_t level, float* time, float* spectrum)
{
    const uint32_t size = levelSizes_[level];
    uint32_t& position = levelPositions_[level];
    if (inputPosition_ < position + size)
        return;
    const Transform& fft = transformFor(size);
    for (uint32_t i = 0; i < inputCount_; ++i) {
        for (uint32_t j = 0; j < activeOutputs_; ++j) {
            const float* partition = impulseSpectra_[j].data() + partitionOffsets_[level + 1];
            IPP::Copy32(size, inputHistory_[i].data() + position, time);
            IPP::Zero32(size, time + size);
            IPP::FFTForwardFloat(time, spectrum, fft.state, fft.work);
            IPP::MultiplyComplexInPlace(size + 1, partition, spectrum);
            IPP::FFTInverseFloat(spectrum, time, fft.state, fft.work);
            IPP::AddInPlace(2 * size, time, accumulator(i, j));
        }
    }
    position += size;
    if (position >= inputHistory_[0].size())
        position -= uint32_t(inputHistory_[0].size());
}

void PartConvNoLock::runDelayLine(uint32_t level, float* time)
{
    const uint32_t size = levelSizes_[level];
    if (inputPosition_ < levelPositions_[level] + size)
        return;
    const Transform& fft = transformFor(size);
    const uint32_t bins = size + 1;
    for (uint32_t i = 0; i < inputCount_; ++i) {
        float* line = delayLines_[i].data();
        IPP::Copy32(size, inputHistory_[i].data() + levelPositions_[level], time);
        IPP::Zero32(size, time + size);
        IPP::FFTForwardFloat(time, line + slotOffsets_[delayLineIndex_], fft.state, fft.work);
        for (uint32_t j = 0; j < activeOutputs_; ++j) {
            float* sum = delayLineAccumulators_[i * outputCount_ + j].data();
            const float* spectra = impulseSpectra_[j].data();
            // The newest block meets the first partition of the largest size, older ones the later ones.
            for (uint32_t n = 0; n < slotCount_; ++n) {
                const uint32_t slot = (delayLineIndex_ + n + 1) % slotCount_;
                const uint32_t partition = slotCount_ + level - n;
                IPP::AddProductComplex(bins, line + slotOffsets_[slot], spectra + partitionOffsets_[partition], sum);
            }
            IPP::FFTInverseFloat(sum, time, fft.state, fft.work);
            IPP::AddInPlace(2 * size, time, accumulator(i, j));
            IPP::Zero32(2 * size + 2, sum);
        }
    }
    delayLineIndex_ = (delayLineIndex_ + 1) % slotCount_;
}

void PartConvNoLock::Process(uint32_t frames, const float* const* inputs, float* const* outputs)
{
    float* const* matrix[] = {outputs};
    processAll(frames, inputs, matrix, 1);
}

void PartConvNoLock::ProcessInPlace(uint32_t frames, float* const* channels) { Process(frames, channels, channels); }

} // namespace DSP
