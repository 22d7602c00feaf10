#pragma once

#include "base/CheckedValue.h"
#include "ui/core/Window.h"

#include <memory>

namespace UI {

class DIBits;

/// A background panel: one colour (the "Color" property) with an optional embedded image at its top-left
/// corner, neither scaled nor centred. A missing image shows only the colour. Main thread only.
class SimpleBannerBG : public Window {
public:
    static inline const String kImageProperty{"Image"};

    SimpleBannerBG(Frame* frame, Window* parent, String name, const checked_value<unsigned>& colour = {},
        const checked_value<String>& image = {});
    ~SimpleBannerBG() override;

    const std::shared_ptr<DIBits>& getImage() const { return image_; }
    void draw(DrawContext& context) override;

private:
    void loadImage();

    std::shared_ptr<DIBits> image_;
};

} // namespace UI
