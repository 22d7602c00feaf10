#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/widgets/controls/Knob.h"

#include <cstdint>
#include <memory>

namespace UI {

class EnabledController;
class Image;
class SimpleTimer;

/// The product's knob drawn from a film strip: one image of equally tall frames stacked top to bottom, the
/// frame shown following the knob's position (or, with a frame range, the parameter's value). Its label
/// sits under the strip and gives way to the readout and units while the pointer rests on the knob or
/// drags it; timers bring the label back after short delays. An owner can take over Option-click, double
/// click and the keys (they then arrive as signals). UI thread only; the timers tick on the same loop.
class PixmapKnob : public Knob {
public:
    static inline const String kFrameHeightProperty{"Frame Height"};
    static inline const String kKnobImageProperty{"KnobImage"};
    static inline const String kShowReadoutProperty{"Show Readout"};
    static inline const String kLabelTextProperty{"Label Text"};
    static constexpr int kHoverPeriodMs = 250;
    static constexpr int kLeavePeriodMs = 100;
    static constexpr int kReleasePeriodMs = 1000;

    PixmapKnob(Frame* frame, Window* parent, const String& name);
    ~PixmapKnob() override;

    Signal<unsigned int>& keyPressedSignal() { return keyPressedSignal_; }
    Signal<>& doubleClickedSignal() { return doubleClickedSignal_; }
    Signal<>& optionClickedSignal() { return optionClickedSignal_; }
    Signal<bool>& readoutModeSignal() { return readoutModeSignal_; }

    void setFrameRange(unsigned int first, unsigned int last);
    void setInvertDrag(bool invert) { invertDrag_ = invert; }
    void setOptionClickAsSignal(bool asSignal) { optionClickAsSignal_ = asSignal; }
    void setKeysAsSignal(bool asSignal) { keysAsSignal_ = asSignal; }
    void setDoubleClickAsSignal(bool asSignal) { doubleClickAsSignal_ = asSignal; }
    void showLabelMode();
    void showReadoutMode();
    int frameIndexFor(int position);

    unsigned int getFrameCount() const { return frameCount_; }
    int getFrameHeight() const { return frameHeight_; }
    int getLastFrameIndex() const { return lastFrameIndex_; }
    bool isReadoutShown() const { return readoutShown_; }
    bool isHovering() const { return hovering_; }

    void layoutLoaded() override;
    void draw(DrawContext& context) override;
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    void mouseEnter() override;
    void mouseLeave() override;
    bool mouseWheel(Point position, int delta, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;

private:
    void declareProperties();
    void fitSize();
    void countFrames();
    void applyTextColour(const String& propertyName);
    bool holdsCapture() const;
    std::unique_ptr<SimpleTimer> startTimer(int periodMs, void (PixmapKnob::*tick)());
    void onHoverTimer();
    void onLeaveTimer();
    void onReleaseTimer();

    Signal<unsigned int> keyPressedSignal_;
    Signal<> doubleClickedSignal_;
    Signal<> optionClickedSignal_;
    Signal<bool> readoutModeSignal_;
    std::shared_ptr<Image> stripImage_;
    std::shared_ptr<Image> disabledStripImage_;
    bool disabledStripSet_ = false;
    bool autoResize_ = true;
    float sensitivity_ = 0.4f;
    int frameHeight_ = 40;
    unsigned int frameCount_ = 0;
    bool dragActive_ = false;
    bool hovering_ = false;
    bool invertDrag_ = false;
    bool readoutShown_ = false;
    checked_value<int> latchedPosition_;
    checked_value<std::uint32_t> enterTime_;
    checked_value<std::uint32_t> leaveTime_;
    checked_value<std::uint32_t> releaseTime_;
    unsigned int readoutHeight_ = 15;
    int xPadding_ = 3;
    int labelXOffset_ = 0;
    int labelYOffset_ = 0;
    bool showReadout_ = true;
    checked_value<float> savedValue_;
    std::unique_ptr<SimpleTimer> hoverTimer_;
    std::unique_ptr<SimpleTimer> leaveTimer_;
    std::unique_ptr<SimpleTimer> releaseTimer_;
    unsigned int frameRangeFirst_ = 1;
    unsigned int frameRangeLast_ = 0;
    int lastFrameIndex_ = 0;
    bool keysAsSignal_ = false;
    bool doubleClickAsSignal_ = false;
    bool optionClickAsSignal_ = false;
    std::unique_ptr<EnabledController> enabledController_;
};

} // namespace UI
