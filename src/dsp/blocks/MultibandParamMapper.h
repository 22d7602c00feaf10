#pragma once

#include <cstdint>

namespace DSP {

/// Finds a per-band parameter: per-band parameters are stored parameter-major, all bands of the first
/// one, then all bands of the next, starting at the first per-band index.
class MultibandParamMapper {
public:
    MultibandParamMapper(int32_t bandCount, int32_t firstBandParam, int32_t extra = 0)
        : bandCount_(bandCount)
        , firstBandParam_(firstBandParam)
        , extra_(extra)
    {
    }

    int32_t GetParamIndex(int32_t band, int32_t param) const noexcept
    {
        return band + firstBandParam_ + (param - firstBandParam_) * bandCount_;
    }

    int32_t GetBandCount() const noexcept { return bandCount_; }
    int32_t GetFirstBandParam() const noexcept { return firstBandParam_; }
    int32_t GetExtra() const noexcept { return extra_; }

private:
    int32_t bandCount_ = 0;
    int32_t firstBandParam_ = 0;
    int32_t extra_ = 0;
};

} // namespace DSP
