#pragma once

#include "base/Object.h"
#include "base/Signal.h"
#include "base/String.h"
#include "base/TestAutomationTargets.h"
#include "plugin/PluginEditor.h"
#include "plugin/console/ConsoleCommandDelegate.h"
#include "ui/draw/Geometry.h"
#include "ui/native/KeyboardMessageHandler.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class Plugin;
class PluginDefinition;
namespace ConsoleCommand {
class Manager;
}
namespace DSP {
class DSPSetImpl;
class ParamSetBase;
} // namespace DSP
namespace Util {
class ConfigFile;
}
namespace TestAutomation {
class AutomationResponse;
}

namespace UI {

class Canvas;
class DSPFrame;
class Frame;
class PulseOverlayTimer;
namespace Native {
class HostWindowBase;
}

/// What outlives one editor when the instance rebuilds it: the canvas and the native host window that
/// shows its frame. The instance keeps a copy of the shared pointer across a rebuild, so the next editor
/// finds the window open and only gives it a new frame. The host window goes before the canvas it draws.
/// Main thread.
class MainPluginWindowNativeState {
public:
    MainPluginWindowNativeState() = default;
    MainPluginWindowNativeState(const MainPluginWindowNativeState&) = delete;
    MainPluginWindowNativeState& operator=(const MainPluginWindowNativeState&) = delete;
    ~MainPluginWindowNativeState();

    /// Takes the window down (saving nothing, the editor's window has no stored geometry) and deletes it.
    void destroyHostWindow();

    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Native::HostWindowBase> hostWindow;
};

/// The root object of one open editor. It is not a widget: it owns the editor's frame through the host
/// window, the console, and a pulse-overlay timer window, receives the host window's tick, keys and custom
/// events, and offers the product's main window hooks to build and update its layout. The instance reaches
/// it through the editor adapter on the main thread; only `setActiveFromProcessing` comes from the
/// processing context, and it neither allocates nor waits.
class MainPluginWindow : public Object,
                         public KeyboardMessageHandler,
                         public ConsoleCommand::Delegate,
                         public ConsoleCommand::EditorSurface,
                         public TestAutomation::MainWindowTarget {
public:
    /// Editor events travel as custom events of the host window under this one id.
    static constexpr unsigned kEditorEventId = 1238721;
    static constexpr std::uint32_t kRefreshEvent = PluginEditor::kRefreshEvent;
    static constexpr std::uint32_t kActiveEvent = 3;
    static constexpr int kDefaultTimerIntervalMs = 33;
    /// The wall-clock spacing of periodic updates, however often the timer fires.
    static constexpr std::uint32_t kPeriodicUpdateMs = 33;

    MainPluginWindow(Canvas* canvas, void* parentView, Point origin, Plugin* plugin,
        std::shared_ptr<MainPluginWindowNativeState> state);
    ~MainPluginWindow() override;

    // ---- entry points of the instance ---------------------------------------------------------
    void init();
    void postInit();
    Frame* getFrame() const;
    std::uint32_t getHostFlags() const;
    void setHostFlags(std::uint32_t flags, bool second);
    void setActive(bool active, bool flag) { activeChanged(active, flag); }
    /// Processing context: stores the flag in an atomic that the next tick (or active event) hands to
    /// `activeChanged` on the main thread; nothing is allocated and nothing waits.
    void setActiveFromProcessing(bool active);
    Point getViewOffset() const;
    void setViewOffset(Point offset);
    void setWindowRect(Size size);
    void onEditorCommand2() { }
    void onEditorCommand3() { }

    const std::shared_ptr<MainPluginWindowNativeState>& getNativeState() const { return nativeState; }
    void* getParentView() const { return parentView; }
    Plugin* getPlugin() const { return plugin; }
    Canvas* getCanvas() const { return canvas; }
    Native::HostWindowBase* getHostWindow() const { return hostWindow; }
    ConsoleCommand::Manager* getConsoleManager() const { return consoleManager.get(); }
    /// One host timer tick; public so that the host window's callback and tests reach it.
    void onHostTimer();
    /// A custom event of the host window; always answers 0.
    unsigned long handleCustomMessage(std::uint32_t code, void* data);

    // ---- hooks and overridable operations -------------------------------------------------------
    bool handleKeyboardMessage(int phase, int keyState, unsigned virtualKey, int character, unsigned flags, bool repeat,
        bool* handled) override;
    virtual Frame* getRootFrame() const { return getFrame(); }
    virtual bool handleHostMessage(std::uint32_t id, std::uint32_t value, void* data) { return false; }
    virtual void parameterEditEnded() { }
    virtual void stateLoaded() { }
    virtual void stateAboutToLoad() { }
    virtual void executeConsoleCommand(const String& line);
    virtual bool handleAutomationRequest(const String& request, TestAutomation::AutomationResponse& response);

    // ---- TestAutomation::MainWindowTarget -------------------------------------------------------
    /// Requests for a widget come here too; this window answers only those addressed to the plug-in.
    bool answerAutomationRequest(
        const String& request, Window* window, TestAutomation::AutomationResponse& response) override
    {
        return handleAutomationRequest(request, response);
    }
    void runAutomationConsoleCommand(const String& line) override { executeConsoleCommand(line); }
    virtual void openHelp(int page);
    virtual void setAlphaPercent(float percent);
    virtual void onInit() { }
    virtual void onPostInit() { }
    virtual void refresh() { }
    virtual void periodicUpdate() { }
    virtual void activeChanged(bool active, bool flag) { }
    virtual void activeChangedFromProcessing(bool active) { }
    virtual void windowSizeChanged(const Size& size) { }
    virtual unsigned long handleOtherCustomMessage(std::uint32_t code, void* data) { return 0; }
    virtual bool handleKeyboard(
        int phase, int keyState, unsigned virtualKey, int character, unsigned flags, bool repeat, bool* handled)
    {
        return false;
    }
    virtual int getTimerInterval() const { return kDefaultTimerIntervalMs; }
    virtual void helpNotFound(const String& topic) { }
    virtual Util::ConfigFile* getPluginConfigFile() const;
    virtual String getVersionText() const;
    virtual void fillPluginInfo(std::map<String, String>& info) const;
    virtual void emitPresetCommand(int command, bool flag);
    virtual void handleConsoleText(const String& line);
    virtual DSP::DSPSetImpl* getPluginDSPSet() const;
    virtual DSP::ParamSetBase* getPluginParamSet() const;
    /// Runs the console line editor over the frame's top-left corner; the frame's hot corner calls it.
    void openConsoleLine();

    // ---- ConsoleCommand::Delegate ---------------------------------------------------------------
    ConsoleCommand::EditorSurface& getSurface() override { return *this; }
    Util::ConfigFile& getConfigFile() override;
    void handleUnknownCommand(const String& line) override { handleConsoleText(line); }
    void showPaletteEditor() override;
    void setResourceOverridePath(const String& folder) override;
    String getVersionInfo() override { return getVersionText(); }
    DSP::DSPSetImpl& getDSPSet() override { return *getPluginDSPSet(); }
    DSP::ParamSetBase& getParamSet() override { return *getPluginParamSet(); }
    void onParamsChanged() override { refresh(); }
    void onPresetCommand(int command, bool flag) override { emitPresetCommand(command, flag); }
    void showScriptConsole() override { }
    void addBugReportFields(std::map<String, String>& fields) override { fillPluginInfo(fields); }

    // ---- ConsoleCommand::EditorSurface ----------------------------------------------------------
    void showMessageBox(ConsoleCommand::MessageKind kind, const String& title, const String& text) override;
    bool askYesNo(const String& title, const String& text) override;
    void applyRuntimeDesignSetting() override;
    void showDesignAid() override;
    std::unique_ptr<ConsoleCommand::ParamPanelWindow> createParamPanel(const ConsoleCommand::ParamPanelStyle& style,
        DSP::DSPSetImpl& set, DSP::ParamSetBase& params, Util::ConfigFile& config) override;

    Signal<>& initSignal() { return initSignal_; }
    Signal<int, bool>& presetCommandSignal() { return presetCommandSignal_; }
    Signal<const String&>& consoleTextSignal() { return consoleTextSignal_; }

    std::uint32_t getLastPeriodicUpdateMs() const { return lastPeriodicUpdateMs; }
    std::uint8_t getAlpha() const { return alpha; }

protected:
    const PluginDefinition* definition = nullptr;
    void* parentView = nullptr;
    Plugin* plugin = nullptr;
    Canvas* canvas = nullptr;
    PulseOverlayTimer* pulseOverlayTimer = nullptr;
    std::shared_ptr<MainPluginWindowNativeState> nativeState;
    Native::HostWindowBase* hostWindow = nullptr;
    DSPFrame* frame = nullptr;
    // Compared as an unsigned difference, so the stamp may wrap with the 32-bit millisecond clock.
    std::uint32_t lastPeriodicUpdateMs = 0;
    std::uint8_t alpha = 255;
    std::int32_t helpId = 0;
    void* helpDocument = nullptr;
    std::unique_ptr<ConsoleCommand::Manager> consoleManager;

private:
    static void hostTimerCallback(void* self);

    Signal<> initSignal_;
    Signal<int, bool> presetCommandSignal_;
    Signal<const String&> consoleTextSignal_;
    // The processing context's latest active flag (-1: nothing new), taken by the next tick or event.
    std::atomic<int> pendingActive_{-1};
};

} // namespace UI
