#pragma once

#include "dsp/framework/ElementHost.h"

class Plugin;

/// The element host of one instance: what its elements ask of their surroundings, answered from the
/// instance's scratch and FFT pools, its host time, its processing-thread marks and its editor. A member
/// of `Plugin`, made before and gone after everything that elements can reach. Threads as in
/// DSP::ElementHost: inside a block the audio thread asks, and nothing here allocates or waits.
class PluginElementHost final : public DSP::ElementHost {
public:
    explicit PluginElementHost(Plugin& plugin)
        : plugin_(plugin)
    {
    }

    /// Names what every element block reads as stored values: the longest sub-block, the processing lock
    /// and the allocator that serves scratch (null stops serving from it). While no block runs.
    void serve(unsigned maxBlockSize, Atomic::CriticalSection* processingLock, Util::ScratchAllocator* scratch);

    void ReserveScratch(unsigned bytes) override;
    unsigned GetScratchBytesInUse() const override;
    void PrepareFFT(unsigned order) override;
    IPP::FFTState_Float* GetFFT(unsigned order) override;
    std::uint8_t* GetFFTWorkBuffer() override;

    bool IsAudioRunning() const override;
    bool GetBlockFlagA() const override;
    bool GetBlockFlagB() const override;
    void NotifyStructureChanged() override { }
    void NotifyLatencyChanged(unsigned context) override;
    bool IsReconfiguring() const override;
    bool IsNotProcessingThread() const override;
    bool IsDSPAccessAllowed() const override;
    bool IsChangingState() const override;
    void CommandPosted(DSP::Element* element, DSP::DSPCommand* command) override;
    void CommandFinished(DSP::Element* element, DSP::DSPCommand* command) override;
    void RequestDeferredRefresh() override;
    Util::TaskQueue* GetTaskQueue() override;
    std::int64_t GetBlockOffset() const override;
    void SetSubBlockOffset(unsigned frames) override;
    unsigned GetSubBlockOffset() const override;
    bool HasEditor() const override;
    void GetTransportFlagAndPosition(DSP::TransportFlagAndPosition& record) const override;
    checked_value<std::int64_t> GetSamplePosition() const override;
    void BeginParamGesture(const DSP::Element* element, const String& name) override;
    void EndParamGesture(const DSP::Element* element, const String& name) override;
    void ParamChanged(const DSP::Element* element, const String& name) override;
    unsigned GetTransportState() const override;
    checked_value<double> GetTempo() const override;
    void GetHostFlagAndRange(bool& looping, bool& loopingValid, checked_value<float>& loopStart,
        checked_value<float>& loopEnd) const override;
    void GetHostCounts(checked_value<int>& numerator, checked_value<int>& denominator) const override;
    checked_value<std::int64_t> GetHostTimeValue1() const override;
    checked_value<std::int64_t> GetHostTimeValue2() const override;
    checked_value<std::int64_t> GetHostTimeValue3() const override;
    checked_value<double> GetSamplesToNextBeat() const override;
    checked_value<std::int64_t> GetHostTimeValue4() const override;

protected:
    void* TakeScratch(unsigned bytes) override;
    void GiveBackScratch(void* memory, unsigned bytes) override;

private:
    Plugin& plugin_;
};
