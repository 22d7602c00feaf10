#pragma once

#include "base/CriticalSection.h"
#include "base/ScratchAllocator.h"
#include "dsp/blocks/FFTPool.h"
#include "dsp/framework/ElementHost.h"

#include <array>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

namespace TestSupport {

/// An element environment for tests: real scratch memory and a real processing lock, audio that
/// counts as running only when a test says so, and a record of everything elements tell it
/// (gestures, parameter changes, commands in flight, sub-block offsets). Offsets are recorded into
/// fixed storage so that the block path stays free of allocations.
class TestElementHost final : public DSP::ElementHost {
public:
    enum class Event { BeginGesture, Changed, EndGesture };
    struct ParamEvent {
        Event event;
        const DSP::Element* element;
        String name;
    };

    TestElementHost();
    ~TestElementHost() override;

    void SetAudioRunning(bool running) { audioRunning_ = running; }
    using DSP::ElementHost::SetMaxBlockSize;
    void SetHasEditor(bool hasEditor) { hasEditor_ = hasEditor; }
    /// Fills every scratch block with NaN when it is handed out, so a block read before it is written shows.
    void SetPoisonScratch(bool poison) { poisonScratch_ = poison; }
    /// The running frame count behind `GetBlockOffset`; tests advance it after each block they run.
    void SetProcessedFrames(std::int64_t frames) { processedFrames_ = frames; }
    void AddProcessedFrames(std::int64_t frames) { processedFrames_ += frames; }
    /// The host's transport position; invalid (no host time) unless set.
    void SetTransportPosition(checked_value<std::int64_t> position) { transportPosition_ = position; }
    checked_value<std::int64_t> GetSamplePosition() const override { return transportPosition_; }
    /// The tempo reported for the blocks that follow; unset (the default) means no host time.
    void SetTempo(checked_value<double> bpm) { tempo_ = bpm; }

    bool IsAudioRunning() const override { return audioRunning_; }
    void NotifyStructureChanged() override { }
    void NotifyLatencyChanged(unsigned context) override { ++latencyNotifications_; }
    bool IsReconfiguring() const override { return false; }
    bool IsNotProcessingThread() const override { return true; }
    bool IsDSPAccessAllowed() const override { return true; }
    bool IsChangingState() const override { return false; }
    void CommandPosted(DSP::Element* element, DSP::DSPCommand* command) override;
    void CommandFinished(DSP::Element* element, DSP::DSPCommand* command) override;
    Util::TaskQueue* GetTaskQueue() override { return nullptr; }
    std::int64_t GetBlockOffset() const override { return processedFrames_ + subBlockOffset_; }
    void SetSubBlockOffset(unsigned frames) override;
    unsigned GetSubBlockOffset() const override { return subBlockOffset_; }
    bool HasEditor() const override { return hasEditor_; }
    checked_value<double> GetTempo() const override { return tempo_; }
    void RequestDeferredRefresh() override { ++refreshRequests_; }
    void BeginParamGesture(const DSP::Element* element, const String& name) override;
    void EndParamGesture(const DSP::Element* element, const String& name) override;
    void ParamChanged(const DSP::Element* element, const String& name) override;

    void ReserveScratch(unsigned bytes) override;
    void* TakeScratch(unsigned bytes) override;
    void GiveBackScratch(void* memory, unsigned bytes) override;
    unsigned GetScratchBytesInUse() const override;

    void PrepareFFT(unsigned order) override { fftPool_.Prepare(order); }
    IPP::FFTState_Float* GetFFT(unsigned order) override { return fftPool_.Get(order); }
    std::uint8_t* GetFFTWorkBuffer() override { return fftPool_.GetWorkBuffer(); }

    /// The largest scratch request so far.
    unsigned GetReservedScratchBytes() const { return reservedScratch_; }
    /// Addresses handed out by `AllocateScratch` (through `TakeScratch`), in order (fixed storage; the first 64).
    std::vector<std::uintptr_t> TakeScratchAddresses();

    std::vector<unsigned> TakeSubBlockOffsets();
    std::vector<ParamEvent> TakeParamEvents();
    std::size_t GetCommandsPosted() const { return commandsPosted_; }
    std::size_t GetCommandsFinished() const { return commandsFinished_; }
    std::size_t GetCommandsInFlight() const { return inFlight_.size(); }
    unsigned GetLatencyNotifications() const { return latencyNotifications_; }
    unsigned GetRefreshRequests() const { return refreshRequests_; }

private:
    static constexpr std::size_t kRecordCapacity = 64;

    Atomic::CriticalSection processingLock_{String("TestElementHost Processing Lock")};
    Util::ScratchAllocator scratch_{String("PluginMemoryPool"), 0};
    Util::FFTPool fftPool_{String("TestElementHost FFT Pool")};
    unsigned reservedScratch_ = 0;
    bool poisonScratch_ = false;
    bool audioRunning_ = false;
    unsigned subBlockOffset_ = 0;
    std::array<unsigned, kRecordCapacity> offsets_{};
    std::size_t offsetCount_ = 0;
    std::array<std::uintptr_t, kRecordCapacity> scratchAddresses_{};
    std::size_t scratchAddressCount_ = 0;
    std::vector<ParamEvent> paramEvents_;
    std::size_t commandsPosted_ = 0;
    std::size_t commandsFinished_ = 0;
    std::set<std::pair<DSP::Element*, DSP::DSPCommand*>> inFlight_;
    unsigned latencyNotifications_ = 0;
    unsigned refreshRequests_ = 0;
    bool hasEditor_ = false;
    std::int64_t processedFrames_ = 0;
    checked_value<std::int64_t> transportPosition_;
    checked_value<double> tempo_;
};

} // namespace TestSupport
