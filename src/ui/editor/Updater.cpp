/*
 * Reads and stores the update settings, works out from them whether the updater is due, and starts
 * the update programs. Interval and last run time are read from the shared settings domain on each
 * call, so nothing is cached here. The only state in memory is an optional replacement for the
 * program paths, guarded by a mutex. isUpdateCheckDue only answers; a caller has to follow it with
 * launchUpdater.
 */
#include "ui/editor/Updater.h"

#include "base/ConfigFile.h"
#include "platform/ProcessLaunch.h"

#include <ctime>
#include <mutex>

namespace UI::Updater {

namespace {

constexpr float kDaySeconds = 86400.0f;
constexpr float kWeekSeconds = 604800.0f;
constexpr float kMonthSeconds = 2678400.0f;
constexpr int kLargestInterval = 3;

std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty means the default paths, so passing std::nullopt to setProgramsOverride brings them back.
// Hold overrideMutex for each access.
std::optional<Programs>& programsOverride()
{
    static std::optional<Programs> programs;
    return programs;
}

} // namespace

Programs defaultPrograms()
{
    return {String("/opt/Halvorn/Updater/Halvorn Updater"), String("/opt/Halvorn/Updater/Halvorn Check for Updates")};
}

void setProgramsOverride(std::optional<Programs> programs)
{
    std::lock_guard lock(overrideMutex());
    programsOverride() = std::move(programs);
}

Programs currentPrograms()
{
    std::lock_guard lock(overrideMutex());
    return programsOverride() ? *programsOverride() : defaultPrograms();
}

int getUpdateInterval()
{
    // A settings object of its own for each use: its end synchronises the domain with the update programs.
    const Util::ConfigFile settings(kSettingsDomain);
    return static_cast<int>(settings.GetUInt(kIntervalKey, 0));
}

void setUpdateInterval(int interval)
{
    Util::ConfigFile settings(kSettingsDomain);
    settings.SetIntForHost(kIntervalKey, (interval >= 0 && interval <= kLargestInterval) ? interval : 0);
}

bool isUpdateCheckDue(std::int64_t nowSeconds)
{
    const Util::ConfigFile settings(kSettingsDomain);
    float threshold = 0.0f;
    switch (settings.GetUInt(kIntervalKey, 0)) {
    case 1:
        threshold = kDaySeconds;
        break;
    case 2:
        threshold = kWeekSeconds;
        break;
    case 3:
        threshold = kMonthSeconds;
        break;
    default:
        return false;
    }
    // The programs store the time as a 32-bit number: a negative one stands for a time after 2038.
    const std::uint32_t last = static_cast<std::uint32_t>(settings.GetInt(kLastCheckKey, 0));
    // Subtracting in 64 bits before converting keeps differences near the thresholds exact, since
    // a float holds whole numbers only up to 16777216. With a daily interval 86400 seconds is not
    // yet due, 86401 is.
    const float elapsed = static_cast<float>(nowSeconds - static_cast<std::int64_t>(last));
    return elapsed > threshold;
}

bool isUpdateCheckDue() { return isUpdateCheckDue(static_cast<std::int64_t>(std::time(nullptr))); }

bool launchUpdater(bool silent)
{
    const Programs programs = currentPrograms();
    if (silent)
        return Platform::ProcessLaunch::launchDetached(programs.updater.ToStdString(), {kSilentArgument.ToStdString()});
    return Platform::ProcessLaunch::launchDetached(programs.checkForUpdates.ToStdString(), {});
}

} // namespace UI::Updater
