#include "dsp/voice/ScaleHolder.h"

#include <limits>

ScaleHolder::ScaleHolder(uint32_t arenaBytes)
    : arena_(String("ScaleHolder Allocator"), arenaBytes)
{
    mark_ = arena_.GetPosition();
}

ScaleHolder::~ScaleHolder() { release(); }

void ScaleHolder::release() noexcept
{
    if (!scale_)
        return;
    // Destroying the scale runs its own destructor; rewinding gives its bytes back, including any block
    // it had to take from the heap.
    scale_.reset();
    arena_.SetPosition(mark_);
}

void ScaleHolder::setScale(uint32_t type, uint32_t root, const bool customNotes[12], float referenceHz)
{
    release();
    mark_ = arena_.GetPosition();
    constexpr uint32_t kLargest = uint32_t(std::numeric_limits<int32_t>::max());
    if (type > kLargest || root > kLargest)
        return;
    scale_ = MIDI::MusicalScale::Create(int32_t(type), int32_t(root), &arena_, customNotes, referenceHz);
    if (!scale_)
        arena_.SetPosition(mark_);
}
