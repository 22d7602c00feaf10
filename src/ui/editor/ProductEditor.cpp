#include "ui/editor/ProductEditor.h"

#include "base/ConfigFile.h"
#include "base/Path.h"
#include "plugin/HostEnvironment.h"
#include "plugin/Plugin.h"
#include "plugin/PluginAnalytics.h"
#include "plugin/PluginFactoryImpl.h"
#include "plugin/PluginUICodeToken.h"
#include "ui/automation/AutomationBridge.h"
#include "ui/core/Canvas.h"
#include "ui/core/CommandManager.h"
#include "ui/core/Frame.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/design/DesignAid.h"
#include "ui/design/PaletteEditor.h"
#include "ui/draw/HotDraw.h"
#include "ui/editor/AnalyticsCommands.h"
#include "ui/editor/FileChangeChecker.h"
#include "ui/editor/MainWindow.h"
#include "ui/native/Alerts.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/product/LCKnob.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/product/LoomcraftPalette.h"
#include "ui/product/LoomcraftWidgetKinds.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/ButtonWidgets.h"
#include "ui/widgets/DisplayWidgets.h"

#include <mutex>

namespace UI {

namespace {
const String kCanvasName{"Tessaly"};

/// The product knob with a fixed number of decimals in its readout: whole numbers for percentages, hertz and
/// milliseconds, one decimal for decibels and semitones, so the readout fits inside the circle.
template <int Decimals> class LCKnobWithDecimals final : public LCKnob {
public:
    static constexpr int kStyle = 2;
    LCKnobWithDecimals(Frame* frame, Window* parent, const String& name)
        : LCKnob(frame, parent, name, String(), Decimals, kStyle)
    {
    }
};
const String kLayoutFolder{"UI/Layout"};
constexpr std::int32_t kCanvasValue1 = 1000;
/// The toolkit index of the critical look (see `Native::alertStyleFor`).
constexpr unsigned kCriticalAlertStyle = 1;
} // namespace

void registerProductKnobKinds(WindowFactory& factory)
{
    factory.registerType(
        String("LCKnob (Whole)"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new LCKnobWithDecimals<0>(frame, parent, name);
        },
        typeid(LCKnobWithDecimals<0>));
    factory.registerType(
        String("LCKnob (Tenths)"),
        [](Frame* frame, Window* parent, const String& name) -> Window* {
            return new LCKnobWithDecimals<1>(frame, parent, name);
        },
        typeid(LCKnobWithDecimals<1>));
}

void prepareProductCanvas(Canvas& canvas)
{
    setupLoomcraftFonts(canvas);
    registerCanvasWindowTypes(canvas.windowFactory.get());
    registerLoomcraftWidgetKinds(*canvas.windowFactory);
    registerProductKnobKinds(*canvas.windowFactory);
    canvas.setPalette(std::make_unique<LoomcraftPalette>());
    // The canvas's own settings, which "Save" in the palette editor writes to: what was saved there is what
    // comes back.
    PaletteEditor::loadCustomPalette(&canvas, canvas.configFile.get());
}

std::unique_ptr<ProductEditor> ProductEditor::open(Plugin& plugin, const Placement& placement)
{
    auto state = std::static_pointer_cast<MainPluginWindowNativeState>(placement.nativeState);
    if (!state) {
        // Before the canvas, which registers itself with automation once it is running.
        const PluginDefinition& definition = PluginFactoryImpl::GetDefinition(&plugin.getLocation());
        TestAutomation::initialize(String("PLG:%1").Arg(definition.getProductName()));
        state = std::make_shared<MainPluginWindowNativeState>();
        // Text widths measured in one session are kept beside the product's other data for the next. The
        // folder is not made here: a missing one is how the main window learns that the content is gone.
        Canvas::WidthCacheOption widthCache;
        widthCache.use = true;
        widthCache.folder = Util::Path::Normalize(HostEnvironment::productDataFolderPath(definition));
        state->canvas
            = std::make_unique<Canvas>(kCanvasName, kCanvasValue1, 0, String(), kLayoutFolder, std::move(widthCache));
        state->canvas->setUICodeToken(plugin.getUICodeToken());
        state->canvas->activateOnClick = placement.activateOnClick;
        // Once per canvas: a rebuild keeps the canvas and its commands. The statistics outlive the canvas.
        Command::registerAnalyticsCommands(*state->canvas->commandManager, plugin.getAnalytics());
    }
    Canvas* canvas = state->canvas.get();

    std::unique_ptr<ProductEditor> editor(new ProductEditor());
    editor->placement_ = placement;
    editor->window_
        = std::make_unique<MainWindow>(canvas, placement.parentView, Point(placement.x, placement.y), &plugin, state);
    state.reset();
    if (!editor->window_->getHostWindow())
        return nullptr;
    editor->window_->init();
    editor->window_->setHostFlags(placement.hostFlags, false);
    editor->window_->postInit();
    return editor;
}

ProductEditor::~ProductEditor() = default;

void* ProductEditor::getNativeView()
{
    Native::HostWindowBase* host = window_ ? window_->getHostWindow() : nullptr;
    return host ? host->getNativeView() : nullptr;
}

PluginEditor::Placement ProductEditor::getPlacement()
{
    Placement placement = placement_;
    const Point offset = window_->getViewOffset();
    placement.x = offset.x;
    placement.y = offset.y;
    placement.hostFlags = window_->getHostFlags();
    placement.nativeState = window_->getNativeState();
    return placement;
}

void ProductEditor::setActive(bool active, bool fullChange) { window_->setActive(active, fullChange); }
void ProductEditor::setActiveFromProcessing(bool active) { window_->setActiveFromProcessing(active); }
void ProductEditor::onStateRestoreBegin() { window_->stateAboutToLoad(); }
void ProductEditor::onStateRestoreEnd() { window_->stateLoaded(); }

bool ProductEditor::onCustomMessage(std::uint32_t message, std::uint32_t value, void* pointer)
{
    return window_->handleHostMessage(message, value, pointer);
}

void ProductEditor::postEvent(std::int32_t code, std::uint32_t value)
{
    Native::HostWindowBase* host = window_->getHostWindow();
    // The window's handler reads the code from the word's low half and the value from above it.
    const std::uintptr_t word = static_cast<std::uint32_t>(code) | static_cast<std::uintptr_t>(value) << 32;
    if (host && host->getNativeView())
        Native::postCustomEvent(
            host->getNativeView(), host, 0, MainPluginWindow::kEditorEventId, reinterpret_cast<void*>(word));
}

void ProductEditor::showMessage(const String& title, const String& message)
{
    Native::showMessageBox(getNativeView(), title, message, 0, kCriticalAlertStyle);
}

void ProductEditor::invalidate()
{
    if (Frame* frame = window_->getFrame())
        frame->invalidate(frame->getFrameRect(), false);
}

void ProductEditor::onEditorCommand2() { window_->onEditorCommand2(); }
void ProductEditor::onEditorCommand3() { window_->onEditorCommand3(); }
void ProductEditor::setViewOffset(std::int32_t x, std::int32_t y) { window_->setViewOffset(Point(x, y)); }
void ProductEditor::setWindowRect(std::int32_t width, std::int32_t height)
{
    window_->setWindowRect(Size(width, height));
}

std::uint32_t ProductEditor::countTopWindows()
{
    Frame* frame = window_->getFrame();
    return frame ? static_cast<std::uint32_t>(frame->getTopWindows().size()) : 0;
}

void ProductEditorParts::setCanvasTheme(Canvas* canvas)
{
    if (canvas)
        prepareProductCanvas(*canvas);
}

void ProductEditorParts::setHotDrawMode(std::uint32_t mode) { hotDrawMode = static_cast<int>(mode); }
void ProductEditorParts::setHotDrawTextOnly(bool textOnly) { hotDrawTextOnly = textOnly; }

std::unique_ptr<PluginEditor> ProductEditorParts::createEditor(Plugin& plugin, const PluginEditor::Placement& placement)
{
    return ProductEditor::open(plugin, placement);
}

void installProductEditor()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerBasicWidgets();
        registerButtonWidgets();
        registerDisplayWidgets();
        Native::initializePlatformSupport();
        // Design mode stays off unless the developer settings allow it; the frames need the sessions anyway.
        installLayoutDesigner();
        FileChangeChecker::installForInstances();
        installLayoutDesigner();
        PluginFactoryImpl& factory = PluginFactoryImpl::getInstance();
        factory.setEditorParts(std::make_unique<ProductEditorParts>());
        Plugin::setEditorMaker([](Plugin& plugin, const PluginEditor::Placement& placement) {
            return PluginFactoryImpl::getInstance().createEditor(plugin, placement);
        });
    });
}

} // namespace UI
