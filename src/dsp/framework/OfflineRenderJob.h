#pragma once

#include "base/String.h"

#include <cstdint>
#include <memory>

namespace DSP {

class Region;

/// What an offline render of an element works on, supplied by whoever starts it: the source audio,
/// the selection and region, a place for the result, progress and cancellation. Called on the thread
/// that runs the render.
class OfflineRenderJob {
public:
    virtual ~OfflineRenderJob() = default;

    /// Frames of the source.
    virtual int64_t GetSourceLength() = 0;
    /// The selection as a start and a length; a length of 0 means there is nothing to render.
    virtual void GetSelection(int64_t& start, int64_t& length) = 0;
    virtual std::shared_ptr<Region> GetRegion() = 0;
    virtual void Configure(unsigned blockSize, bool flag) = 0;
    /// Fills one buffer per channel of the element with `frames` source frames from `position`.
    virtual bool ReadSource(int64_t position, uint32_t frames, float* const* channels) = 0;
    /// Takes `frames` rendered frames that belong at `position`.
    virtual bool WriteResult(int64_t position, uint32_t frames, const float* const* channels) = 0;
    virtual bool IsCancelled() = 0;
    /// Fraction done, 0 to 1.
    virtual void SetProgress(float fraction) = 0;
    virtual void SetStatus(const String& text) = 0;
};

} // namespace DSP
