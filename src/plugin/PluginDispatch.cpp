#include "plugin/PluginCore.h"

#include "platform/RunLoop.h"
#include "plugin/PluginFactoryImpl.h"

#include <algorithm>
#include <cstring>
#include <mutex>

// Every request of the adapter passes through here. The checks of each operation run in a fixed order and
// the first failure decides the status; nothing changes before a check fails. An exception from the instance
// (memory that ran short, mostly) stops here: the held section is released on the way out and the adapter
// gets TESSALY_FAILED, for an exception that reached the host would end the host's whole process.

namespace {

constexpr std::uint32_t kUIContext = ThreadController::kUIContext;

bool isAudioOrUI(std::uint32_t context) { return context <= kUIContext; }

/// Holds one section for a scope; the section is chosen by context index.
class ContextLock {
public:
    ContextLock(PluginCore& core, std::uint32_t context)
        : lock_(*core.getThreadController().getLock(context))
    {
    }

private:
    std::lock_guard<Atomic::CriticalSection> lock_;
};

/// Holds the processing section and the section of the context: reset and activation touch both sides, and
/// taking the processing side first is what every other path does too. From the UI context the pair is taken
/// the way `std::scoped_lock` takes two locks, backing off when the second is busy: UI code (a timer tick, a
/// command run at once while audio counts as stopped) may hold the UI section while it waits for the
/// processing section, and a request that kept the processing section while waiting for the UI side would
/// wait for it for ever.
class BothSectionsLock {
public:
    BothSectionsLock(PluginCore& core, std::uint32_t context)
        : processing_(core.getThreadController().processingSection())
        , context_(*core.getThreadController().getLock(context))
    {
        std::lock(processing_, context_);
    }
    ~BothSectionsLock()
    {
        context_.Unlock();
        processing_.Unlock();
    }
    BothSectionsLock(const BothSectionsLock&) = delete;
    BothSectionsLock& operator=(const BothSectionsLock&) = delete;

private:
    Atomic::CriticalSection& processing_;
    Atomic::CriticalSection& context_;
};

/// Holds both sections whatever the context, with the same back-off: a reconfiguration needs the UI side
/// also when the audio context asks for it.
class AllSectionsLock {
public:
    explicit AllSectionsLock(PluginCore& core)
        : processing_(core.getThreadController().processingSection())
        , ui_(core.getThreadController().uiSection())
    {
        std::lock(processing_, ui_);
    }
    ~AllSectionsLock()
    {
        ui_.Unlock();
        processing_.Unlock();
    }
    AllSectionsLock(const AllSectionsLock&) = delete;
    AllSectionsLock& operator=(const AllSectionsLock&) = delete;

private:
    Atomic::CriticalSection& processing_;
    Atomic::CriticalSection& ui_;
};

template <typename Block> Block* as(void* argument) { return static_cast<Block*>(argument); }

std::int32_t create(TessalyCreateBlock* block)
{
    // The instance calls the host from its constructor on, so a missing callback is refused here.
    if (!block || !block->instance || !block->hostCallback)
        return TESSALY_NO_ARGUMENT;

    // The thread that creates the first instance is the one whose timers the adapter pumps.
    Platform::RunLoop::shared().claimOwnership();

    PluginCore::CreationArguments arguments;
    arguments.hostFunction = block->hostCallback;
    arguments.hostHandle = block->hostHandle;
    arguments.resourcePath = String(block->resourcePath, sizeof(block->resourcePath) - 1);
    std::memcpy(arguments.location.text, block->location, sizeof(arguments.location.text));
    arguments.location.text[sizeof(arguments.location.text) - 1] = '\0';
    arguments.location.formatKind = block->formatKind;
    arguments.sampleRate = block->sampleRate;
    arguments.channelConfig = block->channelConfig;
    arguments.capture = block->capture != 0;

    std::unique_ptr<PluginCore> instance = PluginFactoryImpl::getInstance(&arguments.location).createPlugin(arguments);
    if (!instance)
        return TESSALY_NO_INSTANCE;
    *block->instance = instance.release();
    return TESSALY_OK;
}

std::int32_t process(PluginCore& core, TessalyProcessBlock* block)
{
    if (block->frames == 0)
        return TESSALY_OK;
    if (!block->channels)
        return TESSALY_NO_ARGUMENT;
    // The main bus is processed in place, so a channel without memory behind it cannot be read or written.
    const std::uint32_t mainChannels = core.getMainChannelCount();
    for (std::uint32_t c = 0; c < mainChannels; ++c)
        if (!block->channels[c])
            return TESSALY_NO_ARGUMENT;

    // The instance keeps tables of 16 buses of 24 channels; larger counts from the host are cut to them.
    const std::uint32_t busCount = std::min<std::uint32_t>(block->sideBusCount, TESSALY_MAX_SIDE_BUSES);
    std::uint32_t busChannels[TESSALY_MAX_SIDE_BUSES] = {};
    for (std::uint32_t bus = 0; bus < busCount; ++bus)
        busChannels[bus] = std::min<std::uint32_t>(block->sideBusChannels[bus], TESSALY_MAX_BUS_CHANNELS);

    core.preProcess(block->preProcessWord, block->preProcessArea);
    core.process(block->frames, block->channels, block->timeInfo, block->blockFlag1 != 0, block->blockFlag2 != 0,
        busCount, block->sideBuses, busChannels);
    core.postProcess();
    return TESSALY_OK;
}

std::int32_t dispatchToInstance(std::int32_t operation, std::uint32_t context, PluginCore* instance, void* argument)
{
    if (!instance)
        return TESSALY_NO_INSTANCE;
    PluginCore& core = *instance;

    switch (operation) {
    case TESSALY_OP_TAKE_RECORD_LIST: {
        if (!isAudioOrUI(context))
            return TESSALY_BAD_CONTEXT;
        ContextLock lock(core, context);
        auto* block = as<TessalyRecordListBlock>(argument);
        if (!block || !block->counter || !block->capacityCode || !block->entryCount)
            return TESSALY_NO_ARGUMENT;
        core.takeRecordList(block->counter, block->capacityCode, block->entryCount, block->entries,
            &block->creationStamp, &block->editorStamp);
        return TESSALY_OK;
    }
    case TESSALY_OP_RESERVED_3:
    case TESSALY_OP_RESERVED_4:
    case TESSALY_OP_INITIALIZE:
    case TESSALY_OP_UNINITIALIZE: {
        if (!isAudioOrUI(context))
            return TESSALY_BAD_CONTEXT;
        ContextLock lock(core, context);
        if (operation == TESSALY_OP_INITIALIZE)
            core.initialize();
        else if (operation == TESSALY_OP_UNINITIALIZE)
            core.uninitialize();
        return TESSALY_OK;
    }
    case TESSALY_OP_DESTROY:
        delete instance;
        return TESSALY_OK;
    default:
        break;
    }

    // From here on the context tests come after the block test, except for the block and event operations,
    // the transform requests and the editor and state operations.
    switch (operation) {
    case TESSALY_OP_SETTLE: {
        if (context != 0)
            return TESSALY_BAD_CONTEXT;
        ContextLock lock(core, 0);
        core.onSettle();
        return TESSALY_OK;
    }
    case TESSALY_OP_PROCESS: {
        if (context != 0)
            return TESSALY_BAD_CONTEXT;
        ContextLock lock(core, 0);
        if (!argument)
            return TESSALY_NO_ARGUMENT;
        return process(core, as<TessalyProcessBlock>(argument));
    }
    case TESSALY_OP_EVENTS: {
        if (context != 0)
            return TESSALY_BAD_CONTEXT;
        // Hosts pass an event list before every block, nearly always empty: that answer needs no section,
        // which would otherwise be taken and given back once more each block.
        auto* block = as<TessalyEventsBlock>(argument);
        if (!block)
            return TESSALY_NO_ARGUMENT;
        if (block->count == 0)
            return TESSALY_OK;
        ContextLock lock(core, 0);
        if (!block->messages || !block->offsets)
            return TESSALY_NO_ARGUMENT;
        core.processEvents(block->count, block->messages, block->offsets);
        return TESSALY_OK;
    }
    case TESSALY_OP_TRANSFORM_1: {
        ContextLock lock(core, context);
        auto* block = as<TessalyWordBlock>(argument);
        if (!block)
            return TESSALY_NO_ARGUMENT;
        block->word = core.transformRequest1(block->word);
        return TESSALY_OK;
    }
    case TESSALY_OP_TRANSFORM_2: {
        ContextLock lock(core, context);
        auto* block = as<TessalyFloatBlock>(argument);
        if (!block)
            return TESSALY_NO_ARGUMENT;
        core.transformRequest2(block->value);
        return TESSALY_OK;
    }
    case TESSALY_OP_TRANSFORM_3: {
        ContextLock lock(core, context);
        core.transformRequest3();
        return TESSALY_OK;
    }
    case TESSALY_OP_TRANSFORM_4: {
        ContextLock lock(core, context);
        auto* block = as<TessalyTransform4Block>(argument);
        if (!block)
            return TESSALY_NO_ARGUMENT;
        std::uint8_t flag = block->flag != 0 ? 1 : 0;
        const bool result = core.transformRequest4(block->word1, block->word2, block->word3, block->pointer,
            &block->areaBeforeFlag, &flag, &block->areaAfterResult);
        block->flag = flag != 0 ? 1 : 0;
        block->result = result ? 1 : 0;
        return TESSALY_OK;
    }
    default:
        break;
    }

    if (!argument)
        return TESSALY_NO_ARGUMENT;

    switch (operation) {
    case TESSALY_OP_EDITOR:
    case TESSALY_OP_KEY:
    case TESSALY_OP_MOUSE:
    case TESSALY_OP_STATE:
    case TESSALY_OP_TRANSFORM_CHUNK: {
        if (context != kUIContext)
            return TESSALY_BAD_CONTEXT;
        ContextLock lock(core, kUIContext);
        switch (operation) {
        case TESSALY_OP_EDITOR:
            return core.handleEditorCommand(as<TessalyEditorBlock>(argument));
        case TESSALY_OP_KEY:
            return core.handleKeyEvent(as<TessalyKeyBlock>(argument)) ? 1 : 0;
        case TESSALY_OP_MOUSE:
            return core.handleMouseEvent(as<TessalyMouseBlock>(argument)) ? 1 : 0;
        case TESSALY_OP_STATE:
            return core.handleStateCommand(as<TessalyStateBlock>(argument));
        default: {
            auto* block = as<TessalyTransformChunkBlock>(argument);
            if (!core.applyTransformChunk(block->size, block->chunk))
                block->failed = 1;
            return TESSALY_OK;
        }
        }
    }
    default:
        break;
    }

    if (!isAudioOrUI(context))
        return TESSALY_BAD_CONTEXT;

    switch (operation) {
    case TESSALY_OP_ELEMENT_QUERY:
        return core.queryElements(as<TessalyElementQueryBlock>(argument));
    case TESSALY_OP_STORE_HOST_VALUE:
        return core.storeHostValue(as<TessalyWordBlock>(argument));
    case TESSALY_OP_CONFIGURE: {
        auto* block = as<TessalyConfigureBlock>(argument);
        // A rate outside the usable range would poison the filters or ask for unbounded memory; the old
        // one stays.
        if (!PluginCore::IsUsableSampleRate(block->sampleRate))
            return TESSALY_BAD_REQUEST;
        AllSectionsLock lock(core);
        core.setSampleRateAndChannelConfig(context, block->sampleRate, block->channelConfig);
        return TESSALY_OK;
    }
    case TESSALY_OP_RESET: {
        BothSectionsLock lock(core, context);
        as<TessalyLatencyBlock>(argument)->latencyFrames = core.resetAndGetLatency(context);
        return TESSALY_OK;
    }
    case TESSALY_OP_ACTIVATE: {
        auto* block = as<TessalyActivateBlock>(argument);
        BothSectionsLock lock(core, context);
        core.setActive(context, block->active != 0, block->keepsRunning != 0);
        return TESSALY_OK;
    }
    default:
        break;
    }

    ContextLock lock(core, context);
    switch (operation) {
    case TESSALY_OP_PARAM_COUNT:
        return core.getParamCount(as<TessalyCountBlock>(argument));
    case TESSALY_OP_PARAM_INFO: {
        auto* block = as<TessalyParamInfoBlock>(argument);
        if (!block->records && block->count != 0)
            return TESSALY_NO_ARGUMENT;
        return core.getParamInfo(block->count, static_cast<TessalyParamInfo*>(block->records));
    }
    case TESSALY_OP_GET_PARAM:
        return core.getParamValue(context, as<TessalyParamValueBlock>(argument));
    case TESSALY_OP_SET_PARAM:
        return core.setParamValue(context, as<TessalyParamValueBlock>(argument));
    case TESSALY_OP_ELEMENT_PARAM_COUNT:
        return core.getElementParamCount(as<TessalyCountBlock>(argument));
    case TESSALY_OP_ELEMENT_PARAM_INFO: {
        auto* block = as<TessalyParamInfoBlock>(argument);
        if (!block->records && block->count != 0)
            return TESSALY_NO_ARGUMENT;
        return core.getElementParamInfo(block->count, static_cast<TessalyElementParamInfo*>(block->records));
    }
    case TESSALY_OP_GET_ELEMENT_PARAM:
        return core.getElementParamValue(context, as<TessalyParamValueBlock>(argument));
    case TESSALY_OP_SET_ELEMENT_PARAM:
        return core.setElementParamValue(context, as<TessalyParamValueBlock>(argument));
    case TESSALY_OP_EDITOR_WINDOWS:
        return core.countEditorWindows(as<TessalyEditorWindowsBlock>(argument));
    case TESSALY_OP_LATENCY:
        as<TessalyLatencyBlock>(argument)->latencyFrames = core.getLatency(context);
        return TESSALY_OK;
    case TESSALY_OP_DEFINITION_QUERY:
        return core.handleDefinitionQuery(as<TessalyDefinitionQueryBlock>(argument));
    case TESSALY_OP_REQUEST_34: {
        auto* block = as<TessalyWordBlock>(argument);
        block->word = 0;
        return core.request34(block);
    }
    case TESSALY_OP_REQUEST_35:
        return core.request35(argument);
    case TESSALY_OP_REQUEST_36:
        return core.request36(argument);
    case TESSALY_OP_CUSTOM_MESSAGE: {
        auto* block = as<TessalyMessageBlock>(argument);
        return core.handleCustomMessage(context, block->message, block->value, block->pointer);
    }
    default:
        return TESSALY_BAD_OPERATION;
    }
}

} // namespace

std::int32_t PluginCore::dispatch(
    std::int32_t version, std::int32_t operation, std::uint32_t context, PluginCore* instance, void* argument)
{
    if (version != TESSALY_INTERFACE_VERSION)
        return TESSALY_WRONG_VERSION;
    if (std::uint32_t(operation) > TESSALY_OP_LAST)
        return TESSALY_BAD_OPERATION;
    try {
        if (operation == TESSALY_OP_DESCRIBE)
            return describePlugin(as<TessalyDescribeBlock>(argument));
        if (operation == TESSALY_OP_CREATE)
            return create(as<TessalyCreateBlock>(argument));
        return dispatchToInstance(operation, context, instance, argument);
    } catch (...) {
        return TESSALY_FAILED;
    }
}

bool PluginCore::IsUsableSampleRate(float sampleRate)
{
    return sampleRate >= TESSALY_LOWEST_SAMPLE_RATE && sampleRate <= TESSALY_HIGHEST_SAMPLE_RATE;
}
