#pragma once

#include "ui/core/Cursor.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {
class CursorImage;
class WindowSystem;
} // namespace Platform

namespace UI {

/// One custom cursor picture, made once per kind and shared by every cursor value that shows it: the
/// pixels (0xAARRGGBB, straight alpha, rows from the top) with the hot spot, and the window system's
/// cursor made from them on first use. Main thread.
class CustomCursorResource {
public:
    CustomCursorResource(std::vector<std::uint32_t> argb, int width, int height, Point hotSpot);

    const std::vector<std::uint32_t>& getPixels() const { return pixels_; }
    int getWidth() const { return width_; }
    int getHeight() const { return height_; }
    Point getHotSpot() const { return hotSpot_; }
    /// The window system's cursor; made once for each window system.
    std::shared_ptr<Platform::CursorImage> getImage(Platform::WindowSystem& system);

private:
    std::vector<std::uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
    Point hotSpot_;
    Platform::WindowSystem* madeFor_ = nullptr;
    std::shared_ptr<Platform::CursorImage> image_;
};

} // namespace UI

namespace UI::Native {

/// The twenty custom pictures: the bitmap types 8, 10, 12, 13 and 17 once each, 14 to 16 once per mode
/// 0 to 2, and the picture types 19 and 20 once per mode.
constexpr int kCustomCursorVariants = 20;
/// The variant a type and mode are drawn with; -1 when there is none.
int customCursorVariant(std::int32_t typeCode, std::int32_t mode);
/// The shared picture of a variant, made on first request; null when it cannot be made.
std::shared_ptr<CustomCursorResource> customCursorResource(int variant);

/// A 32 x 32 two-plane bitmap turned into pixels, with a plus (mode 1) or minus (mode 2) sign drawn at the
/// overlay position; any other mode draws no sign. `planes` holds the transparent plane then the white one.
std::vector<std::uint32_t> bitmapCursorPixels(const std::uint8_t* planes, std::int32_t mode, Point overlay);

/// Installs the cursor resolver and applier: cursors are shown on the view that last had the pointer.
void installCursorApplier();
/// The frame views tell which of them the pointer is over, and when one goes away.
class HVFrameView;
void noteCursorView(HVFrameView* view);
void forgetCursorView(HVFrameView* view);

/// The pointer on the screen, from the window system; (0, 0) without one.
Point getMouseScreenLocationFromSystem();

} // namespace UI::Native
