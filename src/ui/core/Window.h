#pragma once

#include "base/CheckedValue.h"
#include "base/Object.h"
#include "base/PropertyHolder.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/Cursor.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Command {
class CommandInvocation;
}

namespace TestAutomation {
class AutomationResponse;
}

namespace UI {

class Canvas;
class DrawContext;
class Frame;

namespace Native {
struct DragInfo;
}

/// The base of every element of the editor: panels, controls, texts, dialogs. Windows form one tree per
/// frame; a window without a parent is a top-level window of its frame. A window keeps its rectangle in
/// its parent's coordinates and its absolute position in frame coordinates, and paints in frame
/// coordinates with the draw context's origin at its top-left corner. A parent owns the children marked
/// to be deleted with it. Widgets specialise the virtual operations below; the defaults do nothing or pass
/// the event on. Main thread only, inside the UI code token.
class Window : public Object, public Util::PropertyHolder {
public:
    /// How the layout writer records a window.
    enum class DynamicLayout : std::int32_t {
        Full = 0, ///< made by a layout or the factory: written whole, with its type
        FullSpare = 1, ///< written as `Full`
        SubLayout = 2, ///< written with its own layout key; its children go into that layout's file
        NamedChild = 3, ///< the default: referred to by name, kept only when something is written inside
        Internal = 4 ///< built by a widget for itself: only its properties at the first level
    };

    /// Anchors of `moveTo`: the point given is that corner (exclusive right and bottom edges) or the centre.
    enum Anchor : unsigned { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3, Centre = 4 };

    Window(Frame* frame, Window* parent, String name);
    ~Window() override;

    // ---- tree ----------------------------------------------------------------------------------
    Frame* getFrame() const { return frame_; }
    Canvas* getCanvas() const;
    Window* getParent() const { return parent_; }
    /// Moves the window (and its subtree) under another parent, possibly in another frame. A null frame
    /// means the new parent's, or the current one. Refused when the parent is this window or one of its
    /// descendants, or belongs to another frame than the one given.
    void setParent(Window* newParent, Frame* newFrame = nullptr);
    void addChild(Window* child);
    void removeChild(Window* child);
    Window* getChild(unsigned index) const;
    const std::vector<Window*>& getChildren() const { return children_; }
    /// A direct child by name; with duplicate names, the first one added.
    Window* findChild(const String& name) const;
    bool hasChild(const Window* child) const;
    bool isAncestorOf(const Window* other, bool includeSelf) const;
    /// A null ancestor is the root above the top-level windows: every window descends from it.
    bool isDescendantOf(const Window* ancestor, bool includeSelf) const;
    const String& getName() const { return GetName(); }

    bool getDeleteWithParent() const { return deleteWithParent_; }
    void setDeleteWithParent(bool deleteWithParent) { deleteWithParent_ = deleteWithParent; }
    DynamicLayout getDynamicLayout() const { return dynamicLayout_; }
    void setDynamicLayout(DynamicLayout mode) { dynamicLayout_ = mode; }
    bool isCreatedByLayout() const { return createdByLayout_; }
    void setCreatedByLayout(bool created) { createdByLayout_ = created; }
    bool isHiddenByLayout() const { return hiddenByLayout_; }
    void setHiddenByLayout(bool hidden) { hiddenByLayout_ = hidden; }
    Window* getCompositeOwner() const { return compositeOwner_; }
    void setCompositeOwner(Window* owner) { compositeOwner_ = owner; }
    bool isDestroying() const { return destroying_; }

    // ---- geometry ------------------------------------------------------------------------------
    /// Position in the parent's coordinates and size; fixed dimensions are kept.
    void setRect(int x, int y, int width, int height);
    void setRect(const Rect& rect) { setRect(rect.left, rect.top, rect.width(), rect.height()); }
    /// As `setRect`, with the position in frame coordinates.
    void setFrameRect(int x, int y, int width, int height);
    void moveTo(int x, int y, unsigned anchor = TopLeft);
    /// These three change a dimension and then fix it, so later `setRect` calls keep it.
    void setWidth(int width);
    void setHeight(int height);
    void setSize(int width, int height);
    bool hasFixedWidth() const { return fixedWidth_; }
    bool hasFixedHeight() const { return fixedHeight_; }
    const Rect& getRect() const { return rect_; }
    int getWidth() const { return rect_.width(); }
    int getHeight() const { return rect_.height(); }
    Point getAbsolutePosition() const { return absolutePosition_; }
    /// The rectangle in frame coordinates.
    Rect getAbsoluteRect() const;
    /// The absolute rectangle clipped by every ancestor's.
    Rect getVisibleRect() const;
    std::set<String> getDragTypes() const { return dragTypes_; }
    /// Makes the window a drop target for these data types and has the frame record them.
    void setDragTypes(std::set<String> typeNames);

    // ---- visibility, enabling, alpha ---------------------------------------------------------------
    void show();
    void hide();
    void setVisible(bool visible) { visible ? show() : hide(); }
    bool isVisible() const { return visible_; }
    /// This window and every parent up to (not including) `ancestor` are visible; null walks to the top.
    bool isVisibleWithin(const Window* ancestor) const;
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isEnabledWithin(const Window* ancestor) const;
    /// Alpha of the whole subtree. Alphas compose by subtraction: a child's effective alpha is its own
    /// alpha less what its parent's effective alpha lacks of 255.
    void setAlpha(std::uint8_t alpha);
    /// Alpha of this window's own drawing only.
    void setLocalAlpha(std::uint8_t alpha);
    std::uint8_t getAlpha() const { return alpha_; }
    std::uint8_t getLocalAlpha() const { return localAlpha_; }
    std::uint8_t getEffectiveAlpha() const { return effectiveAlpha_; }
    /// What the window's drawing passes to the draw context.
    std::uint8_t getDrawAlpha() const { return drawAlpha_; }

    // ---- z-order -------------------------------------------------------------------------------
    /// Just above the sibling, or to the top when it is null or not a sibling.
    void moveAbove(Window* sibling);
    /// Just below the sibling, or to the bottom when it is null or not a sibling.
    void moveBelow(Window* sibling);

    /// Deletes every descendant that a layout file created.
    void destroyDynamicChildren();

    // ---- painting, invalidation --------------------------------------------------------------------
    /// Paints one window clipped to its parent, with the context's origin at its top-left corner.
    static void paintWindow(DrawContext& context, Window* window);
    /// Marks an area for redraw: the whole window when `rect` is unset; a set rect is in window
    /// coordinates (clipped to the window) unless `frameCoordinates`, when it is taken as it is.
    void invalidate(checked_value<Rect> rect = {}, bool frameCoordinates = false, bool evenIfHidden = false);

    // ---- cursor, focus, style ---------------------------------------------------------------------
    void setCursor(const Cursor& cursor, bool force = false);
    void resetCursor();
    Cursor getCursor() const;
    bool hasExplicitCursor() const { return cursorExplicit_; }
    /// The frame's call when focus moves.
    void setFocused(bool focused);
    bool isFocused() const { return focused_; }
    bool hasFocusWithin() const { return focusWithin_; }
    void setFocusWithin(bool focusWithin) { focusWithin_ = focusWithin; }
    bool tracksMouse() const { return tracksMouse_; }
    void setTracksMouse(bool tracks) { tracksMouse_ = tracks; }
    checked_value<unsigned> getPaletteColor(const String& name) const;
    void refreshStyle(bool recursive);
    std::uint32_t getColor() const { return colour_; }
    /// The "Color" property when it holds a colour, else 0.
    std::uint32_t getColorProperty() const;
    float getAnimationValue() const { return animationValue_; }
    /// The animation handler's store; it calls `animationValueChanged` afterwards.
    void setAnimationValue(float value) { animationValue_ = value; }

    // ---- properties and texts ---------------------------------------------------------------------
    /// Each sets its `String` property and notifies; false when the window has no such text property.
    bool setToolTip(const String& text);
    bool setText(const String& text);
    bool setCaptionText(const String& text);
    /// The "Text" property, empty when absent.
    String getText() const;
    /// The composite owner's "ToolTip" when there is an owner, else this window's; empty when absent.
    String getToolTip() const;
    const String& getHelpLayoutKey() const { return helpLayoutKey_; }
    bool hasHelpLayoutKey() const { return hasHelpLayoutKey_; }

    // ---- layouts -------------------------------------------------------------------------------
    const String& getLayoutKey() const { return layoutKey_; }
    void setLayoutKey(const String& key) { layoutKey_ = key; }
    const Rect& getLayoutRect() const { return layoutRect_; }
    void setLayoutRect(const Rect& rect) { layoutRect_ = rect; }
    /// Loads the layout of the window's own key, or of `key`, into the window: from the resource
    /// override folder when one is enabled and holds it, else from the built-in layouts.
    bool loadLayout();
    bool loadLayout(const String& key);
    /// Saves into the resource override folder only; false without one or without a layout key.
    bool saveLayout(bool writeRoot);
    void restoreLayoutSize();
    void setMetric(unsigned index, int value, bool notify);
    const std::vector<std::int32_t>& getMetrics() const { return metrics_; }

    // ---- signals -------------------------------------------------------------------------------
    Signal<>& destroyedSignal() { return destroyedSignal_; }
    Signal<bool>& visibilitySignal() { return visibilitySignal_; }
    Signal<Window*>& toolTipSignal() { return toolTipSignal_; }
    Signal<String>& undoSignal() { return undoSignal_; }

    // ---- virtual interface ---------------------------------------------------------------------
    virtual void layoutLoaded() { }
    /// Paints the children; widgets draw themselves first and then call this.
    virtual void draw(DrawContext& context);
    virtual void setFocus();
    virtual Rect getFocusRect() { return getAbsoluteRect(); }
    virtual int getFocusIndicatorStyle() { return 0; }
    /// A window with a proxy hands keyboard focus to it.
    virtual Window* getFocusProxy() { return nullptr; }
    /// Knobs, sliders and lines answer true: arrows adjust them.
    virtual bool isAdjustable() { return false; }
    /// Edit fields answer true.
    virtual bool isTextEntry() { return false; }
    /// True keeps a dialog open on Escape while this window has the focus.
    virtual bool wantsEscapeKey() { return false; }
    virtual String getTypeName() { return String(); }
    virtual String getBoundParameterName() { return String(); }
    virtual bool hasAccessibleChildren() { return true; }
    virtual void animationValueChanged() { }
    virtual bool invokeCommand(Command::CommandInvocation& invocation);
    virtual bool invokeCommand(const String& commandID, void* argument);
    /// "Info" and "GetScreenPos"; other queries are not handled.
    virtual bool handleAutomationQuery(
        const String& query, const std::vector<String>& arguments, TestAutomation::AutomationResponse& reply);
    virtual void childAdded(Window* child) { }
    virtual void childRemoved(Window* child) { }
    virtual void shown() { }
    virtual void hidden() { }
    virtual void enabledChanged(bool enabled) { }
    /// After every change of position or size, and after a scale change.
    virtual void resized() { }
    virtual void colorPropertyChanged();
    virtual void colorChanged() { }
    virtual void localAlphaChanged(std::uint8_t alpha) { }
    virtual void reloadStyle() { }
    virtual void focusGained() { }
    virtual void focusLost() { }
    virtual void focusIndicatorChanged() { }
    virtual void onTimer(unsigned timerId) { }
    virtual void metricChanged(unsigned index, int value);
    virtual void scaleFactorChanged() { }
    virtual bool mouseDown(Point position, std::uint32_t flags) { return false; }
    virtual bool mouseUp(Point position, std::uint32_t flags) { return false; }
    virtual bool mouseDoubleClick(Point position, std::uint32_t flags) { return mouseDown(position, flags); }
    virtual bool rightMouseDown(Point position, std::uint32_t flags) { return false; }
    virtual bool rightMouseUp(Point position, std::uint32_t flags) { return false; }
    virtual bool rightMouseDoubleClick(Point position, std::uint32_t flags) { return rightMouseDown(position, flags); }
    virtual bool mouseMove(Point position, std::uint32_t flags) { return false; }
    virtual void mouseEnter() { }
    virtual void mouseLeave() { }
    virtual bool mouseWheel(Point position, int delta, std::uint32_t flags) { return false; }
    virtual bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) { return false; }
    virtual bool keyUp(std::uint32_t key, std::uint32_t flags) { return false; }
    virtual bool keyChar(std::uint32_t character, std::uint32_t flags, bool repeat) { return false; }
    /// The point is in frame coordinates; the result is a set of drag operations.
    virtual std::uint32_t dragEnter(Point point, const Native::DragInfo& drag);
    virtual std::uint32_t dragOver(Point point, const Native::DragInfo& drag);
    virtual void dragLeave() { }
    virtual bool drop(Point point, const Native::DragInfo& drag) { return false; }

protected:
    /// Stores a cursor and makes it current when this window owns the cursor under the mouse.
    void applyCursor(const Cursor& cursor, bool force);

private:
    friend class Frame;

    /// Moves `window` within a stacking list: just above (or below) `other`, or to the top (bottom) when
    /// `other` is null or absent. False, with the list untouched, when the window is not in it.
    static bool restack(std::vector<Window*>& list, Window* window, Window* other, bool above);

    // The links to the canvas: its style sheet, its stack of windows being painted.
    void attachCanvasStyle();
    void pushPaintWindow();
    void popPaintWindow();

    void registerProperties();
    void updateHelpLayoutKey();
    void updateAlphaFromParent();
    void updateAbsolutePositions();
    void setFrameOfSubtree(Frame* frame);
    bool isShownOnScreen() const { return isVisibleWithin(nullptr); }
    bool setStringProperty(const String& name, const String& text);

    Signal<> destroyedSignal_;
    Signal<bool> visibilitySignal_;
    Signal<Window*> toolTipSignal_;
    Signal<String> undoSignal_;
    std::set<String> dragTypes_;
    Frame* frame_ = nullptr;
    Window* parent_ = nullptr;
    bool deleteWithParent_ = true;
    DynamicLayout dynamicLayout_ = DynamicLayout::NamedChild;
    std::vector<std::int32_t> metrics_;
    String layoutKey_;
    String helpLayoutKey_;
    bool hasHelpLayoutKey_ = false;
    std::vector<Window*> children_;
    std::map<String, Window*> childrenByName_;
    bool destroying_ = false;
    bool fixedWidth_ = false;
    bool fixedHeight_ = false;
    Rect rect_{0, 0, 0, 0};
    Rect layoutRect_{0, 0, 0, 0};
    Point absolutePosition_;
    bool visible_ = true;
    bool enabled_ = true;
    bool focused_ = false;
    bool focusWithin_ = false;
    bool tracksMouse_ = false;
    std::uint32_t colour_ = 0;
    std::uint8_t localAlpha_ = 255;
    std::uint8_t alpha_ = 255;
    std::uint8_t effectiveAlpha_ = 255;
    std::uint8_t drawAlpha_ = 255;
    std::unique_ptr<Cursor> cursor_;
    bool cursorExplicit_ = false;
    Window* compositeOwner_ = nullptr;
    bool createdByLayout_ = false;
    bool hiddenByLayout_ = false;
    float animationValue_ = 0.0f;
};

} // namespace UI
