#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/Design.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Controller {
class BoolParamConfigFile;
}
namespace Util {
class ConfigFile;
}

namespace UI {

class DesignAid;
class Image;
class SimpleTimer;
namespace Native {
class HostWindow;
}

/// Runtime layout design on one frame: while live, the frame's windows are selected, moved, resized,
/// aligned, reparented and saved back to their layout files with the mouse and the keyboard, and an
/// overlay shows selection frames, handles, guides and measurements over the frame's own painting.
///
/// Two settings of the maker-wide domain allow it ("RuntimeDesignEnable" true, "PreventRuntimeDesign"
/// not true); even then it is live only while Caps Lock is on or the design aid forces it, and only on
/// a frame that is shown and not kept out of design. While live every mouse event and key is taken here
/// except Alt+Space and Alt+F4. The design aid is the session's companion: it shows the status line
/// and the selection and holds the tools.
///
/// Windows are referred to by plain pointers into the frame's tree; every window that leaves the frame
/// is dropped from every list, map and snapshot at once, so no operation ever touches a destroyed one.
/// Main thread only, inside the canvas's UI code token.
class DesignSession : public Design {
public:
    /// Prompts that the next key, click or selection answers.
    enum class Prompt : unsigned {
        AlignMinimum = 0,
        AlignMaximum = 1,
        Space = 2,
        SpaceHorizontalValue = 3,
        SpaceVerticalValue = 4,
        PlaceWindow = 5,
        ChooseParent = 6,
    };
    enum Axis : unsigned { Vertical = 0, Horizontal = 1 };

    /// Handle numbers of the hit test: 0 the interior, then the corners and edges counter-clockwise
    /// from the top-left corner.
    static constexpr unsigned kHandleNone = 0;
    static constexpr unsigned kHandleTopLeft = 1;
    static constexpr unsigned kHandleLeft = 2;
    static constexpr unsigned kHandleBottomLeft = 3;
    static constexpr unsigned kHandleBottom = 4;
    static constexpr unsigned kHandleBottomRight = 5;
    static constexpr unsigned kHandleRight = 6;
    static constexpr unsigned kHandleTopRight = 7;
    static constexpr unsigned kHandleTop = 8;

    static inline const String kMouseProxyName{"Runtime Design Mouse Proxy Window"};
    static inline const String kHostWindowName{"Runtime Design Host Window"};
    static inline const String kEnableKey{"RuntimeDesignEnable"};
    static inline const String kPreventKey{"PreventRuntimeDesign"};
    static inline const String kAidVisibleKey{"DesignAidVisible"};
    static constexpr std::uint8_t kDefaultGuideImageAlpha = 51;

    explicit DesignSession(Frame& frame);
    ~DesignSession() override;

    /// The session of a frame when the layout designer made it, else null.
    static DesignSession* of(Frame* frame);

    // ---- the frame's hooks ---------------------------------------------------------------------
    void updateActive() override;
    bool onMouse(int kind, Point point, std::uint32_t flags, int wheel) override;
    bool onKey(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat) override;
    void drawOverlay(DrawContext& context) override;
    void notifyWindowRemoved(Window* window) override;
    void readSettings() override;
    Rect getCaptureRect() const override;
    void setCaptureRect(const Rect& rect);

    // ---- session ------------------------------------------------------------------------------
    void toggleDesignAidVisible();
    void setGuideImage(std::shared_ptr<Image> image);
    void setGuideImageAlpha(unsigned alpha);
    const std::shared_ptr<Image>& getGuideImage() const { return guideImage_; }
    std::uint8_t getGuideImageAlpha() const { return guideImageAlpha_; }
    void updateStatusText();
    const std::shared_ptr<DesignAid>& getDesignAid() const { return aid_; }
    /// The last status text composed, whether or not an aid showed it.
    const String& getStatusText() const { return statusText_; }
    /// Emitted after a mouse event or key while something is selected.
    Signal<> changed;

    // ---- selection and guides -----------------------------------------------------------------
    void handleMouse(int kind, Point point);
    Window* findSelectableWindowAt(Point point, Window* window) const;
    /// The frame-level search: top-level windows from the topmost down.
    Window* findWindowAt(Point point) const;
    unsigned hitTestHandle(Window* window, Point point) const;
    void addToSelection(Window* window);
    void setSelectedWindows(const std::vector<Window*>& windows);
    void selectOnly(Window* window);
    void notifySelectionChanged();
    const std::vector<Window*>& getSelection() const { return selection_; }
    bool isSelected(const Window* window) const;
    void invalidateWindowMarks(Window* window);
    void invalidateSelectionMarks();
    void invalidateMeasureArea(bool force);
    void invalidateRubberBand();
    void invalidateGuides();
    void dragSelection(Point offset, bool shift);
    void applyWindowRect(Window* window, Point topLeft, Point bottomRight, unsigned handle);
    void geometryChanged(bool forgetToggle);
    void guidesChanged();
    std::vector<int> getSelectedGuides(unsigned axis) const;
    void moveSelectedGuides(int position, unsigned axis);
    const std::vector<int>& getGuides(unsigned axis) const { return guides_[axis]; }
    void addGuide(unsigned axis, int position, bool select);
    void drawMeasurements(DrawContext& context);
    Window* getReferenceWindow() const { return referenceWindow_; }
    Window* getHoverWindow() const { return hoverWindow_; }
    const std::vector<Window*>& getNoSelectList() const { return noSelect_; }

    // ---- key commands and layout files --------------------------------------------------------
    void handleKey(int kind, std::uint32_t key, bool repeat);
    void beginAlign(bool maximum);
    void beginSpace();
    void beginReparent(const std::vector<Window*>& windows);
    void reparentPending();
    void beginWindowPlacement(const String& typeName, Window* parent, const String& windowName);
    void selectParent();
    void selectFirstChild();
    void selectSibling(bool forward);
    void clearSelection();
    void toggleNoSelect();
    void beginSearch();
    void dumpWindowTree();
    void walkWindowTree(bool search, bool forward, bool dump);
    void toggleCrosshair();
    void toggleSelectionFrames();
    void toggleCentreLines();
    void toggleEdgeLines();
    void toggleFirstSeenGeometry(bool all);
    void undo();
    void redo();
    void pushUndoSnapshot();
    void deleteSelectedWindows();
    void deleteSelectedGuides();
    void saveLayout(bool innermost);
    void loadLayout();
    static String joinWindowNames(const std::vector<Window*>& windows);
    /// The flattened window tree: top-level windows from the topmost, each followed by its subtree.
    std::vector<std::pair<Window*, int>> flattenWindowTree() const;
    /// The text the window tree dump writes.
    String windowTreeText() const;

    checked_value<unsigned> getPendingPrompt() const { return prompt_; }
    bool showsSelectionFrames() const { return selectionFrames_; }
    bool showsCentreLines() const { return centreLines_; }
    bool showsEdgeLines() const { return edgeLines_; }
    bool showsCrosshair() const { return crosshair_; }
    std::size_t getUndoDepth() const { return undoStack_.size(); }
    std::size_t getRedoDepth() const { return redoStack_.size(); }
    const String& getSearchText() const { return searchText_; }
    Window* getMouseProxy() const { return mouseProxy_; }
    bool isPrevented() const { return prevented_; }
    bool isDisabledBySettings() const { return disabled_; }

private:
    struct SnapshotEntry {
        Rect rect;
        bool selected = false;
    };
    using Snapshot = std::map<Window*, SnapshotEntry>;

    Controller::BoolParamConfigFile& aidVisible();
    bool computeLive() const;
    bool hostAllowsDesign() const;
    void becomeLive();
    void becomeNotLive(bool fromLiveTest);
    void resetGesture();
    void onHoverTimer();
    void updateHover();
    void leftPress(Point point);
    void leftRelease();
    void doubleClick(Point point);
    void rightPress();
    void mouseMove(Point point);
    void placePendingWindow(Point point);
    void updateCrosshairRects();
    void invalidateCrosshair();
    void deselectAll();
    void endPrompt();
    void setStatus(const String& text);
    void answerPrompt(std::uint32_t key);
    void align(bool maximum, std::uint32_t key);
    void space(std::uint32_t key);
    void spaceByValue(bool horizontal);
    void nudge(std::uint32_t key);
    void reparentCommand();
    void replaceSelection(Window* window);
    std::vector<Window*> topLevelCandidates() const;
    Snapshot takeSnapshot() const;
    void restoreSnapshot(std::vector<Snapshot>& from, std::vector<Snapshot>& to);
    Rect absoluteRectOf(const Window* window) const;
    Window* commonAncestor() const;
    void drawGuides(DrawContext& context);
    void drawSelectionFrames(DrawContext& context);
    void drawRubberBand(DrawContext& context);
    void forget(Window* window);

    std::shared_ptr<Util::ConfigFile> settings_;
    std::unique_ptr<Controller::BoolParamConfigFile> aidVisible_;
    bool prevented_ = false;
    bool disabled_ = true;
    Window* mouseProxy_ = nullptr;
    std::unique_ptr<Native::HostWindow> hostWindow_;
    std::shared_ptr<DesignAid> aid_;
    std::unique_ptr<SimpleTimer> hoverTimer_;

    std::vector<Window*> selection_;
    std::vector<Window*> noSelect_;
    Window* hoverWindow_ = nullptr;
    Window* referenceWindow_ = nullptr;

    checked_value<Point> bandAnchor_;
    checked_value<Point> bandCurrent_;
    Window* bandContainer_ = nullptr;

    checked_value<Point> dragOrigin_;
    unsigned dragHandle_ = kHandleNone;
    std::map<Window*, Rect> dragStart_;
    bool referenceDragged_ = false;
    bool pressOnSelected_ = false;

    checked_value<unsigned> prompt_;
    String placeTypeName_;
    String placeWindowName_;
    Window* placeParent_ = nullptr;
    std::vector<Window*> pendingReparent_;

    bool selectionFrames_ = true;
    bool centreLines_ = false;
    bool edgeLines_ = false;
    bool crosshair_ = false;
    Rect crosshairColumn_{0, -1, 0, -1};
    Rect crosshairRow_{0, -1, 0, -1};

    std::vector<int> guides_[2];
    checked_value<unsigned> draggedGuide_[2];
    std::set<unsigned> selectedGuides_[2];

    checked_value<Rect> captureRect_;
    std::map<Window*, Rect> firstSeen_;
    std::map<Window*, Rect> toggleSelection_;
    std::map<Window*, Rect> toggleAll_;
    std::vector<Snapshot> undoStack_;
    std::vector<Snapshot> redoStack_;
    String searchText_;
    std::shared_ptr<Image> guideImage_;
    std::uint8_t guideImageAlpha_ = kDefaultGuideImageAlpha;
    String statusText_;
};

} // namespace UI
