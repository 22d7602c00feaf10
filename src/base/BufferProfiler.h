#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "base/Time.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace DSP {

/// Times every audio block of its owner against the block's real-time budget. While logging is on it keeps a
/// history of block times for the debug console; with dropout alerts on it records the first block that used
/// at least a threshold percentage of its budget.
///
/// `BeginBlock` and `EndBlock` run on the audio thread and never allocate or wait. The console's settings
/// change the profiler's flags from the UI thread while blocks are timed; those flags are atomic, so a block
/// sees either the old or the new value. The history and the recorded dropout may be read from any thread.
class BufferProfiler {
public:
    /// The time a block took and its length; a default one is {-1, 0}.
    struct Result {
        float seconds = -1.0f;
        unsigned frames = 0;
    };

    /// The console's settings, shared by every profiler of the process and kept in the maker-wide settings
    /// ("EnablePerfLogging", "DropoutThreshold", "DropoutAlerts"). Any thread; the UI thread by intent.
    class Settings {
    public:
        /// The process's settings, read from "com.halvorn" on first use.
        static Settings& Instance();

        /// Settings read from `domain`; the program uses `Instance`, tests make their own.
        explicit Settings(const String& domain);
        ~Settings();
        Settings(const Settings&) = delete;
        Settings& operator=(const Settings&) = delete;

        /// Whether logging was on when these settings were read; it holds for their whole life.
        bool IsEnabled() const noexcept { return enabled_; }
        /// Stores the choice for the next start only: profilers keep a history only when it was on at start.
        void SetEnabled(bool enabled);

        bool IsPaused() const noexcept { return paused_.load(); }
        void SetPaused(bool paused);

        /// Every profiler empties its history at the end of its next block.
        void ClearLogs();

        float GetDropoutThreshold() const noexcept { return dropoutThreshold_.load(); }
        /// Percent of a block's budget; given to every profiler outside a group and stored.
        void SetDropoutThreshold(float percent);

        bool GetDropoutAlerts() const noexcept { return dropoutAlerts_.load(); }
        /// Given to every profiler outside a group (forgetting its recorded dropout) and stored.
        void SetDropoutAlerts(bool enabled);

        /// Null when out of range. Profilers are listed in the order they were made.
        BufferProfiler* GetProfiler(unsigned index) const;
        unsigned GetProfilerCount() const;
        /// The first profiler whose name equals `name`, both trimmed and in lower case; null when none.
        BufferProfiler* FindProfiler(const String& name) const;

    private:
        friend class BufferProfiler;
        void Register(BufferProfiler* profiler);
        void Unregister(BufferProfiler* profiler);

        String domain_;
        bool enabled_ = false;
        std::atomic<bool> paused_{false};
        mutable std::mutex profilersMutex_;
        std::vector<BufferProfiler*> profilers_;
        std::atomic<float> dropoutThreshold_{85.0f};
        std::atomic<bool> dropoutAlerts_{false};
    };

    /// The most results a history holds; room for them is taken at construction when logging is on.
    static constexpr unsigned kHistoryCapacity = 10000;
    static constexpr float kDefaultThresholdPercent = 85.0f;

    /// Profilers with a `group` keep their own threshold and alerts; the others follow the settings. `parent`
    /// names the profiler this one is listed under.
    BufferProfiler(const String& name, checked_value<int> group, checked_value<float> sampleRate,
        checked_value<String> parent, Settings& settings = Settings::Instance());
    ~BufferProfiler();
    BufferProfiler(const BufferProfiler&) = delete;
    BufferProfiler& operator=(const BufferProfiler&) = delete;

    const String& GetName() const noexcept { return name_; }
    checked_value<int> GetGroup() const noexcept { return group_; }
    const checked_value<String>& GetParent() const noexcept { return parent_; }

    /// Not while blocks are timed: the owner changes the rate while its processing is stopped.
    void SetSampleRate(float sampleRate);
    /// Invalid until the owner gives a rate.
    checked_value<float> GetSampleRate() const noexcept
    {
        return checked_value<float>(sampleRate_.load(), sampleRateValid_.load());
    }

    /// Audio thread. Starts timing a block of `frames` unless inactive or already timing; with `startClock` the
    /// stopwatch starts now.
    void BeginBlock(unsigned frames, bool startClock);
    /// Audio thread. Ends the block that `BeginBlock` started; pair the two on every path of the block.
    void EndBlock();

    /// Copies the history into `out`. False when the history is full (later blocks were not kept).
    bool GetHistory(std::vector<Result>& out) const;

    bool IsActive() const noexcept { return active_.load(); }
    float GetThreshold() const noexcept { return threshold_.load(); }
    void SetThreshold(float percent) noexcept { threshold_.store(percent); }
    bool GetAlerts() const noexcept { return alerts_.load(); }
    /// Sets this profiler's own alerts (a grouped profiler's are not touched by the settings).
    void SetAlerts(bool enabled);

    /// The first block at or over the threshold since alerts were last switched: its seconds and frames.
    bool IsDropoutRecorded() const noexcept { return dropoutRecorded_.load(std::memory_order_acquire); }
    checked_value<double> GetDropoutSeconds() const;
    checked_value<unsigned int> GetDropoutFrames() const;

    /// Active when logging is on and not paused; otherwise only when alerts are on.
    void UpdateActive();

private:
    // One history entry, written by the audio thread and copied by the console while blocks go on.
    struct HistorySlot {
        std::atomic<float> seconds{-1.0f};
        std::atomic<unsigned> frames{0};
    };

    void FollowSettings();
    void ForgetDropout() noexcept { dropoutRecorded_.store(false, std::memory_order_release); }

    String name_;
    checked_value<int> group_;
    checked_value<String> parent_;
    Settings& settings_;
    std::atomic<bool> active_{false};

    std::atomic<bool> sampleRateValid_{false};
    std::atomic<float> sampleRate_{0.0f};
    std::atomic<float> secondsPerFrame_{0.0f};

    std::unique_ptr<HistorySlot[]> history_;
    unsigned historyCapacity_ = 0;
    std::atomic<unsigned> historyCount_{0};
    std::atomic<bool> clearRequested_{false};

    // Audio thread only.
    Util::Stopwatch stopwatch_;
    unsigned blockFrames_ = 0;
    bool timing_ = false;
    Result current_;

    std::atomic<float> threshold_{kDefaultThresholdPercent};
    std::atomic<bool> alerts_{false};

    std::atomic<bool> dropoutRecorded_{false};
    std::atomic<double> dropoutSeconds_{0.0};
    std::atomic<unsigned> dropoutFrames_{0};
};

} // namespace DSP
