#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <memory>

namespace UI {

class Image;

/// Shows the embedded image named by its "Image" property, centred in the window, and reports clicks.
/// A new bitmap is disabled, so clicks pass through to the window beneath; an owner that wants the click
/// signals enables it. It keeps its size when the image changes and draws no children. Main thread only.
class Bitmap : public Window {
public:
    Bitmap(Frame* frame, Window* parent, String name, DynamicLayout layout = DynamicLayout::NamedChild);

    Signal<>& clickedSignal() { return clicked_; }
    Signal<>& doubleClickedSignal() { return doubleClicked_; }
    Signal<>& rightClickedSignal() { return rightClicked_; }
    const std::shared_ptr<Image>& getImage() const { return image_; }

    void draw(DrawContext& context) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool rightMouseDown(Point position, std::uint32_t flags) override;

protected:
    void init(const Point& position, DynamicLayout layout);

private:
    void reloadImage();

    Signal<> clicked_;
    Signal<> doubleClicked_;
    Signal<> rightClicked_;
    std::shared_ptr<Image> image_;
    bool handlesMouse_ = false;
};

} // namespace UI
