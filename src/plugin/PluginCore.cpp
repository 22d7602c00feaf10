#include "plugin/PluginCore.h"

#include "plugin/PluginDefinition.h"
#include "plugin/PluginFactoryImpl.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

const std::array<const char*, TESSALY_FORMAT_KIND_COUNT> kFormatNames
    = {"SA", "DX", "VST", "DPM-RT", "DPM-AS", "TDM", "AAX-RT", "AAX-AS", "AAX-TI", "AU", "MAS", "VST3"};

/// The callable inside the host callback: the instance's two hooks around the adapter's function.
struct HookCallWrapper {
    PluginCore* core;
    void (PluginCore::*before)();
    void (PluginCore::*after)();
    TessalyHostCallback host;
    void* handle;

    std::int32_t operator()(std::int32_t operation, std::int32_t context, void* argument) const
    {
        (core->*before)();
        const std::int32_t status = host(TESSALY_INTERFACE_VERSION, operation, context, handle, argument);
        (core->*after)();
        return status;
    }
};

} // namespace

PluginCore::PluginCore(
    TessalyHostCallback hostFunction, void* hostHandle, const String& resourcePath, const LocationRecord& location)
    : location_(location)
{
    location_.text[sizeof(location_.text) - 1] = '\0';
    definition_ = &PluginFactoryImpl::GetDefinition(&location_);
    hostCall_ = HookCallWrapper{
        this, &PluginCore::beforeHostCallback, &PluginCore::afterHostCallback, hostFunction, hostHandle};
    hostHandle_ = hostHandle;
    resourcePath_ = resourcePath;
    threadController_ = std::make_unique<ThreadController>("PluginCore");
}

PluginCore::~PluginCore()
{
    threadController_.reset();
    hostCall_ = nullptr;
}

bool PluginCore::loadElementState(std::uint32_t, const void*, float, bool& complete)
{
    complete = false;
    return true;
}

String PluginCore::FormatName(std::uint32_t formatKind)
{
    return formatKind < kFormatNames.size() ? String(kFormatNames[formatKind]) : String("?");
}

std::int32_t PluginCore::callHost(std::int32_t operation, std::int32_t context, void* argument)
{
    return hostCall_(operation, context, argument);
}

std::int32_t PluginCore::notifyHostParam(
    std::uint32_t context, std::int32_t kind, std::int32_t automatableIndex, float value)
{
    TessalyHostParamRecord record{kind, automatableIndex, value};
    return callHost(TESSALY_HOST_PARAM, std::int32_t(context), &record);
}

std::int32_t PluginCore::notifyHostLatency(std::uint32_t context, std::uint32_t latencyFrames)
{
    std::uint32_t latency = latencyFrames;
    return callHost(TESSALY_HOST_LATENCY, std::int32_t(context), &latency);
}

std::int32_t PluginCore::notifyHostOp3() { return callHost(TESSALY_HOST_OP_3, 1, nullptr); }

std::int32_t PluginCore::notifyHostUIEnd() { return callHost(TESSALY_HOST_UI_END, 1, nullptr); }

std::int32_t PluginCore::notifyHostUIBegin() { return callHost(TESSALY_HOST_UI_BEGIN, 1, nullptr); }

std::int32_t PluginCore::queryHostInfo()
{
    TessalyHostInfoRecord record{};
    const std::int32_t status = callHost(TESSALY_HOST_INFO, 1, &record);
    if (status != 0)
        return status;
    if (record.value != 0.0f) {
        hostInfoValue_ = record.value;
        hostInfoValueValid_ = true;
    }
    hostInfoText_ = record.text ? String(record.text, record.textLength) : String();
    return status;
}

std::int32_t PluginCore::notifyHostFlag(std::uint32_t context, std::uint8_t flag)
{
    std::uint8_t byte = flag;
    return callHost(TESSALY_HOST_FLAG, context != 0 ? 1 : 0, &byte);
}

bool PluginCore::queryHostConfig(bool& firstIsOne, std::uint32_t& second, std::uint32_t& third)
{
    TessalyHostConfigRecord record{};
    if (callHost(TESSALY_HOST_CONFIG, 0, &record) != 0)
        return false;
    firstIsOne = record.words[0] == 1;
    second = record.words[1];
    third = record.words[2];
    return true;
}

float PluginCore::queryHostDSPSeconds()
{
    float seconds = 0.0f;
    return callHost(TESSALY_HOST_DSP_SECONDS, 1, &seconds) == 0 ? seconds : 0.0f;
}

float PluginCore::queryHostUISeconds()
{
    float seconds = 0.0f;
    return callHost(TESSALY_HOST_UI_SECONDS, 1, &seconds) == 0 ? seconds : 0.0f;
}

std::int32_t PluginCore::sendHostMessage(
    std::uint32_t context, std::uint32_t message, std::uint32_t value, void* pointer)
{
    TessalyHostMessageRecord record{message, value, pointer};
    return callHost(TESSALY_HOST_MESSAGE, std::int32_t(context), &record);
}

String PluginCore::getHostInfoText()
{
    if (hostInfoText_.IsEmpty())
        queryHostInfo();
    return hostInfoText_;
}

checked_value<float> PluginCore::getHostInfoValue()
{
    if (!hostInfoValueValid_)
        queryHostInfo();
    return checked_value<float>(hostInfoValue_, hostInfoValueValid_);
}

std::int32_t PluginCore::handleDefinitionQuery(TessalyDefinitionQueryBlock* block) const
{
    if (!block)
        return TESSALY_NO_ARGUMENT;
    if (block->query > 5)
        return TESSALY_BAD_REQUEST;
    const PluginDefinition& definition = getDefinition();
    switch (block->query) {
    case 0:
        block->count = definition.getQueryCount();
        break;
    case 1:
        block->value = definition.getQueryValue1(block->index);
        break;
    case 2:
        block->value = definition.getQueryValue2(block->index);
        break;
    case 3: {
        if (!block->text || !block->data)
            return TESSALY_NO_ARGUMENT;
        String text;
        std::vector<std::uint8_t> bytes;
        definition.getQueryEntry(block->index, text, bytes);
        std::memcpy(block->text, text.c_str(), text.Length() + 1);
        if (!bytes.empty())
            std::memcpy(block->data, bytes.data(), bytes.size());
        break;
    }
    case 4:
        block->value = definition.getQueryValue3();
        break;
    case 5: {
        if (!block->text)
            return TESSALY_NO_ARGUMENT;
        const String text = definition.getQueryText();
        std::memcpy(block->text, text.c_str(), text.Length() + 1);
        break;
    }
    }
    return TESSALY_OK;
}
