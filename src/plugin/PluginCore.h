#pragma once

#include "TessalyPlugin.h"
#include "base/CheckedValue.h"
#include "base/String.h"
#include "plugin/ThreadController.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace DSP {
class Element;
}
class PluginDefinition;

/// The host-facing side of one instance: the object whose address the adapter holds and passes with every
/// request. It keeps what the adapter gave at creation (host callback and handle, resource path, location
/// text, format kind), the product's definition, a small cache of what the host said about itself, and the
/// instance's two locks. Its virtual operations are the instance side of the request protocol; `Plugin`
/// implements them. `dispatch` checks each request, takes the lock of its context and calls one of them.
///
/// Threads: each operation runs on the thread of its request, with the section of the request's context
/// held (see TessalyPlugin.h). The host callback senders may be called from any thread that holds the
/// section of the context they name.
class PluginCore {
public:
    /// The adapter's location text and its plug-in format kind, as operations 0 and 1 carry them.
    struct LocationRecord {
        char text[1024] = {};
        std::uint32_t formatKind = 0;
    };

    /// Everything operation 1 hands to the new instance.
    struct CreationArguments {
        TessalyHostCallback hostFunction = nullptr;
        void* hostHandle = nullptr;
        String resourcePath;
        LocationRecord location;
        float sampleRate = 44100.0f;
        std::uint32_t channelConfig = 0;
        bool capture = false;
    };

    /// The host callback as the instance sees it: (host operation, context, argument) -> host status.
    using HostCall = std::function<std::int32_t(std::int32_t operation, std::int32_t context, void* argument)>;

    PluginCore(
        TessalyHostCallback hostFunction, void* hostHandle, const String& resourcePath, const LocationRecord& location);
    virtual ~PluginCore();
    PluginCore(const PluginCore&) = delete;
    PluginCore& operator=(const PluginCore&) = delete;

    /// Whether the instance can run at `sampleRate`: the range of TessalyPlugin.h. Outside it the filter
    /// designs lose their footing and the buffers sized by the rate grow without bound.
    static bool IsUsableSampleRate(float sampleRate);

    /// Checks one request and carries it out; `instance` may be null for operations 0 and 1. No exception
    /// leaves it: one from the instance gives TESSALY_FAILED.
    static std::int32_t dispatch(
        std::int32_t version, std::int32_t operation, std::uint32_t context, PluginCore* instance, void* argument);

    /// Operation 0: fills the description record from the product's definition.
    static std::int32_t describePlugin(TessalyDescribeBlock* block);
    /// Writes every field of the description record that comes from `definition`.
    static void fillDescription(TessalyDescription& record, const PluginDefinition& definition);
    /// Operation 33: answers a definition query.
    std::int32_t handleDefinitionQuery(TessalyDefinitionQueryBlock* block) const;

    // ---- State chunks (operation 31) ----
    virtual std::uint32_t getStateSize() = 0;
    virtual bool getDefaultChunk(std::uint32_t size, void* chunk) = 0;
    /// Lets the transform prepare for saving, then writes the current state.
    virtual bool getChunk(std::uint32_t size, void* chunk) = 0;
    virtual bool setState(std::uint32_t size, const void* chunk, std::uint32_t stateVersion) = 0;
    /// Restores or compares only the element state; `complete` tells whether everything matched.
    virtual bool loadElementState(std::uint32_t size, const void* chunk, float tolerance, bool& complete);

    // ---- Parameter gestures, reported by the elements ----
    virtual void onParamBeginEdit(const DSP::Element* element, const String& name) = 0;
    virtual void onParamEndEdit(const DSP::Element* element, const String& name) = 0;
    virtual void onParamChanged(const DSP::Element* element, const String& name) = 0;

    /// Run around every host callback, so that the instance can step out of its UI code while the host runs.
    virtual void beforeHostCallback() { }
    virtual void afterHostCallback() { }

    // ---- Processing life (operations 2, 5, 6, 16 to 27) ----
    virtual void initialize() = 0;
    virtual void uninitialize() = 0;
    virtual void takeRecordList(std::uint32_t* counter, std::uint32_t* capacityCode, std::uint32_t* entryCount,
        void* entries, std::uint64_t* creationStamp, std::uint64_t* editorStamp)
        = 0;

    virtual std::int32_t getParamCount(TessalyCountBlock* block) = 0;
    virtual std::int32_t getParamInfo(std::uint32_t count, TessalyParamInfo* records) = 0;
    virtual std::int32_t getParamValue(std::uint32_t context, TessalyParamValueBlock* block) = 0;
    virtual std::int32_t setParamValue(std::uint32_t context, TessalyParamValueBlock* block) = 0;
    virtual std::int32_t getElementParamCount(TessalyCountBlock* block) = 0;
    virtual std::int32_t getElementParamInfo(std::uint32_t count, TessalyElementParamInfo* records) = 0;
    virtual std::int32_t getElementParamValue(std::uint32_t context, TessalyParamValueBlock* block) = 0;
    virtual std::int32_t setElementParamValue(std::uint32_t context, TessalyParamValueBlock* block) = 0;
    virtual std::int32_t countEditorWindows(TessalyEditorWindowsBlock* block) = 0;

    virtual void setSampleRateAndChannelConfig(std::uint32_t context, float sampleRate, std::uint32_t channelConfig)
        = 0;
    /// Rebuilds the processing for the stored rate and layout.
    virtual void forceReconfigure() = 0;
    virtual std::uint32_t getLatency(std::uint32_t context) = 0;
    virtual std::uint32_t resetAndGetLatency(std::uint32_t context) = 0;
    virtual void setActive(std::uint32_t context, bool active, bool keepsRunning) = 0;
    virtual void onSettle() = 0;

    /// One host block. `busChannels` and `busChannelCounts` are the block's tables of
    /// TESSALY_MAX_SIDE_BUSES entries, of which `busCount` are meant; `timeInfo` may be null.
    /// The block flags are the host's, held for the block (TessalyPlugin.h).
    virtual void process(std::uint32_t frames, float** channels, const TessalyTimeInfo* timeInfo, bool blockFlag1,
        bool blockFlag2, std::uint32_t busCount, float** const* busChannels, const std::uint32_t* busChannelCounts)
        = 0;
    virtual void preProcess(std::uint32_t word, void* area) { }
    virtual void postProcess() { }
    /// `messages` and `offsets` are parallel arrays of `count` entries (TessalyEventsBlock).
    virtual void processEvents(std::uint32_t count, const std::int32_t* messages, const std::int32_t* offsets) { }
    /// How many channel pointers a block's main bus must carry; 0 when the instance does not say.
    virtual std::uint32_t getMainChannelCount() const { return 0; }

    /// Operations 24 to 27, handed to the transform as they come (TessalyPlugin.h: no meaning of their own).
    virtual std::uint32_t transformRequest1(std::uint32_t word) = 0;
    virtual void transformRequest2(float value) = 0;
    virtual void transformRequest3() = 0;
    virtual bool transformRequest4(std::uint32_t word1, std::uint32_t word2, std::uint32_t word3, void* pointer,
        void* areaBeforeFlag, std::uint8_t* flag, void* areaAfterResult)
        = 0;

    // ---- Editor (operations 28 to 30) ----
    /// Operation 28 as a whole; its sub-commands reach the operations below. Status 7 when opening fails.
    virtual std::int32_t handleEditorCommand(TessalyEditorBlock* block) = 0;
    virtual void closeEditor(bool saveSettings) = 0;
    /// Sub-commands 2 and 3, passed to an open editor (TessalyPlugin.h: no meaning of their own).
    virtual void editorCommand2() = 0;
    virtual void editorCommand3() = 0;
    virtual void invalidateEditor() = 0;
    virtual bool queryEditor() = 0;
    virtual void* getEditorView() = 0;
    virtual void setEditorViewOffset(std::int32_t x, std::int32_t y) = 0;
    virtual void setEditorWindowRect(std::int32_t width, std::int32_t height) = 0;
    virtual bool handleKeyEvent(TessalyKeyBlock* block) = 0;
    virtual bool handleMouseEvent(TessalyMouseBlock* block) = 0;

    // ---- State and the remaining requests (operations 31 to 39) ----
    /// Operation 31 as a whole: status 6 for a sub-type above 4, otherwise 0 with `failed` carrying failures.
    virtual std::int32_t handleStateCommand(TessalyStateBlock* block) = 0;
    /// Operations 34 to 36 (TessalyPlugin.h: no meaning of their own).
    virtual std::int32_t request34(TessalyWordBlock* block) = 0;
    virtual std::int32_t request35(void* block) = 0;
    virtual std::int32_t request36(void* block) = 0;
    virtual std::int32_t handleCustomMessage(
        std::uint32_t context, std::uint32_t message, std::uint32_t value, void* pointer)
        = 0;
    virtual bool applyTransformChunk(std::uint32_t size, const void* chunk) { return false; }
    virtual std::int32_t queryElements(TessalyElementQueryBlock* block) = 0;
    virtual std::int32_t storeHostValue(TessalyWordBlock* block) = 0;

    // ---- What the instance keeps ----
    const PluginDefinition& getDefinition() const { return *definition_; }
    ThreadController& getThreadController() const { return *threadController_; }
    const String& getResourcePath() const { return resourcePath_; }
    const LocationRecord& getLocation() const { return location_; }
    std::uint32_t getFormatKind() const { return location_.formatKind; }
    void* getHostHandle() const { return hostHandle_; }

    /// The name of a plug-in format kind; "?" for kinds the table does not know.
    static String FormatName(std::uint32_t formatKind);
    String getFormatName() const { return FormatName(location_.formatKind); }

    // ---- Host callback senders. Each returns the host's status unless said otherwise. ----
    /// Host operation 1: a gesture (TESSALY_PARAM_BEGIN, _CHANGE or _END) on an automatable parameter.
    std::int32_t notifyHostParam(std::uint32_t context, std::int32_t kind, std::int32_t automatableIndex, float value);
    /// Host operation 2: the latency of `context` changed.
    std::int32_t notifyHostLatency(std::uint32_t context, std::uint32_t latencyFrames);
    std::int32_t notifyHostOp3();
    /// Host operations 4 and 5: UI code has released, or is about to take, the UI section.
    std::int32_t notifyHostUIEnd();
    std::int32_t notifyHostUIBegin();
    /// Host operation 13; refreshes the cache as the answer allows.
    std::int32_t queryHostInfo();
    /// Host operation 15, in context 1 when `context` is not 0, else in context 0.
    std::int32_t notifyHostFlag(std::uint32_t context, std::uint8_t flag);
    /// Host operation 16: true with the three outputs set when the host answered, false and untouched otherwise.
    bool queryHostConfig(bool& firstIsOne, std::uint32_t& second, std::uint32_t& third);
    /// Host operations 17 and 18: the host's seconds, 0 when it does not say.
    float queryHostDSPSeconds();
    float queryHostUISeconds();
    /// Host operation 19.
    std::int32_t sendHostMessage(std::uint32_t context, std::uint32_t message, std::uint32_t value, void* pointer);

    /// The host's information text, asked once it is needed and kept from then on.
    String getHostInfoText();
    /// The host's information value; asked again as long as the host has given none.
    checked_value<float> getHostInfoValue();

protected:
    /// Calls the adapter through the hooks. Subclasses that need another kind of host call use this too.
    std::int32_t callHost(std::int32_t operation, std::int32_t context, void* argument);

private:
    LocationRecord location_;
    const PluginDefinition* definition_ = nullptr;
    HostCall hostCall_;
    void* hostHandle_ = nullptr;
    String resourcePath_;
    String hostInfoText_;
    float hostInfoValue_ = 0.0f;
    bool hostInfoValueValid_ = false;
    std::unique_ptr<ThreadController> threadController_;
};
