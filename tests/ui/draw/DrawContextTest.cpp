/*
 * Tests the parts of drawing that the base context does itself, by way of a recording subclass,
 * and the hash of a font description. The dotted line reaches the recorder as single plots, and
 * images as a counter, so no pixel buffer is needed. The hash tests compare against fixed
 * checksums, so a change in the fields covered or in their order shows up as a different number.
 */
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UI::Point;
using UI::Rect;

// Records plots, so the base body of the dotted line can be checked on its own.
class PlotRecorder : public UI::DrawContext {
public:
    PlotRecorder()
        : DrawContext(String("Recorder"))
    {
    }
    std::vector<Point> plots;

    void plot(Point p, std::uint32_t, std::uint8_t) override { plots.push_back(p); }
    void resize(UI::Size, float) override { }
    void present(const std::vector<Rect>&, void*, void*) override { }
    void presentRect(const Rect&, void*, void*) override { }
    void clear() override { }
    Point getViewOffset() const override { return {}; }
    void setViewOffset(Point) override { }
    Rect getClip() const override { return {}; }
    void setClip(const Rect&) override { }
    Rect getPresentRect() const override { return {}; }
    void setPresentRect(const Rect&) override { }
    Point getOrigin() const override { return {}; }
    void setOrigin(Point) override { }
    float getScale() const override { return 1.0f; }
    void drawRect(const Rect&, int, std::uint32_t, std::uint8_t) override { }
    void drawRoundedRect(const Rect&, int, int, std::uint32_t, std::uint8_t) override { }
    void drawRoundedFrame(const Rect&, int, int, std::uint32_t, std::uint8_t) override { }
    void drawLine(Point, Point, std::uint32_t, bool, std::uint8_t) override { }
    void drawText(UI::Font&, Point, const String&, std::uint32_t, std::uint8_t) override { }
    void drawTextAligned(UI::Font&, const Rect&, Point, const String&, std::uint32_t, std::uint8_t, int, int) override
    {
    }
    void drawBitmap(const UI::DIBits&, const Rect&, Point, std::uint8_t) override { }
    void drawDIBSection(const std::shared_ptr<UI::Native::DIBSection>&, const Rect&, Point, bool, std::uint8_t) override
    {
    }
    void drawContext(DrawContext&, const Rect&, Point, bool, std::uint8_t) override { }
    void drawContextPixels(DrawContext&, const Rect&, Point, bool, std::uint8_t) override { }
    void drawBitmapPixels(const UI::DIBits&, const Rect&, Point, std::uint8_t) override { }
    void drawStretchedBitmap(const UI::DIBits&, const Rect&, const Rect&, std::uint8_t) override { }
    void drawStretchedBitmapFiltered(const UI::DIBits&, const Rect&, const Rect&, std::uint8_t, int) override { }
    // Declaring this overload hides the base's shared_ptr versions of the same name. The using
    // declarations below bring them back, and the null image test calls those.
    void drawImage(UI::Image&, Point, std::uint8_t) override { ++images; }
    void drawImagePart(UI::Image&, const Rect&, Point, std::uint8_t) override { ++images; }
    using DrawContext::drawImage;
    using DrawContext::drawImagePart;
    int images = 0;
};

TEST(DrawContext, DottedLineLightsEverySecondPixelFromTheStart)
{
    PlotRecorder horizontal;
    // The arguments are direction, fixed coordinate, first and last position. From 3 to 8 the
    // steps of two light x = 3, 5 and 7 on row 5; 9 would lie past the end.
    horizontal.drawDottedLine(false, 5, 3, 8, 0, 255);
    EXPECT_EQ(horizontal.plots, (std::vector<Point>{{3, 5}, {5, 5}, {7, 5}}));

    PlotRecorder vertical;
    // Start and end are both 4 and one pixel is lit, so the end position is inclusive.
    vertical.drawDottedLine(true, 2, 4, 4, 0, 255);
    EXPECT_EQ(vertical.plots, (std::vector<Point>{{2, 4}}));

    PlotRecorder backwards;
    backwards.drawDottedLine(true, 2, 5, 4, 0, 255);
    EXPECT_TRUE(backwards.plots.empty());
}

TEST(DrawContext, NullImagesDrawNothing)
{
    PlotRecorder context;
    context.drawImage(std::shared_ptr<UI::Image>(), Point(1, 1), 255);
    context.drawImagePart(std::shared_ptr<UI::Image>(), Rect(0, 1, 0, 1), Point(1, 1), 255);
    EXPECT_EQ(context.images, 0);
}

TEST(FontSpec, HashCoversTheRenderingFieldsOnly)
{
    // Expected values: the reflected 0xA001 checksum over the same bytes, worked out independently.
    UI::FontSpec spec;
    spec.family = String("Arial");
    spec.antialiasMode = 1;
    spec.bold = true;
    // The checksum is 16 bits wide and sits in the upper half of the result, which is why the low
    // four hex digits are zero.
    EXPECT_EQ(spec.hash(), 0x339F0000u);

    // Fallback family, tracking and kerning may differ between two specs with equal hashes, so an
    // equal hash does not mean an equal spec.
    UI::FontSpec other = spec;
    other.fallbackFamily = String("Other");
    other.tracking = 0.5f;
    other.kerning = false;
    EXPECT_EQ(other.hash(), spec.hash());

    UI::FontSpec noFamily;
    noFamily.faceIndex = 2u;
    noFamily.size = 13.0f;
    noFamily.rendererKind = 2;
    noFamily.forceAutohint = true;
    noFamily.underline = true;
    EXPECT_EQ(noFamily.hash(), 0xDA890000u);
}

} // namespace
