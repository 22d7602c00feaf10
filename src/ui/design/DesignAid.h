#pragma once

#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/Window.h"
#include "ui/design/DesignMagnifier.h"
#include "ui/design/DesignTreeTool.h"

#include <functional>
#include <memory>
#include <vector>

namespace Controller {
class BoolParamConfigFile;
class FloatParamConfigFile;
} // namespace Controller
namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;
class CheckBox;
class DesignSession;
class SimpleEdit;
class SimplePushButton;
class SimpleSliderGroup;
class Text;
namespace Native {
class HostWindow;
}

/// The layout designer's control panel: one per canvas, the root window of the "Design Aid Host Window",
/// attached to whichever frame is being designed (the live frame). It shows what is selected there (name,
/// address and geometry of the windows, or the selected guides) and lets the developer type a position
/// or size, hide windows, switch snapping to guides, keep design mode on without Caps Lock, choose the
/// resource override folder that layouts are saved into, lay a translucent guide image over the frame,
/// and open the other tools. Its signals are what the tools follow.
///
/// Its three settings live in the canvas's settings file; they are read when the aid is built and written
/// back when it goes. The aid is never destroyed by its close box: closing hides it.
/// Main thread only, inside the canvas's UI code token.
class DesignAid : public Window {
public:
    static inline const String kWindowName{"DesignAid"};
    static inline const String kHostWindowName{"Design Aid Host Window"};
    static inline const String kTitle{"Design Aid"};
    static inline const String kSnapKey{"DesignSnapToGuides"};
    static inline const String kPropertyEditorVisibleKey{"DesignAidPropertyEditorVisible"};
    static inline const String kOpacityKey{"DesignAidGuideImageOpacity"};
    static constexpr float kDefaultOpacityPercent = 20.0f;
    static constexpr std::uint32_t kBackgroundColor = 0xFFBBBBBB;
    static constexpr std::uint32_t kTextColor = 0xFF000000;
    static constexpr int kMinimumContentWidth = 220;
    static constexpr int kGeometryFieldWidth = 48;
    static constexpr int kButtonWidth = 190;
    static constexpr int kPathFieldWidth = 200;
    enum Button : int { EditProperties = 0, SaveLayout = 1, ToggleVisibility = 2, MoreOptions = 3 };

    /// How the aid builds the tools beside it. The tools install these; a tool without a maker is never
    /// made, and everything that would use it does nothing.
    struct Tools {
        /// The pixel zoom on the aid's own frame, a top-level window of it.
        std::function<DesignMagnifier*(Frame& aidFrame, Util::ConfigFile* settings)> makePixelZoom;
        /// Each tool on the frame of its own host window; the aid owns the result.
        std::function<std::unique_ptr<Window>(Frame& toolFrame, DesignAid& aid)> makePropertyEditor;
        std::function<std::unique_ptr<Window>(Frame& toolFrame, DesignAid& aid)> makeWindowMaker;
        std::function<std::unique_ptr<DesignTreeTool>(Frame& toolFrame, DesignAid& aid)> makeWindowTree;
    };
    static void setTools(Tools tools);
    static const Tools& getTools();

    /// Builds the aid as the root window of `frame`, the frame of the design aid's host window.
    explicit DesignAid(Frame* frame);
    ~DesignAid() override;

    // ---- the window ---------------------------------------------------------------------------
    /// Opens the native window the first time, then shows and raises it.
    void open();
    /// Hides the host window once it was ever opened, and unchecks "Force design mode on (D)".
    void hideAid();
    /// hideAid, then hides every tool window that exists.
    void closeTools();
    bool isOpened() const { return opened_; }
    /// The aid's host window was opened and is shown now.
    bool isShown() const;
    Native::HostWindow* getHostWindow() const;

    // ---- the frame under design ---------------------------------------------------------------
    void setLiveFrame(Frame* frame);
    Frame* getLiveFrame() const { return liveFrame_; }
    /// The live frame's design session when it has one.
    DesignSession* getLiveSession() const;
    /// Takes over a session's selection; a selection in another frame makes that frame live.
    void setSelectedWindows(const std::vector<Window*>& windows);
    const std::vector<Window*>& getSelectedWindows() const { return selected_; }
    /// A window left its frame: it leaves the selection without a signal, as the tools hear of it anyway.
    void forgetWindow(Window* window);
    void refreshReadout();
    void setStatusText(const String& text);
    String getStatusText() const;

    // ---- options ------------------------------------------------------------------------------
    bool isSnapToGuides() const;
    void toggleSnapToGuides();
    bool isForceDesignMode() const;
    void toggleForceDesignMode();

    // ---- tools --------------------------------------------------------------------------------
    void togglePropertyEditor();
    void syncPropertyEditor();
    void showPropertyEditor();
    void showWindowMaker();
    void showWindowTree();
    /// Alt+F freezes the magnifier while the aid is shown; true when the key was taken.
    bool handleFreezeKey(int kind, std::uint32_t key);
    void showMoreOptionsMenu();
    void notifyLayoutLoaded();
    DesignMagnifier* getPixelZoom() const { return pixelZoom_; }
    Window* getPropertyEditor() const { return propertyEditor_.get(); }
    Window* getWindowMaker() const { return windowMaker_.get(); }
    DesignTreeTool* getWindowTree() const { return windowTree_.get(); }
    Native::HostWindow* getPropertyEditorHost() const { return propertyEditorHost_.get(); }
    Native::HostWindow* getWindowMakerHost() const { return windowMakerHost_.get(); }
    Native::HostWindow* getWindowTreeHost() const { return windowTreeHost_.get(); }
    Util::ConfigFile* getSettings() const { return settings_.get(); }

    // ---- what the tools follow ----------------------------------------------------------------
    Signal<> selectionChanged;
    /// A new-window placement ended, placed or cancelled.
    Signal<> placementEnded;
    Signal<> windowsReparented;
    Signal<> layoutLoaded;
    Signal<Window*> windowRemoved;
    Signal<> liveFrameChanged;
    Signal<> overrideFolderChanged;
    Signal<> propertiesChanged;

    // ---- handlers of the aid's own controls ---------------------------------------------------
    void onPointerEdited();
    void onGeometryEdited();
    void onResourcePathEdited();
    void browseResourceFolder();
    void clearResourceFolder();
    void applyResourceOverrideFolder(const String& folder);
    void updateSaveButton();
    void browseGuideImage();
    void loadGuideImage(const String& path);
    void onButtonClicked(int index);
    void onPropertyEditorClosed();
    void updateTabOrder();

    /// Positions the controls after every change of the aid's size.
    void resized() override;
    /// The content width that shows every row whole (the magnifier takes what it is given).
    int neededWidth();

private:
    Text* makeText(const String& name, const String& text);
    SimplePushButton* makeButton(const String& name, const String& caption, const String& toolTip);
    void placePointerRow();
    void setGeometryField(int index, bool enabled, const String& text);
    void onHideToggled();
    void onOpacityChanged(float percent);
    std::unique_ptr<Native::HostWindow> makeToolHost(const String& name);
    static void fitButtonToCaption(SimplePushButton* button);

    std::shared_ptr<Util::ConfigFile> settings_;
    Frame* liveFrame_ = nullptr;
    DesignMagnifier* pixelZoom_ = nullptr;
    Text* nameText_ = nullptr;
    Text* pointerLabel_ = nullptr;
    SimpleEdit* pointerField_ = nullptr;
    SimpleEdit* geometryFields_[4] = {};
    CheckBox* snapBox_ = nullptr;
    CheckBox* forceBox_ = nullptr;
    CheckBox* hideBox_ = nullptr;
    SimplePushButton* buttons_[4] = {};
    Text* statusText_ = nullptr;
    Text* resourceLabel_ = nullptr;
    SimpleEdit* resourceField_ = nullptr;
    SimplePushButton* resourceBrowse_ = nullptr;
    SimplePushButton* resourceClear_ = nullptr;
    Text* guideLabel_ = nullptr;
    SimpleEdit* guideField_ = nullptr;
    SimplePushButton* guideBrowse_ = nullptr;
    SimplePushButton* guideClear_ = nullptr;
    SimpleSliderGroup* opacitySlider_ = nullptr;

    std::unique_ptr<Native::HostWindow> propertyEditorHost_;
    std::unique_ptr<Window> propertyEditor_;
    std::unique_ptr<Native::HostWindow> windowMakerHost_;
    std::unique_ptr<Window> windowMaker_;
    std::unique_ptr<Native::HostWindow> windowTreeHost_;
    std::unique_ptr<DesignTreeTool> windowTree_;

    std::shared_ptr<Controller::BoolParamConfigFile> snapParam_;
    std::shared_ptr<Controller::BoolParamConfigFile> propertyEditorVisible_;
    std::shared_ptr<Controller::FloatParamConfigFile> opacityParam_;
    std::vector<Window*> selected_;
    bool opened_ = false;
};

/// Installs the layout designer: every frame made from now on gets a design session, the canvases make
/// their design aid through it, and frames reach the aid. Main thread, before any editor opens.
void installLayoutDesigner();

} // namespace UI
