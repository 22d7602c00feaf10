#include "plugin/Plugin.h"

#include "base/Atomic.h"
#include "base/BufferProfiler.h"
#include "base/ConfigFile.h"
#include "base/ContextBase.h"
#include "base/CriticalSection.h"
#include "base/Dictionary.h"
#include "base/DictionaryIO.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/PerfLog.h"
#include "base/PoolAllocator.h"
#include "base/Resources.h"
#include "base/ScratchAllocator.h"
#include "base/SimpleTimer.h"
#include "base/SystemInfo.h"
#include "base/TaskQueue.h"
#include "base/Thread.h"
#include "base/Time.h"
#include "dsp/blocks/ChannelConfig.h"
#include "dsp/blocks/FFTPool.h"
#include "dsp/blocks/FloatingPointGuard.h"
#include "dsp/framework/DSPCommand.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "dsp/framework/ElementState.h"
#include "platform/RunLoop.h"
#include "plugin/PluginAnalytics.h"
#include "plugin/PluginDefinition.h"
#include "plugin/PluginFactoryImpl.h"
#include "plugin/PluginInternal.h"
#include "plugin/PluginUICodeToken.h"
#include "plugin/TransformBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

using namespace PluginInternal;

namespace {

constexpr std::uint32_t kFormatDPMAS = 4;
constexpr std::uint32_t kFormatAU = 9;
constexpr std::uint32_t kRecordListConstant = 200;
/// The owner-thread value that marks an instance being built with capture on.
constexpr std::int64_t kCapturingOwner = -1;
/// What the instance asks the platform for when capture is on: a clock stamp (none here, so 0).
constexpr int kClockStampSelector = 3;
constexpr std::uint32_t kMaxMainChannels = TESSALY_MAX_BUS_CHANNELS;
constexpr float kFallbackSampleRate = 44100.0f;

// The version text names the system and processor the module was built for, so that a support question
// can tell builds apart.
#if defined(__linux__)
constexpr const char* kBuildSystem = "Linux";
#else
constexpr const char* kBuildSystem = "Unix";
#endif
#if defined(__x86_64__) || defined(__aarch64__)
constexpr const char* kBuildWordSize = "64";
#else
constexpr const char* kBuildWordSize = "32";
#endif
#if defined(__x86_64__) || defined(__i386__)
constexpr const char* kBuildProcessor = "x86";
#elif defined(__aarch64__) || defined(__arm__)
constexpr const char* kBuildProcessor = "ARM";
#else
constexpr const char* kBuildProcessor = "Other";
#endif

InstalledMaker<Plugin::FileWatchMaker>& InstalledFileWatchMaker()
{
    static InstalledMaker<Plugin::FileWatchMaker> maker;
    return maker;
}

// The text observer of operation 37 (type 5) is process-wide, like the hot-draw switches of types 3 and 4;
// the editor layer reads them.
struct DrawSettings {
    void* textObserver = nullptr;
    void* observerContext = nullptr;
};
DrawSettings& ProcessDrawSettings()
{
    static DrawSettings settings;
    return settings;
}

void DeferredWorkTick(void* instance) { static_cast<Plugin*>(instance)->doDeferredWork(); }

/// Sets a flag for the rest of a scope, whichever way it is left.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

bool Plugin::ThreadMarker::is(pthread_t other) const { return valid.load() && pthread_equal(thread.load(), other); }

std::uint32_t Plugin::ChannelCountFor(std::uint32_t config)
{
    if (DSP::IsDiscreteChannelConfig(config))
        return config - 8;
    return DSP::GetChannelCount(config);
}

void Plugin::setFileWatchMaker(FileWatchMaker maker) { InstalledFileWatchMaker().install(std::move(maker)); }

// ---------------------------------------------------------------------------------------------------------
// Construction and teardown

Plugin::Plugin(const PluginCore::CreationArguments& arguments)
    : PluginCore(arguments.hostFunction, arguments.hostHandle, arguments.resourcePath, arguments.location)
{
    PluginFactoryImpl& factory = PluginFactoryImpl::getInstance();
    const PluginDefinition& definition = getDefinition();

    capture_ = arguments.capture;
    reconfigureGuard_ = true;
    initialized_ = false;
    // A creation block with a rate outside the usable range must not reach the elements' filter designs
    // or size their buffers; the host gives the real rate with operation 17.
    sampleRate_ = IsUsableSampleRate(arguments.sampleRate) ? arguments.sampleRate : kFallbackSampleRate;
    channelConfig_ = arguments.channelConfig;
    mainChannels_ = std::min(ChannelCountFor(channelConfig_), kMaxMainChannels);

    maxSubBlockSize_ = getDefinition().getMaxSubBlockSize();
    scratch_ = std::make_unique<Util::ScratchAllocator>(String("PluginMemoryPool"), 0);
    elementHost_.serve(maxSubBlockSize_, getProcessingLock(), scratch_.get());
    fftPool_ = std::make_unique<Util::FFTPool>(String("PluginFFTPool"));
    taskQueue_ = std::make_unique<Util::TaskQueue>(true);
    // Read here, since the first read of the setting touches a file and a settle may come on the audio thread.
    perfLogLevel_ = Util::PerfLog::GetLevel();
    timingMonitor_ = std::make_unique<DSP::BufferProfiler>(
        String("Plugin"), checked_value<int>(), checked_value<float>(sampleRate_), checked_value<String>());
    dictionaryReader_ = factory.createDictionaryReader();

    token_ = std::make_shared<PluginUICodeToken>(getThreadController().sharedUISection(), this);
    context_ = factory.createContext(token_);

    if (!getResourcePath().IsEmpty())
        Util::Resources::Instance().SetBaseLocation(Util::Path::MakeFolder(getResourcePath()));

    settings_ = std::make_unique<Util::ConfigFile>(
        String("%1.%2").Arg(definition.getBundleIdPrefix()).Arg(definition.getProductName()));
    const String makerSettings = definition.getMakerSettingsName();
    if (!makerSettings.IsEmpty())
        makerSettings_ = std::make_unique<Util::ConfigFile>(String("com.halvorn.%1").Arg(makerSettings.ToLower()));

    if (capture_) {
        recordList_.reserve(kRecordCaptureBytes / sizeof(std::uint64_t));
        Util::SetOwnerThread(kCapturingOwner);
        std::int64_t stamp = 0;
        Util::QueryPlatformValue(kClockStampSelector, stamp);
        creationStamp_ = static_cast<std::uint64_t>(stamp);
    }

    delayCompensation_ = settings_->GetBool(String("DelayCompensationEnable"), true);
    const std::int32_t frozen = settings_->GetInt(String("FrozenSystemDelay"), -1);
    frozenDelayValid_ = frozen >= 0;
    frozenDelay_ = frozenDelayValid_ ? static_cast<std::uint32_t>(frozen) : 0;

    transform_.reset(factory.createTransform(this));
    if (transform_)
        transform_->createPresetObjects();

    updateLatency(kUIContext, false);
    updateLatency(kProcessingContext, false);
    rebuildElementParamList();

    if (const std::uint32_t interval = definition.getTimerInterval(); interval != 0)
        timer_ = std::make_unique<UI::SimpleTimer>(
            &DeferredWorkTick, this, static_cast<int>(interval), UI::SimpleTimer::LockMode::TryLock, token_);

    loadElementConfigParams();
    capture_ = false;
    reconfigureGuard_ = false;
    Util::SetOwnerThread(0);

    resourceOverrideKey_
        = std::make_unique<Util::ConfigFileKey>(settings_.get(), String("ResourceOverridePath"), String());
    watchReinstantiateFile();

    // Also for a host's scan without an editor: the system report belongs to the instance, not to its UI.
    analytics_ = std::make_unique<PluginAnalytics>(definition, *settings_);
}

Plugin::~Plugin()
{
    configurationLock_ = true;
    if (token_)
        token_->detach();
    timer_.reset(); // no tick may run while the rest goes
    reinstantiateWatch_.reset();
    {
        // A tick already running on the main thread holds the UI section until it ends; wait for it, so
        // that an instance destroyed from another thread never vanishes under its own deferred work.
        Atomic::ScopedLock tickDone(getThreadController().uiSection());
    }
    if (transform_)
        saveElementConfigParams();

    resourceOverrideKey_.reset();
    editorViewOpen_.store(false, std::memory_order_release);
    editor_.reset();
    analytics_.reset();
    token_.reset();
    keepAlive_.clear();
    pendingState_.clear();
    transform_.reset();
    recordList_.clear();
    paramChangeHook_ = nullptr;
    elementParams_.clear();
    context_.reset();
    dictionaryReader_.reset();
    taskQueue_.reset();
    fftPool_.reset();
    elementHost_.serve(maxSubBlockSize_, getProcessingLock(), nullptr);
    scratch_.reset();
    pendingCommands_.clear();
    makerSettings_.reset();
    settings_.reset();
}

DSP::DSPSetImpl* Plugin::getDSPSet() const { return transform_ ? transform_->getDSPSet() : nullptr; }
DSP::ParamSetBase* Plugin::getParamSet() const { return transform_ ? transform_->getParamSet() : nullptr; }

String Plugin::getVersionString(bool multiLine) const
{
    const PluginDefinition& definition = getDefinition();
    const String version = String("v%1.%2").Arg(definition.getVersionText()).Arg(definition.getBuildNumber());
    const String suffix = String(kBuildSystem) + kBuildWordSize + "." + kBuildProcessor + "." + getFormatName();
    return version + (multiLine ? "\n" : ".") + suffix;
}

void Plugin::requestReinstantiate() { sendHostMessage(kUIContext, kReinstantiateMessage, 0, nullptr); }

void Plugin::setResourceOverridePath(const String& path)
{
    *resourceOverrideKey_ = path.IsEmpty() ? String() : Util::Path::Normalize(path);
    watchReinstantiateFile();
}

std::vector<String> Plugin::ParseReinstantiateList(const String& folder, std::span<const std::uint8_t> bytes)
{
    std::vector<String> files;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        if (i > start)
            files.push_back(Util::Path::Join(folder, String::FromBytes(bytes.data() + start, i - start)));
        start = i + 1;
    }
    return files;
}

void Plugin::watchReinstantiateFile()
{
    // The old watch goes before a new one is made, so two never report the same change.
    reinstantiateWatch_.reset();
    const String overridePath = resourceOverrideKey_->GetValue();
    Util::Resources::OverrideFolder folder;
    if (!overridePath.IsEmpty())
        folder = {Util::Path::MakeFolder(overridePath), true};
    Util::Resources::Instance().SetOverrideFolder(folder);

    reinstantiateWatchList_.clear();
    const Util::Resources::OverrideFolder current = Util::Resources::Instance().GetOverrideFolder();
    if (!current.enabled)
        return;
    const String control = Util::Path::Join(current.folder, String("reinstantiate.txt"));
    if (!Util::File::Exists(control))
        return;
    Util::File file(control);
    if (!file.Open(Util::File::OpenRead))
        return;
    auto bytes = file.ReadAll();
    if (!bytes)
        return; // an unreadable list starts no watch
    reinstantiateWatchList_ = ParseReinstantiateList(current.folder, bytes.Value());
    const FileWatchMaker maker = InstalledFileWatchMaker().get();
    if (maker && !reinstantiateWatchList_.empty())
        reinstantiateWatch_ = maker(reinstantiateWatchList_, [this](const String&) { requestReinstantiate(); });
}

// ---------------------------------------------------------------------------------------------------------
// Latency

void Plugin::updateLatency(std::uint32_t context, bool notify)
{
    std::uint32_t sum = 0;
    if (DSP::DSPSetImpl* set = getDSPSet()) {
        for (const auto& [name, element] : set->GetElements())
            if (transform_->countsTowardLatency(context, name, false))
                sum += element->GetLatency(context == kProcessingContext ? DSP::kDSPThread : DSP::kUIThread);
    }
    const std::uint32_t reported = !delayCompensation_ ? 0 : frozenDelayValid_ ? frozenDelay_ : sum;
    // Each context keeps its own figures; the host hears only of a change in what it is told.
    const auto store = [&](std::uint32_t& latency, std::uint32_t& rawLatency) {
        if (reported != latency) {
            latency = reported;
            if (notify)
                notifyHostLatency(context, reported);
        }
        rawLatency = sum;
    };
    if (context == kUIContext)
        store(latencyUI_, rawLatencyUI_);
    else if (context == kProcessingContext)
        store(latencyProcessing_, rawLatencyProcessing_);
}

void Plugin::requestLatencyUpdate(std::uint32_t context)
{
    if (!transform_)
        return;
    if (context != kProcessingContext) {
        Atomic::Store(&latencyRequestProcessing_, 1u);
        updateLatency(context, true);
        if (!reconfigureGuard_ && isProcessingActive())
            return; // the audio thread takes the request after its next block
        if (Atomic::CompareAndSwap(&latencyRequestProcessing_, 0u, 1u))
            updateLatency(kProcessingContext, true);
    } else {
        Atomic::Store(&latencyRequestUI_, 1u);
        updateLatency(kProcessingContext, true);
        if (!reconfigureGuard_ && isProcessingActive()) {
            requestElementRefresh(); // the main thread's deferred work refreshes and takes the request
            return;
        }
        refreshDSPSet();
        if (Atomic::CompareAndSwap(&latencyRequestUI_, 0u, 1u)) {
            refreshDSPSet();
            updateLatency(kUIContext, true);
        }
    }
}

void Plugin::refreshDSPSet()
{
    if (DSP::DSPSetImpl* set = getDSPSet())
        set->UpdateParamsUIThread();
}

void Plugin::rebuildElementParamList()
{
    elementParams_.clear();
    DSP::DSPSetImpl* set = getDSPSet();
    if (!set)
        return;
    std::size_t count = 0;
    for (const auto& [name, element] : set->GetElements())
        count += element->GetParamMap().size();
    elementParams_.reserve(count);
    for (const auto& [name, element] : set->GetElements())
        for (const auto& [paramName, handle] : element->GetParamMap())
            elementParams_.push_back({static_cast<std::uint32_t>(handle.index()), handle});
}

void Plugin::saveElementConfigParams()
{
    if (DSP::DSPSetImpl* set = getDSPSet())
        for (const auto& [name, element] : set->GetElements())
            DSP::SaveElementConfigParams(name, *element, *settings_);
}

void Plugin::loadElementConfigParams()
{
    if (DSP::DSPSetImpl* set = getDSPSet())
        for (const auto& [name, element] : set->GetElements())
            DSP::LoadElementConfigParams(name, *element, *settings_);
}

void Plugin::markPendingCommandsDone()
{
    // Copied first: a command hook may post or finish commands, which changes the list.
    const auto pending = pendingCommands_;
    for (const auto& [element, command] : pending) {
        command->markDone();
        element->CommandCancelled(command);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Element host services

void Plugin::reserveScratch(std::uint32_t bytes) { scratch_->Reserve(bytes); }
void* Plugin::allocateScratch(std::uint32_t bytes) { return scratch_->Allocate(bytes); }
void Plugin::releaseScratch(void* memory, std::uint32_t bytes) { scratch_->Release(memory, bytes); }
std::uint32_t Plugin::getScratchUsed() const { return scratch_->GetBytesInUse(); }
void Plugin::prepareFFT(unsigned order) { fftPool_->Prepare(order); }
IPP::FFTState_Float* Plugin::getFFT(unsigned order) { return fftPool_->Get(order); }
std::uint8_t* Plugin::getFFTWorkBuffer() { return fftPool_->GetWorkBuffer(); }

bool Plugin::isProcessingActive() const
{
    if (inBlock_)
        return true;
    const std::uint64_t last = lastBlockTimeMs_;
    if (last == 0)
        return false;
    // The monotonic clock in full: the wall clock may be set back or forward, and 32 bits of milliseconds
    // wrap every 49.7 days.
    return Util::Time::GetMonotonicMilliseconds() < last + kActivityWindowMs;
}

void Plugin::noteBlockTime()
{
    // Zero stands for "no block since activation".
    lastBlockTimeMs_ = std::max<std::uint64_t>(Util::Time::GetMonotonicMilliseconds(), 1);
}

bool Plugin::isIdleBetweenBlocks() const { return !inBlock_ && isProcessingActive(); }

Atomic::CriticalSection* Plugin::getProcessingLock() { return &getThreadController().processingSection(); }

bool Plugin::isOutsideProcessingCall() const { return !currentProcessingThread_.is(Util::Thread::CurrentThread()); }

bool Plugin::canRunProcessingWork() const
{
    const pthread_t self = Util::Thread::CurrentThread();
    if (currentProcessingThread_.is(self) || lastProcessingThread_.is(self))
        return true;
    const std::uint32_t format = getFormatKind();
    if (format == kFormatDPMAS || format == kFormatAU)
        return true;
    return !isOutsideProcessingCall() || hasConfigurationLock() || isRestoring() || !isProcessingActive();
}

void Plugin::addPendingCommand(DSP::Element* element, DSP::DSPCommand* command)
{
    if (element && command)
        pendingCommands_.emplace_back(element, command);
}

void Plugin::removePendingCommand(DSP::Element* element, DSP::DSPCommand* command)
{
    auto found = std::find(pendingCommands_.begin(), pendingCommands_.end(), std::make_pair(element, command));
    if (found != pendingCommands_.end())
        pendingCommands_.erase(found);
}

std::uint64_t Plugin::getSampleCount() const
{
    return transform_ ? transform_->getSampleCount() + transform_->getBlockOffset() : 0;
}

Plugin::BusView Plugin::getChannelBufferView(std::uint32_t bus) const
{
    if (!busPointers_ || bus >= busCount_)
        return {};
    return {busCounts_[bus], subBlockFrames_, busPointers_[bus]};
}

// ---------------------------------------------------------------------------------------------------------
// Processing life

void Plugin::initialize()
{
    if (transform_)
        transform_->initialize();
    if (context_)
        context_->OnAttach();
    bool flag = false;
    std::uint32_t second = 0, third = 0;
    if (queryHostConfig(flag, second, third)) {
        hostConfigFlag_ = flag;
        hostConfigValue1_ = second;
        hostConfigValue2_ = third;
    } else {
        hostConfigFlag_ = false;
        hostConfigValue1_ = 0;
        hostConfigValue2_ = 0;
    }
    initialized_ = true;
}

void Plugin::uninitialize()
{
    if (transform_)
        transform_->uninitialize();
    analytics_->flush();
}

void Plugin::takeRecordList(std::uint32_t* counter, std::uint32_t* capacityCode, std::uint32_t* entryCount,
    void* entries, std::uint64_t* creationStamp, std::uint64_t* editorStamp)
{
    if (counter)
        *counter = recordCounter_;
    if (capacityCode)
        *capacityCode = kRecordListConstant;
    if (entryCount)
        *entryCount = static_cast<std::uint32_t>(recordList_.size());
    if (creationStamp)
        *creationStamp = creationStamp_;
    if (editorStamp)
        *editorStamp = editorStamp_;
    if (entries) {
        if (!recordList_.empty())
            std::memcpy(entries, recordList_.data(), recordList_.size() * sizeof(std::uint64_t));
        std::vector<std::uint64_t>().swap(recordList_);
        recordCounter_ = 0;
    }
}

void Plugin::setSampleRateAndChannelConfig(std::uint32_t context, float sampleRate, std::uint32_t channelConfig)
{
    if (!IsUsableSampleRate(sampleRate))
        return;
    if (sampleRate == sampleRate_ && channelConfig == channelConfig_)
        return;
    if (reconfigureGuard_)
        return;
    ScopedFlag guard(reconfigureGuard_);
    reconfigure(channelConfig, false, sampleRate);
}

void Plugin::forceReconfigure()
{
    if (reconfigureGuard_)
        return;
    ScopedFlag guard(reconfigureGuard_);
    reconfigure(channelConfig_, true, sampleRate_);
}

void Plugin::reconfigure(std::uint32_t config, bool force, float sampleRate)
{
    if (!force && config == channelConfig_ && sampleRate == sampleRate_)
        return;

    ThreadController& threads = getThreadController();
    Atomic::ScopedLock processing(threads.processingSection());
    Atomic::ScopedLock ui(threads.uiSection());
    ScopedFlag configurationLock(configurationLock_);
    ScopedFlag reconfiguring(reconfiguring_);
    inBlock_ = false;
    lastBlockTimeMs_ = 0;

    std::vector<std::uint8_t> saved(getStateSize(), 0);
    if (!getChunk(static_cast<std::uint32_t>(saved.size()), saved.data()))
        saved.clear();
    saveElementConfigParams();
    if (transform_)
        transform_->beginReconfigure();

    const bool onMainThread = Platform::RunLoop::shared().isOwnerThread();
    const bool editorOpen = editor_ != nullptr;
    PluginEditor::Placement placement;
    if (editorOpen) {
        if (onMainThread) {
            placement = editor_->getPlacement();
            closeEditor(false);
        } else {
            if (keepAlive_.empty()) {
                if (DSP::DSPSetImpl* set = getDSPSet()) {
                    keepAlive_.reserve(set->GetElements().size());
                    for (const auto& [name, element] : set->GetElements())
                        keepAlive_.push_back(element);
                }
            }
            markPendingCommandsDone();
        }
    }

    const bool restoreNow = !editorOpen || onMainThread;
    auto rebuild = [&](std::uint32_t newConfig, float newRate) {
        sampleRate_ = newRate;
        timingMonitor_->SetSampleRate(newRate);
        channelConfig_ = newConfig;
        mainChannels_ = std::min(ChannelCountFor(newConfig), kMaxMainChannels);
        if (transform_)
            transform_->setAudioConfiguration(newConfig, newRate);
        rebuildElementParamList();
        requestLatencyUpdate(kProcessingContext);
        if (restoreNow) {
            loadElementConfigParams();
            if (!saved.empty())
                setState(static_cast<std::uint32_t>(saved.size()), saved.data(), getDefinition().getVersionNumber());
        }
    };
    const float oldRate = sampleRate_;
    const std::uint32_t oldConfig = channelConfig_;
    std::exception_ptr failure;
    try {
        rebuild(config, sampleRate);
    } catch (...) {
        // Memory ran short halfway through: some elements are new and some old. They are all built again
        // for the configuration they ran in before, which they fitted in, with the same state; the request
        // then fails. Should even that fail, the exception goes on as it is.
        failure = std::current_exception();
        rebuild(oldConfig, oldRate);
    }
    if (!restoreNow && pendingState_.empty()) {
        pendingState_ = std::move(saved);
        pendingStateVersion_ = getDefinition().getVersionNumber();
    }
    if (transform_)
        transform_->endReconfigure();

    if (editorOpen) {
        if (onMainThread)
            instantiateUI(placement, false);
        else
            editorRebuildPending_ = true;
    }
    if (failure)
        std::rethrow_exception(failure);
}

std::uint32_t Plugin::getLatency(std::uint32_t context)
{
    if (context == kUIContext)
        return latencyUI_;
    if (context == kProcessingContext)
        return latencyProcessing_;
    return 0;
}

std::uint32_t Plugin::resetAndGetLatency(std::uint32_t context)
{
    {
        // Only the processing side is touched: from the audio context the UI section is left alone, so
        // that UI code waiting for the processing section cannot hold it against this request.
        ThreadController& threads = getThreadController();
        Atomic::ScopedLock processing(threads.processingSection());
        Atomic::ScopedLock ui(*threads.getLock(context == kUIContext ? kUIContext : kProcessingContext));
        if (DSP::DSPSetImpl* set = getDSPSet())
            for (const auto& [name, element] : set->GetElements())
                element->ProcessBlock(0, nullptr);
        // A host resets at a stop or a seek: what sounds after it must not carry the tails, echoes and
        // filter memories of what played before. The elements' resets allocate nothing, so this may come
        // on the audio thread too.
        if (transform_)
            transform_->reset();
        updateLatency(kProcessingContext, false);
        updateLatency(kUIContext, false);
    }
    return getLatency(context);
}

void Plugin::setActive(std::uint32_t context, bool active, bool keepsRunning)
{
    // As for a reset: the UI section is taken from the UI context, and from the audio context only for
    // the editor's notice, so that UI code waiting for the processing section is not held up without need.
    ThreadController& threads = getThreadController();
    Atomic::ScopedLock processing(threads.processingSection());
    Atomic::ScopedLock ui(*threads.getLock(context == kUIContext ? kUIContext : kProcessingContext));
    if (active && !keepsRunning) {
        if (context == kProcessingContext) {
            onSettle();
        } else {
            ScopedFlag configurationLock(configurationLock_);
            onSettle();
        }
    }
    if (!active && !keepsRunning) {
        inBlock_ = false;
        lastBlockTimeMs_ = 0;
    }
    if (context == kProcessingContext) {
        if (transform_)
            transform_->activateProcessing(active);
        // The editor comes and goes on the main thread inside the UI section: it is looked at inside it.
        Atomic::ScopedLock editorLock(threads.uiSection());
        if (editor_)
            editor_->setActiveFromProcessing(active);
    } else {
        if (transform_)
            transform_->activateUI(active);
        if (editor_)
            editor_->setActive(active, !keepsRunning);
    }
}

void Plugin::onSettle()
{
    const Util::PerfLog::Scope timing(perfLogLevel_, 0, "virtual void Plugin::onSettle()");
    if (transform_)
        transform_->reset();
}

void Plugin::preProcess(std::uint32_t word, void* area)
{
    if (transform_)
        transform_->preProcess(word, area);
}

void Plugin::postProcess()
{
    if (transform_)
        transform_->postProcess();
}

void Plugin::process(std::uint32_t frames, float** channels, const TessalyTimeInfo* timeInfo, bool blockFlag1,
    bool blockFlag2, std::uint32_t busCount, float** const* busChannels, const std::uint32_t* busChannelCounts)
{
    Util::FloatingPointGuard guard;
    guard.Enter();
    struct BlockEnd {
        Plugin& plugin;
        Util::FloatingPointGuard& guard;
        ~BlockEnd()
        {
            // Also on the way out of an exception: audio must not count as running for ever.
            plugin.busPointers_ = nullptr;
            plugin.busCounts_ = nullptr;
            plugin.subBlockFrames_ = 0;
            plugin.inBlock_ = false;
            plugin.blockFlag1_ = false;
            plugin.blockFlag2_ = false;
            plugin.hostTime_.endBlock();
            plugin.currentProcessingThread_.valid = false;
            guard.Leave();
            plugin.timingMonitor_->EndBlock();
        }
    } blockEnd{*this, guard};
    timingMonitor_->BeginBlock(frames, true);

    blockFlag1_ = blockFlag1;
    blockFlag2_ = blockFlag2;
    noteBlockTime();
    inBlock_ = true;
    const pthread_t self = Util::Thread::CurrentThread();
    currentProcessingThread_.set(self);
    lastProcessingThread_.set(self);
    hostTime_.beginBlock(timeInfo);
    busCount_ = std::min<std::uint32_t>(busCount, TESSALY_MAX_SIDE_BUSES);

    {
        // The elements take blocks from the scratch stack and marks in the arena dozens of times a block, all on
        // this thread; holding both sections for the block turns each of those calls into a re-entry.
        Atomic::ScopedLock scratchSection(scratch_->GetSection());
        Atomic::ScopedLock arenaSection(elementHost_.GetPoolAllocator().GetSection());
        if (DSP::DSPSetImpl* set = getDSPSet())
            set->RunWaitingCommands();
        if (transform_)
            transform_->beginHostBlock(frames);

        // The main table is kept from block to block: only the entries of the host's channels change, and
        // those past them are cleared again only when the count of channels moves.
        const std::uint32_t mainCount = channels ? mainChannels_ : 0;
        std::array<float*, kMaxMainChannels>& main = mainTable_;
        if (mainCount != mainTableCount_) {
            main.fill(nullptr);
            mainTableCount_ = mainCount;
        }
        // The bus tables live here, on the audio thread's stack: nothing is allocated per block.
        // Three kilobytes of bus pointers: each bus the host gives is cleared before every sub-block, and
        // the rest is never read, so the table is not cleared as a whole first.
        std::array<std::array<float*, TESSALY_MAX_BUS_CHANNELS>, TESSALY_MAX_SIDE_BUSES> buses;
        // Only the host's buses are looked up (`getChannelBufferView` refuses the others), and each of
        // those entries is written for every sub-block before anything reads it: neither table is cleared.
        std::array<float* const*, TESSALY_MAX_SIDE_BUSES> busTable;
        std::array<std::uint32_t, TESSALY_MAX_SIDE_BUSES> counts;
        const std::uint32_t maxSubBlock = std::max<std::uint32_t>(1, getMaxSubBlockSize());

        std::uint32_t offset = 0;
        std::uint32_t remaining = frames;
        while (remaining != 0) {
            const std::uint32_t n = std::min(maxSubBlock, remaining);
            for (std::uint32_t c = 0; c < mainCount; ++c)
                main[c] = channels[c] ? channels[c] + offset : nullptr;

            for (std::uint32_t b = 0; b < busCount_; ++b) {
                buses[b].fill(nullptr);
                busTable[b] = buses[b].data();
                const std::uint32_t hostCount = busChannelCounts ? busChannelCounts[b] : 0;
                counts[b] = std::min<std::uint32_t>(hostCount, TESSALY_MAX_BUS_CHANNELS);
                float* const* hostPointers = busChannels ? busChannels[b] : nullptr;
                if (!hostPointers || counts[b] == 0)
                    continue;
                bool anyNull = false;
                for (std::uint32_t c = 0; c < counts[b]; ++c)
                    anyNull = anyNull || hostPointers[c] == nullptr;
                if (anyNull) {
                    if (hostPointers[0]) {
                        buses[b][0] = hostPointers[0] + offset;
                        counts[b] = 1;
                    }
                } else {
                    for (std::uint32_t c = 0; c < counts[b]; ++c)
                        buses[b][c] = hostPointers[c] + offset;
                }
            }
            busPointers_ = busTable.data();
            busCounts_ = counts.data();
            subBlockFrames_ = n;

            if (transform_)
                transform_->processBlock(n, main.data());
            hostTime_.advance(n);
            offset += n;
            remaining -= n;
        }
    }

    busPointers_ = nullptr;
    busCounts_ = nullptr;
    subBlockFrames_ = 0;
    inBlock_ = false;
    blockFlag1_ = false;
    blockFlag2_ = false;
    if (Atomic::CompareAndSwap(&latencyRequestProcessing_, 0u, 1u))
        updateLatency(kProcessingContext, true);
}

void Plugin::processEvents(std::uint32_t count, const std::int32_t* messages, const std::int32_t* offsets)
{
    Util::ScopedFloatingPointGuard guard;
    struct EventsEnd {
        Plugin& plugin;
        ~EventsEnd()
        {
            plugin.inBlock_ = false;
            plugin.currentProcessingThread_.valid = false;
        }
    } end{*this};
    noteBlockTime();
    inBlock_ = true;
    const pthread_t self = Util::Thread::CurrentThread();
    currentProcessingThread_.set(self);
    lastProcessingThread_.set(self);
    if (transform_)
        transform_->queueMIDI(count, messages, offsets);
}

std::uint32_t Plugin::transformRequest1(std::uint32_t word)
{
    return transform_ ? transform_->hostOperation24(word) : 0;
}
void Plugin::transformRequest2(float value)
{
    if (transform_)
        transform_->hostOperation25(value);
}
void Plugin::transformRequest3()
{
    if (transform_)
        transform_->hostOperation26();
}
bool Plugin::transformRequest4(std::uint32_t word1, std::uint32_t word2, std::uint32_t word3, void* pointer,
    void* areaBeforeFlag, std::uint8_t* flag, void* areaAfterResult)
{
    return transform_
        && transform_->hostOperation27(word1, word2, word3, pointer, areaBeforeFlag, flag, areaAfterResult);
}

bool Plugin::applyTransformChunk(std::uint32_t size, const void* chunk)
{
    if (!transform_)
        return false;
    const bool applied = transform_->applyChunk(size, chunk);
    transform_->onStateChanged();
    return applied;
}

std::int32_t Plugin::request34(TessalyWordBlock* block)
{
    block->word = 0;
    return TESSALY_OK;
}
std::int32_t Plugin::request35(void*) { return TESSALY_BAD_REQUEST; }
std::int32_t Plugin::request36(void*) { return TESSALY_BAD_REQUEST; }

std::int32_t Plugin::storeHostValue(TessalyWordBlock* block)
{
    hostValue_ = block->word;
    hostValueSet_ = true;
    return TESSALY_OK;
}

std::int32_t Plugin::handleCustomMessage(
    std::uint32_t context, std::uint32_t message, std::uint32_t value, void* pointer)
{
    if (message == kIgnoredCustomMessage)
        return TESSALY_OK;
    if (transform_ && transform_->handleCustomMessage(context, message, value, pointer))
        return TESSALY_OK;
    if (context == kUIContext && editor_ && editor_->onCustomMessage(message, value, pointer))
        return TESSALY_OK;
    return TESSALY_BAD_REQUEST;
}

std::int32_t Plugin::queryElements(TessalyElementQueryBlock* block)
{
    DSP::DSPSetImpl* set = getDSPSet();
    const std::uint32_t elementCount = set ? static_cast<std::uint32_t>(set->GetElements().size()) : 0;
    switch (block->type) {
    case 0:
        block->count = elementCount;
        return TESSALY_OK;
    case 1: {
        if (block->count != elementCount || block->index >= elementCount)
            return TESSALY_BAD_REQUEST;
        auto it = set->GetElements().begin();
        std::advance(it, block->index);
        CopyText(block->name, sizeof block->name, it->first);
        block->element = it->second.get();
        return TESSALY_OK;
    }
    case 2:
        if (transform_)
            transform_->setResetHook(reinterpret_cast<DSP::TransformBase::ResetHook>(block->settleHook),
                block->settleHookData, (block->resetFlag & 0xFF) != 0);
        return TESSALY_OK;
    case 3:
        PluginFactoryImpl::getInstance().setHotDrawMode(block->hotDrawMode);
        return TESSALY_OK;
    case 4:
        PluginFactoryImpl::getInstance().setHotDrawTextOnly((block->textOnly & 0xFF) != 0);
        return TESSALY_OK;
    case 5:
        ProcessDrawSettings().textObserver = block->textObserver;
        ProcessDrawSettings().observerContext = block->observerContext;
        return TESSALY_OK;
    default:
        return TESSALY_BAD_REQUEST;
    }
}
