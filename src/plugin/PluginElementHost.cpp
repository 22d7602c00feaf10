/*
 * Answers what the DSP elements ask of their surroundings by passing each question to the owning
 * Plugin, its HostTime or its transform. The object keeps no state of its own beyond the reference
 * to the plugin, apart from the values that serve hands to the base class. Elements therefore see
 * the instance's current state at each call. Parameter edits and command notices travel the other
 * way, from an element to the plugin.
 */
#include "plugin/PluginElementHost.h"

#include "plugin/Plugin.h"
#include "plugin/TransformBase.h"

// Stores the three values in the base class, where elements read them without a call into the
// plugin. Call it again whenever one of them changes, since nothing here refreshes them.
void PluginElementHost::serve(
    unsigned maxBlockSize, Atomic::CriticalSection* processingLock, Util::ScratchAllocator* scratch)
{
    SetMaxBlockSize(maxBlockSize);
    ServeProcessingLock(processingLock);
    ServeScratchFrom(scratch);
}

void PluginElementHost::ReserveScratch(unsigned bytes) { plugin_.reserveScratch(bytes); }
void* PluginElementHost::TakeScratch(unsigned bytes) { return plugin_.allocateScratch(bytes); }
void PluginElementHost::GiveBackScratch(void* memory, unsigned bytes) { plugin_.releaseScratch(memory, bytes); }
unsigned PluginElementHost::GetScratchBytesInUse() const { return plugin_.getScratchUsed(); }
void PluginElementHost::PrepareFFT(unsigned order) { plugin_.prepareFFT(order); }
IPP::FFTState_Float* PluginElementHost::GetFFT(unsigned order) { return plugin_.getFFT(order); }
std::uint8_t* PluginElementHost::GetFFTWorkBuffer() { return plugin_.getFFTWorkBuffer(); }

bool PluginElementHost::IsAudioRunning() const { return plugin_.isProcessingActive(); }
bool PluginElementHost::GetBlockFlagA() const { return plugin_.getBlockFlag1(); }
bool PluginElementHost::GetBlockFlagB() const { return plugin_.getBlockFlag2(); }
void PluginElementHost::NotifyLatencyChanged(unsigned context) { plugin_.requestLatencyUpdate(context); }
bool PluginElementHost::IsReconfiguring() const { return plugin_.isRestoring(); }
bool PluginElementHost::IsNotProcessingThread() const { return plugin_.isOutsideProcessingCall(); }
bool PluginElementHost::IsDSPAccessAllowed() const { return plugin_.canRunProcessingWork(); }
bool PluginElementHost::IsChangingState() const { return plugin_.hasConfigurationLock(); }

// Adds the command to the plugin's pending ones. CommandFinished takes it off again with the same
// element and command, so the two calls must name the same pair.
void PluginElementHost::CommandPosted(DSP::Element* element, DSP::DSPCommand* command)
{
    plugin_.addPendingCommand(element, command);
}

void PluginElementHost::CommandFinished(DSP::Element* element, DSP::DSPCommand* command)
{
    plugin_.removePendingCommand(element, command);
}

// Makes the same request as writeParamValue does after a change on the processing side, where the
// refresh itself must not run.
void PluginElementHost::RequestDeferredRefresh() { plugin_.requestElementRefresh(); }
Util::TaskQueue* PluginElementHost::GetTaskQueue() { return plugin_.getTaskQueue(); }
std::int64_t PluginElementHost::GetBlockOffset() const { return std::int64_t(plugin_.getSampleCount()); }

// The offset lives in the transform. Without one it is dropped, and GetSubBlockOffset then answers
// 0.
void PluginElementHost::SetSubBlockOffset(unsigned frames)
{
    if (DSP::TransformBase* transform = plugin_.getTransform())
        transform->setBlockOffset(frames);
}

unsigned PluginElementHost::GetSubBlockOffset() const
{
    const DSP::TransformBase* transform = plugin_.getTransform();
    return transform ? transform->getBlockOffset() : 0;
}

// Elements ask from the audio thread; the editor itself belongs to the main thread.
bool PluginElementHost::HasEditor() const { return plugin_.isEditorViewOpen(); }

// Fills two independent pairs of value and validity. The position is copied even when it is
// invalid, so readers must check positionValid first.
void PluginElementHost::GetTransportFlagAndPosition(DSP::TransportFlagAndPosition& record) const
{
    const HostTime& time = plugin_.getHostTime();
    const checked_value<std::int64_t> position = time.getSamplePosition();
    record.position = position.m_val;
    record.positionValid = position.m_bValid;
    const checked_value<HostTime::PlayState> state = time.getPlayState();
    // With an unknown play state, record.value keeps whatever the caller had in it, and only
    // valueValid says not to use it.
    if (!state.m_bValid) {
        record.valueValid = false;
        return;
    }
    // Playing gives 1, and every other known state gives 0.
    record.value = state.m_val == HostTime::PlayState::Playing ? 1 : 0;
    record.valueValid = true;
}

checked_value<std::int64_t> PluginElementHost::GetSamplePosition() const
{
    return plugin_.getHostTime().getSamplePosition();
}

// The plugin decides whether the host hears of it: the gesture is dropped while settings are being
// restored, while no editor view is open, or when the parameter is not automatable.
void PluginElementHost::BeginParamGesture(const DSP::Element* element, const String& name)
{
    plugin_.onParamBeginEdit(element, name);
}

void PluginElementHost::EndParamGesture(const DSP::Element* element, const String& name)
{
    plugin_.onParamEndEdit(element, name);
}

// Unlike the two gesture ends, a change is also passed to the open editor and can reach the host
// without an editor view.
void PluginElementHost::ParamChanged(const DSP::Element* element, const String& name)
{
    plugin_.onParamChanged(element, name);
}

unsigned PluginElementHost::GetTransportState() const { return plugin_.getHostTime().getTransportState(); }
checked_value<double> PluginElementHost::GetTempo() const { return plugin_.getHostTime().getTempo(); }

// The flag and range are the host's loop: whether it is on, whether that is known, and its two
// ends, each end with its own validity.
void PluginElementHost::GetHostFlagAndRange(
    bool& looping, bool& loopingValid, checked_value<float>& loopStart, checked_value<float>& loopEnd) const
{
    plugin_.getHostTime().getLoopRange(looping, loopingValid, loopStart, loopEnd);
}

// The two counts are the host's time signature, so 6/8 arrives as 6 and 8, each with its own
// validity.
void PluginElementHost::GetHostCounts(checked_value<int>& numerator, checked_value<int>& denominator) const
{
    plugin_.getHostTime().getTimeSignature(numerator, denominator);
}

// These four values come from the plugin itself and not from the HostTime object that answers the
// tempo and loop queries.
checked_value<std::int64_t> PluginElementHost::GetHostTimeValue1() const { return plugin_.getHostTimeValue1(); }
checked_value<std::int64_t> PluginElementHost::GetHostTimeValue2() const { return plugin_.getHostTimeValue2(); }
checked_value<std::int64_t> PluginElementHost::GetHostTimeValue3() const { return plugin_.getHostTimeValue3(); }
checked_value<std::int64_t> PluginElementHost::GetHostTimeValue4() const { return plugin_.getHostTimeValue4(); }

// The sample rate is needed to turn musical distance into samples: at 120 beats per minute and
// 48000 Hz a beat lasts 24000 samples, so half a beat ahead is 12000.
checked_value<double> PluginElementHost::GetSamplesToNextBeat() const
{
    return plugin_.getHostTime().getSamplesToNextBeat(static_cast<double>(plugin_.getSampleRate()));
}
