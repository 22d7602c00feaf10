#pragma once

#include "dsp/framework/DSPCommand.h"
#include "dsp/framework/Element.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

class ElementCommandFifo;
class ElementHost;
class OfflineRenderJob;
class Region;

/// The standard implementation every element derives from: environment, configuration,
/// children, the two command FIFOs, the per-lane block adapters and the bypass crossfader.
/// Derived elements override the `On...` hooks and `processInPlace`.
///
/// Threads: construction, `AddChild`, `EnableBypassFade`, `SetAudioConfiguration`,
/// `ProcessUICommands`, the state-change brackets and the parameter visitors run on the UI thread.
/// `ProcessBlock`/`ProcessLane` and the DSP parts of commands run on the audio thread, under the
/// host's processing lock. `Reset` and `ResetBuffers` take that lock themselves and may be called
/// from either thread.
class ElementImpl : public Element, public DSPCommandMailbox {
public:
    ElementImpl(ElementHost* host, String name, float sampleRate, ChannelConfig config, unsigned extraInputBuses = 0,
        unsigned extraOutputBuses = 0, unsigned lanes = 1);
    ~ElementImpl() override;

    String GetName() const override;
    void ProcessUICommands() override;
    unsigned GetNumChildren() const override;
    Element* GetChild(unsigned index) override;
    const Element* GetChild(unsigned index) const override;
    bool CanChangeAudioConfiguration() const override { return false; }
    void SetAudioConfiguration(float sampleRate, ChannelConfig config) override;
    float GetSampleRate() const override;
    ChannelConfig GetChannelConfig() const override;
    unsigned GetNumChannels() const override;
    unsigned GetLatency(ElementThreadID side) const override { return OnGetLatency(side); }
    unsigned GetMaxLatency() const override { return OnGetMaxLatency(); }
    unsigned WantsFullOfflineBlocks() const override { return OnWantsFullOfflineBlocks(); }
    void SetTag(int tag) override;
    int GetTag() const override;
    unsigned GetNumLanes() const final;
    unsigned GetParamVersion() const override { return 0; }
    void UpgradeParams(ElementParamData& data) override { }
    void BeginStateChange() override;
    void EndStateChange() override;
    bool HasExtraState() override { return false; }
    unsigned GetExtraBytesSize() const override { return 0; }
    void WriteDefaultExtraBytes(std::span<std::uint8_t> buffer) override { }
    unsigned GetDefaultExtraBytesSize() override;
    void WriteExtraBytes(std::span<std::uint8_t> buffer) override { }
    void ReadExtraBytes(std::span<const std::uint8_t> buffer) override { }
    ElementTimeRange GetRenderedRange() const override { return {}; }
    ElementTimeRange GetRequestedRange() const override { return {}; }
    void Reset() override;
    // Final, like the two block hooks below: a block of every element runs through here, and calls from a
    // known element type then go straight to the lane without a virtual hop.
    void ProcessBlock(unsigned frames, float* const* channels) final
    {
        if (plainBlocks_ ? !RunPlainBlock(frames, channels) : !steadyFades_ || !RunSteadyFadeBlock(frames, channels))
            ProcessLane(0, frames, channels);
    }
    void ProcessLane(unsigned lane, unsigned frames, float* const* channels) final;
    void PostCommand(DSPCommand* command) override;
    void CommandCancelled(DSPCommand* command) override { OnCommandCancelled(command); }
    bool IsActive(ElementThreadID side) const override { return true; }
    ElementProperties GetProperties() const override { return properties_; }
    ElementKeyedValues& GetKeyedValues() override { return keyedValues_; }
    using Element::GetKeyedValues;
    void EnableBypassFade(bool enable) override;
    void OnWetBlock(unsigned frames, float* const* channels) final { }
    void OnDryBlock(unsigned frames, float* const* channels) final { }
    void ForceReset() override;

    /// Scratch bytes one block takes from the host: the largest child's, the bypass fade's dry
    /// copy and pointer array (each rounded to 16 bytes), and the element's own.
    virtual unsigned GetScratchBytes() const;
    virtual void ResetBuffers();
    /// Saved parameters whose UI-side value differs from the default: floats, bools, and enum
    /// values as their labels.
    virtual void GetNonDefaultParams(
        std::map<String, float>& floats, std::map<String, bool>& bools, std::map<String, String>& labels);
    unsigned GetMaxBlockSize() const;

    ElementHost* GetHost() { return host_; }
    const ElementHost* GetHost() const { return host_; }
    /// Children are not owned: whoever adds one keeps it alive as long as this element.
    void AddChild(ElementImpl* child);
    const std::vector<Element*>& GetChildren() const;
    ElementImpl* GetParent() const;
    /// True while the bypass fade is enabled and the crossfader outputs the dry signal.
    bool IsBypassFadeOn() const;
    bool IsBypassFadeEnabled() const;
    /// Audio-thread drain of the Process FIFO, children first.
    void ProcessDSPCommands();
    /// What `ProcessBlock(0, nullptr)` does, the round that the host makes of every element before each
    /// block: the commands waiting in the element's tree run. The usual answer, that nothing has been
    /// posted anywhere since the tree was last seen empty, is found inline. Audio thread.
    void RunWaitingCommands()
    {
        if (processPushes_.load(std::memory_order_acquire) != pushesSeen_)
            ProcessLane(0, 0, nullptr);
    }
    /// The count of commands pushed for processing so far, into any element of any instance.
    static std::uint64_t PushCount() noexcept { return processPushes_.load(std::memory_order_acquire); }
    /// True when the element last saw every queue of its tree empty, or drained them, at this push count.
    bool HasSeenPushes(std::uint64_t count) const noexcept { return pushesSeen_ == count; }
    /// False makes every block take the paths that shortcuts for states at rest stand for, so that a test
    /// can hold one against the other. UI thread, while no block runs.
    void AllowRestShortcuts(bool allow);
    /// Whether the shortcuts for states at rest may be taken (see `AllowRestShortcuts`).
    bool RestShortcutsAllowed() const noexcept;

    /// Renders the job's region offline with this element, holding the processing lock throughout.
    /// Caller's thread. False when the region is missing or empty, the job is cancelled, or reading the
    /// source or writing the result fails.
    bool ProcessOffline(OfflineRenderJob& job);
    /// Splits the job's region into groups of nearby polygons and renders each.
    bool RenderRegionGroups(OfflineRenderJob& job);
    /// Renders one group, reporting progress from `progressFrom` to `progressTo`.
    bool RenderRegion(
        OfflineRenderJob& job, const Region& region, const String& label, float progressFrom, float progressTo);

    void SetTimeOffset(std::uint32_t offset) { timeOffset_ = offset; }
    std::uint32_t GetTimeOffset() const { return timeOffset_; }

protected:
    virtual unsigned OnGetLatency(ElementThreadID side) const { return 0; }
    virtual unsigned OnGetMaxLatency() const { return 0; }
    virtual void OnReset() { }
    virtual void processInPlace(unsigned int frames, float* const* channels) { }
    virtual void ProcessLaneBlock(unsigned lane, unsigned frames, float* const* channels);
    virtual void OnAudioConfigurationChanged() { }
    virtual float* const* GetExtraInputBuffers() { return nullptr; }
    virtual float* const* GetExtraOutputBuffers() { return nullptr; }
    virtual void OnHostNotification() { }
    /// False for an element whose output nobody uses: a fixed-size block adapter then delivers
    /// nothing back to the host buffers.
    virtual bool ModifiesAudio() const { return true; }
    virtual bool ResetFullyBetweenRegions() const { return true; }
    virtual void OnResetBuffers() { }
    /// Asked once per block; false skips the processing but not the commands or the bypass fade.
    virtual bool ShouldProcess() const { return true; }
    virtual bool SkipsCommandsInBlock() const { return false; }
    virtual void OnParamsUpdated(bool changed) { }
    virtual void OnUICommandsProcessed() { }
    /// After each drain of the Process FIFO; a block drains only when a command waits in the element's tree.
    virtual void OnDSPCommandsProcessed() { }
    virtual void OnCommandCancelled(DSPCommand* command) { }
    virtual void OnBeginStateChange() { }
    virtual void OnEndStateChange() { }
    /// Non-zero keeps every offline block at full length.
    virtual unsigned OnWantsFullOfflineBlocks() const { return 0; }
    virtual void GetOfflineSettings(unsigned& blockSize, bool& flag) const
    {
        blockSize = 32;
        flag = true;
    }
    virtual unsigned GetOwnScratchBytes() const { return 0; }

    /// Asks the host for this element's scratch memory.
    void ReserveScratchWithHost();
    /// Declares that the element writes nothing to its channels while its bypass fade rests on the dry
    /// signal, so that the dry copy may be left out then. Constructor only.
    void KeepsChannelsWhileBypassed();
    /// Declares more: that the element's processing does nothing at all while its bypass fade rests on the
    /// dry signal (it returns at once, reading, writing and keeping nothing), so that such blocks may leave
    /// it out. Constructor only.
    void IdlesWhileBypassed();
    /// Declares that whether the element is active on the audio side moves only between its blocks (through
    /// commands, resets and calls made while it does not process), never from within its own processing, so
    /// that a block may ask before processing what the full block asks after it. Constructor only.
    void SwitchesOnlyBetweenBlocks();

private:
    struct Impl;
    void ReportFinishedAndDelete(DSPCommand* command);
    static void PushForProcessing(ElementCommandFifo& fifo, DSPCommand* command);
    /// The block of an element whose bypass fade rests, when nothing is queued in its tree, the element stays
    /// as active as it was and the block fits the host's largest: all that the full block does, without the
    /// dry copy. Heard, the element processes its channels in place and its dry lines only take the block
    /// in, for no resting fade reads them; bypassed, an element that idles then is left out, and one that
    /// leaves its channels as they come processes them in place. False, having changed nothing the full
    /// block depends on, when the full block has to run.
    bool RunSteadyFadeBlock(unsigned frames, float* const* channels);
    /// The block of an element without a bypass fade or side buses that takes the host's blocks as they come,
    /// when nothing is queued in its tree and the block fits the host's largest: what the full block does for
    /// such an element, without the look at everything it does not have. False, having done nothing, when the
    /// full block has to run.
    bool RunPlainBlock(unsigned frames, float* const* channels);
    void RunOwnBlock(unsigned frames, float* const* channels);
    /// Works out `steadyFades_` and `plainBlocks_` again after anything they depend on changed.
    void NoteRestingPath();
    /// A block through the lane's block adapter, in chunks of at most the host's maximum block size.
    void processChunks(unsigned lane, unsigned frames, bool process, float* const* inputs, float* const* outputs);

    // Counts the commands pushed into any element's Process FIFO, in every instance. An element that has
    // seen its whole tree empty while the count stood at some value knows, as long as the count stays
    // there, that nothing has arrived since: the push publishes its command before it counts it.
    static inline std::atomic<std::uint64_t> processPushes_{0};
    // No count is ever this, so the first block looks at the queues.
    std::uint64_t pushesSeen_ = ~std::uint64_t{0};
    ElementHost* host_ = nullptr;
    std::uint32_t timeOffset_ = 0;
    // The element fades, has no side buses, takes the host's blocks as they come, allows the shortcuts and
    // either switches only between blocks or idles while bypassed without delaying its dry signal: a block
    // that finds its fade resting may then take the short way.
    bool steadyFades_ = false;
    // No bypass fade, no side buses, the host's blocks taken as they come.
    bool plainBlocks_ = false;
    std::unique_ptr<Impl> impl_;
};

} // namespace DSP
