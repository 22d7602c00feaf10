#pragma once

#include "base/BufferProfiler.h"
#include "base/Object.h"
#include "base/String.h"
#include "plugin/console/ConsoleCommandDelegate.h"

#include <functional>
#include <map>
#include <memory>

namespace UI {
class SimpleTimer;
}
namespace Util {
class Resources;
}

namespace ConsoleCommand {

/// The editor's developer console: a table of named commands, each with a help text and a handler, driven by
/// single lines of text. A line's first word picks the command, which gets the whole line; a word that names no
/// command goes to the delegate unchanged. One per open editor, made and owned by the editor's main window.
/// Editor (main) thread only; no lock.
class Manager : public Object {
public:
    struct Command {
        String help;
        std::function<void(const String& line)> handler;
    };

    explicit Manager(Delegate* delegate);
    ~Manager() override;

    /// False, changing nothing, when the name holds a blank or is taken (the first registration stays).
    bool addCommand(const String& name, const String& help, std::function<void(const String& line)> handler);
    /// Runs one line. A handler's exception passes out.
    virtual void execute(const String& line);
    const std::map<String, Command>& getCommands() const { return commands_; }

    /// Shows a message box at the next turn of the main run loop, unless another is already waiting: the first
    /// one wins and later ones are dropped.
    void showMessageLater(const String& title, const String& text);

    // Handlers, public for the table and for tests that call them directly.
    void consoleCommandHelp(const String& line);
    void consoleCommandDumpParams();
    void consoleCommandParam(const String& line);
    void consoleCommandCopyVersion();
    void consoleCommandParamPanel();
    void consoleCommandHotDraw(const String& line);
    void consoleCommandPreset(const String& line);
    void consoleCommandEnableDesign() { storeDesignGate("RuntimeDesignEnable", true); }
    void consoleCommandDisableDesign() { storeDesignGate("RuntimeDesignEnable", false); }
    void consoleCommandPreventDesign() { storeDesignGate("PreventRuntimeDesign", true); }
    void consoleCommandPreventDesignOff() { storeDesignGate("PreventRuntimeDesign", false); }
    void consoleCommandDesignAid();
    void consoleCommandResourceDir(const String& line);
    void consoleCommandBug(const String& line);
    void consoleCommandCrash();
    void consoleCommandAbort();
    /// The profiler command over the process's profilers (or `settings`'). `surface` owns its message boxes.
    static void consoleCommandPerf(EditorSurface* surface, const String& line,
        DSP::BufferProfiler::Settings& settings = DSP::BufferProfiler::Settings::Instance());

    /// The address the bug-report page is opened with: the configured page, then the fields in key order.
    static String bugReportAddress(const String& page, const std::map<String, String>& fields);
    /// The bug-report page of this build; empty unless the build names one, and then "bug" opens nothing.
    static String bugReportPage();
    /// Replaces how "bug" opens its address (tests); an empty function restores the system's browser.
    static void setUrlOpener(std::function<bool(const String&)> opener);
    /// Writes every resource of `resources` below `folder` (made with its parents), in name order; false with the
    /// first failure's text, after which the rest is not written.
    static bool dumpResources(Util::Resources& resources, const String& folder, String& failure);

private:
    void registerCommands();
    void onMessageTimer();
    void storeDesignGate(const char* key, bool value);

    std::map<String, Command> commands_;
    Delegate* delegate_ = nullptr;
    ParamPanelStyle paramPanelStyle_;
    std::unique_ptr<ParamPanelWindow> paramPanel_;
    std::unique_ptr<UI::SimpleTimer> messageTimer_;
    String pendingTitle_;
    String pendingText_;
};

} // namespace ConsoleCommand
