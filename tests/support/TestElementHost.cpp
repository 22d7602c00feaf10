/*
 * Answers the calls elements make to their host and records them for a test to read afterwards.
 * Scratch memory is sized by ReserveScratch, then lent and returned through TakeScratch and
 * GiveBackScratch. The methods that take a record hand over what has gathered since the last call
 * and start it afresh; they build vectors, so they belong outside the block path.
 */
#include "TestElementHost.h"

#include <algorithm>
#include <limits>

namespace TestSupport {

// The lock is a member of this class and does not exist while the base constructor runs, so it is
// handed over here.
TestElementHost::TestElementHost() { ServeProcessingLock(&processingLock_); }
TestElementHost::~TestElementHost() = default;

void TestElementHost::CommandPosted(DSP::Element* element, DSP::DSPCommand* command)
{
    ++commandsPosted_;
    // The set holds each pair once: a command posted twice before it finishes counts as two posted
    // but one in flight.
    inFlight_.insert({element, command});
}

void TestElementHost::CommandFinished(DSP::Element* element, DSP::DSPCommand* command)
{
    ++commandsFinished_;
    inFlight_.erase({element, command});
}

void TestElementHost::SetSubBlockOffset(unsigned frames)
{
    subBlockOffset_ = frames;
    // Once the array is full, later offsets still take effect but are no longer recorded.
    if (offsetCount_ < offsets_.size())
        offsets_[offsetCount_++] = frames;
}

void TestElementHost::BeginParamGesture(const DSP::Element* element, const String& name)
{
    paramEvents_.push_back({Event::BeginGesture, element, name});
}

void TestElementHost::EndParamGesture(const DSP::Element* element, const String& name)
{
    paramEvents_.push_back({Event::EndGesture, element, name});
}

void TestElementHost::ParamChanged(const DSP::Element* element, const String& name)
{
    paramEvents_.push_back({Event::Changed, element, name});
}

void TestElementHost::ReserveScratch(unsigned bytes)
{
    // The reservation never shrinks: 256 bytes asked for after 1024 reserves 1024 again.
    reservedScratch_ = std::max(reservedScratch_, bytes);
    scratch_.Reserve(reservedScratch_);
}

void* TestElementHost::TakeScratch(unsigned bytes)
{
    void* block = scratch_.Allocate(bytes);
    // Only whole floats are filled: a 10-byte block gets two NaNs and its last two bytes stay as
    // they were.
    if (poisonScratch_ && block != nullptr)
        std::fill_n(static_cast<float*>(block), bytes / sizeof(float), std::numeric_limits<float>::quiet_NaN());
    if (scratchAddressCount_ < scratchAddresses_.size())
        scratchAddresses_[scratchAddressCount_++] = reinterpret_cast<std::uintptr_t>(block);
    return block;
}

void TestElementHost::GiveBackScratch(void* memory, unsigned bytes) { scratch_.Release(memory, bytes); }
unsigned TestElementHost::GetScratchBytesInUse() const { return scratch_.GetBytesInUse(); }

std::vector<std::uintptr_t> TestElementHost::TakeScratchAddresses()
{
    std::vector<std::uintptr_t> taken(scratchAddresses_.begin(), scratchAddresses_.begin() + scratchAddressCount_);
    scratchAddressCount_ = 0;
    return taken;
}

std::vector<unsigned> TestElementHost::TakeSubBlockOffsets()
{
    std::vector<unsigned> taken(offsets_.begin(), offsets_.begin() + offsetCount_);
    offsetCount_ = 0;
    return taken;
}

std::vector<TestElementHost::ParamEvent> TestElementHost::TakeParamEvents() { return std::exchange(paramEvents_, {}); }

} // namespace TestSupport
