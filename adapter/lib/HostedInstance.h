#pragma once

#include "Module.h"
#include "ParamTable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Adapter {

/// How an instance is made.
struct InstanceOptions {
    float sampleRate = 48000.0f;
    /// TESSALY_CHANNELS_MONO or TESSALY_CHANNELS_STEREO.
    std::uint32_t channelConfig = TESSALY_CHANNELS_STEREO;
    /// Defaults to the module's folder.
    std::string resourcePath;
};

/// One instance of the module, driven as a standalone host: described, created, configured, started,
/// then fed blocks, and finally stopped and destroyed. The host callback records parameter notices,
/// latency changes and messages; it may run before creation returns and from inside any request, and it
/// never calls back into the module. Use it from one thread, the one that created it and pumps the module's
/// run loop, except for `processInPlace`, which a live host calls from its audio thread.
class HostedInstance {
public:
    /// Describes the module (0), creates an instance (1) and configures it (17).
    HostedInstance(const Module& module, const InstanceOptions& options);
    /// Stops (6) a started instance and destroys it (7).
    ~HostedInstance();
    HostedInstance(const HostedInstance&) = delete;
    HostedInstance& operator=(const HostedInstance&) = delete;

    /// Initialises (5), activates (20, active, second flag false) and asks the latency (18).
    void start();
    bool started() const { return started_; }
    /// Restores `state` when a `stateFile` was named, sets the "NAME=VALUE" `assignments` over it, then
    /// starts. The assignments are resolved first, so a mistyped name is reported before anything changes;
    /// a state the module refuses, or an empty one, throws AdapterError naming `stateFile`.
    void startWith(const std::vector<std::uint8_t>& state, const std::string& stateFile,
        const std::vector<std::string>& assignments);

    const TessalyDescription& description() const { return *description_; }
    /// The module's description (operation 0), which needs no instance.
    static TessalyDescription Describe(const Module& module);
    /// The product's own version as its editor shows it: "v" + version text + "." + build ("v1.00.14").
    static std::string VersionText(const TessalyDescription& description);
    void* instance() const { return instance_; }
    const Module& module() const { return module_; }
    std::uint32_t channelCount() const { return options_.channelConfig == TESSALY_CHANNELS_MONO ? 1 : 2; }

    /// Operation 18 now, or the latest change the host callback was told of since.
    std::uint32_t latency();
    std::uint32_t askLatency();

    /// The element parameters, asked again (12, 13). Configuring rebuilds them, so ask after it.
    const ParamTable& refreshParams();
    const ParamTable& params() const { return params_; }
    float getParam(std::uint32_t index, std::uint32_t context = 1) const;
    void setParam(std::uint32_t index, float value, std::uint32_t context = 1) const;

    /// A state is a few kilobytes of compressed text; a file of more than this bound is no state of ours,
    /// and is refused unread.
    static constexpr std::size_t kMaxStateBytes = std::size_t(64) << 20;

    /// The current state as a chunk: the size first (31, 0), then the chunk of exactly that size (31, 2).
    std::vector<std::uint8_t> saveState() const;
    /// Restores a chunk (31, 3) with the module's own version; false when the module refuses it.
    bool restoreState(const std::vector<std::uint8_t>& chunk) const;

    /// The events of the next block (23), then the block itself (22), in place. `sideBus` may be null.
    void process(std::uint32_t frames, float** channels, float** sideBus, std::uint32_t sideChannels,
        const TessalyTimeInfo& time, const std::int32_t* messages = nullptr, const std::int32_t* offsets = nullptr,
        std::uint32_t eventCount = 0) const;
    /// The same for an audio thread: it neither throws nor allocates, and gives the first status that is
    /// not 0 (TESSALY_OK when both requests went through).
    std::int32_t processInPlace(std::uint32_t frames, float** channels, float** sideBus, std::uint32_t sideChannels,
        const TessalyTimeInfo& time, const std::int32_t* messages, const std::int32_t* offsets,
        std::uint32_t eventCount) const noexcept;

    /// Runs the module's due timers after moving its clock `milliseconds` ahead.
    void pump(std::uint32_t milliseconds) const { module_.pumpRunLoop(milliseconds); }

    /// A request to this instance; throws AdapterError naming `what` when the status is not 0.
    void request(std::int32_t operation, std::uint32_t context, void* block, const char* what) const;

    /// What the host callback was told on the UI context. Calls on the processing context are not kept:
    /// they come from the audio thread, which must not wait for this record's lock. Latency changes are
    /// kept apart, lock-free, and read through `latency`.
    struct Notices {
        std::vector<TessalyHostParamRecord> params;
        std::vector<TessalyHostMessageRecord> messages;
        std::vector<std::int32_t> operations;
    };
    Notices notices() const;

private:
    static TessalyProcessBlock processBlock(std::uint32_t frames, float** channels, float** sideBus,
        std::uint32_t sideChannels, const TessalyTimeInfo& time) noexcept;
    static std::int32_t hostCallback(
        std::int32_t version, std::int32_t operation, std::int32_t context, void* handle, void* argument);

    const Module& module_;
    InstanceOptions options_;
    std::unique_ptr<TessalyDescription> description_ = std::make_unique<TessalyDescription>();
    void* instance_ = nullptr;
    bool started_ = false;
    ParamTable params_;
    mutable std::mutex noticesMutex_;
    Notices notices_;
    // The latest latency a notice gave, and how many notices came; written from any thread.
    std::atomic<std::uint32_t> reportedLatency_{0};
    std::atomic<std::uint64_t> latencyReports_{0};
    std::uint64_t latencyReportsSeen_ = 0;
    std::uint32_t latency_ = 0;
};

} // namespace Adapter
