#pragma once

#include "dsp/blocks/MultirateFIR.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace IPP {

/// Owns one multirate FIR filter with its taps, working memory and delay line. Made while configuring;
/// Process and Reset run on the processing thread without allocating (for separate input and output).
template <typename State, typename Sample> class MRFImpl {
public:
    MRFImpl(uint32_t up, uint32_t down, const Sample* taps, uint32_t tapCount, int32_t upPhase, int32_t downPhase)
        : up_(up)
        , down_(down)
        , tapCount_(tapCount)
        , upPhase_(upPhase)
        , downPhase_(downPhase)
        , taps_(taps, taps + tapCount)
        , work_(static_cast<size_t>(
              MRFGetBufferSize(static_cast<int>(tapCount), static_cast<int>(up), static_cast<int>(down))))
        , delay_((up + tapCount - 1) / (up ? up : 1), Sample{})
    {
        MRFInit(&state_, static_cast<int>(up_), static_cast<int>(down_), taps_.data(), static_cast<int>(tapCount_),
            delay_.data(), upPhase_, downPhase_);
    }
    MRFImpl(const MRFImpl&) = delete;
    MRFImpl& operator=(const MRFImpl&) = delete;
    virtual ~MRFImpl() { MRFFree(state_); }

    void Reset()
    {
        MRFReset(&state_, static_cast<int>(up_), static_cast<int>(down_), taps_.data(), static_cast<int>(tapCount_),
            upPhase_, downPhase_);
    }
    /// Each iteration consumes `down` inputs and produces `up` outputs.
    void Process(const Sample* src, Sample* dst, int iterations) { MRFProcess(src, dst, iterations, state_); }

private:
    uint32_t up_;
    uint32_t down_;
    uint32_t tapCount_;
    int32_t upPhase_;
    int32_t downPhase_;
    std::vector<Sample> taps_;
    std::vector<uint8_t> work_;
    std::vector<Sample> delay_;
    State* state_ = nullptr;
};

} // namespace IPP
