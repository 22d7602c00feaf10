#pragma once

#include "base/Signal.h"
#include "ui/core/HostWindow.h"
#include "ui/editor/MainPluginWindow.h"

#include <memory>

namespace DSP {
class DSPSet;
}
class PluginPresetAccess;
namespace Util {
class ConfigFile;
}

namespace UI {

class Button;
class Frame;
class LCPresetWindow;
class LCToolTip;
class OutputPanel;
class Text;
class WaveMeter;
class Window;
namespace Dialog {
class LCOptionsWindow;
}

/// The product's editor: builds the panels the layout cannot (designers, pad, output panel, wave meter,
/// pitch window, the frame-rate text), loads "Layout_MainWindow", finds the layout's controls by name and
/// wires them to the DSP parameters, the preset and options popups, help and the console words, and keeps
/// the frame-rate text and output meter up to date. A control missing from the layout, or of another class,
/// only skips what needs it. Main thread, inside the instance's UI code token.
class MainWindow : public MainPluginWindow {
public:
    static constexpr int kPresetReadoutWidth = 160;
    static constexpr double kLogoGestureSeconds = 1.0;
    static constexpr int kLogoGesturePresses = 2;
    static constexpr std::uint32_t kFpsTextColour = 0xFFFFFFFFu;
    static constexpr std::uint32_t kPresetReadoutColour = 0xFF87928Fu;
    static constexpr int kHiddenWaveSize = 512;

    MainWindow(Canvas* canvas, void* parentView, Point origin, Plugin* plugin,
        std::shared_ptr<MainPluginWindowNativeState> state);
    ~MainWindow() override;

    // ---- construction and layout ----------------------------------------------------------------
    void checkContent();
    void onInit() override;
    void onPostInit() override;
    void periodicUpdate() override;
    /// The wave view's rates in the frame-rate readout, while the readout is shown.
    void updateFpsText();
    void togglePresetWindow();
    void toggleOptionsWindow();
    void refreshSynthPatchLists(Frame* frame, DSP::DSPSet* set);
    void refreshSynthPatchList(Frame* frame, DSP::DSPSet* set, const String& modeName, unsigned mode);
    void setPresetReadout(const String& name);
    void updateWaveOrXYView();
    void setupVoiceControls();
    void updateOctaverComboBoxes();
    void updateFollowSynth();

    // ---- commands -------------------------------------------------------------------------------
    void updateVoiceModeButtons();
    void openHelp(int page) override;
    void activeChanged(bool active, bool flag) override;
    void handleConsoleText(const String& line) override;
    void openHiddenWaveWindow();
    /// Panic: silences every sounding note of the vocal element at the next block.
    void killAllVoices();
    /// One right-button press on the logo; the third press within a second of each other opens the
    /// hidden wave window.
    void logoPressed();
    void loadPickedPatch(unsigned mode, const String& comboName);
    void setVoiceMode(bool mono);
    void setWaveOrXY(unsigned selector);

    /// The caller owns the result; null without a window system.
    std::unique_ptr<Native::HostWindowBase> createChildHostWindow(
        Frame* frame, const String& name, Util::ConfigFile* config, Window* window);
    void openPopupHostWindow(Frame* frame, Native::HostWindowBase* host, const String& name, const Rect& content,
        const Native::HostWindow::PopupOptions& options);
    /// Where a popup of `size` opens on screen: beside the editor, on the preferred side when it fits on
    /// the editor's screen, else on the other; when neither fits, on the roomier side and slid onto the
    /// screen.
    Rect popupContentBesideEditor(Size size, bool leftFirst) const;
    /// A popup's content of `size` with its top-left corner on the editor's.
    Rect popupContentAtEditorCorner(Size size) const;
    /// The press of a popup's button while it is open: a popup in front closes; one that another of
    /// our windows covers comes to the front with the keys instead. True when it stays open.
    static bool bringForwardIfCovered(Native::HostWindowBase& host);
    static Text* makeTextWindow(Frame* frame, Window* parent, const String& name);

    /// The formatted frame-rate line for the wave meter's timings (seconds) and its vertex count per bin.
    static String formatFpsText(
        double framesPerSecond, double updateSeconds, double drawSeconds, double processSeconds, unsigned smoothing);

    DSP::DSPSet* getProductDSPSet() const;
    WaveMeter* getWaveMeter() const { return waveMeter; }
    LCPresetWindow* getPresetWindow() const { return presetWindow; }
    Dialog::LCOptionsWindow* getOptionsWindow() const { return optionsWindow; }
    Native::HostWindowBase* getPresetHostWindow() const { return presetHostWindow.get(); }
    Native::HostWindowBase* getOptionsHostWindow() const { return optionsHostWindow.get(); }
    Window* getXYPadWindow() const { return xyPadWindow; }
    Text* getFpsText() const { return fpsText; }
    Text* getPresetReadout() const { return presetReadout; }
    const Rect& getWaveMeterRect() const { return waveMeterRect; }
    Native::HostWindowBase* getHiddenWaveHostWindow() const { return hiddenWaveHostWindow.get(); }
    const Native::HostWindow::PopupOptions& getPopupOptions() const { return popupOptions; }
    Signal<>& helpRequestSignal() { return helpRequestSignal_; }

private:
    void connectClick(const String& windowName, void (MainWindow::*handler)());
    void connectPatchSelector(const String& modeName, unsigned mode);
    static void toggleDesigner(Window* window);
    /// Says why Help shows no guide: it is missing, or no viewer could be started for it.
    void sayHelpCannotOpen(bool guideExists);

    Signal<> helpRequestSignal_;
    std::unique_ptr<PluginPresetAccess> presetAccess;
    LCPresetWindow* presetWindow = nullptr;
    Text* presetReadout = nullptr;
    /// The name the readout shows, without the mark it carries while the preset is modified.
    String presetReadoutName;
    bool presetReadoutModified = false;
    std::unique_ptr<Native::HostWindowBase> presetHostWindow;
    std::unique_ptr<Native::HostWindowBase> hiddenWaveHostWindow;
    double logoClickSeconds = 0.0;
    int logoClickCount = 0;
    Dialog::LCOptionsWindow* optionsWindow = nullptr;
    std::unique_ptr<Native::HostWindowBase> optionsHostWindow;
    Native::HostWindow::PopupOptions popupOptions{0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0};
    WaveMeter* waveMeter = nullptr;
    Text* fpsText = nullptr;
    OutputPanel* outputPanel = nullptr;
    Window* outputWetDryWindow = nullptr;
    Window* polyvoiceDesigner = nullptr;
    Window* vocoderDesigner = nullptr;
    Window* compuSpeakDesigner = nullptr;
    Window* talkboxDesigner = nullptr;
    Window* delayDesigner = nullptr;
    Rect waveMeterRect{0, -1, 0, -1};
    Window* xyPadWindow = nullptr;
    LCToolTip* toolTip = nullptr;
    // Gone with the window, so that a viewer failing after the editor closed says nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace UI
