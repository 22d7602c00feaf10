/*
 * Sizes a bitmap's float planes and rebuilds the row pointers that index into them.
 */
#include "ui/draw/Bitmap.h"

namespace UI::Bmp {

namespace {

void layOut(std::vector<float>& plane, std::vector<float*>& rows, std::size_t width, std::size_t height)
{
    // Growing may move the plane's storage, so the row pointers are set anew afterwards. Values
    // stay by index: going from width 4 to 2 moves the value at (2, 0) to (0, 1).
    plane.resize(width * height, 0.0f);
    rows.resize(height);
    for (std::size_t y = 0; y < height; ++y)
        rows[y] = plane.data() + y * width;
}

} // namespace

void Bitmap::resize(unsigned newWidth, unsigned newHeight, bool withAlpha)
{
    if (newWidth == width && newHeight == height && withAlpha == hasAlpha())
        return;
    width = newWidth;
    height = newHeight;
    if (width == 0 || height == 0) {
        for (auto* plane : {&red, &green, &blue, &alpha})
            plane->clear();
        for (auto* rows : {&redRows, &greenRows, &blueRows, &alphaRows})
            rows->clear();
        return;
    }
    layOut(red, redRows, width, height);
    layOut(green, greenRows, width, height);
    layOut(blue, blueRows, width, height);
    if (withAlpha) {
        layOut(alpha, alphaRows, width, height);
    } else {
        alpha.clear();
        alphaRows.clear();
    }
}

} // namespace UI::Bmp
