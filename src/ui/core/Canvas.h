#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "controller/KeyValueCoding.h"
#include "ui/core/WindowCreators.h"
#include "ui/core/WindowFactory.h"
#include "ui/draw/Font.h"
#include "ui/draw/Geometry.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Command {
class CommandInvocation;
class CommandManager;
} // namespace Command

namespace Util {
class ConfigFile;
class PropertySerializer;
class StyleSheet;
} // namespace Util

namespace UI {

class CanvasUICodeToken;
class DesignAid;
class Frame;
class FreeTypeFontFaceCache;
class Palette;
class StringWidthCache;
class TextBitmapCache;
class Window;

namespace Native {
class HostWindow;
}

/// The root of one open editor: what all its frames share. It owns the property converters and the style
/// sheet, the command manager and the key-value roots that widgets bind to ("dsp", "meter"), the palette,
/// the fonts with their face cache, width cache and fallback fonts, the preferences of the maker's domain,
/// and the tooltip and dynamic-help machinery. Frames register themselves with it; it never owns them.
///
/// It is also the editor's heartbeat: the host window's 33 ms timer calls `tick`, which ticks every frame
/// and then runs the tooltip and dynamic-help steps.
///
/// Main thread only; entries from timers and native events have entered the UI code token first.
class Canvas : public Controller::KeyValueCoding, public FontHost {
public:
    /// Whether the editor keeps a width cache, and the folder of its file (unset: memory only).
    struct WidthCacheOption {
        bool use = false;
        checked_value<String> folder;
    };

    /// The preferences domain of every setting the editor reads.
    static inline const String kPreferencesDomain{"com.halvorn"};
    static inline const String kForceSystemFontRendererKey{"ForceSystemFontRenderer"};
    static inline const String kResourceOverrideKeyPrefix{"ResourceOverridePath"};
    static inline const String kStyleSheetResource{"UI/StyleSheet.json"};
    static constexpr std::uint32_t kDefaultToolTipDelayMs = 750;
    static constexpr std::uint32_t kDefaultToolTipReshowWindowMs = 1000;
    static constexpr std::uint32_t kToolTipSubjectCheckMs = 1000;
    /// How far below the pointer a tooltip's top edge goes.
    static constexpr int kToolTipOffsetY = 20;
    static constexpr int kFallbackFontSize = 11;

    Canvas(String name, std::int32_t constructionValue1, std::int32_t constructionValue2, String fileBaseFolder,
        String layoutFolder, WidthCacheOption widthCacheOption);
    ~Canvas() override;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // ---- key-value coding ------------------------------------------------------------------------
    /// A copy of the value registered under the key, or an empty value.
    std::any ValueForKey(const String& key) override;
    std::set<String> Keys() override;
    /// Keeps the first value of a key.
    void addKeyValue(const String& key, std::any value);
    void removeKeyValue(const String& key);

    // ---- life ----------------------------------------------------------------------------------
    void setUICodeToken(std::shared_ptr<CanvasUICodeToken> token) { uiCodeToken = std::move(token); }
    std::shared_ptr<CanvasUICodeToken> getUICodeToken() const { return uiCodeToken; }
    /// Ticks every frame (frames added meanwhile included), then the tooltip and help steps.
    void tick();

    // ---- frames and painting -------------------------------------------------------------------
    /// Called by frames as they are made and destroyed; removal also clears `mainFrame` and
    /// `keyFallbackFrame` when they are this frame.
    void addFrame(Frame* frame);
    void removeFrame(Frame* frame);
    /// The view of the frame that hosts the application's main window, else of the main frame; null without.
    void* getActiveNativeView() const;
    void pushPaintWindow(Window* window);
    /// Pops only when the window is the innermost one.
    void popPaintWindow(Window* window);
    const std::vector<Window*>& getPaintStack() const { return paintStack; }

    /// Dialogs that cache their rendered texts register while shown. Adding twice or removing an unknown
    /// window changes nothing.
    void registerTextCacheWindow(Window* window, bool add);
    /// The first registered window that is `window` or one of its ancestors.
    bool findTextCacheWindow(Window* window, Window*& found) const;

    // ---- fonts ---------------------------------------------------------------------------------
    void createFont(std::uint32_t id, const FontSpec& spec);
    void setFont(std::uint32_t id, std::shared_ptr<Font> font);
    bool hasFonts() const { return !fonts.empty(); }
    /// The font of the id (font 0 for an unset id); a missing id gives font 0 unless `exactOnly`. Null when
    /// there is no such font.
    Font* getFont(checked_value<unsigned> id, bool exactOnly = false) const;
    /// The fallback font of kind 0, 1 or 2 (an unset or missing kind gives kind 0), made on first request.
    Font* getFallbackFont(checked_value<unsigned> kind);

    // ---- text filter ---------------------------------------------------------------------------
    void setTextFilter(std::function<String(const String&)> filter) { textFilter = std::move(filter); }

    // ---- FontHost ------------------------------------------------------------------------------
    bool useStringWidthCache() const override { return useWidthCache; }
    StringWidthCache* stringWidthCache() override { return widthCache.get(); }
    bool hasTextFilter() const override { return static_cast<bool>(textFilter); }
    String filterText(const String& text) override;
    /// Made on first use.
    FreeTypeFontFaceCache& getFontFaceCache() override;
    Font* getFallbackFont(int kind) override;
    /// The registered text-cache window that holds the window being painted, if any.
    const void* currentTextCacheWindow() override;
    /// Made on first use.
    TextBitmapCache& getDialogTextCache() override;

    // ---- palette -------------------------------------------------------------------------------
    /// Installs a palette, deleting the previous one.
    void setPalette(std::unique_ptr<Palette> newPalette);
    Palette* getPalette() const { return palette.get(); }
    void setPaletteColor(const String& name, std::uint32_t color);
    checked_value<unsigned> getPaletteColor(const String& name) const;
    void setPaletteAlpha(const String& name, std::uint8_t alpha);
    checked_value<unsigned char> getPaletteAlpha(const String& name) const;
    void setPaletteBool(const String& name, checked_value<bool> value);
    checked_value<bool> getPaletteBool(const String& name) const;
    void setPaletteInt(const String& name, checked_value<int> value);
    checked_value<int> getPaletteInt(const String& name) const;
    void listPaletteColorNames(std::vector<String>& names) const;
    void listPaletteAlphaNames(std::vector<String>& names) const;
    void listPaletteBoolNames(std::vector<String>& names) const;
    void listPaletteIntNames(std::vector<String>& names) const;

    // ---- commands ------------------------------------------------------------------------------
    /// False for a command nobody registered or handled.
    bool invokeCommand(const Command::CommandInvocation& invocation);

    // ---- layout designer -----------------------------------------------------------------------
    /// Builds the design aid on the frame of its host window; the layout designer installs it.
    using DesignAidMaker = std::function<std::shared_ptr<DesignAid>(Frame& frame)>;
    static void setDesignAidMaker(DesignAidMaker maker);
    /// Makes the "Design Aid Host Window" and the aid on its frame, once per canvas; later calls only
    /// return it. Null while no layout designer is installed or no host window can be made.
    std::shared_ptr<DesignAid> showDesignAid();
    const std::shared_ptr<DesignAid>& getDesignAid() const { return designAid; }
    /// Every frame that takes part in design re-reads the design settings.
    void applyRuntimeDesignSetting();
    /// Shows the palette editor over the calling frame, making its host window the first time; the
    /// layout designer installs how. Nothing happens while none is installed.
    using PaletteEditorOpener
        = std::function<void(Canvas& canvas, Frame* caller, std::unique_ptr<Native::HostWindow>& host)>;
    static void setPaletteEditorOpener(PaletteEditorOpener opener);
    void showPaletteEditor(Frame* caller);
    Native::HostWindow* getPaletteEditorHost() const { return paletteEditorHost.get(); }

    // ---- tooltips and dynamic help -------------------------------------------------------------
    /// The frame of the tooltip's own host window, made on the first call.
    Frame* getToolTipFrame();
    /// Installs the tooltip widget as the root of the tooltip frame; ignored before that frame exists.
    void setToolTipWindow(Window* window);
    Window* getToolTipWindow() const { return toolTipWindow; }
    Window* getToolTipSubject() const { return toolTipSubject; }
    /// Every mouse event a frame dispatches, before anyone sees it; the point is in the frame's coordinates.
    void noteMouseEvent(Frame* frame, int kind, Point point);
    /// A window leaves its frame.
    void windowRemoved(Window* window);
    void showTooltip(Window* window);
    void hideTooltip();
    void updateToolTip();
    void updateDynamicHelp();
    bool findToolTipWindow(Frame* frame, Window* window, Point point, Window*& found) const;
    bool isCoveredAt(Window* window, Point point) const;
    bool findHelpWindowUnderMouse(Window*& found) const;
    bool findHelpWindow(Window* window, Point point, Window*& found) const;
    /// The frame whose host window is top-most under the mouse, with the mouse in its coordinates.
    Frame* findFrameUnderMouse() const;

    // ---- public state --------------------------------------------------------------------------
    String name;
    std::int32_t constructionValue1 = 0;
    std::int32_t constructionValue2 = 0;
    String fileBaseFolder;
    String layoutFolder;
    /// Cleared by the designer while it builds its own windows.
    bool runtimeDesignAllowed = true;
    std::unique_ptr<Util::PropertySerializer> propertySerializer;
    /// Window kinds by layout name, filled by the product's main window.
    std::unique_ptr<WindowFactory> windowFactory = std::make_unique<WindowFactory>();
    /// This canvas's own copy of the default creators of the standard parts.
    WindowCreators windowCreators = WindowCreators::getDefault();
    std::unique_ptr<Command::CommandManager> commandManager;
    std::vector<Frame*> frames;
    Frame* mainFrame = nullptr;
    Frame* keyFallbackFrame = nullptr;
    /// When set, a click or focus into a frame makes its host window the key window.
    bool activateOnClick = true;
    bool useWidthCache = false;
    /// "ResourceOverridePath." followed by the editor's name.
    String resourceOverrideKey;
    std::shared_ptr<StringWidthCache> widthCache;
    std::shared_ptr<Util::ConfigFile> configFile;
    std::shared_ptr<Util::StyleSheet> styleSheet;

    /// Asks whether a standalone application may quit: clears the veto, lets the quit-request handlers
    /// set it (`quitVetoed = true`), and answers true when none did.
    bool requestQuit()
    {
        quitVetoed = false;
        quitRequestSignal.emit();
        return !quitVetoed;
    }
    Signal<> quitRequestSignal;
    bool quitVetoed = false;

    // Tooltip and help timing; times are monotonic milliseconds.
    std::uint32_t initialDelay = kDefaultToolTipDelayMs;
    std::uint32_t reshowWindow = kDefaultToolTipReshowWindowMs;

private:
    void makeFallbackFont(unsigned kind);
    void clearToolTipState();

    std::map<String, std::any> keyValues;
    std::vector<Window*> paintStack;
    std::unique_ptr<FreeTypeFontFaceCache> fontFaceCache;
    std::map<std::uint32_t, std::shared_ptr<Font>> fonts;
    std::map<std::uint32_t, std::shared_ptr<Font>> fallbackFonts;
    std::uint8_t fallbackFontsLoaded = 0;
    std::unique_ptr<TextBitmapCache> dialogTextCache;
    std::vector<Window*> textCacheWindows;

    Window* toolTipWindow = nullptr;
    std::unique_ptr<Native::HostWindow> toolTipHost;
    Window* toolTipSubject = nullptr;
    Window* suppressedWindow = nullptr;
    checked_value<std::uint32_t> hoverStart;
    checked_value<std::uint32_t> lastHide;
    checked_value<std::uint32_t> lastSubjectCheck;
    checked_value<Point> lastMousePoint;
    bool hideRequested = false;
    bool showInProgress = false;
    Window* lastHelpWindow = nullptr;
    /// The window whose tooltip signal is being emitted; cleared when that window goes.
    Window* showingWindow = nullptr;

    std::unique_ptr<Palette> palette;
    std::shared_ptr<CanvasUICodeToken> uiCodeToken;
    std::unique_ptr<Native::HostWindow> designAidHost;
    std::unique_ptr<Native::HostWindow> paletteEditorHost;
    std::shared_ptr<DesignAid> designAid;
    std::function<String(const String&)> textFilter;
};

} // namespace UI
