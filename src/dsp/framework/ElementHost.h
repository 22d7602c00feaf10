#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "dsp/blocks/ProcessingPools.h"

#include <cstdint>
#include <memory>

namespace Atomic {
class CriticalSection;
}
namespace IPP {
struct FFTState_Float;
}
namespace Util {
class PoolAllocator;
class TaskQueue;
} // namespace Util

namespace DSP {

class Element;
class DSPCommand;

/// Transport flag and position as the host reported them for the current block.
struct TransportFlagAndPosition {
    unsigned value = 0;
    bool valueValid = false;
    std::int64_t position = 0;
    bool positionValid = false;
};

/// A pair of host time values; both 0 when the host gives none.
struct HostTimeRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

/// Everything an element may ask of its environment. The plug-in instance implements it for all
/// of its elements; the defaults here are what an environment without host time, without split
/// blocks and without deferred work answers.
///
/// Threads: scratch allocation, the processing lock, `IsAudioRunning`, the block-size and offset
/// queries, the FFT set-ups and the transport queries are called on the audio thread inside a
/// block and must neither wait for the UI thread nor allocate (beyond the scratch fallback).
/// `ReserveScratch` and the parameter gestures are called on the UI thread; `CommandPosted` and
/// `CommandFinished` on whichever thread posts or finishes a command.
class ElementHost : public ProcessingMemoryPool, public ProcessingFFTPool {
public:
    static constexpr unsigned kDefaultMaxBlockSize = 8192;

    ElementHost();
    ~ElementHost() override;
    ElementHost(const ElementHost&) = delete;
    ElementHost& operator=(const ElementHost&) = delete;

    /// True while a process or event call of the audio context runs, or the last one started less
    /// than 2500 ms ago. While false, posted commands run at once on the posting thread.
    virtual bool IsAudioRunning() const = 0;
    /// Held by the audio thread for each element's block; taken by reconfiguration, resets and
    /// commands that run at once. The host names it (`ServeProcessingLock`) before it builds an element:
    /// every element block asks for it, so the answer is a stored pointer rather than a call.
    Atomic::CriticalSection* GetProcessingLock() const { return processingLock_; }
    virtual bool GetBlockFlagA() const { return false; }
    virtual bool GetBlockFlagB() const { return false; }
    /// Sent by nobody in this system; part of the contract for hosts that track structure.
    virtual void NotifyStructureChanged() = 0;
    /// An element's latency changed in the given context.
    virtual void NotifyLatencyChanged(unsigned context) = 0;
    virtual bool IsReconfiguring() const = 0;
    virtual void NotifyStateDirty() { }
    virtual bool IsNotProcessingThread() const = 0;
    virtual bool IsDSPAccessAllowed() const = 0;
    virtual bool IsChangingState() const = 0;
    virtual void CommandPosted(Element* element, DSPCommand* command) = 0;
    /// Called just before the command is deleted.
    virtual void CommandFinished(Element* element, DSPCommand* command) = 0;
    /// Asks for the UI-side parameter pass (and the latency recomputation that comes with it) at
    /// the instance's next deferred work.
    virtual void RequestDeferredRefresh() { }
    virtual Util::TaskQueue* GetTaskQueue() = 0;
    /// The longest block any element is given; longer ones are split. Read by every element block, so it is
    /// a stored value that the host sets (`SetMaxBlockSize`) before it builds its elements.
    unsigned GetMaxBlockSize() const { return maxBlockSize_; }
    /// Frames processed since the instance started, up to the current sub-block, plus the current
    /// sub-block offset: a running 64-bit sample count for stamping results without host time.
    virtual std::int64_t GetBlockOffset() const { return 0; }
    virtual void SetSubBlockOffset(unsigned frames) { }
    virtual unsigned GetSubBlockOffset() const { return 0; }
    /// Sets the sub-block offset for the elements, leaving out the call when it would set 0 over a 0 that
    /// was set here last. Every element call starts from offset 0, dozens of times a block, and most find
    /// it there already. A host may put its offset back to 0 on its own between blocks, but never moves it
    /// away from 0 but through here, so a 0 set here last is still its offset. Audio thread only.
    void MoveSubBlockOffset(unsigned frames)
    {
        if (frames == 0 && offsetLeftAtZero_)
            return;
        offsetLeftAtZero_ = frames == 0;
        SetSubBlockOffset(frames);
    }
    virtual bool HasEditor() const = 0;
    virtual void GetTransportFlagAndPosition(TransportFlagAndPosition& record) const { }
    virtual checked_value<std::int64_t> GetSamplePosition() const { return {}; }
    virtual HostTimeRange GetHostTimeRange() const { return {}; }
    virtual void BeginParamGesture(const Element* element, const String& name) = 0;
    virtual void EndParamGesture(const Element* element, const String& name) = 0;
    virtual void ParamChanged(const Element* element, const String& name) = 0;
    /// 0 to 4; 0 without host time.
    virtual unsigned GetTransportState() const { return 0; }
    virtual checked_value<double> GetTempo() const { return {}; }
    /// Whether the host loops, and its loop's start and end.
    virtual void GetHostFlagAndRange(
        bool& looping, bool& loopingValid, checked_value<float>& loopStart, checked_value<float>& loopEnd) const
    {
        looping = false;
        loopingValid = false;
        loopStart = {};
        loopEnd = {};
    }
    /// The time signature's two parts, both valid or neither.
    virtual void GetHostCounts(checked_value<int>& numerator, checked_value<int>& denominator) const
    {
        numerator = {};
        denominator = {};
    }
    /// The four values of the host's time record that only the host gives a meaning; each is valid when the host
    /// says so.
    virtual checked_value<std::int64_t> GetHostTimeValue1() const { return {}; }
    virtual checked_value<std::int64_t> GetHostTimeValue2() const { return {}; }
    virtual checked_value<std::int64_t> GetHostTimeValue3() const { return {}; }
    virtual checked_value<double> GetSamplesToNextBeat() const { return {}; }
    virtual checked_value<std::int64_t> GetHostTimeValue4() const { return {}; }
    virtual checked_value<std::int32_t> GetTimeSignatureCode() const { return {}; }

    /// The arena elements may take temporary memory from between a saved position and a rewind.
    Util::PoolAllocator& GetPoolAllocator() { return *poolAllocator_; }

protected:
    void ServeProcessingLock(Atomic::CriticalSection* lock) noexcept { processingLock_ = lock; }
    void SetMaxBlockSize(unsigned frames) noexcept { maxBlockSize_ = frames; }

private:
    std::unique_ptr<Util::PoolAllocator> poolAllocator_;
    Atomic::CriticalSection* processingLock_ = nullptr;
    unsigned maxBlockSize_ = kDefaultMaxBlockSize;
    bool offsetLeftAtZero_ = false; // the first 0 is always passed on
};

} // namespace DSP
