#pragma once

#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI {

class DIBits;
class Font;
class Image;

namespace Native {
class DIBSection;
}

/// The drawing interface every window paints through. Coordinates are logical units; `getScale` maps them
/// to device pixels. Each drawing operation adds the origin to its coordinates and draws only inside the
/// clip, which is kept in logical units of the whole context. Colours are 0xAARRGGBB words whose own
/// alpha byte is ignored: the separate alpha argument decides (255 writes, 0 leaves the target, values
/// between blend). Main thread only.
class DrawContext {
public:
    explicit DrawContext(String name)
        : name_(std::move(name))
    {
    }
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;
    virtual ~DrawContext() = default;

    const String& getName() const { return name_; }

    /// Starts a paint pass at this logical size and scale; the clip becomes the whole area.
    virtual void resize(Size logicalSize, float scale) = 0;
    /// Shows each rectangle through `presentRect`, then ends the pass. The view and handle are the
    /// platform's, passed through untouched.
    virtual void present(const std::vector<Rect>& rects, void* nativeView, void* nativeHandle) = 0;
    virtual void presentRect(const Rect& rect, void* nativeView, void* nativeHandle) = 0;
    /// Every pixel to transparent black.
    virtual void clear() = 0;

    virtual Point getViewOffset() const = 0;
    virtual void setViewOffset(Point offset) = 0;
    virtual Rect getClip() const = 0;
    /// The clip becomes `clip` intersected with the logical area.
    virtual void setClip(const Rect& clip) = 0;
    virtual Rect getPresentRect() const = 0;
    virtual void setPresentRect(const Rect& rect) = 0;
    virtual Point getOrigin() const = 0;
    virtual void setOrigin(Point origin) = 0;
    /// Device pixels per logical unit; 1 while there is no back buffer.
    virtual float getScale() const = 0;

    /// Style 0 outlines one device pixel wide, style 1 fills; other styles draw nothing.
    virtual void drawRect(const Rect& rect, int style, std::uint32_t colour, std::uint8_t alpha) = 0;
    /// Style 1 fills; style 0 draws the rim. Other styles draw nothing.
    virtual void drawRoundedRect(
        const Rect& rect, int cornerRadius, int style, std::uint32_t colour, std::uint8_t alpha)
        = 0;
    /// Straight edges `thickness` device pixels wide joined by smooth corner arcs; radius 0 draws nothing.
    virtual void drawRoundedFrame(
        const Rect& rect, int cornerRadiusPx, int thicknessPx, std::uint32_t colour, std::uint8_t alpha)
        = 0;
    /// Both end points included.
    virtual void drawLine(Point from, Point to, std::uint32_t colour, bool antialiased, std::uint8_t alpha) = 0;
    /// Every second pixel from `from` to `to` inclusive, starting at `from`, on the row (or column) `at`.
    virtual void drawDottedLine(bool vertical, int at, int from, int to, std::uint32_t colour, std::uint8_t alpha);
    virtual void plot(Point point, std::uint32_t colour, std::uint8_t alpha) = 0;
    /// Text whose line starts at the point (left edge, top of the line).
    virtual void drawText(Font& font, Point point, const String& text, std::uint32_t colour, std::uint8_t alpha) = 0;
    /// Alignments 0 start, 1 centre, 2 end; on a centred axis the point is an offset from the centre of
    /// the rectangle.
    virtual void drawTextAligned(Font& font, const Rect& rect, Point point, const String& text, std::uint32_t colour,
        std::uint8_t alpha, int horizontalAlignment, int verticalAlignment)
        = 0;
    /// The source (logical units of the bitmap) with its top-left corner at the destination.
    virtual void drawBitmap(const DIBits& bits, const Rect& source, Point destination, std::uint8_t alpha) = 0;
    /// Part of another context's back buffer; `blend` composites by its per-pixel alpha.
    virtual void drawDIBSection(const std::shared_ptr<Native::DIBSection>& buffer, const Rect& source,
        Point destination, bool blend, std::uint8_t alpha)
        = 0;
    virtual void drawContext(
        DrawContext& source, const Rect& sourceRect, Point destination, bool blend, std::uint8_t alpha)
        = 0;
    /// As `drawContext`, in device pixels without scaling.
    virtual void drawContextPixels(
        DrawContext& source, const Rect& sourceRect, Point destination, bool blend, std::uint8_t alpha)
        = 0;
    /// The bitmap 1:1 in device pixels; alpha 0 means the bitmap's own alpha, dithered.
    virtual void drawBitmapPixels(const DIBits& bits, const Rect& source, Point destination, std::uint8_t alpha) = 0;
    /// Source in bitmap pixels, destination in logical units.
    virtual void drawStretchedBitmap(
        const DIBits& bits, const Rect& source, const Rect& destination, std::uint8_t alpha)
        = 0;
    /// Filter 0 averages areas, 1 is bilinear.
    virtual void drawStretchedBitmapFiltered(
        const DIBits& bits, const Rect& source, const Rect& destination, std::uint8_t alpha, int filter)
        = 0;
    /// The whole image at the point, in its bitmap for this scale (else its scale-1 bitmap).
    virtual void drawImage(Image& image, Point point, std::uint8_t alpha) = 0;
    /// A rectangle of the image, in its logical units.
    virtual void drawImagePart(Image& image, const Rect& source, Point point, std::uint8_t alpha) = 0;

    /// Nothing for a null image.
    void drawImage(const std::shared_ptr<Image>& image, Point point, std::uint8_t alpha)
    {
        if (image)
            drawImage(*image, point, alpha);
    }
    void drawImagePart(const std::shared_ptr<Image>& image, const Rect& source, Point point, std::uint8_t alpha)
    {
        if (image)
            drawImagePart(*image, source, point, alpha);
    }

private:
    String name_;
};

} // namespace UI
