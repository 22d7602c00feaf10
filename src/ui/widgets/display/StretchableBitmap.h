#pragma once

#include "ui/core/Window.h"

#include <memory>

namespace UI {

class StretchableBits;

/// An embedded image cut in nine and stretched to the window's size: corners kept, edges and centre
/// stretched. The background of resizable panels. It starts at the image's own size; a size too small for
/// the insets keeps the last stretched picture. A missing image draws nothing but the children. Main thread
/// only.
class StretchableBitmap : public Window {
public:
    /// Insets in the image's pixels.
    StretchableBitmap(Frame* frame, Window* parent, String name, const String& imageName, int left, int right, int top,
        int bottom, DynamicLayout layout);
    ~StretchableBitmap() override;

    StretchableBits& getStretchableBits() const { return *bits_; }

    void draw(DrawContext& context) override;
    void resized() override;

private:
    std::unique_ptr<StretchableBits> bits_;
    int left_ = 0;
    int right_ = 0;
    int top_ = 0;
    int bottom_ = 0;
};

} // namespace UI
