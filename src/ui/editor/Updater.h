#pragma once

#include "base/String.h"

#include <cstdint>
#include <optional>

/// The maker's update programs, which live outside the plug-in, and the settings they share with it. The
/// plug-in never checks for updates itself: it starts the updater when the user's chosen interval has passed
/// since the updater last ran, and opens the check-for-updates program on request. UI thread.
namespace UI::Updater {

/// The settings domain shared with the update programs.
inline const String kSettingsDomain{"com.Halvorn.Updater"};
inline const String kIntervalKey{"UpdateInterval"};
inline const String kLastCheckKey{"LastUpdateCheckTime"};
inline const String kSilentArgument{"-silent"};

/// Where the two programs are installed.
struct Programs {
    String updater;
    String checkForUpdates;
};
Programs defaultPrograms();
/// Replaces the installed programs' paths (tests start scripts of their own); nothing restores the defaults.
void setProgramsOverride(std::optional<Programs> programs);
Programs currentPrograms();

/// The stored interval: 0 none, 1 daily, 2 weekly, 3 every 31 days; anything else means none.
int getUpdateInterval();
/// Stores the interval for this machine; values above 3 store 0.
void setUpdateInterval(int interval);

/// Whether the updater should run now: more of the interval's seconds have passed since its last run than the
/// interval allows. A last run in the future is never due.
bool isUpdateCheckDue(std::int64_t nowSeconds);
bool isUpdateCheckDue();

/// Starts the updater with "-silent", or the check-for-updates program with no argument. Never waits for it
/// and shows nothing: a missing program is passed over. True when the program started, so that a caller
/// acting on the user's request can say that nothing did.
bool launchUpdater(bool silent);

} // namespace UI::Updater
