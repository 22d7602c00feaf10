#pragma once

#include "ui/widgets/Button.h"

#include <memory>

namespace UI {

class DIBits;
class Image;

/// A button drawn from a released and a pressed picture, with an optional overlay picture per state
/// centred over it. It takes the size of each picture its properties load. Main thread only.
class PixmapButton : public Button {
public:
    static inline const String kNormalImageProperty{"NormalImage"};
    static inline const String kPressedImageProperty{"PressedImage"};

    PixmapButton(Frame* frame, Window* parent, String name);
    ~PixmapButton() override;

    void draw(DrawContext& context) override;

    virtual void setOverlayImages(
        std::shared_ptr<Image> overlay, std::shared_ptr<Image> pressedOverlay, Point offset, Point pressedOffset);
    /// Wraps each bitmap given in an image; an empty one means no overlay for that state.
    virtual void setOverlayBitmaps(const std::shared_ptr<DIBits>& overlay,
        const std::shared_ptr<DIBits>& pressedOverlay, Point offset, Point pressedOffset);
    /// No fallback: a pressed button without a pressed picture draws none.
    virtual std::shared_ptr<Image> getImageForState();
    /// The overlay of the state and where it goes, centred plus its offset, a row lower while pressed.
    virtual std::shared_ptr<Image> getOverlayForState(Point& position);
    virtual std::uint8_t getImageAlpha() { return getDrawAlpha(); }
    virtual std::uint8_t getOverlayAlpha() { return getDrawAlpha(); }

private:
    void loadImage(const String& property, std::shared_ptr<Image>& field);

    std::shared_ptr<Image> normalImage_;
    std::shared_ptr<Image> pressedImage_;
    std::shared_ptr<Image> overlayImage_;
    std::shared_ptr<Image> overlayPressedImage_;
    Point overlayOffset_{0, 0};
    Point overlayPressedOffset_{0, 0};
};

} // namespace UI
