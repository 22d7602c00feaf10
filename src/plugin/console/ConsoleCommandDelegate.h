#pragma once

#include "base/String.h"
#include "plugin/console/EditorSurface.h"

#include <map>

namespace ConsoleCommand {

/// How console commands reach the editor, the plug-in and the platform. The editor's main window implements it
/// and outlives the console that uses it. Editor (main) thread.
class Delegate {
public:
    /// The frame's side of the editor; it must answer from the moment the console is made.
    virtual EditorSurface& getSurface() = 0;
    virtual Util::ConfigFile& getConfigFile() = 0;
    /// A line whose first word names no command.
    virtual void handleUnknownCommand(const String& line) = 0;
    virtual void showPaletteEditor() = 0;
    /// Stores the folder as the plug-in's resource override; an empty path clears it.
    virtual void setResourceOverridePath(const String& folder) = 0;
    /// The versions of plug-in, host and platform, one line each.
    virtual String getVersionInfo() = 0;
    virtual DSP::DSPSetImpl& getDSPSet() = 0;
    virtual DSP::ParamSetBase& getParamSet() = 0;
    /// Parameters were scrambled or set to their defaults.
    virtual void onParamsChanged() = 0;
    /// 0 status, 1 save all, 2 verbose saving (on or off).
    virtual void onPresetCommand(int command, bool flag) = 0;
    virtual void showScriptConsole() = 0;
    /// Adds the editor's own fields to a bug report.
    virtual void addBugReportFields(std::map<String, String>& fields) = 0;

protected:
    ~Delegate() = default;
};

} // namespace ConsoleCommand
