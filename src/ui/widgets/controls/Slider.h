#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Window.h"

#include <vector>

namespace UI {

class Text;

/// A linear slider: a thumb that moves along one axis over a track, with a readout text beside or below
/// it. It knows no parameter. It keeps an integer thumb position in [0, range] and reports what the user
/// does (presses, drags, fine drags, step keys, resets, typed readout texts) through signals; its owner
/// maps positions to values and writes the readout. Skins replace the plain drawing and geometry through
/// the virtual operations. The readout is a sibling window (of the slider, or of its group) that the
/// slider owns and deletes. Main thread only, inside the UI code token.
class Slider : public Window {
public:
    static constexpr int kDefaultThumbLengthPx = 15;
    static inline const String kReadoutTextColorProperty{"Readout Text Color"};

    Slider(Frame* frame, Window* parent, String name, Orientation orientation);
    ~Slider() override;

    // ---- signals --------------------------------------------------------------------------------
    Signal<unsigned>& positionChangedSignal() { return positionChanged_; }
    Signal<unsigned>& userPositionSignal() { return userPosition_; }
    /// The position at the start of the fine drag and the pointer's distance from it in positions.
    Signal<unsigned, int>& fineDragSignal() { return fineDrag_; }
    Signal<>& mouseReleasedSignal() { return mouseReleased_; }
    Signal<>& editRequestedSignal() { return editRequested_; }
    Signal<String>& readoutTextEnteredSignal() { return readoutTextEntered_; }
    Signal<>& pressedSignal() { return pressed_; }
    Signal<>& releasedSignal() { return released_; }
    Signal<>& rightPressedSignal() { return rightPressed_; }
    /// Up or down, how many steps (unset: to the end of the range), and whether the key repeats.
    Signal<bool, const checked_value<unsigned>&, bool>& keyStepSignal() { return keyStep_; }
    Signal<>& keyReleasedSignal() { return keyReleased_; }
    Signal<>& doubleClickedSignal() { return doubleClicked_; }
    Signal<>& resetRequestedSignal() { return resetRequested_; }
    Signal<>& focusRequestedSignal() { return focusRequested_; }
    Signal<>& focusGainedSignal() { return focusGained_; }
    Signal<>& focusLostSignal() { return focusLost_; }
    Signal<>& pressStartedSignal() { return pressStarted_; }
    Signal<>& pressHandledSignal() { return pressHandled_; }

    // ---- state ----------------------------------------------------------------------------------
    Orientation getOrientation() const { return orientation_; }
    bool isVertical() const { return orientation_ == Orientation::Vertical; }
    void setOrientation(Orientation orientation);
    unsigned getPosition() const { return position_; }
    unsigned getPositionRange() const { return positionRange_; }
    int getThumbLength() const { return thumbLength_; }
    bool isDragging() const { return dragging_; }
    const checked_value<unsigned>& getStartPosition() const { return startPosition_; }

    bool takeFocusOnPress = true;
    checked_value<int> inlineEditAlignment;
    bool inlineEditEnabled = true;
    bool doubleClickEnabled = true;
    bool claimPressOutside = true;

    // ---- readout --------------------------------------------------------------------------------
    Text* getReadout() const { return readout_; }
    void placeReadout();
    unsigned getReadoutAreaWidth() const;
    Size getReadoutAreaSize() const { return readoutAreaSize_; }
    void setReadoutText(const String& text);
    /// The text the inline editor starts from instead of the readout's; it stays set once set.
    void setReadoutEditText(const String& text) { readoutEditText_ = checked_value<String>(text); }
    String getReadoutText() const;
    void setReadoutVisible(bool visible);
    bool isReadoutVisible() const;
    void setReadoutHeightHorizontal(checked_value<unsigned> height);
    void setReadoutHeightVertical(checked_value<unsigned> height);
    bool hitsTrackOrReadout(const Point& point);
    void setReadoutOffsetX(int offset);
    void setReadoutOffsetY(int offset);
    int getReadoutOffsetX() const { return readoutOffsetX_; }
    int getReadoutOffsetY() const { return readoutOffsetY_; }

    // ---- virtual interface ----------------------------------------------------------------------
    virtual void setPosition(unsigned position);
    virtual void setReadoutWidth(const checked_value<unsigned>& width);
    virtual Point getMouseCoordFromValue(float value) { return Point(); }
    virtual float getValue() { return 0.0f; }
    virtual bool getIgnoreMouseWithShift() { return ignoreMouseWithShift_; }
    virtual void setIgnoreMouseWithShift(bool ignore) { ignoreMouseWithShift_ = ignore; }
    virtual void editReadout();
    virtual void updateRange();
    virtual bool handlePress(const Point& point);
    virtual void orientationChanged(Orientation orientation) { }
    virtual Rect getTrackRect() { return Rect(0, getWidth() - 1, 0, getHeight() - 1); }
    virtual Rect getPressArea() { return getTrackRect(); }
    virtual void getThumbHitMargins(int& before, int& after);
    virtual bool hitThumb(const Point& point);
    virtual bool acceptThumbHit(const Point& point) { return true; }
    virtual Rect getAuxAreaA() { return kNoArea; }
    virtual Rect getAuxAreaB() { return kNoArea; }
    virtual Rect getReadoutRectHorizontal();
    virtual Rect getReadoutRectVertical();
    virtual void getInlineEditGeometry(int& width, Point& centre);
    virtual int positionFromPoint(const Point& point, bool clamp);
    virtual void placeReadoutVertical();
    virtual void placeReadoutHorizontal();
    virtual void repositionReadout() { placeReadout(); }
    virtual std::uint8_t getDisabledAlpha() { return kDisabledAlpha; }
    virtual std::vector<char> getRejectedEditCharacters();

    // ---- window ---------------------------------------------------------------------------------
    void draw(DrawContext& context) override;
    Rect getFocusRect() override;
    bool isAdjustable() override { return true; }
    String getTypeName() override { return String("Slider"); }
    String getBoundParameterName() override { return String(); }
    bool hasAccessibleChildren() override { return false; }
    bool handleAutomationQuery(
        const String& query, const std::vector<String>& arguments, TestAutomation::AutomationResponse& reply) override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    void localAlphaChanged(std::uint8_t alpha) override;
    void focusGained() override { focusGained_.emit(); }
    void focusLost() override { focusLost_.emit(); }
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;
    bool keyUp(std::uint32_t key, std::uint32_t flags) override;

protected:
    static constexpr Rect kNoArea{0, -1, 0, -1};
    static constexpr std::uint8_t kDisabledAlpha = 120;

    /// Moves the thumb under a point and tells the user-change listeners when it moved.
    void setPositionFromPoint(const Point& point);
    void takeFocusOrAsk();
    /// A new count of positions along the track; the thumb keeps its place in proportion.
    void setPositionRange(unsigned newRange);
    int thumbLength_ = kDefaultThumbLengthPx;

private:
    Signal<unsigned> positionChanged_;
    Signal<unsigned> userPosition_;
    Signal<unsigned, int> fineDrag_;
    Signal<> mouseReleased_;
    Signal<> editRequested_;
    Signal<String> readoutTextEntered_;
    Signal<> pressed_;
    Signal<> released_;
    Signal<> rightPressed_;
    Signal<bool, const checked_value<unsigned>&, bool> keyStep_;
    Signal<> keyReleased_;
    Signal<> doubleClicked_;
    Signal<> resetRequested_;
    Signal<> focusRequested_;
    Signal<> focusGained_;
    Signal<> focusLost_;
    Signal<> pressStarted_;
    Signal<> pressHandled_;

    Orientation orientation_ = Orientation::Horizontal;
    bool endKeysInverted_ = false;
    bool ignoreMouseWithShift_ = false;
    checked_value<unsigned> readoutHeightHorizontal_;
    checked_value<unsigned> readoutHeightVertical_;
    int dragMode_ = 0;
    int dragOffset_ = 0;
    bool dragging_ = false;
    checked_value<unsigned> startPosition_;
    checked_value<String> readoutEditText_;

protected:
    // Skins with their own geometry keep these themselves.
    Text* readout_ = nullptr;
    Size readoutAreaSize_{1, 1};
    checked_value<unsigned> readoutAreaWidth_;
    int readoutOffsetX_ = 5;
    int readoutOffsetY_ = 0;
    unsigned position_ = 0;
    unsigned positionRange_ = 1;
};

} // namespace UI
