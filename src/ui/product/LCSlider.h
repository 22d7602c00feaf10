#pragma once

#include "ui/widgets/controls/Slider.h"

#include <memory>

namespace UI {

class Image;

/// The product's slider: track and handle drawn from images named by properties, a handle-sized
/// geometry for positions and hit tests, and a readout text that is itself clickable and editable.
/// Vertical sliders show only the whole part of their readout. A Shift-press is left to the owning
/// group, which swaps values with it. Main thread only, inside the UI code token.
class LCSlider : public Slider {
public:
    static inline const String kTextReadoutHeightProperty{"Text Readout Height"};
    static inline const String kTextReadoutWidthProperty{"Text Readout Width"};
    static inline const String kReadoutXOffsetProperty{"Readout X Offset"};
    static inline const String kReadoutYOffsetProperty{"Readout Y Offset"};
    static inline const String kTrackXOffsetProperty{"Track X Offset"};
    static inline const String kTrackYOffsetProperty{"Track Y Offset"};
    static inline const String kHandleXOffsetProperty{"Handle X Offset"};
    static inline const String kHandleYOffsetProperty{"Handle Y Offset"};
    static inline const String kTrackImageProperty{"Slider Track Image"};
    static inline const String kHandleDisabledImageProperty{"Slider Handle Disabled Image"};
    static inline const String kHandleImageProperty{"Slider Handle Image"};
    /// The inline editor's width.
    static constexpr int kEditorWidthPx = 25;

    LCSlider(Frame* frame, Window* parent, String name, Orientation orientation);
    ~LCSlider() override;

    Signal<>& optionPressedSignal() { return optionPressed_; }
    Signal<>& readoutPressedSignal() { return readoutPressed_; }
    bool isPressed() const { return pressed_; }
    const std::shared_ptr<Image>& getHandleImage() const { return handleImage_; }

    virtual void skinExtension() { }
    /// A press on the readout text: the slider handles it where the pointer is.
    void onReadoutPressed();
    /// A double click on the readout text (or the group's label): Option resets, else the editor opens.
    void onReadoutDoubleClicked();

    void updateRange() override;
    void getThumbHitMargins(int& before, int& after) override;
    Rect getReadoutRectHorizontal() override;
    Rect getReadoutRectVertical() override;
    void getInlineEditGeometry(int& width, Point& centre) override;
    int positionFromPoint(const Point& point, bool clamp) override;
    void placeReadoutVertical() override;

    void layoutLoaded() override;
    void draw(DrawContext& context) override;
    void shown() override;
    void hidden() override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override { return true; }
    bool mouseMove(Point position, std::uint32_t flags) override;

private:
    void registerSkinProperties();
    int handleWidth() const;
    int handleHeight() const;
    int intProperty(const String& name) const;

    Signal<> optionPressed_;
    Signal<> readoutPressed_;
    std::shared_ptr<Image> handleImage_;
    std::shared_ptr<Image> handleDisabledImage_;
    std::shared_ptr<Image> trackImage_;
    int trackOffsetX_ = 6;
    int trackOffsetY_ = 0;
    int handleOffsetX_ = 6;
    int handleOffsetY_ = 0;
    int skinReadoutOffsetX_ = 10;
    int skinReadoutOffsetY_ = 5;
    bool pressed_ = false;
};

} // namespace UI
