#pragma once

#include "base/HistoryDelegate.h"
#include "base/Trackable.h"
#include "dsp/framework/ElementParam.h"
#include "plugin/HostTime.h"
#include "plugin/PluginCore.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginElementHost.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Context {
class ContextBase;
}
namespace DSP {
class BufferProfiler;
class DSPSetImpl;
class DSPCommand;
class Element;
class ParamSetBase;
class TransformBase;
} // namespace DSP
namespace UI {
class SimpleTimer;
}
namespace Util {
class ConfigFile;
class ConfigFileKey;
class Dictionary;
class DictionaryReader;
class FFTPool;
class ScratchAllocator;
class TaskQueue;
namespace Help {
struct PageEntry;
}

} // namespace Util
class PluginAnalytics;
class PluginUICodeToken;

/// One plug-in instance: what the adapter's `PluginCore` pointer really is, and the environment of its
/// DSP elements. It owns the transform (and through it the elements and the host-visible parameters),
/// cuts host blocks into sub-blocks, answers the host's parameter, state and editor requests, keeps the
/// latency the host is told, and runs deferred work on the main thread every timer tick.
///
/// Threads: every request runs with its context's section held (see PluginCore). Requests that hold
/// both sections take the processing section first. The element-host queries are answered on whichever
/// thread asks; inside a block that is the audio thread, where nothing here allocates.
class Plugin : public PluginCore, public Trackable, public Util::HistoryDelegate {
public:
    static constexpr std::uint32_t kActivityWindowMs = 2500;
    static constexpr std::uint32_t kReinstantiateMessage = 0x800523BB;
    static constexpr std::uint32_t kIgnoredCustomMessage = 0x8070a002;

    explicit Plugin(const PluginCore::CreationArguments& arguments);
    ~Plugin() override;

    /// Installs what opens editors, for every instance made afterwards; an empty maker means none.
    static void setEditorMaker(PluginEditor::Maker maker);

    /// Makes the watch over the reload list's files: it calls `changed` with a file's path, on the main thread,
    /// whenever that file changes, for as long as the returned object lives. The editor layer, which sits above
    /// the instance, installs it; without one the list is not watched.
    using FileWatchMaker
        = std::function<std::shared_ptr<void>(std::vector<String> paths, std::function<void(const String&)> changed)>;
    static void setFileWatchMaker(FileWatchMaker maker);

    DSP::TransformBase* getTransform() const { return transform_.get(); }
    /// What the instance's elements are built with and ask of their surroundings.
    DSP::ElementHost& getElementHost() { return elementHost_; }
    DSP::DSPSetImpl* getDSPSet() const;
    DSP::ParamSetBase* getParamSet() const;
    Util::ConfigFile& getSettings() const { return *settings_; }
    /// Stores the folder the user chose for presets under "PresetFolder" of the product settings. UI thread.
    void setPresetFolderSetting(const String& folder);
    /// The machine-side services; see HostEnvironment.
    String getLanguage() const;
    String getProductDataFolder() const;
    String getHelpFilePath() const;
    /// Opens the help file, at the page of `pages` (a table of `pageCount` entries) that `page` names when
    /// there is one. False when the file is missing, which an open editor also tells the user. Main thread.
    bool openHelp(checked_value<int> page, unsigned pageCount, const Util::Help::PageEntry* pages);
    float getSampleRate() const { return sampleRate_; }
    std::uint32_t getChannelConfig() const { return channelConfig_; }
    std::uint32_t getMainChannelCount() const override { return mainChannels_; }
    /// The channels of a configuration code, discrete layouts included.
    static std::uint32_t ChannelCountFor(std::uint32_t config);
    /// The definition's, read once at creation: every element asks for it in every block.
    std::uint32_t getMaxSubBlockSize() const { return maxSubBlockSize_; }
    bool isInitialized() const { return initialized_; }

    // ---- Latency (the host is told only when a reported value changes) ----
    void updateLatency(std::uint32_t context, bool notify);
    void requestLatencyUpdate(std::uint32_t context);
    void rebuildElementParamList();

    // ---- Block services for the elements and the transform ----
    std::uint64_t getSampleCount() const;
    /// One side bus of the current sub-block (at most 24 channels); empty outside a block.
    struct BusView {
        std::uint32_t channels = 0;
        std::uint32_t frames = 0;
        float* const* pointers = nullptr;
    };
    BusView getChannelBufferView(std::uint32_t bus) const;
    std::uint32_t getBusCount() const { return busCount_; }
    const HostTime& getHostTime() const { return hostTime_; }
    bool getBlockFlag1() const { return blockFlag1_; }
    bool getBlockFlag2() const { return blockFlag2_; }
    checked_value<std::int64_t> getHostTimeValue1() const { return hostTime_.getHostTimeValue1(); }
    checked_value<std::int64_t> getHostTimeValue2() const { return hostTime_.getHostTimeValue2(); }
    checked_value<std::int64_t> getHostTimeValue3() const { return hostTime_.getHostTimeValue3(); }
    checked_value<std::int64_t> getHostTimeValue4() const { return hostTime_.getHostTimeValue4(); }
    Util::TaskQueue* getTaskQueue() const { return taskQueue_.get(); }
    /// Times every host block for the console's profiler list; follows the instance's rate.
    DSP::BufferProfiler* getTimingMonitor() const { return timingMonitor_.get(); }

    // ---- Processing memory and transforms for the elements ----
    void reserveScratch(std::uint32_t bytes);
    void* allocateScratch(std::uint32_t bytes);
    /// Blocks go back with the size they were taken with, so the allocator can keep them aligned.
    void releaseScratch(void* memory, std::uint32_t bytes);
    std::uint32_t getScratchUsed() const;
    void prepareFFT(unsigned order);
    IPP::FFTState_Float* getFFT(unsigned order);
    std::uint8_t* getFFTWorkBuffer();

    // ---- Which thread may touch the processing side ----
    /// True while a process or event call runs, or the last one started less than kActivityWindowMs ago.
    bool isProcessingActive() const;
    Atomic::CriticalSection* getProcessingLock();
    bool hasConfigurationLock() const { return configurationLock_; }
    /// True while the instance is being built or rebuilt.
    bool isRestoring() const { return reconfigureGuard_; }
    /// False only on the thread that is inside a processing call right now.
    bool isOutsideProcessingCall() const;
    /// Whether the calling thread may do processing-side work without racing a block.
    bool canRunProcessingWork() const;
    /// Commands an element has posted and not yet seen finished; cancelled when the elements go away.
    void addPendingCommand(DSP::Element* element, DSP::DSPCommand* command);
    void removePendingCommand(DSP::Element* element, DSP::DSPCommand* command);

    // ---- Editor side ----
    bool hasEditorView() const;
    /// Whether an editor has a view, for readers off the main thread: the elements ask from the audio thread.
    bool isEditorViewOpen() const { return editorViewOpen_.load(std::memory_order_acquire); }
    /// The open editor, or null.
    PluginEditor* getEditor() const { return editor_.get(); }
    void requestEditorRefresh();
    void requestElementRefresh() { elementRefreshRequested_ = true; }
    /// Called at the end of every opening, whether or not an editor came of it; nothing here.
    virtual void onEditorOpened() { }
    /// True between blocks while audio still counts as running.
    bool isIdleBetweenBlocks() const;
    void clearEditorRefreshPending() { refreshPending_ = false; }
    /// True from a reconfiguration off the main thread until the next tick has rebuilt the editor.
    bool isEditorRebuildPending() const { return editorRebuildPending_.load(); }
    /// Operation 28's opening: the editor, placed as asked. False when none was made or one is open already.
    bool openEditor(const PluginEditor::Placement& placement, bool capture);
    /// Makes the editor and opens it, also when a rebuild reopens it. Main thread. False when none was made.
    bool instantiateUI(const PluginEditor::Placement& placement, bool capture);
    /// Hands the open editor an event for its main thread: a code and a 32-bit value. Without an editor
    /// nothing is posted. Any thread.
    void postEditorEvent(std::int32_t code, std::uint32_t value);
    void doDeferredWork();
    void rebuildUI();
    const std::shared_ptr<PluginUICodeToken>& getUICodeToken() const { return token_; }
    void requestReinstantiate();
    /// Stores a developer's resource folder (normalised; empty clears it) and re-arms the reload watch.
    void setResourceOverridePath(const String& path);
    /// Applies the stored override folder and reads its "reinstantiate.txt" into the watch list.
    void watchReinstantiateFile();
    /// The files whose change asks the host to re-create the instance; empty without an override.
    const std::vector<String>& getReinstantiateWatchList() const { return reinstantiateWatchList_; }
    /// The files a reload list names, joined to its folder: one per line, blank lines ignored.
    static std::vector<String> ParseReinstantiateList(const String& folder, std::span<const std::uint8_t> bytes);
    /// A hook asked before every host write of an automatable parameter; a result of 1 swallows the write.
    void setParamChangeHook(std::function<std::int32_t(std::uint32_t context, std::uint32_t index)> hook)
    {
        paramChangeHook_.swap(hook);
    }
    String getVersionString(bool multiLine) const;
    /// The instance's usage statistics; the editor's analytics commands reach them here.
    PluginAnalytics& getAnalytics() const { return *analytics_; }

    // ---- State ----
    String getHistoryFilePath() const;
    std::uint32_t getStateVersion() const;
    std::uint32_t getDefaultStateSize();
    Util::Dictionary buildState();
    Util::Dictionary buildDefaultState();
    /// The chunk a host would be given for this state text: header plus compressed text; 0 when
    /// compression fails.
    std::uint32_t getChunkSize(const std::string& text) const;
    /// The text as one zlib stream; nothing when zlib fails.
    std::optional<std::vector<std::uint8_t>> compressState(const std::string& text) const;

    // ---- PluginCore ----
    std::uint32_t getStateSize() override;
    bool getDefaultChunk(std::uint32_t size, void* chunk) override;
    bool getChunk(std::uint32_t size, void* chunk) override;
    bool setState(std::uint32_t size, const void* chunk, std::uint32_t stateVersion) override;
    bool loadElementState(std::uint32_t size, const void* chunk, float tolerance, bool& complete) override;
    void onParamBeginEdit(const DSP::Element* element, const String& name) override;
    void onParamEndEdit(const DSP::Element* element, const String& name) override;
    void onParamChanged(const DSP::Element* element, const String& name) override;
    void beforeHostCallback() override;
    void afterHostCallback() override;
    void initialize() override;
    void uninitialize() override;
    void takeRecordList(std::uint32_t* counter, std::uint32_t* capacityCode, std::uint32_t* entryCount, void* entries,
        std::uint64_t* creationStamp, std::uint64_t* editorStamp) override;
    std::int32_t getParamCount(TessalyCountBlock* block) override;
    std::int32_t getParamInfo(std::uint32_t count, TessalyParamInfo* records) override;
    std::int32_t getParamValue(std::uint32_t context, TessalyParamValueBlock* block) override;
    std::int32_t setParamValue(std::uint32_t context, TessalyParamValueBlock* block) override;
    std::int32_t getElementParamCount(TessalyCountBlock* block) override;
    std::int32_t getElementParamInfo(std::uint32_t count, TessalyElementParamInfo* records) override;
    std::int32_t getElementParamValue(std::uint32_t context, TessalyParamValueBlock* block) override;
    std::int32_t setElementParamValue(std::uint32_t context, TessalyParamValueBlock* block) override;
    std::int32_t countEditorWindows(TessalyEditorWindowsBlock* block) override;
    void setSampleRateAndChannelConfig(std::uint32_t context, float sampleRate, std::uint32_t channelConfig) override;
    void forceReconfigure() override;
    std::uint32_t getLatency(std::uint32_t context) override;
    std::uint32_t resetAndGetLatency(std::uint32_t context) override;
    void setActive(std::uint32_t context, bool active, bool keepsRunning) override;
    void onSettle() override;
    void process(std::uint32_t frames, float** channels, const TessalyTimeInfo* timeInfo, bool blockFlag1,
        bool blockFlag2, std::uint32_t busCount, float** const* busChannels,
        const std::uint32_t* busChannelCounts) override;
    void preProcess(std::uint32_t word, void* area) override;
    void postProcess() override;
    void processEvents(std::uint32_t count, const std::int32_t* messages, const std::int32_t* offsets) override;
    std::uint32_t transformRequest1(std::uint32_t word) override;
    void transformRequest2(float value) override;
    void transformRequest3() override;
    bool transformRequest4(std::uint32_t word1, std::uint32_t word2, std::uint32_t word3, void* pointer,
        void* areaBeforeFlag, std::uint8_t* flag, void* areaAfterResult) override;
    std::int32_t handleEditorCommand(TessalyEditorBlock* block) override;
    void closeEditor(bool saveSettings) override;
    void editorCommand2() override;
    void editorCommand3() override;
    void invalidateEditor() override;
    bool queryEditor() override;
    void* getEditorView() override;
    void setEditorViewOffset(std::int32_t x, std::int32_t y) override;
    void setEditorWindowRect(std::int32_t width, std::int32_t height) override;
    bool handleKeyEvent(TessalyKeyBlock* block) override;
    bool handleMouseEvent(TessalyMouseBlock* block) override;
    std::int32_t handleStateCommand(TessalyStateBlock* block) override;
    std::int32_t request34(TessalyWordBlock* block) override;
    std::int32_t request35(void* block) override;
    std::int32_t request36(void* block) override;
    std::int32_t handleCustomMessage(
        std::uint32_t context, std::uint32_t message, std::uint32_t value, void* pointer) override;
    bool applyTransformChunk(std::uint32_t size, const void* chunk) override;
    std::int32_t queryElements(TessalyElementQueryBlock* block) override;
    std::int32_t storeHostValue(TessalyWordBlock* block) override;

    // ---- Util::HistoryDelegate ----
    std::uint32_t historyStateSize() override { return getStateSize(); }
    std::uint32_t historyDefaultStateSize() override { return getDefaultStateSize(); }
    std::uint32_t historyStateVersion() override { return getStateVersion(); }
    bool historySaveState(std::uint32_t size, void* buffer) override { return getChunk(size, buffer); }
    bool historyLoadState(std::uint32_t size, const void* buffer, std::uint32_t version) override
    {
        return setState(size, buffer, version);
    }
    bool historySaveDefaultState(std::uint32_t size, void* buffer) override { return getDefaultChunk(size, buffer); }
    String historyFilePath() override { return getHistoryFilePath(); }
    void historyRefresh() override { requestEditorRefresh(); }

private:
    /// Stamps the start of a block for `isProcessingActive`. Processing thread.
    void noteBlockTime();
    /// At the first opening of an editor, tells the user that resources come from an override folder, if
    /// one is set. Main thread, inside the UI code token.
    void showResourceOverrideNotice();
    struct ElementParamEntry {
        std::uint32_t kind = 0;
        DSP::ElementParamHandle handle;
    };
    // Written by the processing calls, read by any thread's element-host queries: atomic, though the
    // answers are hints rather than synchronisation.
    struct ThreadMarker {
        std::atomic<pthread_t> thread{};
        std::atomic<bool> valid{false};
        bool is(pthread_t other) const;
        void set(pthread_t self)
        {
            thread = self;
            valid = true;
        }
    };

    void reconfigure(std::uint32_t config, bool force, float sampleRate);
    void refreshDSPSet();
    void saveElementConfigParams();
    /// Puts back the configuration parameters and the state a reconfiguration parked, if any.
    void restoreParkedState();
    void loadElementConfigParams();
    void markPendingCommandsDone();
    float readParamValue(const DSP::ElementParamHandle& handle, DSP::ElementThreadID side) const;
    void writeParamValue(std::uint32_t context, const DSP::ElementParamHandle& handle, float value);
    template <class Record>
    void describeParam(const String& name, const DSP::ElementParamHandle& handle, Record& record) const;
    String translate(const String& text) const;
    void notifyGesture(std::int32_t kind, const DSP::Element* element, const String& name);
    bool gesturesSuppressed() const;
    std::string writeStateText(const Util::Dictionary& state);
    // A fresh dictionary writer is made for each save (a writer keeps adding to its document), so the
    // save operations take only the caller's size and buffer.
    bool saveState(std::uint32_t size, void* buffer);
    bool saveDefaultState(std::uint32_t size, void* buffer);
    /// Fills the caller's buffer only when its size is exactly the chunk's.
    bool writeStateChunk(const std::string& text, std::uint32_t size, void* buffer);
    bool applyState(Util::DictionaryReader& reader, const std::string& text);
    /// Applies the element states a dictionary holds to the current elements.
    void applyOlderLayout(Util::Dictionary&& dictionary);
    /// The current layout: the element-state section and the context section, each when present.
    void applyStateDictionary(Util::Dictionary&& state);
    bool loadOlderState(std::uint32_t size, const char* text, std::uint32_t stateVersion);

    // Creation order; the destructor releases in reverse. The element host comes first: elements keep
    // pointers to it until the last of them is gone.
    PluginElementHost elementHost_{*this};
    bool capture_ = false;
    bool reconfigureGuard_ = true;
    bool initialized_ = false;
    std::unique_ptr<Util::ConfigFile> settings_;
    std::unique_ptr<Util::ConfigFile> makerSettings_;
    float sampleRate_ = 0.0f;
    std::uint32_t channelConfig_ = 0;
    std::uint32_t mainChannels_ = 0;
    // The main bus's pointer table that every sub-block hands the transform: the first `mainTableCount_`
    // entries are written for each sub-block, the rest stay null. Audio thread.
    std::array<float*, TESSALY_MAX_BUS_CHANNELS> mainTable_{};
    std::uint32_t mainTableCount_ = 0;
    bool delayCompensation_ = true;
    std::uint32_t latencyUI_ = 0;
    std::uint32_t latencyProcessing_ = 0;
    std::uint32_t rawLatencyUI_ = 0;
    std::uint32_t rawLatencyProcessing_ = 0;
    std::uint32_t frozenDelay_ = 0;
    bool frozenDelayValid_ = false;
    std::uint32_t latencyRequestUI_ = 0;
    std::uint32_t latencyRequestProcessing_ = 0;
    std::vector<std::pair<DSP::Element*, DSP::DSPCommand*>> pendingCommands_;
    std::uint32_t maxSubBlockSize_ = 0;
    std::unique_ptr<Util::ScratchAllocator> scratch_;
    std::unique_ptr<Util::FFTPool> fftPool_;
    std::unique_ptr<Util::TaskQueue> taskQueue_;
    std::unique_ptr<DSP::BufferProfiler> timingMonitor_; ///< times every host block
    const std::optional<int>* perfLogLevel_ = nullptr; ///< the scoped timers' level, read once per process
    std::unique_ptr<Util::DictionaryReader> dictionaryReader_;
    std::unique_ptr<Context::ContextBase> context_;
    std::vector<ElementParamEntry> elementParams_;

    // Block road.
    std::atomic<bool> inBlock_{false};
    /// Monotonic milliseconds at the start of the last block; 0 before the first one.
    std::atomic<std::uint64_t> lastBlockTimeMs_{0};
    ThreadMarker currentProcessingThread_;
    ThreadMarker lastProcessingThread_;
    bool configurationLock_ = false;
    bool reconfiguring_ = false;
    bool blockFlag1_ = false;
    bool blockFlag2_ = false;
    HostTime hostTime_;
    float* const* const* busPointers_ = nullptr;
    const std::uint32_t* busCounts_ = nullptr;
    std::uint32_t subBlockFrames_ = 0;
    std::uint32_t busCount_ = 0;
    std::uint32_t subBlockOffset_ = 0;
    bool hostConfigFlag_ = false;
    std::uint32_t hostConfigValue1_ = 0;
    std::uint32_t hostConfigValue2_ = 0;
    std::vector<std::uint64_t> recordList_;
    std::uint32_t recordCounter_ = 0;
    std::uint64_t creationStamp_ = 0;
    std::uint64_t editorStamp_ = 0;
    std::uint64_t hostValue_ = 0;
    bool hostValueSet_ = false;
    std::function<std::int32_t(std::uint32_t, std::uint32_t)> paramChangeHook_;

    // Deferred reconfiguration while an editor stays open off the main thread.
    std::atomic<bool> editorRebuildPending_{false};
    std::vector<std::uint8_t> pendingState_;
    std::uint32_t pendingStateVersion_ = 0;
    /// A chunk that a size request encoded, which the same thread's next save hands back as it is.
    struct MeasuredState {
        pthread_t thread;
        std::vector<std::uint8_t> chunk;
    };
    // One for each thread that asked: a host may save from two threads at once, and neither may take the
    // chunk the other's save was measured for. UI section.
    std::vector<MeasuredState> measuredStates_;
    std::vector<MeasuredState>::iterator measuredByThisThread();
    std::vector<std::shared_ptr<DSP::Element>> keepAlive_;

    std::unique_ptr<DSP::TransformBase> transform_;

    // Editor side.
    std::shared_ptr<PluginUICodeToken> token_;
    std::unique_ptr<UI::SimpleTimer> timer_;
    std::unique_ptr<PluginEditor> editor_;
    // Whether `editor_` has a view, for readers off the main thread: written only where `editor_` is.
    std::atomic<bool> editorViewOpen_{false};
    bool editorOpenedBefore_ = false; ///< the first opening's notices have been given
    bool refreshPending_ = false;
    std::atomic<bool> elementRefreshRequested_{false};
    std::unique_ptr<Util::ConfigFileKey> resourceOverrideKey_;
    std::vector<String> reinstantiateWatchList_;
    // Watches the list above; replaced whenever the list is read again.
    std::shared_ptr<void> reinstantiateWatch_;

    // Usage statistics; made last in construction, gone before the settings.
    std::unique_ptr<PluginAnalytics> analytics_;
};
