// What the main window's buttons, console words and gestures do.

#include "ui/editor/MainWindow.h"

#include "base/File.h"
#include "base/Path.h"
#include "base/SystemFolders.h"
#include "base/SystemInfo.h"
#include "base/Time.h"
#include "controller/Param.h"
#include "dsp/framework/Element.h"
#include "dsp/product/LoomcraftDSP.h"
#include "dsp/product/SynthPatch.h"
#include "dsp/voice/KillAllVoicesCommand.h"
#include "plugin/Plugin.h"
#include "plugin/PluginDefinition.h"
#include "plugin/product/DSPSet.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/editor/HiddenWaveWindow.h"
#include "ui/meters/WaveMeter.h"
#include "ui/native/Alerts.h"
#include "ui/native/Keyboard.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/product/LCButton.h"
#include "ui/product/LCCombobox.h"
#include "ui/widgets/display/Text.h"

namespace UI {

namespace {

const String kMonoMode{"Mono Mode"};

template <class T> T* topWindowOf(Frame* frame, const String& name)
{
    return frame ? dynamic_cast<T*>(frame->findTopWindow(name)) : nullptr;
}

bool contains(const String& text, const char* word) { return text.View().find(word) != std::string_view::npos; }

} // namespace

void MainWindow::updateVoiceModeButtons()
{
    Frame* root = getRootFrame();
    auto* mono = topWindowOf<LCButton>(root, String("Mono Toggle Button"));
    auto* poly = topWindowOf<LCButton>(root, String("Poly Toggle Button"));
    if (!mono || !poly)
        return;
    DSP::DSPSet* set = getProductDSPSet();
    const bool isMono = set && set->getVocal() && set->getVocal()->GetBoolParamByName(DSP::kUIThread, kMonoMode);
    mono->setState(isMono);
    poly->setState(!isMono);
}

void MainWindow::setVoiceMode(bool mono)
{
    DSP::DSPSet* set = getProductDSPSet();
    if (set && set->getVocal())
        if (Controller::BoolParam* param = set->getVocal()->GetBoolController(kMonoMode))
            Controller::SetWithGesture(*param, mono);
    updateVoiceModeButtons();
}

void MainWindow::openHelp(int)
{
    String path = Util::Path::NormalizeFile(Util::GetDocumentsFolder()) + "/Halvorn/" + definition->getHelpFileName();
    path = Util::Path::MakeAbsolute(path);
    // The desktop's opener is started detached and cannot report a missing file, so the file is looked
    // for first: a missing guide gets its own message instead of a viewer that never appears. An opener that
    // starts may still find no viewer for the guide; it says so when it ends, which the run loop hears.
    const bool exists = Util::File::Exists(path);
    if (exists
        && Util::OpenURLWatched(Util::Path::NormalizeFile(path), true, alive_, [this] { sayHelpCannotOpen(true); }))
        return;
    sayHelpCannotOpen(exists);
}

void MainWindow::sayHelpCannotOpen(bool guideExists)
{
    const String message = guideExists
        ? String("An error occurred while trying to launch your pdf viewer to view the help documentation.  "
                 "Please contact Halvorn support for assistance.")
        : String("Help documentation could not be found. Please run the Tessaly installer to restore it.");
    Native::showMessageBox(
        hostWindow ? hostWindow->getNativeView() : nullptr, String("Unable to Launch Help"), message, 0, 2);
}

void MainWindow::activeChanged(bool active, bool)
{
    // Stopped audio sends no more results: the meter pauses until the next one instead of animating on.
    if (!active && waveMeter)
        waveMeter->suspendAnimation();
}

void MainWindow::toggleDesigner(Window* window)
{
    if (!window)
        return;
    const bool wasHidden = !window->isVisible();
    if (wasHidden)
        window->show();
    else
        window->hide();
    window->setEnabled(wasHidden);
}

void MainWindow::handleConsoleText(const String& line)
{
    const String command = line.ToLower().Simplified();
    struct Designer {
        const char* word;
        Window* window;
    };
    const Designer designers[] = {{"vocoder", vocoderDesigner}, {"polyvoice", polyvoiceDesigner},
        {"compuspeak", compuSpeakDesigner}, {"talkbox", talkboxDesigner}};
    for (const Designer& designer : designers) {
        if (command == String(designer.word)) {
            toggleDesigner(designer.window);
            refreshSynthPatchLists(getRootFrame(), getProductDSPSet());
            return;
        }
    }
    if (contains(command, "fps")) {
        if (fpsText) {
            fpsText->setVisible(contains(command, "on"));
            updateFpsText();
        }
        return;
    }
    if (contains(command, "lcdelay"))
        toggleDesigner(delayDesigner);
}

void MainWindow::loadPickedPatch(unsigned mode, const String& modeName)
{
    DSP::DSPSet* set = getProductDSPSet();
    DSP::LoomcraftDSP* vocal = set ? set->getVocal() : nullptr;
    Window* holder = topWindowOf<Window>(getRootFrame(), String("%1 Window").Arg(modeName));
    auto* combo
        = holder ? dynamic_cast<LCCombobox*>(holder->findChild(String("%1 Synth Patch").Arg(modeName))) : nullptr;
    if (!vocal || !combo)
        return;
    const checked_value<unsigned> selected = combo->getSelectedIndex();
    if (!selected.IsValid() || selected.Value() >= combo->getItems().size())
        return;
    SynthPatch::PatchFolder folder(DSP::DSPSet::getPatchFolder(mode));
    folder.Refresh();
    std::optional<SynthPatch::Patch> patch = folder.FindPatch(combo->getItems()[selected.Value()]);
    if (!patch)
        return;
    vocal->LoadPatchForMode_UIThread(mode, std::move(*patch));
}

void MainWindow::killAllVoices()
{
    DSP::DSPSet* set = getProductDSPSet();
    if (!set || !set->getVocal())
        return;
    // The element takes the command; its audio-thread step runs once, then the UI side deletes it.
    set->getVocal()->PostCommand(new DSP::KillAllVoicesCommand(&set->getVocal()->GetVoiceController()));
}

void MainWindow::logoPressed()
{
    const double now = Util::Time::GetSeconds();
    if (now - logoClickSeconds < kLogoGestureSeconds) {
        if (++logoClickCount == kLogoGesturePresses) {
            openHiddenWaveWindow();
            logoClickCount = 0;
        }
    } else {
        logoClickCount = 0;
    }
    logoClickSeconds = now;
}

void MainWindow::openHiddenWaveWindow()
{
    DSP::DSPSet* set = getProductDSPSet();
    if (!set)
        return;
    // Held for the call: the window takes the element, and a rebuild must not free it meanwhile.
    const std::shared_ptr<DSP::Element> spectrum = set->GetElement(String("Spectrum"));
    Frame* root = getRootFrame();
    auto* window = new HiddenWaveWindow(root, nullptr, HiddenWaveWindow::kName, set->getSpectrum());
    const Size size(kHiddenWaveSize, kHiddenWaveSize);
    window->setRect(0, 0, size.width, size.height);
    std::unique_ptr<Native::HostWindowBase> host
        = createChildHostWindow(root, HiddenWaveWindow::kHostName, getPluginConfigFile(), window);
    if (!host) {
        delete window;
        return;
    }
    if (hiddenWaveHostWindow)
        hiddenWaveHostWindow->destroy(true);
    hiddenWaveHostWindow = std::move(host);
    Native::HostWindow::PopupOptions options = popupOptions;
    options[2] = 1; // resizable
    options[4] = 1; // zoom button
    options[8] = 0; // full-screen primary
    options[9] = 0; // heads-up panel
    // Beside the editor like the other popups: at the screen's corner its title bar lay off the screen.
    openPopupHostWindow(
        root, hiddenWaveHostWindow.get(), HiddenWaveWindow::kHostName, popupContentBesideEditor(size, false), options);
}

std::unique_ptr<Native::HostWindowBase> MainWindow::createChildHostWindow(
    Frame* frame, const String& name, Util::ConfigFile* config, Window* window)
{
    std::unique_ptr<Native::HostWindowBase> host(dynamic_cast<Native::HostWindowBase*>(
        Native::getPlatformSupport().createHostWindow(canvas, name, nullptr, config)));
    if (!host)
        return nullptr;
    host->setParentWindow(frame->getNativeView());
    if (window) {
        if (Frame* own = host->getFrame()) {
            own->setFrameRect(Rect(0, window->getWidth() - 1, 0, window->getHeight() - 1));
            window->setParent(nullptr, own);
            own->setRootWindow(window);
        }
    }
    if (Frame* own = host->getFrame())
        own->setPaintEnabled(true);
    return host;
}

Rect MainWindow::popupContentAtEditorCorner(Size size) const
{
    const Point origin = getRootFrame()->getScreenOrigin();
    return Rect(origin.x, origin.x + size.width - 1, origin.y, origin.y + size.height - 1);
}

Rect MainWindow::popupContentBesideEditor(Size size, bool leftFirst) const
{
    Frame* root = getRootFrame();
    const Point origin = root->getScreenOrigin();
    const Size editor = root->getSize();
    // Room for the window manager's border and shadow on both windows.
    constexpr int kGap = 16;
    const Rect screen = Native::getScreenRectContaining(Rect(origin, editor));
    const auto beside = [&](bool left) {
        const int x = left ? origin.x - kGap - size.width : origin.x + editor.width + kGap;
        return Rect(x, x + size.width - 1, origin.y, origin.y + size.height - 1);
    };
    for (const bool left : {leftFirst, !leftFirst}) {
        const Rect place = beside(left);
        if (screen.isEmpty() || Rect::united(screen, place) == screen)
            return place;
    }
    // Too wide for either side: on the roomier one, slid onto the screen, so that it covers as little of
    // the editor as it can.
    const int roomLeft = origin.x - screen.left;
    const int roomRight = screen.right - (origin.x + editor.width - 1);
    return Native::constrainRectToScreen(beside(roomLeft > roomRight));
}

bool MainWindow::bringForwardIfCovered(Native::HostWindowBase& host)
{
    if (!host.isCovered())
        return false;
    host.bringToFront(false, true);
    return true;
}

void MainWindow::openPopupHostWindow(Frame* frame, Native::HostWindowBase* host, const String& name,
    const Rect& content, const Native::HostWindow::PopupOptions& options)
{
    if (!host)
        return;
    const Native::HostWindowStyle style = Native::HostWindowStyle::fromOptions(options);
    // Each opening comes up where the caller asks (over the editor, wherever the editor is now) and at
    // the size its content asks for: the place and size kept from an earlier opening would put it back
    // where it was, and the kept size has the window manager's decoration in it.
    const Rect outer = Native::frameRectForContentRect(content, false, style, name);
    host->open(frame->getNativeView(), nullptr, name, outer, false, false, style, true, true);
    host->setFrameRect(outer.left, outer.top, outer.width(), outer.height());
    host->show(true);
    if (Frame* own = host->getFrame())
        own->setPaintEnabled(true);
    // Keys typed here stay here: the list, its rename and the dialog's fields must hear them. What the
    // window leaves unhandled still reaches the editor, which is the canvas's frame of last resort.
    host->setKeyForwardView(nullptr, true);
    host->bringToFront();
}

} // namespace UI
