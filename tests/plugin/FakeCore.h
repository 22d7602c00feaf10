#pragma once

#include "plugin/PluginCore.h"

#include <future>
#include <string>
#include <vector>

namespace PluginTest {

/// Whether another thread could take `section` right now, which tells whether this thread holds it.
inline bool heldElsewhere(Atomic::CriticalSection& section)
{
    return !std::async(std::launch::async, [&section] {
        if (!section.TryLock())
            return false;
        section.Unlock();
        return true;
    }).get();
}

/// An instance that does nothing but note which operation reached it and which sections were held then.
class FakeCore : public PluginCore {
public:
    struct Call {
        std::string name;
        bool processingHeld = false;
        bool uiHeld = false;
    };

    explicit FakeCore(TessalyHostCallback host = nullptr, void* handle = nullptr)
        : PluginCore(host, handle, "", LocationRecord{})
    {
    }

    std::vector<Call> calls;
    std::uint32_t lastBusCount = 0;
    std::vector<std::uint32_t> lastBusChannels;
    int hookDepth = 0;
    std::vector<std::string> hookTrace;

    void note(const char* name)
    {
        calls.push_back({name, heldElsewhere(getThreadController().processingSection()),
            heldElsewhere(getThreadController().uiSection())});
    }
    bool called(const std::string& name) const
    {
        for (const Call& call : calls)
            if (call.name == name)
                return true;
        return false;
    }

    using PluginCore::callHost;

    std::uint32_t getStateSize() override { return 0; }
    bool getDefaultChunk(std::uint32_t, void*) override { return true; }
    bool getChunk(std::uint32_t, void*) override { return true; }
    bool setState(std::uint32_t, const void*, std::uint32_t) override { return true; }
    void onParamBeginEdit(const DSP::Element*, const String&) override { }
    void onParamEndEdit(const DSP::Element*, const String&) override { }
    void onParamChanged(const DSP::Element*, const String&) override { }
    void beforeHostCallback() override { hookTrace.push_back("before"); }
    void afterHostCallback() override { hookTrace.push_back("after"); }
    void initialize() override { note("initialize"); }
    void uninitialize() override { note("uninitialize"); }
    void takeRecordList(std::uint32_t* counter, std::uint32_t* capacity, std::uint32_t* count, void*, std::uint64_t*,
        std::uint64_t*) override
    {
        *counter = 0;
        *capacity = 200;
        *count = 0;
        note("takeRecordList");
    }
    std::int32_t getParamCount(TessalyCountBlock* block) override
    {
        block->count = 3;
        note("getParamCount");
        return 0;
    }
    std::int32_t getParamInfo(std::uint32_t, TessalyParamInfo*) override { return 0; }
    std::int32_t getParamValue(std::uint32_t, TessalyParamValueBlock*) override { return 0; }
    std::int32_t setParamValue(std::uint32_t, TessalyParamValueBlock*) override { return 0; }
    std::int32_t getElementParamCount(TessalyCountBlock*) override { return 0; }
    std::int32_t getElementParamInfo(std::uint32_t, TessalyElementParamInfo*) override { return 0; }
    std::int32_t getElementParamValue(std::uint32_t, TessalyParamValueBlock*) override { return 0; }
    std::int32_t setElementParamValue(std::uint32_t, TessalyParamValueBlock*) override { return 0; }
    std::int32_t countEditorWindows(TessalyEditorWindowsBlock*) override { return 0; }
    void setSampleRateAndChannelConfig(std::uint32_t, float, std::uint32_t) override { note("configure"); }
    void forceReconfigure() override { }
    std::uint32_t getLatency(std::uint32_t) override
    {
        note("getLatency");
        return 77;
    }
    std::uint32_t resetAndGetLatency(std::uint32_t) override
    {
        note("reset");
        return 78;
    }
    void setActive(std::uint32_t, bool, bool) override { note("setActive"); }
    void onSettle() override { note("settle"); }
    void process(std::uint32_t, float**, const TessalyTimeInfo*, bool, bool, std::uint32_t busCount, float** const*,
        const std::uint32_t* busChannels) override
    {
        lastBusCount = busCount;
        lastBusChannels.assign(busChannels, busChannels + TESSALY_MAX_SIDE_BUSES);
        note("process");
    }
    void preProcess(std::uint32_t, void*) override { note("preProcess"); }
    void processEvents(std::uint32_t, const std::int32_t*, const std::int32_t*) override { note("events"); }
    std::uint32_t transformRequest1(std::uint32_t word) override
    {
        note("transform1");
        return word + 1;
    }
    void transformRequest2(float) override { }
    void transformRequest3() override { }
    bool transformRequest4(
        std::uint32_t, std::uint32_t, std::uint32_t, void*, void*, std::uint8_t* flag, void*) override
    {
        *flag = !*flag;
        return true;
    }
    std::int32_t handleEditorCommand(TessalyEditorBlock*) override { return 0; }
    void closeEditor(bool) override { }
    void editorCommand2() override { }
    void editorCommand3() override { }
    void invalidateEditor() override { }
    bool queryEditor() override { return true; }
    void* getEditorView() override { return nullptr; }
    void setEditorViewOffset(std::int32_t, std::int32_t) override { }
    void setEditorWindowRect(std::int32_t, std::int32_t) override { }
    bool handleKeyEvent(TessalyKeyBlock*) override { return false; }
    bool handleMouseEvent(TessalyMouseBlock*) override { return false; }
    std::int32_t handleStateCommand(TessalyStateBlock*) override { return 0; }
    std::int32_t request34(TessalyWordBlock*) override { return 0; }
    std::int32_t request35(void*) override { return TESSALY_BAD_REQUEST; }
    std::int32_t request36(void*) override { return TESSALY_BAD_REQUEST; }
    std::int32_t handleCustomMessage(std::uint32_t, std::uint32_t, std::uint32_t, void*) override { return 0; }
    std::int32_t queryElements(TessalyElementQueryBlock*) override
    {
        note("queryElements");
        return 0;
    }
    std::int32_t storeHostValue(TessalyWordBlock*) override { return 0; }
};

} // namespace PluginTest
