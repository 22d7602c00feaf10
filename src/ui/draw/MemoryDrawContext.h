#pragma once

#include "ui/draw/DrawContext.h"

#include <any>
#include <memory>

namespace UI {

namespace Native {
class DIBSection;
}

/// The software draw context: paints into a back buffer in memory. At scale 1 shapes, lines and bitmaps
/// go through the integer pixel routines; at other scales lines, dotted lines and rounded rectangles are
/// drawn smoothly and everything else is scaled to device pixels. Every device rectangle it hands to the
/// pixel routines is first bounded by the back buffer, so fractional scales cannot reach past it. Main
/// thread only.
class MemoryDrawContext : public DrawContext {
public:
    explicit MemoryDrawContext(String name);
    ~MemoryDrawContext() override;

    /// A new opaque black back buffer of the logical size times the scale; drops the render cache.
    virtual void createDIBSection(Size logicalSize, float scale);
    /// The whole back buffer copied into a new bitmap at the context's scale.
    std::shared_ptr<DIBits> copyToBitmap() const;
    const std::shared_ptr<Native::DIBSection>& getDIBSection() const { return backBuffer_; }
    /// Slot for the smooth renderer's per-buffer helper.
    const std::any& getRenderCache() const { return renderCache_; }
    void setRenderCache(std::any value) { renderCache_ = std::move(value); }

    void resize(Size logicalSize, float scale) override;
    /// The native view is the `Platform::PixelSurface` that shows the buffer (see `Native::fillNativeRect`);
    /// with a null view presenting only ends the pass.
    void present(const std::vector<Rect>& rects, void* nativeView, void* nativeHandle) override;
    void presentRect(const Rect& rect, void* nativeView, void* nativeHandle) override;
    void clear() override;
    Point getViewOffset() const override { return viewOffset_; }
    void setViewOffset(Point offset) override { viewOffset_ = offset; }
    Rect getClip() const override { return clip_; }
    void setClip(const Rect& clip) override;
    Rect getPresentRect() const override { return presentArea_; }
    void setPresentRect(const Rect& rect) override { presentArea_ = rect; }
    Point getOrigin() const override { return origin_; }
    void setOrigin(Point origin) override { origin_ = origin; }
    float getScale() const override;

    void drawRect(const Rect& rect, int style, std::uint32_t colour, std::uint8_t alpha) override;
    void drawRoundedRect(
        const Rect& rect, int cornerRadius, int style, std::uint32_t colour, std::uint8_t alpha) override;
    void drawRoundedFrame(
        const Rect& rect, int cornerRadiusPx, int thicknessPx, std::uint32_t colour, std::uint8_t alpha) override;
    void drawLine(Point from, Point to, std::uint32_t colour, bool antialiased, std::uint8_t alpha) override;
    void drawDottedLine(bool vertical, int at, int from, int to, std::uint32_t colour, std::uint8_t alpha) override;
    void plot(Point point, std::uint32_t colour, std::uint8_t alpha) override;
    void drawText(Font& font, Point point, const String& text, std::uint32_t colour, std::uint8_t alpha) override;
    void drawTextAligned(Font& font, const Rect& rect, Point point, const String& text, std::uint32_t colour,
        std::uint8_t alpha, int horizontalAlignment, int verticalAlignment) override;
    void drawBitmap(const DIBits& bits, const Rect& source, Point destination, std::uint8_t alpha) override;
    void drawDIBSection(const std::shared_ptr<Native::DIBSection>& buffer, const Rect& source, Point destination,
        bool blend, std::uint8_t alpha) override;
    void drawContext(
        DrawContext& source, const Rect& sourceRect, Point destination, bool blend, std::uint8_t alpha) override;
    void drawContextPixels(
        DrawContext& source, const Rect& sourceRect, Point destination, bool blend, std::uint8_t alpha) override;
    void drawBitmapPixels(const DIBits& bits, const Rect& source, Point destination, std::uint8_t alpha) override;
    void drawStretchedBitmap(
        const DIBits& bits, const Rect& source, const Rect& destination, std::uint8_t alpha) override;
    void drawStretchedBitmapFiltered(
        const DIBits& bits, const Rect& source, const Rect& destination, std::uint8_t alpha, int filter) override;
    using DrawContext::drawImage;
    using DrawContext::drawImagePart;
    /// The image's bitmap for this scale, else its scale-1 bitmap, drawn through `drawBitmap`.
    void drawImage(Image& image, Point point, std::uint8_t alpha) override;
    void drawImagePart(Image& image, const Rect& source, Point point, std::uint8_t alpha) override;

protected:
    /// The clip in device pixels, bounded by the back buffer.
    Rect deviceClip() const;
    /// The logical point plus the origin, in device pixels.
    Point devicePoint(Point logical) const;

private:
    Rect bufferRect() const;
    /// The observer and the repaint-debugging mark, after a text that covered `bounds` (logical units).
    void afterText(const Rect& bounds, const String& text);
    void blendPixel(std::uint32_t* pixel, std::uint32_t colour, std::uint8_t alpha) const;

    std::shared_ptr<Native::DIBSection> backBuffer_;
    Size logicalSize_{-1, -1};
    Rect clip_;
    Rect presentArea_;
    Point origin_;
    Point viewOffset_;
    std::any renderCache_;
};

} // namespace UI
