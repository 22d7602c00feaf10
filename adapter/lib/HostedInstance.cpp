/*
 * Drives one instance of a loaded module through numbered operations, each a call that carries an
 * operation, a context, the instance and a block of arguments. The constructor asks for the
 * description, creates and configures the instance and reads its parameters; startWith or start
 * then makes it ready to process, and the destructor takes the same steps back. Ordinary requests
 * turn a refusal into an AdapterError, while processInPlace hands back the bare status. The module
 * answers through hostCallback, which may run inside any request: latency reports travel through
 * two atomics, other notices through a list under a mutex.
 */
#include "HostedInstance.h"

#include "AdapterError.h"

#include <cstdio>
#include <cstring>

namespace Adapter {

namespace {

// Copies text into a fixed field, cutting it to leave room for the terminator: ten characters put
// into a field of eight keep the first seven.
template <std::size_t N> void putText(char (&field)[N], const std::string& text)
{
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

const char* const kLocation = "tessaly standalone";

/// A rate as the user would write it: whole when it is whole.
std::string rateText(float sampleRate)
{
    // Ten significant digits keep a rate such as 1234567 whole, where plain %g would give
    // 1.23457e+06; 44100.5 keeps its fraction and 44100 shows none.
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", double(sampleRate));
    return text;
}

} // namespace

// Needs no instance, so null goes in its place and the constructor can call this before creating
// one. The module fills the record that the block points to, and a copy is returned before both
// are freed.
TessalyDescription HostedInstance::Describe(const Module& module)
{
    auto description = std::make_unique<TessalyDescription>();
    auto describe = std::make_unique<TessalyDescribeBlock>();
    putText(describe->location, kLocation);
    describe->formatKind = TESSALY_FORMAT_STANDALONE;
    describe->description = description.get();
    if (module.call(TESSALY_OP_DESCRIBE, 0, nullptr, describe.get()) != TESSALY_OK)
        throw AdapterError(module.path() + " refused to describe itself; rebuild it with ./run build");
    return *description;
}

std::string HostedInstance::VersionText(const TessalyDescription& description)
{
    // The length is bounded by the field, so a text that fills it without a terminator is not read
    // past its end. A text of "1.4" with build 27 gives "v1.4.27".
    const std::size_t length = strnlen(description.versionText, sizeof description.versionText);
    return "v" + std::string(description.versionText, length) + "." + std::to_string(description.buildNumber);
}

// The rate test is written as a negated range so that NaN, which fails every comparison, is
// refused along with rates outside the bounds.
HostedInstance::HostedInstance(const Module& module, const InstanceOptions& options)
    : module_(module)
    , options_(options)
{
    if (options_.resourcePath.empty())
        options_.resourcePath = module_.folder();
    // Refused by the module, the rate would only be "status 6"; refused here, no instance is made.
    if (!(options_.sampleRate >= TESSALY_LOWEST_SAMPLE_RATE && options_.sampleRate <= TESSALY_HIGHEST_SAMPLE_RATE))
        throw AdapterError("Tessaly runs at " + std::to_string(int(TESSALY_LOWEST_SAMPLE_RATE)) + " to "
            + std::to_string(int(TESSALY_HIGHEST_SAMPLE_RATE)) + " Hz, not at " + rateText(options_.sampleRate)
            + " Hz");
    *description_ = Describe(module_);

    auto create = std::make_unique<TessalyCreateBlock>();
    create->hostCallback = &HostedInstance::hostCallback;
    // The module hands this pointer back on each callback, possibly before the create call has
    // returned. The mutex, atomics and notices are members, so they are already constructed by
    // then.
    create->hostHandle = this;
    putText(create->resourcePath, options_.resourcePath);
    putText(create->location, kLocation);
    create->formatKind = TESSALY_FORMAT_STANDALONE;
    create->instance = &instance_;
    create->sampleRate = options_.sampleRate;
    create->channelConfig = options_.channelConfig;
    const std::int32_t status = module_.call(TESSALY_OP_CREATE, 0, nullptr, create.get());
    if (status != TESSALY_OK || !instance_)
        throw AdapterError(module_.path() + " could not make an instance (status " + std::to_string(status)
            + "); it may have been built without its sound: rebuild it with ./run build");

    // The destructor does not run for an object that is not finished: the instance goes here instead.
    try {
        TessalyConfigureBlock configure{options_.sampleRate, options_.channelConfig};
        request(TESSALY_OP_CONFIGURE, 1, &configure, "the sample rate and channel layout");
        refreshParams();
    } catch (...) {
        // Called directly and not through request, which could throw a new error in place of the
        // one being passed on.
        module_.call(TESSALY_OP_DESTROY, 0, instance_, nullptr);
        instance_ = nullptr;
        throw;
    }
}

HostedInstance::~HostedInstance()
{
    if (!instance_)
        return;
    // Uninitialising is only for an instance whose start got through activation. Both statuses are
    // ignored, since an exception leaving a destructor would end the program.
    if (started_)
        module_.call(TESSALY_OP_UNINITIALIZE, 1, instance_, nullptr);
    module_.call(TESSALY_OP_DESTROY, 0, instance_, nullptr);
}

// Assignments are resolved first, so an exception there leaves the instance untouched. They are
// applied after the state and so win over it: a parameter restored as 0.2 and assigned 0.7 starts
// at 0.7. Without a state file name, the state bytes are ignored.
void HostedInstance::startWith(
    const std::vector<std::uint8_t>& state, const std::string& stateFile, const std::vector<std::string>& assignments)
{
    const auto settings = params().resolveAssignments(assignments);
    // A state file that was named is restored or refused, whatever it holds: an empty one is damaged too.
    if (!stateFile.empty() && (state.empty() || !restoreState(state)))
        throw AdapterError(stateFile + " is not a state this Tessaly can read; save one with --save-state");
    for (const auto& [param, value] : settings)
        setParam(param->index, value);
    start();
}

void HostedInstance::start()
{
    request(TESSALY_OP_INITIALIZE, 1, nullptr, "initialising");
    TessalyActivateBlock activate{1, 0};
    request(TESSALY_OP_ACTIVATE, 1, &activate, "activation");
    // Set before the latency is asked for, so that if that request throws, the destructor still
    // uninitialises the instance.
    started_ = true;
    askLatency();
}

std::uint32_t HostedInstance::askLatency()
{
    TessalyLatencyBlock block{};
    // The count is read before the request, so a report that arrives during it still counts as
    // new. With 2 seen and a third arriving meanwhile, the next latency call finds 3 and takes the
    // reported value.
    latencyReportsSeen_ = latencyReports_.load(std::memory_order_acquire);
    request(TESSALY_OP_LATENCY, 0, &block, "the latency");
    latency_ = block.latencyFrames;
    return latency_;
}

std::uint32_t HostedInstance::latency()
{
    // Acquire pairs with the release in hostCallback: whoever sees the new count also sees the
    // value stored before it, or a later one.
    const std::uint64_t reports = latencyReports_.load(std::memory_order_acquire);
    if (reports != latencyReportsSeen_) {
        latency_ = reportedLatency_.load(std::memory_order_relaxed);
        latencyReportsSeen_ = reports;
    }
    return latency_;
}

// Asks for the count first, then has the module fill that many records. The table is replaced only
// after both requests succeed, so a refusal leaves the old one in place.
const ParamTable& HostedInstance::refreshParams()
{
    TessalyCountBlock count{};
    request(TESSALY_OP_ELEMENT_PARAM_COUNT, 1, &count, "the parameter count");
    std::vector<TessalyElementParamInfo> records(count.count);
    TessalyParamInfoBlock info{count.count, 0, records.data()};
    request(TESSALY_OP_ELEMENT_PARAM_INFO, 1, &info, "the parameter list");
    params_ = ParamTable::FromRecords(records);
    return params_;
}

float HostedInstance::getParam(std::uint32_t index, std::uint32_t context) const
{
    TessalyParamValueBlock block{index, 0.0f};
    request(TESSALY_OP_GET_ELEMENT_PARAM, context, &block, "reading a parameter");
    return block.value;
}

void HostedInstance::setParam(std::uint32_t index, float value, std::uint32_t context) const
{
    TessalyParamValueBlock block{index, value};
    request(TESSALY_OP_SET_ELEMENT_PARAM, context, &block, "setting a parameter");
}

// Two requests share one block: the first fills in the size, the second writes into a buffer of
// that size.
std::vector<std::uint8_t> HostedInstance::saveState() const
{
    TessalyStateBlock block{};
    block.subType = TESSALY_STATE_SIZE;
    request(TESSALY_OP_STATE, 1, &block, "the state size");
    std::vector<std::uint8_t> chunk(block.size);
    block.subType = TESSALY_STATE_SAVE;
    // A failed save is told apart from a refused call: request throws on a bad status, while this
    // flag reports a failure within a call that returned OK.
    block.failed = 0;
    block.chunk = chunk.data();
    request(TESSALY_OP_STATE, 1, &block, "saving the state");
    if (block.failed)
        throw AdapterError("the module could not save its state; nothing was written");
    return chunk;
}

bool HostedInstance::restoreState(const std::vector<std::uint8_t>& chunk) const
{
    // The block takes a writable pointer, so the module gets a copy and the caller's bytes stay as
    // they are.
    std::vector<std::uint8_t> copy = chunk;
    TessalyStateBlock block{};
    block.subType = TESSALY_STATE_RESTORE;
    block.failed = 0; // the module only ever sets it
    block.size = std::uint32_t(copy.size());
    block.chunk = copy.data();
    block.stateVersion = description_->versionNumber;
    request(TESSALY_OP_STATE, 1, &block, "restoring the state");
    return block.failed == 0;
}

void HostedInstance::process(std::uint32_t frames, float** channels, float** sideBus, std::uint32_t sideChannels,
    const TessalyTimeInfo& time, const std::int32_t* messages, const std::int32_t* offsets,
    std::uint32_t eventCount) const
{
    TessalyEventsBlock events{};
    // With either array missing the count is 0, whatever eventCount says. The events are passed
    // before the audio block they belong to, even when there are none.
    events.count = messages && offsets ? eventCount : 0;
    events.messages = messages;
    events.offsets = offsets;
    request(TESSALY_OP_EVENTS, 0, &events, "passing events");
    TessalyProcessBlock block = processBlock(frames, channels, sideBus, sideChannels, time);
    request(TESSALY_OP_PROCESS, 0, &block, "processing");
}

// Does the work of process without throwing or building messages. If the events are refused, their
// status is returned and the audio is not processed.
std::int32_t HostedInstance::processInPlace(std::uint32_t frames, float** channels, float** sideBus,
    std::uint32_t sideChannels, const TessalyTimeInfo& time, const std::int32_t* messages, const std::int32_t* offsets,
    std::uint32_t eventCount) const noexcept
{
    TessalyEventsBlock events{};
    events.count = messages && offsets ? eventCount : 0;
    events.messages = messages;
    events.offsets = offsets;
    if (const std::int32_t status = module_.call(TESSALY_OP_EVENTS, 0, instance_, &events); status != TESSALY_OK)
        return status;
    TessalyProcessBlock block = processBlock(frames, channels, sideBus, sideChannels, time);
    return module_.call(TESSALY_OP_PROCESS, 0, instance_, &block);
}

// The block holds only pointers to the caller's buffers and time, so these must outlive the call
// it is used for. A null side bus, or one of zero channels, leaves the side bus count at 0.
TessalyProcessBlock HostedInstance::processBlock(std::uint32_t frames, float** channels, float** sideBus,
    std::uint32_t sideChannels, const TessalyTimeInfo& time) noexcept
{
    TessalyProcessBlock block{};
    block.frames = frames;
    block.channels = channels;
    block.timeInfo = &time;
    if (sideBus && sideChannels > 0) {
        block.sideBusCount = 1;
        block.sideBuses[0] = sideBus;
        block.sideBusChannels[0] = sideChannels;
    }
    return block;
}

void HostedInstance::request(std::int32_t operation, std::uint32_t context, void* block, const char* what) const
{
    const std::int32_t status = module_.call(operation, context, instance_, block);
    if (status != TESSALY_OK)
        throw AdapterError(std::string("the module refused ") + what + " (operation " + std::to_string(operation)
            + ", status " + std::to_string(status) + ")");
}

// Returns a copy, so the caller can read it while the module adds more. Nothing is cleared here.
HostedInstance::Notices HostedInstance::notices() const
{
    std::lock_guard<std::mutex> lock(noticesMutex_);
    return notices_;
}

std::int32_t HostedInstance::hostCallback(
    std::int32_t version, std::int32_t operation, std::int32_t context, void* handle, void* argument)
{
    constexpr std::int32_t kRefused = TESSALY_BAD_OPERATION;
    if (version != TESSALY_INTERFACE_VERSION || !handle)
        return TESSALY_WRONG_VERSION;
    auto& hosted = *static_cast<HostedInstance*>(handle);
    // Handled ahead of the context test, so a latency report is taken from the processing context
    // too, with atomics and no lock. One without an argument is accepted but not counted.
    if (operation == TESSALY_HOST_LATENCY) {
        if (argument) {
            hosted.reportedLatency_.store(*static_cast<const std::uint32_t*>(argument), std::memory_order_relaxed);
            hosted.latencyReports_.fetch_add(1, std::memory_order_release);
        }
        return TESSALY_OK;
    }
    // The processing context is the audio thread of a live host: it takes no lock and keeps nothing.
    if (context == 0)
        return operation == TESSALY_HOST_PARAM || operation == TESSALY_HOST_MESSAGE || operation == TESSALY_HOST_UI_END
                || operation == TESSALY_HOST_UI_BEGIN
            ? TESSALY_OK
            : kRefused;
    // Only the notices are kept; the lock is never held while the module runs, so the module may call
    // here from inside any request.
    std::lock_guard<std::mutex> lock(hosted.noticesMutex_);
    // Recorded before the operation is judged, so refused operations appear in the list as well.
    hosted.notices_.operations.push_back(operation);
    switch (operation) {
    case TESSALY_HOST_PARAM:
        if (argument)
            hosted.notices_.params.push_back(*static_cast<const TessalyHostParamRecord*>(argument));
        return TESSALY_OK;
    case TESSALY_HOST_MESSAGE:
        if (argument)
            hosted.notices_.messages.push_back(*static_cast<const TessalyHostMessageRecord*>(argument));
        return TESSALY_OK;
    case TESSALY_HOST_UI_END:
    case TESSALY_HOST_UI_BEGIN:
        return TESSALY_OK;
    default:
        // A standalone host has nothing to tell about itself (13) or its configuration and load (16 to 18).
        return kRefused;
    }
}

} // namespace Adapter
