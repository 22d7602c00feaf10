#include "base/BufferProfiler.h"

#include "base/ConfigFile.h"

#include <algorithm>

namespace DSP {

namespace {
constexpr const char* kMakerDomain = "com.halvorn";
constexpr const char* kEnabledKey = "EnablePerfLogging";
constexpr const char* kThresholdKey = "DropoutThreshold";
constexpr const char* kAlertsKey = "DropoutAlerts";
constexpr float kPercent = 0.01f;

String comparableName(const String& name) { return name.Trimmed().ToLower(); }
} // namespace

// Settings ---------------------------------------------------------------------------------------------------

BufferProfiler::Settings& BufferProfiler::Settings::Instance()
{
    static Settings settings{String(kMakerDomain)};
    return settings;
}

BufferProfiler::Settings::Settings(const String& domain)
    : domain_(domain)
{
    const Util::ConfigFile stored(domain_);
    enabled_ = stored.GetBool(kEnabledKey, false);
    dropoutThreshold_ = stored.GetFloat(kThresholdKey, kDefaultThresholdPercent);
    dropoutAlerts_ = stored.GetBool(kAlertsKey, false);
}

BufferProfiler::Settings::~Settings() = default;

void BufferProfiler::Settings::SetEnabled(bool enabled) { Util::ConfigFile(domain_).SetBool(kEnabledKey, enabled); }

void BufferProfiler::Settings::SetPaused(bool paused)
{
    paused_ = paused;
    std::lock_guard lock(profilersMutex_);
    for (BufferProfiler* profiler : profilers_)
        profiler->UpdateActive();
}

void BufferProfiler::Settings::ClearLogs()
{
    std::lock_guard lock(profilersMutex_);
    for (BufferProfiler* profiler : profilers_)
        profiler->clearRequested_ = true;
}

void BufferProfiler::Settings::SetDropoutThreshold(float percent)
{
    if (percent == dropoutThreshold_.load())
        return;
    dropoutThreshold_ = percent;
    {
        std::lock_guard lock(profilersMutex_);
        for (BufferProfiler* profiler : profilers_) {
            if (!profiler->group_.m_bValid)
                profiler->threshold_ = percent;
        }
    }
    Util::ConfigFile(domain_).SetFloat(kThresholdKey, percent);
}

void BufferProfiler::Settings::SetDropoutAlerts(bool enabled)
{
    if (enabled == dropoutAlerts_.load())
        return;
    dropoutAlerts_ = enabled;
    {
        std::lock_guard lock(profilersMutex_);
        for (BufferProfiler* profiler : profilers_) {
            if (!profiler->group_.m_bValid)
                profiler->SetAlerts(enabled);
        }
    }
    Util::ConfigFile(domain_).SetBool(kAlertsKey, enabled);
}

BufferProfiler* BufferProfiler::Settings::GetProfiler(unsigned index) const
{
    std::lock_guard lock(profilersMutex_);
    return index < profilers_.size() ? profilers_[index] : nullptr;
}

unsigned BufferProfiler::Settings::GetProfilerCount() const
{
    std::lock_guard lock(profilersMutex_);
    return static_cast<unsigned>(profilers_.size());
}

BufferProfiler* BufferProfiler::Settings::FindProfiler(const String& name) const
{
    const String wanted = comparableName(name);
    std::lock_guard lock(profilersMutex_);
    for (BufferProfiler* profiler : profilers_) {
        if (comparableName(profiler->name_) == wanted)
            return profiler;
    }
    return nullptr;
}

void BufferProfiler::Settings::Register(BufferProfiler* profiler)
{
    std::lock_guard lock(profilersMutex_);
    if (std::find(profilers_.begin(), profilers_.end(), profiler) == profilers_.end())
        profilers_.push_back(profiler);
}

void BufferProfiler::Settings::Unregister(BufferProfiler* profiler)
{
    std::lock_guard lock(profilersMutex_);
    profilers_.erase(std::remove(profilers_.begin(), profilers_.end(), profiler), profilers_.end());
}

// Profiler ---------------------------------------------------------------------------------------------------

BufferProfiler::BufferProfiler(const String& name, checked_value<int> group, checked_value<float> sampleRate,
    checked_value<String> parent, Settings& settings)
    : name_(name)
    , group_(group)
    , parent_(parent)
    , settings_(settings)
{
    // The history never grows past this, so the audio thread never allocates for it.
    if (settings_.IsEnabled()) {
        history_ = std::make_unique<HistorySlot[]>(kHistoryCapacity);
        historyCapacity_ = kHistoryCapacity;
    }
    if (sampleRate.m_bValid)
        SetSampleRate(sampleRate.m_val);
    settings_.Register(this);
    if (!group_.m_bValid)
        FollowSettings();
    UpdateActive();
}

BufferProfiler::~BufferProfiler() { settings_.Unregister(this); }

void BufferProfiler::FollowSettings()
{
    threshold_ = settings_.GetDropoutThreshold();
    alerts_ = settings_.GetDropoutAlerts();
    ForgetDropout();
}

void BufferProfiler::SetAlerts(bool enabled)
{
    ForgetDropout();
    alerts_ = enabled;
    UpdateActive();
}

void BufferProfiler::UpdateActive()
{
    if (settings_.IsEnabled() && !settings_.IsPaused())
        active_ = true;
    else
        active_ = alerts_.load();
}

void BufferProfiler::SetSampleRate(float sampleRate)
{
    if (sampleRateValid_.load() && sampleRate_.load() == sampleRate)
        return;
    sampleRate_ = sampleRate;
    secondsPerFrame_ = 1.0f / sampleRate;
    sampleRateValid_ = true;
}

void BufferProfiler::BeginBlock(unsigned frames, bool startClock)
{
    if (!active_.load(std::memory_order_relaxed) || timing_)
        return;
    current_ = Result{0.0f, 0};
    blockFrames_ = frames;
    timing_ = true;
    if (startClock)
        stopwatch_.Start();
}

void BufferProfiler::EndBlock()
{
    if (!timing_)
        return;
    if (stopwatch_.IsRunning())
        current_.seconds += static_cast<float>(stopwatch_.Stop());
    current_.frames = blockFrames_;

    if (clearRequested_.exchange(false))
        historyCount_.store(0, std::memory_order_release);

    if (sampleRateValid_.load(std::memory_order_relaxed) && blockFrames_ != 0) {
        const float budgetSeconds = static_cast<float>(blockFrames_) * secondsPerFrame_.load(std::memory_order_relaxed)
            * threshold_.load(std::memory_order_relaxed) * kPercent;
        if (current_.seconds >= budgetSeconds && !dropoutRecorded_.load(std::memory_order_relaxed)) {
            dropoutSeconds_.store(current_.seconds, std::memory_order_relaxed);
            dropoutFrames_.store(current_.frames, std::memory_order_relaxed);
            dropoutRecorded_.store(true, std::memory_order_release);
        }
    }

    const unsigned count = historyCount_.load(std::memory_order_relaxed);
    if (count < historyCapacity_) {
        history_[count].seconds.store(current_.seconds, std::memory_order_relaxed);
        history_[count].frames.store(current_.frames, std::memory_order_relaxed);
        historyCount_.store(count + 1, std::memory_order_release);
    }

    blockFrames_ = 0;
    timing_ = false;
}

bool BufferProfiler::GetHistory(std::vector<Result>& out) const
{
    const unsigned count = historyCount_.load(std::memory_order_acquire);
    out.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        out[i].seconds = history_[i].seconds.load(std::memory_order_relaxed);
        out[i].frames = history_[i].frames.load(std::memory_order_relaxed);
    }
    return count < kHistoryCapacity;
}

checked_value<double> BufferProfiler::GetDropoutSeconds() const
{
    if (!IsDropoutRecorded())
        return {};
    return dropoutSeconds_.load(std::memory_order_relaxed);
}

checked_value<unsigned int> BufferProfiler::GetDropoutFrames() const
{
    if (!IsDropoutRecorded())
        return {};
    return dropoutFrames_.load(std::memory_order_relaxed);
}

} // namespace DSP
