#include "ui/core/Canvas.h"

#include "base/CanvasUICodeToken.h"
#include "base/ConfigFile.h"
#include "base/Path.h"
#include "base/PropertySerializer.h"
#include "base/Resources.h"
#include "base/StyleSheet.h"
#include "base/TestAutomationTargets.h"
#include "ui/core/CommandManager.h"
#include "ui/core/Design.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/Palette.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/Window.h"
#include "ui/draw/FreeTypeFontFaceCache.h"
#include "ui/draw/StringWidthCache.h"
#include "ui/draw/TextBitmapCache.h"

#include <algorithm>
#include <array>

namespace UI {

namespace {

constexpr unsigned kFallbackKinds = 3;

/// Families of the fallback fonts by kind, tried in this order for characters a font lacks.
const std::array<const char*, kFallbackKinds> kFallbackFamilies{"Arial Unicode MS", "New Gulim", "Microsoft JhengHei"};
const char* const kFallbackFallbackFamily = "Arial";

} // namespace

Canvas::Canvas(String name, std::int32_t constructionValue1, std::int32_t constructionValue2, String fileBaseFolder,
    String layoutFolder, WidthCacheOption widthCacheOption)
    : name(std::move(name))
    , constructionValue1(constructionValue1)
    , constructionValue2(constructionValue2)
    , fileBaseFolder(std::move(fileBaseFolder))
    , layoutFolder(std::move(layoutFolder))
    , propertySerializer(std::make_unique<Util::PropertySerializer>())
    , commandManager(std::make_unique<Command::CommandManager>())
    , useWidthCache(widthCacheOption.use)
    , palette(std::make_unique<Palette>())
{
    resourceOverrideKey = kResourceOverrideKeyPrefix + String(".") + this->name;

    // Widths measured by the system renderer are never cached, so forcing it turns the cache off for good.
    const bool forceSystemRenderer = Util::ConfigFile(kPreferencesDomain).GetBool(kForceSystemFontRendererKey, false);
    if (!forceSystemRenderer && useWidthCache) {
        if (widthCacheOption.folder.IsValid())
            widthCache = std::make_shared<StringWidthCache>(this, std::move(widthCacheOption.folder.m_val));
        else
            widthCache = std::make_shared<StringWidthCache>(this);
    }

    configFile = std::make_shared<Util::ConfigFile>(kPreferencesDomain);
    // An empty key says nothing: the instance may have set an override of its own, which must stay.
    const String overridePath = configFile->GetString(resourceOverrideKey, String());
    if (!overridePath.IsEmpty())
        Util::Resources::Instance().SetOverrideFolder({Util::Path::MakeFolder(overridePath), true});

    registerStandardPropertyTypes(*propertySerializer);

    // Read after the converters exist, and before any window: windows take their defaults from it as they are
    // built. A missing sheet is normal and leaves it empty.
    styleSheet = std::make_shared<Util::StyleSheet>();
    const array_ref<std::uint8_t> sheet = Util::Resources::Instance().Find(kStyleSheetResource);
    if (!sheet.empty())
        styleSheet->Load(String(reinterpret_cast<const char*>(sheet.data()), static_cast<unsigned>(sheet.size())),
            *propertySerializer);
    TestAutomation::setCanvas(this);
}

Canvas::~Canvas()
{
    TestAutomation::clearCanvas(this);
    // The design aid and its tools go while every frame they touch, and this canvas, are still whole.
    paletteEditorHost.reset();
    designAid.reset();
    designAidHost.reset();
    // The tooltip frame goes first, while everything it may ask the canvas for is still here.
    toolTipWindow = nullptr;
    toolTipHost.reset();
    styleSheet.reset();
    configFile.reset();
    textFilter = nullptr;
    // The last holder of the width cache writes its file as it goes.
    widthCache.reset();
    uiCodeToken.reset();
    palette.reset();
    dialogTextCache.reset();
    textCacheWindows.clear();
    fallbackFonts.clear();
    fonts.clear();
    fontFaceCache.reset();
}

// ---- key-value coding ------------------------------------------------------------------------------

std::any Canvas::ValueForKey(const String& key)
{
    auto found = keyValues.find(key);
    return found == keyValues.end() ? std::any() : found->second;
}

std::set<String> Canvas::Keys()
{
    std::set<String> keys;
    for (const auto& entry : keyValues)
        keys.insert(entry.first);
    return keys;
}

void Canvas::addKeyValue(const String& key, std::any value) { keyValues.emplace(key, std::move(value)); }

void Canvas::removeKeyValue(const String& key) { keyValues.erase(key); }

// ---- life ------------------------------------------------------------------------------------------

void Canvas::tick()
{
    // By index, reading the size each time: a timer may open a popup, whose frame is ticked in this pass.
    for (std::size_t index = 0; index < frames.size(); ++index)
        frames[index]->tick();
    updateToolTip();
    updateDynamicHelp();
    // The automation server runs its pending requests on the editor's heartbeat.
    TestAutomation::onIdle();
}

// ---- frames and painting ---------------------------------------------------------------------------

void Canvas::addFrame(Frame* frame)
{
    if (frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
        frames.push_back(frame);
}

void Canvas::removeFrame(Frame* frame)
{
    frames.erase(std::remove(frames.begin(), frames.end(), frame), frames.end());
    if (mainFrame == frame)
        mainFrame = nullptr;
    if (keyFallbackFrame == frame)
        keyFallbackFrame = nullptr;
}

void* Canvas::getActiveNativeView() const
{
    // An editor here never runs as the application itself, so there is no application main window to prefer.
    if (!mainFrame || !mainFrame->getHostWindow())
        return nullptr;
    return mainFrame->getHostWindow()->getNativeView();
}

void Canvas::pushPaintWindow(Window* window) { paintStack.push_back(window); }

void Canvas::popPaintWindow(Window* window)
{
    if (!paintStack.empty() && paintStack.back() == window)
        paintStack.pop_back();
}

void Canvas::registerTextCacheWindow(Window* window, bool add)
{
    TextBitmapCache& cache = getDialogTextCache();
    auto found = std::find(textCacheWindows.begin(), textCacheWindows.end(), window);
    if (add) {
        if (found != textCacheWindows.end())
            return;
        textCacheWindows.push_back(window);
        cache.setWindowEnabled(window, true);
    } else if (found != textCacheWindows.end()) {
        textCacheWindows.erase(found);
        cache.setWindowEnabled(window, false);
    }
}

bool Canvas::findTextCacheWindow(Window* window, Window*& found) const
{
    for (Window* registered : textCacheWindows) {
        if (window && registered && window->isDescendantOf(registered, true)) {
            found = registered;
            return true;
        }
    }
    return false;
}

const void* Canvas::currentTextCacheWindow()
{
    if (paintStack.empty() || textCacheWindows.empty())
        return nullptr;
    Window* found = nullptr;
    return findTextCacheWindow(paintStack.back(), found) ? found : nullptr;
}

TextBitmapCache& Canvas::getDialogTextCache()
{
    if (!dialogTextCache)
        dialogTextCache = std::make_unique<TextBitmapCache>();
    return *dialogTextCache;
}

FreeTypeFontFaceCache& Canvas::getFontFaceCache()
{
    if (!fontFaceCache)
        fontFaceCache = std::make_unique<FreeTypeFontFaceCache>();
    return *fontFaceCache;
}

// ---- fonts -----------------------------------------------------------------------------------------

void Canvas::createFont(std::uint32_t id, const FontSpec& spec) { fonts[id] = std::make_shared<Font>(*this, spec); }

void Canvas::setFont(std::uint32_t id, std::shared_ptr<Font> font) { fonts[id] = std::move(font); }

Font* Canvas::getFont(checked_value<unsigned> id, bool exactOnly) const
{
    if (fonts.empty())
        return nullptr;
    auto found = fonts.find(id.IsValid() ? id.Value() : 0u);
    if (found != fonts.end())
        return found->second.get();
    if (exactOnly)
        return nullptr;
    found = fonts.find(0u);
    return found == fonts.end() ? nullptr : found->second.get();
}

Font* Canvas::getFallbackFont(checked_value<unsigned> kind)
{
    // The raw value decides what is made, even when unset (it is then 0).
    makeFallbackFont(kind.m_val);
    if (fallbackFonts.empty())
        return nullptr;
    auto found = fallbackFonts.find(kind.IsValid() ? kind.Value() : 0u);
    if (found == fallbackFonts.end())
        found = fallbackFonts.find(0u);
    return found == fallbackFonts.end() ? nullptr : found->second.get();
}

Font* Canvas::getFallbackFont(int kind)
{
    if (kind < 0)
        return nullptr;
    return getFallbackFont(checked_value<unsigned>(static_cast<unsigned>(kind)));
}

void Canvas::makeFallbackFont(unsigned kind)
{
    if (kind >= kFallbackKinds || (fallbackFontsLoaded & (1u << kind)) != 0)
        return;
    // Marked first: opening the font may look for fallbacks itself.
    fallbackFontsLoaded = static_cast<std::uint8_t>(fallbackFontsLoaded | (1u << kind));
    FontSpec spec;
    spec.family = String(kFallbackFamilies[kind]);
    spec.fallbackFamily = String(kFallbackFallbackFamily);
    spec.size = static_cast<float>(kFallbackFontSize);
    spec.antialiasMode = 1;
    fallbackFonts[kind] = std::make_shared<Font>(*this, spec);
}

String Canvas::filterText(const String& text) { return textFilter ? textFilter(text) : text; }

// ---- palette ---------------------------------------------------------------------------------------

void Canvas::setPalette(std::unique_ptr<Palette> newPalette) { palette = std::move(newPalette); }

void Canvas::setPaletteColor(const String& name, std::uint32_t color)
{
    if (palette)
        palette->setColor(name, color);
}

checked_value<unsigned> Canvas::getPaletteColor(const String& name) const
{
    return palette ? palette->getColor(name) : checked_value<unsigned>();
}

void Canvas::setPaletteAlpha(const String& name, std::uint8_t alpha)
{
    if (palette)
        palette->setAlpha(name, alpha);
}

checked_value<unsigned char> Canvas::getPaletteAlpha(const String& name) const
{
    return palette ? palette->getAlpha(name) : checked_value<unsigned char>();
}

void Canvas::setPaletteBool(const String& name, checked_value<bool> value)
{
    if (palette)
        palette->setBool(name, value);
}

checked_value<bool> Canvas::getPaletteBool(const String& name) const
{
    return palette ? palette->getBool(name) : checked_value<bool>();
}

void Canvas::setPaletteInt(const String& name, checked_value<int> value)
{
    if (palette)
        palette->setInt(name, value);
}

checked_value<int> Canvas::getPaletteInt(const String& name) const
{
    return palette ? palette->getInt(name) : checked_value<int>();
}

void Canvas::listPaletteColorNames(std::vector<String>& names) const
{
    if (palette)
        palette->listColorNames(names);
}

void Canvas::listPaletteAlphaNames(std::vector<String>& names) const
{
    if (palette)
        palette->listAlphaNames(names);
}

void Canvas::listPaletteBoolNames(std::vector<String>& names) const
{
    if (palette)
        palette->listBoolNames(names);
}

void Canvas::listPaletteIntNames(std::vector<String>& names) const
{
    if (palette)
        palette->listIntNames(names);
}

// ---- commands --------------------------------------------------------------------------------------

bool Canvas::invokeCommand(const Command::CommandInvocation& invocation) { return commandManager->invoke(invocation); }

} // namespace UI

namespace UI {

namespace {
Canvas::DesignAidMaker& designAidMaker()
{
    static Canvas::DesignAidMaker maker;
    return maker;
}
} // namespace

void Canvas::setDesignAidMaker(DesignAidMaker maker) { designAidMaker() = std::move(maker); }

std::shared_ptr<DesignAid> Canvas::showDesignAid()
{
    if (designAid || !designAidMaker())
        return designAid;
    // The aid's own frame must never take part in design, so design stays barred while it is made.
    const bool allowed = runtimeDesignAllowed;
    runtimeDesignAllowed = false;
    designAidHost = Native::createHostWindow(this, String("Design Aid Host Window"), nullptr, configFile.get());
    if (designAidHost && designAidHost->getFrame())
        designAid = designAidMaker()(*designAidHost->getFrame());
    if (!designAid)
        designAidHost.reset();
    runtimeDesignAllowed = allowed;
    return designAid;
}

namespace {
Canvas::PaletteEditorOpener& paletteEditorOpener()
{
    static Canvas::PaletteEditorOpener opener;
    return opener;
}
} // namespace

void Canvas::setPaletteEditorOpener(PaletteEditorOpener opener) { paletteEditorOpener() = std::move(opener); }

void Canvas::applyRuntimeDesignSetting()
{
    for (Frame* frame : std::vector<Frame*>(frames))
        if (frame && !frame->isRuntimeDesignDisabled())
            if (Design* design = frame->getDesign())
                design->readSettings();
}

void Canvas::showPaletteEditor(Frame* caller)
{
    if (paletteEditorOpener())
        paletteEditorOpener()(*this, caller, paletteEditorHost);
}

} // namespace UI
