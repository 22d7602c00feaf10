/*
 * Builds the plug-in editor's main window and ties its controls to the DSP parameters. The
 * constructor checks the content folders and prepares the canvas; onInit then makes the special
 * panels, loads the layout around them and connects signals, and onPostInit adds the options
 * button and the voice mode buttons. Controls are found by window name and most parameters by path
 * on the canvas, so those strings are the contract with the layout and the DSP side. Click
 * handlers change a parameter or a popup, and separate update methods bring the view in line,
 * which also lets them set the initial state. Layout lookups have to come after loadLayout, since
 * the controls do not exist before it.
 */
#include "ui/editor/MainWindow.h"

#include "base/ConfigFile.h"
#include "base/Folder.h"
#include "base/Path.h"
#include "controller/Param.h"
#include "dsp/framework/Element.h"
#include "dsp/framework/MeterSet.h"
#include "dsp/product/LoomcraftDSP.h"
#include "plugin/Plugin.h"
#include "plugin/PluginPresetAccess.h"
#include "plugin/TransformBase.h"
#include "plugin/product/DSPSet.h"
#include "preset/PresetHubBase.h"
#include "ui/browser/LCPresetWindow.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/editor/DSPFrame.h"
#include "ui/editor/DelayDesignerPanel.h"
#include "ui/editor/LCOptionsWindow.h"
#include "ui/editor/OutputPanel.h"
#include "ui/editor/PitchWindow.h"
#include "ui/editor/ProductEditor.h"
#include "ui/editor/SynthDesignerPanel.h"
#include "ui/editor/Updater.h"
#include "ui/editor/XYPadWindow.h"
#include "ui/meters/WaveMeter.h"
#include "ui/native/Alerts.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/product/LCButton.h"
#include "ui/product/LCCombobox.h"
#include "ui/product/LCToolTip.h"
#include "ui/widgets/Bitmap.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/display/Text.h"

#include <cmath>

namespace UI {

namespace {

// The trailing dot matters: callers append a bare parameter name, so adding "Scale Type" gives
// "dsp.Loomcraft.Scale Type".
const String kLoomcraftPrefix{"dsp.Loomcraft."};
const String kMidiModePath{"dsp.Loomcraft.MIDI Mode"};
const String kSidechainPath{"dsp.Loomcraft.Sidechain Enabled"};
// Unlike the two paths above, this is a bare name, because it is looked up on the "Global" element
// and not on the canvas.
const String kWaveOrXYSelector{"Wave or XY Selector"};
// Canvas key for the meter set: onInit publishes it and the destructor takes it away.
const String kMeterKey{"meter"};

/// The octaver combo boxes that list chromatic intervals get separators at the octave boundaries; those that
/// list scale steps, at theirs.
constexpr unsigned kChromaticSeparators[] = {0, 11, 12, 23};
// Zero-based item positions that get a line after them. 0, 6, 7, 13 sets item 0 apart, then groups
// 1 to 6, sets 7 apart and groups 8 to 13.
constexpr unsigned kMajorSeparators[] = {0, 6, 7, 13};

// A null frame, a failed lookup and a window of another class all come back as null, so one test
// at the call site covers the three cases.
template <class T> T* topWindow(Frame* frame, const String& name)
{
    return frame ? dynamic_cast<T*>(frame->findTopWindow(name)) : nullptr;
}

// Accepts a null parent, so it can be nested directly around topWindow without a check in between.
template <class T> T* childOf(Window* parent, const String& name)
{
    return parent ? dynamic_cast<T*>(parent->findChild(name)) : nullptr;
}

/// After a click the button has moved its pressed flag; its parameter may not have followed yet.
bool pressedState(Button* button) { return button->isPressed(); }

String messageForMissingFolder(const char* what)
{
    return String("Essential %1 files are missing from the Tessaly directory. Please re-install.").Arg(String(what));
}

// Room kept free on each side of a knob's label, so that the labels of a row of knobs stay apart.
constexpr int kKnobLabelMargin = 2;

/// A knob of the layout is labelled with the name its undo steps carry, followed by the parameter's units,
/// which the readout inside the circle has no room for.
void finishKnobLabels(Window* window)
{
    // Walks the whole tree below the window depth first. The window passed in is not labelled
    // itself, just its descendants.
    for (Window* child : window->getChildren()) {
        if (auto* knob = dynamic_cast<Knob*>(child)) {
            // A knob without an undo prefix yields an empty string here and keeps the label it
            // already has.
            String text = knob->GetValue<String>(String("UndoPrefix")).ValueOr(String());
            const String units = knob->getController() ? knob->getController()->GetUnits() : String();
            // The knob clips its label: units that would not fit beside the name stay in the tool tip.
            if (!text.IsEmpty() && !units.IsEmpty()) {
                const String withUnits = text + String(" ") + units;
                const Text* label = knob->getLabel();
                // The margin counts on both sides: on a knob 40 wide, name and units together may
                // measure at most 36. With no label to measure, the longer text is taken.
                if (label == nullptr || label->measureWidth(withUnits) + 2 * kKnobLabelMargin <= knob->getWidth())
                    text = withUnits;
            }
            if (!text.IsEmpty())
                knob->setLabelText(text);
        }
        // Recurses into knobs as well as containers, whether or not this child was labelled.
        finishKnobLabels(child);
    }
}

} // namespace

// Creates no child windows: the panel pointers stay null until onInit has run. A missing content
// folder produces a message but does not stop construction.
MainWindow::MainWindow(Canvas* canvasIn, void* parentViewIn, Point origin, Plugin* pluginIn,
    std::shared_ptr<MainPluginWindowNativeState> state)
    : MainPluginWindow(canvasIn, parentViewIn, origin, pluginIn, std::move(state))
{
    checkContent();
    prepareProductCanvas(*canvas);
}

MainWindow::~MainWindow()
{
    // The canvas entry is a raw pointer to the meter set, so it is dropped with the editor and not
    // left for later lookups.
    if (canvas->ValueForKey(kMeterKey).has_value())
        canvas->removeKeyValue(kMeterKey);
    if (toolTip) {
        // The canvas is told to forget the tool tip before it is deleted, and just when it still
        // points to this one; another tool tip installed meanwhile stays in place.
        if (canvas->getToolTipWindow() == toolTip)
            canvas->setToolTipWindow(nullptr);
        delete toolTip;
        toolTip = nullptr;
    }
    // Iterates over pointers to the owning members, as unique_ptr cannot be copied, so each host
    // window is destroyed explicitly and its member emptied while the rest of this object is still
    // intact.
    for (auto* host : {&optionsHostWindow, &hiddenWaveHostWindow, &presetHostWindow}) {
        if (*host) {
            (*host)->destroy(true);
            host->reset();
        }
    }
}

// Null when the plug-in's DSP set is of another type; callers in this class test for that or pass
// the null on to code that does.
DSP::DSPSet* MainWindow::getProductDSPSet() const { return dynamic_cast<DSP::DSPSet*>(plugin->getDSPSet()); }

// Shows one message box for each missing folder, so a completely absent installation gives three
// in a row.
void MainWindow::checkContent()
{
    const String impulses = Util::Path::MakeFolder(Util::Path::Normalize(DSP::DSPSet::getImpulsesFolder()));
    const String wavetables = Util::Path::MakeFolder(Util::Path::Normalize(DSP::DSPSet::getWavetablesFolder()));
    // The patch check tests the parent of the impulse folder. If that parent is gone, the impulse
    // folder is gone too, and both messages appear.
    const std::pair<String, String> checks[] = {
        {wavetables, messageForMissingFolder("Wavetable")},
        {impulses, messageForMissingFolder("Impulse Response")},
        {Util::Path::ParentFolder(impulses), messageForMissingFolder("patch")},
    };
    for (const auto& [folder, message] : checks)
        if (!Util::Folder::Exists(folder))
            Native::showMessageBox(nullptr, String("Unable to Run"), message, 0, 2);
}

Text* MainWindow::makeTextWindow(Frame* frame, Window* parent, const String& name)
{
    return new Text(frame, parent, name, String(), checked_value<unsigned>(), Window::DynamicLayout::Internal,
        checked_value<Point>(), checked_value<unsigned>(), checked_value<String>(), true);
}

// Connects a click to a parameterless member function. A button the layout does not have is
// skipped silently, so a misspelt name shows up just as a button that does nothing.
void MainWindow::connectClick(const String& windowName, void (MainWindow::*handler)())
{
    if (auto* button = topWindow<Button>(getRootFrame(), windowName))
        button->clickedSignal().connect(this, [this, handler] { (this->*handler)(); });
}

// The order of the numbered steps is significant: panels first, then the layout that places them,
// then stacking, popups and signal wiring that rely on the finished windows.
void MainWindow::onInit()
{
    Frame* root = getRootFrame();
    DSP::DSPSet* set = getProductDSPSet();

    // 1. Tool tips.
    if (toolTip) {
        // An earlier tool tip is detached from the canvas before deletion, otherwise the canvas
        // would keep a dangling pointer until the new one is installed.
        if (canvas->getToolTipWindow() == toolTip)
            canvas->setToolTipWindow(nullptr);
        delete toolTip;
    }
    toolTip = LCToolTip::installEditorToolTip(*canvas);

    // 2-4. Panels the layout places but cannot make.
    polyvoiceDesigner = new Window(root, nullptr, String("Polyvoice Designer"));
    // The three synth designers are the same class and differ in name and in the mode they are
    // given to edit.
    vocoderDesigner
        = new SynthDesignerPanel(root, nullptr, String("Vocoder Designer"), plugin, DSP::DSPSet::kVocoderMode);
    compuSpeakDesigner
        = new SynthDesignerPanel(root, nullptr, String("CompuSpeak Designer"), plugin, DSP::DSPSet::kCompuSpeakMode);
    talkboxDesigner
        = new SynthDesignerPanel(root, nullptr, String("Talkbox Designer"), plugin, DSP::DSPSet::kTalkboxMode);
    delayDesigner = new DelayDesignerPanel(root, nullptr, String("Delay Designer"));
    xyPadWindow = new XYPadWindow(root, nullptr, String("XYPad Window"));
    outputPanel = new OutputPanel(root, nullptr, String("Output Gain Panel"), plugin);
    outputPanel->moveAbove(nullptr);
    outputWetDryWindow = new Window(root, nullptr, String("Output Wet/Dry Window"));
    outputWetDryWindow->moveAbove(nullptr);

    // 5. Meter views resolve their result delegates through "meter".
    if (set && !canvas->ValueForKey(kMeterKey).has_value())
        if (std::shared_ptr<DSP::Meter::MeterSet> meters = set->GetMeterSet())
            canvas->addKeyValue(kMeterKey, static_cast<Controller::KeyValueCoding*>(meters.get()));

    // 6-8.
    waveMeter = new WaveMeter(root, nullptr, String("Spectrum"), set ? set->getSpectrum() : nullptr, false);
    fpsText = makeTextWindow(root, nullptr, String("FPS Text"));
    fpsText->SetValue<unsigned>(String("Color"), kFpsTextColour);
    fpsText->hide();
    new PitchWindow(root, nullptr, String("Pitch and Harmony Window"));

    // 9. The layout makes everything else and places every window above.
    root->layoutKey = String("Layout_MainWindow");
    // Uses the layout key set just above, and needs the panels created earlier to be in the frame
    // already so that it can place them.
    root->loadLayout();
    // Runs after loading because the label check compares text with the final knob widths and
    // reads units from the attached controllers.
    for (Window* window : root->getTopWindows())
        finishKnobLabels(window);

    // 10-12.
    if (Window* background = root->findTopWindow(String("MainWindowBackground")))
        background->moveBelow(nullptr);
    // Raising order decides stacking: the frame-rate text goes up first, then the pad, then the
    // designers, so a designer that is shown later covers the others.
    fpsText->moveAbove(nullptr);
    root->setTabOrder({});
    xyPadWindow->moveAbove(nullptr);
    // Hidden after the layout has loaded, so the designers start closed whatever the layout did
    // with them.
    for (Window* designer : {polyvoiceDesigner, vocoderDesigner, compuSpeakDesigner, talkboxDesigner, delayDesigner}) {
        designer->hide();
        designer->moveAbove(nullptr);
    }

    // 13. The maker's updater looks for a new version now and then, without a window unless it finds one.
    if (Updater::isUpdateCheckDue())
        Updater::launchUpdater(true);

    // 14. The preset browser opens as a popup of its own.
    auto* studio = dynamic_cast<DSP::StudioTransformBase*>(plugin->getTransform());
    // The hub stays null when the transform is not a StudioTransformBase. The preset browser is
    // still created, but the refresh of the patch lists after a preset load is then not connected.
    Preset::PresetHubBase* hub = studio ? studio->getPresetHub() : nullptr;
    // Must exist before the preset window, which receives a raw pointer to it; ownership stays
    // here.
    presetAccess = std::make_unique<PluginPresetAccess>(*plugin);
    presetWindow = new LCPresetWindow(root, nullptr, presetAccess.get(), hub);
    if (presetHostWindow)
        presetHostWindow->destroy(true);
    // The result is null where there is no window system, hence the test before connecting and the
    // early return in togglePresetWindow.
    presetHostWindow = createChildHostWindow(root, String("Preset Host Window"), getPluginConfigFile(), presetWindow);
    if (presetHostWindow)
        presetHostWindow->closeRequested.connect(this, [this] { togglePresetWindow(); });
    presetWindow->closeRequested().connect(this, [this] { togglePresetWindow(); });
    connectClick(String("Presets Button"), &MainWindow::togglePresetWindow);
    connectClick(String("Preset Readout Button"), &MainWindow::togglePresetWindow);

    // 15. The options dialog likewise; the "Help Button" and the dialog's help both come to one signal.
    optionsWindow = new Dialog::LCOptionsWindow(root, nullptr, plugin);
    if (optionsHostWindow)
        optionsHostWindow->destroy(true);
    optionsHostWindow
        = createChildHostWindow(root, String("Options Host Window"), getPluginConfigFile(), optionsWindow);
    // The dialog can disappear without its button being clicked, so hiding it also closes the host
    // window and resets the button.
    optionsWindow->hiddenSignal().connect(this, [this] {
        if (optionsHostWindow)
            optionsHostWindow->closeLater();
        if (auto* button = topWindow<LCButton>(getRootFrame(), String("Options Button")))
            button->setState(false);
    });
    if (optionsHostWindow)
        optionsHostWindow->closeRequested.connect(this, [this] { toggleOptionsWindow(); });
    // The number the dialog sends is dropped: every request on this signal ends in openHelp(0).
    optionsWindow->helpRequested().connect(this, [this](unsigned) { helpRequestSignal_.emit(); });
    if (auto* help = topWindow<Button>(root, String("Help Button")))
        help->clickedSignal().connect(this, [this] { helpRequestSignal_.emit(); });
    helpRequestSignal_.connect(this, [this] { openHelp(0); });

    // 16-17. Patch lists, refreshed whenever a preset has loaded.
    refreshSynthPatchLists(root, set);
    // The handler fetches the frame and the DSP set again on each load and does not capture the
    // pointers from this call.
    if (hub)
        hub->getPresetLoadedSignal().connect(
            this, [this] { refreshSynthPatchLists(getRootFrame(), getProductDSPSet()); });
    connectPatchSelector(String("Vocoder"), DSP::DSPSet::kVocoderMode);
    connectPatchSelector(String("Talkbox"), DSP::DSPSet::kTalkboxMode);
    connectPatchSelector(String("CompuSpeak"), DSP::DSPSet::kCompuSpeakMode);

    // 18. "Follow Synth" is looked up anew on every change, so a designer that deletes it leaves nothing
    // dangling, and it gets its state at once instead of waiting for the first change.
    {
        // Both parameters are required. If either is missing, nothing is connected and "Follow
        // Synth" keeps its state from the layout.
        auto* midiMode = findParam<Controller::BoolParam>(*canvas, kMidiModePath);
        auto* sidechain = findParam<Controller::BoolParam>(*canvas, kSidechainPath);
        if (midiMode && sidechain) {
            midiMode->ValueChangedSignal().connect(this, [this](bool) { updateFollowSynth(); });
            sidechain->ValueChangedSignal().connect(this, [this](bool) { updateFollowSynth(); });
            updateFollowSynth();
        }
    }

    // 19. Preset readout.
    presetReadout = topWindow<Text>(root, String("Preset Readout"));
    if (presetReadout) {
        presetReadout->SetValue<unsigned>(String("Color"), kPresetReadoutColour);
        // A restored state names its preset already: the readout shows it, marked as the list marks it
        // while the sound differs from the file.
        const String current = presetWindow->getCurrentPresetName();
        // Has to be set before setPresetReadout is called, since that method reads it to decide on
        // the asterisk.
        presetReadoutModified = presetWindow->isMarkedModified();
        setPresetReadout(current.IsEmpty() ? String("Presets") : current);
        presetWindow->presetLoaded().connect(this, [this](const String& name) { setPresetReadout(name); });
        // A rename reports a path where a load reports a name, so folder and extension are removed
        // first: "Pads/Warm.abc" becomes "Warm".
        presetWindow->presetRenamed().connect(this, [this](const String& path) {
            setPresetReadout(Util::Path::FileNameWithoutExtension(Util::Path::MakeAbsolute(path)));
        });
        // The signal's flag is ignored in favour of the browser's own mark, and the stored name is
        // set again so that the asterisk appears or goes.
        presetWindow->modifiedChanged().connect(this, [this](bool) {
            presetReadoutModified = presetWindow->isMarkedModified();
            setPresetReadout(presetReadoutName);
        });
    }

    // 20-22. Wave meter or XY pad.
    waveMeterRect = waveMeter->getRect();
    {
        auto* xyButton = topWindow<Button>(root, String("XY Toggle Button"));
        auto* waveButton = topWindow<Button>(root, String("Wave Meter Toggle Button"));
        if (xyButton && waveButton) {
            // The two buttons are mirror images: XY pressed or wave released selects 1, XY
            // released or wave pressed selects 0. Clicking the active button therefore switches to
            // the other view.
            xyButton->clickedSignal().connect(this, [this, xyButton] { setWaveOrXY(pressedState(xyButton) ? 1 : 0); });
            waveButton->clickedSignal().connect(
                this, [this, waveButton] { setWaveOrXY(pressedState(waveButton) ? 0 : 1); });
        }
    }
    // Must come after waveMeterRect was saved, because showing the pad overwrites the meter's
    // rectangle.
    updateWaveOrXYView();

    // 23-24.
    if (auto* panic = topWindow<LCButton>(root, String("Panic Button")))
        panic->clickedSignal().connect(this, [this] { killAllVoices(); });
    setupVoiceControls();

    // 25. Popups: a panel, neither resizable, minimisable nor zoomable, drawn as a heads-up panel.
    popupOptions[1] = 1;
    // Slots not written in this block keep the defaults from the class definition; slot 5, for
    // example, stays 1. Both popup toggles pass this same set.
    popupOptions[2] = 0;
    popupOptions[3] = 0;
    popupOptions[4] = 0;
    popupOptions[9] = 1;

    // 26.
    if (auto* logo = topWindow<Bitmap>(root, String("Product Logo"))) {
        // The logo is a bitmap and not a button, so it is enabled explicitly to take the
        // right-button presses that logoPressed counts.
        logo->setEnabled(true);
        logo->rightClickedSignal().connect(this, [this] { logoPressed(); });
    }
}

void MainWindow::connectPatchSelector(const String& modeName, unsigned mode)
{
    // Window names follow from the mode name: "Vocoder" leads to "Vocoder Synth Patch" inside
    // "Vocoder Window". refreshSynthPatchList builds the same names, so the two must change
    // together.
    Window* holder = topWindow<Window>(getRootFrame(), String("%1 Window").Arg(modeName));
    auto* combo = childOf<LCCombobox>(holder, String("%1 Synth Patch").Arg(modeName));
    if (!combo)
        return;
    // The combo box owns its signal, so the connection ends with whichever of the two goes first; the
    // handler looks the combo box up again rather than holding it.
    combo->userSelectionEndedSignal().connect(this, [this, mode, modeName] { loadPickedPatch(mode, modeName); });
}

void MainWindow::onPostInit()
{
    connectClick(String("Options Button"), &MainWindow::toggleOptionsWindow);
    Frame* root = getRootFrame();
    auto* mono = topWindow<Button>(root, String("Mono Toggle Button"));
    auto* poly = topWindow<Button>(root, String("Poly Toggle Button"));
    if (mono && poly) {
        mono->clickedSignal().connect(this, [this, mono] { setVoiceMode(pressedState(mono)); });
        // Inverted because setVoiceMode expects true for mono: a pressed Poly button passes false,
        // a released one true.
        poly->clickedSignal().connect(this, [this, poly] { setVoiceMode(!pressedState(poly)); });
    }
    updateVoiceModeButtons();
}

String MainWindow::formatFpsText(
    double framesPerSecond, double updateSeconds, double drawSeconds, double processSeconds, unsigned smoothing)
{
    // Rounded to a whole number for display: 59.94 reads as 60 and 59.4 as 59.
    const auto rounded = static_cast<unsigned>(std::round(framesPerSecond));
    return String("FPS: %1  Update: %2ms Draw: %2ms ProcessResults: %3ms Smoothing: %4")
        .Arg(String::Number(rounded))
        .Arg(String::Number(updateSeconds * 1000.0, 1, 'f'))
        .Arg(String::Number(drawSeconds * 1000.0, 1, 'f'))
        .Arg(String::Number(processSeconds * 1000.0, 1, 'f'))
        .Arg(String::Number(smoothing));
}

// Relies on onInit having run, since outputPanel is created there and used here without a test.
void MainWindow::periodicUpdate()
{
    updateFpsText();
    outputPanel->updateMeter();
}

void MainWindow::updateFpsText()
{
    // Hidden unless asked for from the console: formatting it on every tick would cost the idle editor
    // more than all the rest of its tick.
    if (waveMeter && fpsText && fpsText->isVisible())
        fpsText->setText(formatFpsText(waveMeter->getStatistic(WaveMeter::StepsPerSecond),
            waveMeter->getStatistic(WaveMeter::SecondsPerStep), waveMeter->getStatistic(WaveMeter::SecondsPerDrawing),
            waveMeter->getStatistic(WaveMeter::SecondsPerDelivery), WaveMeter::kVerticesPerBin));
}

// Has three outcomes: a closed popup opens, one in front closes, and one covered by another window
// comes forward and stays open.
void MainWindow::togglePresetWindow()
{
    if (!presetHostWindow || !presetWindow)
        return;
    if (presetHostWindow->isShowing()) {
        if (!bringForwardIfCovered(*presetHostWindow))
            presetHostWindow->closeLater();
        return;
    }
    // The list is read again on each opening, so presets added while the browser was closed show
    // up.
    presetWindow->updatePresetList();
    openPopupHostWindow(getRootFrame(), presetHostWindow.get(), String("Presets"),
        popupContentAtEditorCorner(Size(presetWindow->getWidth(), presetWindow->getHeight())), popupOptions);
}

// Reached from the button and from the host window's close request, so the button state is set
// explicitly and not left to the click.
void MainWindow::toggleOptionsWindow()
{
    if (!optionsHostWindow || !optionsWindow)
        return;
    Frame* root = getRootFrame();
    if (optionsHostWindow->isShowing() && bringForwardIfCovered(*optionsHostWindow)) {
        // The click has already flipped the button to off, but the dialog stays open, so the
        // button is turned on again.
        if (auto* button = topWindow<LCButton>(root, String("Options Button")))
            button->setState(true);
        return;
    }
    if (optionsHostWindow->isShowing()) {
        // The dialog itself is hidden before its host is closed, which keeps the dialog's own
        // visibility in step with the popup.
        optionsWindow->hide(true);
        optionsHostWindow->closeLater();
        if (auto* button = topWindow<LCButton>(root, String("Options Button")))
            button->setState(false);
        return;
    }
    openPopupHostWindow(root, optionsHostWindow.get(), String("Options"),
        popupContentAtEditorCorner(Size(optionsWindow->getWidth(), optionsWindow->getHeight())), popupOptions);
    optionsWindow->showTab({});
}

void MainWindow::refreshSynthPatchLists(Frame* frame, DSP::DSPSet* set)
{
    refreshSynthPatchList(frame, set, String("Vocoder"), DSP::DSPSet::kVocoderMode);
    refreshSynthPatchList(frame, set, String("Talkbox"), DSP::DSPSet::kTalkboxMode);
    refreshSynthPatchList(frame, set, String("CompuSpeak"), DSP::DSPSet::kCompuSpeakMode);
}

// Fills the list from the patch folder, then selects the current patch. Without a DSP set or vocal
// element the list is still filled, but nothing is selected.
void MainWindow::refreshSynthPatchList(Frame* frame, DSP::DSPSet* set, const String& modeName, unsigned mode)
{
    Window* holder = topWindow<Window>(frame, String("%1 Window").Arg(modeName));
    auto* combo = childOf<LCCombobox>(holder, String("%1 Synth Patch").Arg(modeName));
    if (!combo)
        return;
    SynthPatch::PatchFolder folder(DSP::DSPSet::getPatchFolder(mode));
    const std::vector<String> names = SynthPatch::ListPatchFiles(folder);
    // Items go in before the selection below, because the index refers to the new list.
    combo->setItems(names);
    if (!set || !set->getVocal())
        return;
    // Compared with the file names exactly. If none matches, the selection stays as setItems left
    // it.
    const String title = set->getVocal()->GetPatchTitleForMode(mode);
    for (unsigned index = 0; index < names.size(); ++index)
        if (names[index] == title)
            combo->setSelectedIndex(checked_value<unsigned>(index));
}

void MainWindow::setPresetReadout(const String& name)
{
    // Stored without the asterisk and even when there is no readout, so that a later change of the
    // modified mark can rebuild the text from it.
    presetReadoutName = name;
    if (!presetReadout)
        return;
    presetReadout->setText(presetReadoutModified ? String("*") + name : name);
    // Works on the text set one step earlier, asterisk included, and replaces it with a version
    // shortened at the end to fit the fixed width.
    presetReadout->setText(
        presetReadout->layoutWithEllipsis(presetReadout->getText(), kPresetReadoutWidth, ELLIPSIS_END));
    // Carries the full name without asterisk or shortening, so a long name can still be read in
    // the tool tip.
    presetReadout->setToolTip(String("currently selected preset: ") + name);
}

// Takes the parameter as the truth and sets both buttons and both views from it: 0 shows the wave
// meter, any other value the pad. If a button or the element is missing, it changes nothing.
void MainWindow::updateWaveOrXYView()
{
    Frame* root = getRootFrame();
    auto* xyButton = topWindow<LCButton>(root, String("XY Toggle Button"));
    auto* waveButton = topWindow<LCButton>(root, String("Wave Meter Toggle Button"));
    DSP::DSPSet* set = getProductDSPSet();
    if (!xyButton || !waveButton || !set || !set->GetElement(String("Global")))
        return;
    const unsigned selector = set->GetElement(String("Global"))->GetEnumParamByName(DSP::kUIThread, kWaveOrXYSelector);
    xyButton->setState(selector != 0);
    waveButton->setState(selector == 0);
    if (selector != 0) {
        xyPadWindow->show();
        waveMeter->hide();
        // The hidden meter also gives up its area; the rectangle saved in onInit is what brings it
        // back.
        waveMeter->setRect(-1, -1, 0, 0);
    } else {
        xyPadWindow->hide();
        waveMeter->show();
        // The saved rectangle includes its right and bottom edges, so sizes need the extra 1: left
        // 10 and right 209 make a width of 200.
        waveMeter->setRect(waveMeterRect.left, waveMeterRect.top, waveMeterRect.right - waveMeterRect.left + 1,
            waveMeterRect.bottom - waveMeterRect.top + 1);
    }
}

// The view is refreshed even when the parameter could not be found, so buttons that the click has
// flipped fall back to the actual value.
void MainWindow::setWaveOrXY(unsigned selector)
{
    DSP::DSPSet* set = getProductDSPSet();
    if (std::shared_ptr<DSP::Element> global = set ? set->GetElement(String("Global")) : nullptr)
        if (Controller::EnumParam* param = global->GetEnumController(kWaveOrXYSelector))
            Controller::SetWithGesture(*param, selector);
    updateWaveOrXYView();
}

// Does nothing at all unless the octaver controls and the MIDI mode parameter both exist; the
// scale and separator setup below depends on that too.
void MainWindow::setupVoiceControls()
{
    Window* mixer = topWindow<Window>(getRootFrame(), String("Mixer Window"));
    Window* octaver = childOf<Window>(mixer, String("Octaver Controls"));
    auto* midiMode = findParam<Controller::BoolParam>(*canvas, kMidiModePath);
    if (!octaver || !midiMode)
        return;

    // Looks the controls up again on each change and captures no window pointers, so a removed
    // window ends in the early return.
    auto applyMidiMode = [this](bool midi) {
        Window* controls
            = childOf<Window>(topWindow<Window>(getRootFrame(), String("Mixer Window")), String("Octaver Controls"));
        if (!controls)
            return;
        // Knobs and combo boxes are greyed out while MIDI mode is on; children of other kinds are
        // left alone.
        for (Window* child : controls->getChildren())
            if (dynamic_cast<Knob*>(child) || dynamic_cast<ComboBox*>(child))
                child->setEnabled(!midi);
    };
    midiMode->ValueChangedSignal().connect(this, applyMidiMode);
    // The signal reports changes, so the current value is applied once by hand.
    applyMidiMode(midiMode->Get());

    if (auto* scale = findParam<Controller::EnumParam>(*canvas, kLoomcraftPrefix + "Scale Type"))
        scale->ValueChangedSignal().connect(this, [this](unsigned) { updateOctaverComboBoxes(); });
    // Together with the scale type these are the three inputs updateOctaverComboBoxes reads, so a
    // change in any of them runs it again.
    for (const char* name : {"Use Custom Scale", "Lead Voice Correction Enabled"})
        if (auto* param = findParam<Controller::BoolParam>(*canvas, kLoomcraftPrefix + name))
            param->ValueChangedSignal().connect(this, [this](bool) { updateOctaverComboBoxes(); });

    for (Window* child : octaver->getChildren()) {
        auto* combo = dynamic_cast<LCCombobox*>(child);
        if (!combo)
            continue;
        combo->setAbbreviateLowercase(true);
        // Limits the separators to items that exist: a chromatic list of 13 entries gets them
        // after 0, 11 and 12, and 23 is skipped.
        const unsigned count = static_cast<unsigned>(combo->getItems().size());
        auto mark = [&](const unsigned(&indices)[4]) {
            for (unsigned index : indices)
                if (index < count)
                    combo->setSeparatorAfter(index, true);
        };
        if (combo->getName().View().find("Chromatic") != std::string_view::npos)
            mark(kChromaticSeparators);
        if (combo->getName().View().find("Major") != std::string_view::npos)
            mark(kMajorSeparators);
    }
    updateOctaverComboBoxes();
}

// Chooses which family of interval boxes is visible. Boxes are told apart by "Chromatic" or
// "Major" in their window names; a box with neither word is not touched.
void MainWindow::updateOctaverComboBoxes()
{
    Window* octaver
        = childOf<Window>(topWindow<Window>(getRootFrame(), String("Mixer Window")), String("Octaver Controls"));
    auto* scale = findParam<Controller::EnumParam>(*canvas, kLoomcraftPrefix + "Scale Type");
    auto* custom = findParam<Controller::BoolParam>(*canvas, kLoomcraftPrefix + "Use Custom Scale");
    auto* correction = findParam<Controller::BoolParam>(*canvas, kLoomcraftPrefix + "Lead Voice Correction Enabled");
    if (!octaver || !scale || !custom || !correction)
        return;
    bool chromatic = true;
    // Scale steps apply just when correction is on, no custom scale is used and the scale type is
    // not 0. Type 3 with correction on shows the "Major" boxes; turning on the custom scale brings
    // back the "Chromatic" ones.
    if (correction->Get() && !custom->Get())
        chromatic = scale->Get() == 0;
    for (Window* child : octaver->getChildren()) {
        if (!dynamic_cast<LCCombobox*>(child))
            continue;
        if (child->getName().View().find("Chromatic") != std::string_view::npos)
            child->setVisible(chromatic);
        if (child->getName().View().find("Major") != std::string_view::npos)
            child->setVisible(!chromatic);
    }
}

void MainWindow::updateFollowSynth()
{
    Window* follow
        = childOf<Window>(topWindow<Window>(getRootFrame(), String("Talkbox Window")), String("Follow Synth"));
    auto* midiMode = findParam<Controller::BoolParam>(*canvas, kMidiModePath);
    auto* sidechain = findParam<Controller::BoolParam>(*canvas, kSidechainPath);
    if (!follow || !midiMode || !sidechain)
        return;
    // Either source is enough: the control is disabled just when MIDI mode and sidechain are both
    // off.
    follow->setEnabled(midiMode->Get() || sidechain->Get());
}

} // namespace UI
