#pragma once

#include "base/String.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace UI {

/// A picture that widgets hold and the draw context draws, possibly present in several pixel densities:
/// the resource "name.png" is the scale-1 picture and "name@2x.png" the same picture at scale 2. Each
/// density is loaded through the image cache the first time it is asked for and then kept, a missing one
/// being remembered as missing. Sizes are those of the scale-1 picture. An image can also wrap one
/// bitmap made in memory. Main thread only.
class Image {
public:
    static std::shared_ptr<Image> create(const String& name);
    /// An unnamed image holding `bitmap` as its only density (at the bitmap's own scale factor).
    explicit Image(std::shared_ptr<DIBits> bitmap);
    explicit Image(const String& name);

    Size getSize() const { return size; }
    int getWidth() const { return size.width; }
    int getHeight() const { return size.height; }
    Rect getBounds() const { return {0, size.width - 1, 0, size.height - 1}; }

    /// The bitmap for `scale`, or null when the picture has no variant for it; drawing code then falls back
    /// to scale 1.
    std::shared_ptr<DIBits> getBitsForScale(float scale);

    /// Recolours every density (held now or loaded later) with the colour's red, green and blue, keeping each
    /// pixel's alpha. Bitmaps shared with the image cache are copied first and stay untouched.
    void setTintColor(std::uint32_t colour);

    /// The resource name of the density `scale`: the "@<scale>x" suffix before the extension, with "." as
    /// the decimal mark whatever the locale. Empty when the name has no extension to put it before.
    static String variantName(const String& name, float scale);

private:
    String name;
    Size size{-1, -1};
    // 0.0 and -0.0 compare equal, and std::hash<float> maps them alike, so they share one entry.
    std::unordered_map<float, std::shared_ptr<DIBits>> variants;
    std::uint32_t tintColour = 0;
    bool tinted = false;
};

} // namespace UI
