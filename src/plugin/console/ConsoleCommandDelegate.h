#pragma once

#include "base/String.h"

#include <map>
#include <memory>

namespace DSP {
class DSPSetImpl;
class ParamSetBase;
} // namespace DSP
namespace Util {
class ConfigFile;
}

namespace ConsoleCommand {

/// Kinds of message box, in the numbering of the editor's message boxes.
enum class MessageKind : int {
    Information = 0,
    Critical = 1,
    Warning = 2,
    Question = 3,
    Note = 4,
};

/// The developer parameter panel's own host window, as the console drives it: built once, then shown and
/// hidden in turn.
class ParamPanelWindow {
public:
    /// How the panel's host window opens the first time when no saved geometry says otherwise.
    struct OpenRequest {
        String title;
        // Inclusive bounds, in screen pixels.
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
        bool maximised = false;
        bool showNow = true;
        /// Restore the saved geometry, kept on the screen that contains it.
        bool restoreGeometry = true;
    };

    virtual ~ParamPanelWindow() = default;
    virtual bool isOpen() const = 0;
    virtual void open(const OpenRequest& request) = 0;
    virtual void close() = 0;
};

/// The window style of the parameter panel's host window: style flags by number (1, 2, 4 and 5 make a titled
/// tool window that can be resized, minimised and closed).
struct ParamPanelStyle {
    static constexpr int kFlagCount = 11;
    bool flags[kFlagCount] = {};
    /// The smallest size the panel can be made, in pixels.
    int minimumWidth = 0;
    int minimumHeight = 0;
};

/// What the console needs of the editor's frame: message boxes and questions owned by its native view, the
/// canvas's layout-designer gates and Design Aid, and a host window for the parameter panel. The editor's main
/// window supplies it; without a graphical session message boxes are skipped and questions answer no.
/// Editor (main) thread.
class EditorSurface {
public:
    virtual ~EditorSurface() = default;
    virtual void showMessageBox(MessageKind kind, const String& title, const String& text) = 0;
    /// A yes/no question; false for no, and when no question can be shown.
    virtual bool askYesNo(const String& title, const String& text) = 0;
    /// Has the canvas read the design gates of the settings again at once.
    virtual void applyRuntimeDesignSetting() = 0;
    /// Creates the canvas's Design Aid host window when it has none, then opens or raises the Design Aid.
    virtual void showDesignAid() = 0;
    /// A new host window named "ParamPanel HostWindow" on the canvas, with a frame of its own, saving its
    /// geometry in `config`, holding the parameter panel over the set and the list as the frame's painted root
    /// window; null when none can be made.
    virtual std::unique_ptr<ParamPanelWindow> createParamPanel(const ParamPanelStyle& style, DSP::DSPSetImpl& set,
                                                               DSP::ParamSetBase& params, Util::ConfigFile& config) = 0;
};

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
