/*
 * Runs one open plug-in editor: the constructor builds a frame and either opens a native host
 * window for it or hands it to the one kept in the shared native state. The host window then
 * drives the object through its timer callback, key handlers and custom events, which lead to
 * virtual hooks for refresh, activity and periodic work. init() has to follow construction, since
 * it enables painting and starts the timer. The destructor unhooks the object before giving up its
 * share of the native state, because the window may live on.
 */
#include "ui/editor/MainPluginWindow.h"

#include "base/AutomationServer.h"
#include "base/ConfigFile.h"
#include "base/SystemInfo.h"
#include "base/TestAutomationTargets.h"
#include "base/Time.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "plugin/Plugin.h"
#include "plugin/PluginDefinition.h"
#include "plugin/PluginFactoryImpl.h"
#include "plugin/console/ConsoleCommandManager.h"
#include "ui/core/Canvas.h"
#include "ui/core/Design.h"
#include "ui/editor/DSPFrame.h"
#include "ui/editor/ParamPanelHostWindow.h"
#include "ui/native/Alerts.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/widgets/buttons/PulseOverlayTimer.h"

#include <array>
#include <cmath>

namespace UI {

namespace {
const String kFrameName{"MainPluginWindow Frame"};
const String kHostWindowName{"Main Window HostWindow"};
const String kPulseTimerName{"MainPluginWindow Pulse Overlay Timer"};
constexpr int kConsoleLineX = 100;
constexpr int kConsoleLineY = 10;
constexpr int kConsoleLineWidth = 150;

// Bytes 2 to 5 set: the editor's own window is resizable, minimisable, zoomable and closable as far as the
// window system cares, and the host's window decides.
Native::HostWindow::PopupOptions editorWindowOptions()
{
    Native::HostWindow::PopupOptions options{};
    for (std::size_t index = 2; index <= 5; ++index)
        options[index] = 1;
    return options;
}
} // namespace

MainPluginWindowNativeState::~MainPluginWindowNativeState()
{
    // Member destruction would also delete the host window before the canvas, but without the
    // destroy(true) call that takes the window down first.
    destroyHostWindow();
    canvas.reset();
}

// Can be called again at no cost: the pointer is null after the first call, so the destructor's
// own call then returns at once.
void MainPluginWindowNativeState::destroyHostWindow()
{
    if (!hostWindow)
        return;
    hostWindow->destroy(true);
    hostWindow.reset();
}

MainPluginWindow::MainPluginWindow(Canvas* canvasIn, void* parentViewIn, Point origin, Plugin* pluginIn,
    std::shared_ptr<MainPluginWindowNativeState> state)
    : Object(String("Main Window"))
    , parentView(parentViewIn)
    , plugin(pluginIn)
    , canvas(canvasIn)
    , nativeState(std::move(state))
{
    definition = &PluginFactoryImpl::GetDefinition(&plugin->getLocation());
    const int width = static_cast<int>(definition->getEditorWidth());
    const int height = static_cast<int>(definition->getEditorHeight());

    // The edges are inclusive and come as left, right, top, bottom: an editor 800 wide spans 0 to
    // 799. The popup's rectangle below follows the same rule, shifted by the origin.
    frame = new DSPFrame(canvas, origin, plugin, kFrameName, Rect(0, width - 1, 0, height - 1), this);
    std::array<std::uint32_t, Frame::kDefaultColourCount> colours{};
    for (unsigned index = 0; index < colours.size(); ++index)
        colours[index] = GetDefaultColour(index);
    frame->setDefaultColors(colours);

    if (!nativeState)
        nativeState = std::make_shared<MainPluginWindowNativeState>();
    if (!nativeState->hostWindow) {
        nativeState->hostWindow.reset(dynamic_cast<Native::HostWindowBase*>(
            Native::getPlatformSupport().createHostWindow(canvas, kHostWindowName, frame, nullptr)));
        if (nativeState->hostWindow) {
            const Native::HostWindow::PopupOptions options = editorWindowOptions();
            nativeState->hostWindow->createPopup(nullptr, parentView,
                String("%1 HostWindow").Arg(definition->getProductName()),
                Rect(origin.x, origin.x + width - 1, origin.y, origin.y + height - 1), false, true,
                Native::HostWindowStyle::fromOptions(options), false);
        } else {
            // With no host window to take the frame, it is deleted here. hostWindow then stays
            // null, getFrame() answers null, and the methods that need either one test for that.
            delete frame;
            frame = nullptr;
        }
    } else {
        // After a rebuild the window is already open, so it only receives the new frame; its
        // title, style and position are left as they were.
        nativeState->hostWindow->setFrame(frame);
    }
    hostWindow = nativeState->hostWindow.get();

    if (hostWindow) {
        // These raw pointers to this object sit in a window that can outlive it, so each one set
        // here has to be cleared in the destructor.
        hostWindow->timerCallback = &MainPluginWindow::hostTimerCallback;
        hostWindow->timerCallbackData = this;
        hostWindow->preKeyHandler = this;
        hostWindow->postKeyHandler = this;
        hostWindow->minWidth = definition->getMinEditorWidth();
        hostWindow->minHeight = definition->getMinEditorHeight();
        hostWindow->maxWidth = definition->getMaxEditorWidth();
        hostWindow->maxHeight = definition->getMaxEditorHeight();
        canvas->mainFrame = frame;
        canvas->keyFallbackFrame = frame;
        // An entry already under this key is kept, and a plug-in without a DSP set registers
        // nothing.
        if (!canvas->ValueForKey(String("dsp")).has_value() && plugin->getDSPSet())
            canvas->addKeyValue(String("dsp"), static_cast<Controller::KeyValueCoding*>(plugin->getDSPSet()));
        pulseOverlayTimer = new PulseOverlayTimer(frame, nullptr, kPulseTimerName);
        hostWindow->setCustomEventHandler(
            [this](unsigned long eventId, unsigned long data) -> unsigned long {
                if (eventId != kEditorEventId)
                    return 0;
                // The word packs the code in its low half and a flag above it; no block travels.
                return handleCustomMessage(
                    static_cast<std::uint32_t>(data & 0xFFFFFFFFu), reinterpret_cast<void*>(data >> 32));
            },
            {kEditorEventId});
    }
    // Gives each element one UI-side parameter update now, ahead of the first timer tick.
    if (DSP::DSPSetImpl* set = plugin->getDSPSet())
        set->visitElements([](DSP::Element& element) { element.UpdateParamsUIThread(); });
    consoleManager = std::make_unique<ConsoleCommand::Manager>(this);
    // Registered after the console manager exists, because a console command sent by the
    // automation side ends in consoleManager. The destructor unregisters first for the same
    // reason.
    TestAutomation::setMainPluginWindow(this);
}

MainPluginWindow::~MainPluginWindow()
{
    TestAutomation::clearMainPluginWindow(this);
    if (hostWindow) {
        if (pulseOverlayTimer)
            pulseOverlayTimer->moveAbove(nullptr);
        // The host window may survive in another copy of the native state. Without this clearing,
        // its next tick, key or custom event would call into a destroyed object.
        hostWindow->setCustomEventHandler({}, {});
        hostWindow->timerCallback = nullptr;
        hostWindow->timerCallbackData = nullptr;
        hostWindow->preKeyHandler = nullptr;
        hostWindow->postKeyHandler = nullptr;
        // Both canvas pointers are cleared only if they still name this editor's frame, so a frame
        // set by someone else stays in place. This comes before the host window lets go of the
        // frame.
        if (canvas->mainFrame == frame)
            canvas->mainFrame = nullptr;
        if (canvas->keyFallbackFrame == frame)
            canvas->keyFallbackFrame = nullptr;
        hostWindow->setFrame(nullptr);
    }
    // The canvas outlives this editor when a rebuild keeps it; the next editor registers its own set.
    if (canvas && canvas->ValueForKey(String("dsp")).has_value())
        canvas->removeKeyValue(String("dsp"));
    frame = nullptr;
    consoleManager.reset();
    // Drops only this editor's share: the window and canvas are taken down here if no one else
    // holds the state, and stay open otherwise.
    nativeState.reset();
}

void MainPluginWindow::hostTimerCallback(void* self) { static_cast<MainPluginWindow*>(self)->onHostTimer(); }

// Kept apart from the constructor because onInit(), refresh() and getTimerInterval() are virtual,
// and overrides are reached only once the derived object is built. Painting is enabled after the
// first refresh, so the first paint shows filled-in contents, and the timer starts last, so no
// tick from it meets a half-built layout.
void MainPluginWindow::init()
{
    onInit();
    initSignal_.emit();
    refresh();
    if (Frame* root = getFrame())
        root->setPaintEnabled(true);
    if (hostWindow)
        hostWindow->setTimerInterval(static_cast<unsigned>(getTimerInterval()));
}

void MainPluginWindow::postInit() { onPostInit(); }

Frame* MainPluginWindow::getFrame() const { return hostWindow ? hostWindow->getFrame() : nullptr; }

std::uint32_t MainPluginWindow::getHostFlags() const { return hostWindow ? hostWindow->getHostFlags() : 0; }

void MainPluginWindow::setHostFlags(std::uint32_t flags, bool second)
{
    if (hostWindow)
        hostWindow->setHostFlags(flags, second);
}

void MainPluginWindow::setActiveFromProcessing(bool active)
{
    // This hook runs on the calling thread, so an override must not allocate or wait either. Only
    // the latest flag is kept: true followed by false before the next tick leads to a single
    // activeChanged(false, false).
    activeChangedFromProcessing(active);
    // Posting an event would take memory on this thread; the flag waits in an atomic for the next tick
    // (at most one timer interval away) or the next active event, whichever comes first.
    pendingActive_.store(active ? 1 : 0);
}

Point MainPluginWindow::getViewOffset() const
{
    Frame* root = getFrame();
    return root ? root->getViewOffset() : Point();
}

void MainPluginWindow::setViewOffset(Point offset)
{
    if (Frame* root = getFrame())
        root->setViewOffset(offset);
}

void MainPluginWindow::setWindowRect(Size size)
{
    if (!hostWindow)
        return;
    // The top-left corner is read back and reused, so only the size changes. The hook runs after
    // the window has been resized, and not at all without a host window.
    const Point corner = hostWindow->getTopLeft();
    hostWindow->setFrameRect(corner.x, corner.y, size.width, size.height);
    windowSizeChanged(size);
}

unsigned long MainPluginWindow::handleCustomMessage(std::uint32_t code, void* data)
{
    if (code == kRefreshEvent) {
        // Cleared before the refresh, so a request raised while refresh() runs is not wiped out
        // afterwards.
        plugin->clearEditorRefreshPending();
        refresh();
    } else if (code == kActiveEvent) {
        // Swapping in -1 takes the flag exactly once: if a tick has collected it already, this
        // event finds -1 and does nothing.
        const int pending = pendingActive_.exchange(-1);
        if (pending >= 0)
            activeChanged(pending != 0, false);
    } else if (code > kActiveEvent) {
        // Codes above kActiveEvent belong to the derived window, whose answer is passed back;
        // lower codes not handled above are ignored.
        return handleOtherCustomMessage(code, data);
    }
    return 0;
}

void MainPluginWindow::onHostTimer()
{
    // Returns before the exchange below, so a waiting active flag is not used up while a rebuild
    // is pending.
    if (plugin->isEditorRebuildPending())
        return;
    const int pending = pendingActive_.exchange(-1);
    if (pending >= 0)
        activeChanged(pending != 0, false);
    // Runs on every tick, whatever the spacing check below decides, and comes first so that
    // periodicUpdate() sees the updated parameters.
    if (DSP::DSPSetImpl* set = plugin->getDSPSet())
        set->UpdateParamsUIThread();
    const auto now = static_cast<std::uint32_t>(Util::Time::GetMilliseconds());
    // An unsigned difference stays right when the 32-bit stamp wraps or the clock's top bit is set.
    if (static_cast<std::uint32_t>(now - lastPeriodicUpdateMs) >= kPeriodicUpdateMs) {
        // Stamped with the current time, not the previous stamp plus the spacing, so late ticks
        // are not made up for. Across a wrap, a stamp of 0xFFFFFFF0 and a clock of 0x11 differ by
        // 0x21, which is 33, and the update runs.
        lastPeriodicUpdateMs = now;
        periodicUpdate();
    }
}

bool MainPluginWindow::handleKeyboardMessage(
    int phase, int keyState, unsigned virtualKey, int character, unsigned flags, bool repeat, bool* handled)
{
    return handleKeyboard(phase, keyState, virtualKey, character, flags, repeat, handled);
}

void MainPluginWindow::executeConsoleCommand(const String& line)
{
    // The copy keeps the text valid if the command changes or frees the string that the reference
    // points to.
    const String copy = line;
    consoleManager->execute(copy);
}

bool MainPluginWindow::handleAutomationRequest(const String& request, TestAutomation::AutomationResponse& response)
{
    // Answers this one request; false tells the caller that the response was left untouched.
    if (request != String("GetPluginInfo"))
        return false;
    response.setInt(static_cast<int>(definition->getBuildNumber()), "BuildNumber");
    response.setString(definition->getFullProductName().c_str(), "FullName");
    response.setString(definition->getProductName().c_str(), "ShortName");
    response.setInt(static_cast<int>(definition->getVersionNumber()), "VersionNumber");
    response.setFloat(plugin->queryHostDSPSeconds(), "DSP seconds");
    response.setFloat(plugin->queryHostUISeconds(), "UI seconds");
    return true;
}

void MainPluginWindow::openHelp(int page)
{
    // Nothing in this product gives the base a help table; the product's window opens its own document.
    if (helpId == 0 || helpDocument == nullptr)
        return;
    if (!plugin->openHelp(checked_value<int>(page), static_cast<unsigned>(helpId),
            static_cast<const Util::Help::PageEntry*>(helpDocument)))
        helpNotFound(String());
}

// Turns a percentage into a byte, rounding to the nearest: 50 gives 127.5, then 128. A result
// outside 0 to 255 becomes 255, so 120 percent means fully opaque.
void MainPluginWindow::setAlphaPercent(float percent)
{
    float scaled = percent / 100.0f * 255.0f;
    scaled = scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f;
    int value = static_cast<int>(scaled);
    if (value > 255 || value < 0)
        value = 255;
    // The native call is skipped when the byte is unchanged; since alpha starts at 255, a first
    // request for 100 percent does nothing.
    if (static_cast<std::uint8_t>(value) == alpha)
        return;
    Native::setWindowAlpha(canvas->getActiveNativeView(), static_cast<std::uint8_t>(value));
    alpha = static_cast<std::uint8_t>(value);
}

Util::ConfigFile* MainPluginWindow::getPluginConfigFile() const { return &plugin->getSettings(); }

// Dereferences the virtual getter, so an override of getPluginConfigFile() must not return null.
Util::ConfigFile& MainPluginWindow::getConfigFile() { return *getPluginConfigFile(); }

// Builds three lines, each ended by a newline: product name and version, the name and version of
// the bundle it runs in, and the system version. Format kind 0 adds its mark between the bundle's
// name and version.
String MainPluginWindow::getVersionText() const
{
    String text = definition->getProductName() + " " + plugin->getVersionString(false) + "\n";
    text += Util::GetBundleDisplayName();
    if (plugin->getFormatKind() == 0)
        text += " SA Hook";
    text += " " + Util::GetBundleVersion() + "\n";
    text += Util::GetOSVersionText() + "\n";
    return text;
}

// Sets four keys, replacing values already stored under them and leaving the map's other entries
// alone.
void MainPluginWindow::fillPluginInfo(std::map<String, String>& info) const
{
    info[String("build")] = String::Number(static_cast<unsigned>(definition->getBuildNumber()));
    info[String("format")] = plugin->getFormatName();
    info[String("host")] = Util::GetBundleDisplayName();
    info[String("version")] = definition->getVersionText();
}

void MainPluginWindow::emitPresetCommand(int command, bool flag) { presetCommandSignal_.emit(command, flag); }

void MainPluginWindow::handleConsoleText(const String& line) { consoleTextSignal_.emit(line); }

DSP::DSPSetImpl* MainPluginWindow::getPluginDSPSet() const { return plugin->getDSPSet(); }

DSP::ParamSetBase* MainPluginWindow::getPluginParamSet() const { return plugin->getParamSet(); }

void MainPluginWindow::openConsoleLine()
{
    Frame* root = getFrame();
    if (!root)
        return;
    String text;
    // The text starts empty and is executed only when the inline editor returns true.
    if (Native::runInlineEditor(
            root, Point(kConsoleLineX, kConsoleLineY), text, checked_value<int>(kConsoleLineWidth), {}, false, 0))
        consoleManager->execute(text);
}

void MainPluginWindow::showPaletteEditor() { canvas->showPaletteEditor(getFrame()); }

void MainPluginWindow::showDesignAid() { canvas->showDesignAid(); }

void MainPluginWindow::setResourceOverridePath(const String& folder) { plugin->setResourceOverridePath(folder); }

void MainPluginWindow::showMessageBox(ConsoleCommand::MessageKind kind, const String& title, const String& text)
{
    // Without a host window the box gets a null parent view. The kind is passed on as its plain
    // number, so the values of MessageKind have to match what the native call expects.
    Native::showMessageBox(
        hostWindow ? hostWindow->getNativeView() : nullptr, title, text, 0, static_cast<unsigned>(kind));
}

bool MainPluginWindow::askYesNo(const String& title, const String& text)
{
    return Native::askYesNo(hostWindow ? hostWindow->getNativeView() : nullptr, title, text, false, 0,
        static_cast<unsigned>(ConsoleCommand::MessageKind::Question));
}

void MainPluginWindow::applyRuntimeDesignSetting() { canvas->applyRuntimeDesignSetting(); }

std::unique_ptr<ConsoleCommand::ParamPanelWindow> MainPluginWindow::createParamPanel(
    const ConsoleCommand::ParamPanelStyle& style, DSP::DSPSetImpl& set, DSP::ParamSetBase& params,
    Util::ConfigFile& config)
{
    // The caller owns the returned panel, while the style, DSP set, parameters and settings are
    // handed through by reference.
    return ParamPanelHostWindow::create(
        canvas, hostWindow ? hostWindow->getNativeView() : nullptr, style, set, params, config);
}

} // namespace UI
