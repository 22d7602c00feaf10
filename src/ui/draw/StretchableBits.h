#pragma once

#include "base/String.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Geometry.h"

#include <memory>

namespace UI {

/// One piece of artwork made into a bitmap of any size by cutting it in nine: the corners keep their
/// size, the edges stretch along their length and the centre stretches both ways. The insets are in
/// source pixels. A result is built once per size and kept; until the first build (or when the insets
/// do not fit the source) the result is the cached artwork itself, shown unstretched. Main thread only.
class StretchableBits {
public:
    /// Takes the artwork `name` from the image cache and builds it at its own size when the insets fit.
    StretchableBits(const String& name, int left, int right, int top, int bottom);
    virtual ~StretchableBits() = default;
    StretchableBits(const StretchableBits&) = delete;
    StretchableBits& operator=(const StretchableBits&) = delete;

    /// Builds a new result of this size unless the size is too small for the insets or already built.
    /// Holders of the previous result keep it unchanged.
    void setSize(int width, int height);

    std::shared_ptr<DIBits> getBits() const { return bits; }
    DIBits* getRawBits() const { return bits.get(); }
    /// The result's pixel bounds and size; empty when the artwork is missing.
    Rect getBounds() const;
    Size getSize() const;

    /// With a hollow centre only the eight border pieces are built, and the centre stays transparent.
    void setHollow(bool isHollow) { hollow = isHollow; }
    bool isHollow() const { return hollow; }

private:
    bool fits(int width, int height) const;
    void build(int width, int height);

    std::shared_ptr<DIBits> source;
    std::shared_ptr<DIBits> bits;
    String name;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool hollow = false;
    Size builtSize{-1, -1};
    bool built = false;
};

} // namespace UI
