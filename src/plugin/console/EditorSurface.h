#pragma once

#include "base/String.h"
#include "plugin/console/ParamPanelWindow.h"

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
    virtual std::unique_ptr<ParamPanelWindow> createParamPanel(
        const ParamPanelStyle& style, DSP::DSPSetImpl& set, DSP::ParamSetBase& params, Util::ConfigFile& config)
        = 0;
};

} // namespace ConsoleCommand
