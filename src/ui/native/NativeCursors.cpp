/*
 * Decides which picture a cursor value shows and puts it on the window under the pointer.
 * `installCursorApplier` hands `Cursor` two callbacks: one settles on a standard shape or a custom
 * picture, the other sets the result on the window of the view noted last. Custom pictures are
 * built on first request, from two-plane bitmaps or PNG data, and shared from then on. The window
 * system's own cursors are cached apart from the pixels, because they have to be made again when
 * another window system takes over.
 */
#include "ui/native/NativeCursors.h"

#include "platform/WindowSystem.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/PNGImage.h"
#include "ui/native/CursorImages.h"
#include "ui/native/HVFrameView.h"

#include <array>
#include <cstring>
#include <map>

namespace UI {

CustomCursorResource::CustomCursorResource(std::vector<std::uint32_t> argb, int width, int height, Point hotSpot)
    : pixels_(std::move(argb))
    , width_(width)
    , height_(height)
    , hotSpot_(hotSpot)
{
}

// The cache is keyed by the address of the window system. `madeFor_` is set even when no cursor
// came back, so a failure is not retried until a different system asks.
std::shared_ptr<Platform::CursorImage> CustomCursorResource::getImage(Platform::WindowSystem& system)
{
    if (madeFor_ != &system) {
        image_ = system.createCursor(pixels_.data(), width_, height_, hotSpot_.x, hotSpot_.y);
        madeFor_ = &system;
    }
    return image_;
}

} // namespace UI

namespace UI::Native {

namespace {

using CursorImages::kBitmapSize;
using CursorImages::kPlaneBytes;

constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int kPlusVariantStep = 1;

// Variants in order: 0 type 8, 1 type 10, 2 type 12, 3 type 13, 4-6 type 14, 7-9 type 15, 10-12 type 16,
// 13 type 17, 14-16 type 19, 17-19 type 20.
struct VariantSource {
    const char* bitmap = nullptr; ///< name among the bitmaps, or
    const char* picture = nullptr; ///< name among the pictures
    // For a bitmap this picks the sign to draw on it; for a picture it must equal the mode stored
    // with the picture.
    std::int32_t mode = 0;
};

// `customCursorVariant` computes indexes into this table, so the order is fixed. Each entry needs
// exactly one of the two names: with both null, `customCursorResource` would pass a null name to
// `strcmp`.
constexpr std::array<VariantSource, kCustomCursorVariants> kVariants{{
    {"Empty"},
    {"IBeamVertical"},
    {"ZoomIn"},
    {"ZoomOut"},
    {"TextInsert", nullptr, 0},
    {"TextInsert", nullptr, 1},
    {"TextInsert", nullptr, 2},
    {"SpanBar", nullptr, 0},
    {"SpanBar", nullptr, 1},
    {"SpanBar", nullptr, 2},
    {"ThinCross", nullptr, 0},
    {"ThinCross", nullptr, 1},
    {"ThinCross", nullptr, 2},
    {"OpenHand"},
    {nullptr, "Lasso", 0},
    {nullptr, "Lasso", 1},
    {nullptr, "Lasso", 2},
    {nullptr, "Pencil", 0},
    {nullptr, "Pencil", 1},
    {nullptr, "Pencil", 2},
}};

// Slots start null and are filled by `customCursorResource`. One whose picture could not be made
// stays null and is tried again at the next request.
std::array<std::shared_ptr<CustomCursorResource>, kCustomCursorVariants>& resources()
{
    static std::array<std::shared_ptr<CustomCursorResource>, kCustomCursorVariants> made;
    return made;
}

// A row takes four bytes, and the leftmost pixel is the highest bit. Row 2, column 10 is byte 2 *
// 4 + 1 = 9 with mask 0x80 >> 2 = 0x20. The position is not checked here, so callers stay within
// the bitmap.
bool bit(const std::uint8_t* plane, int row, int column)
{
    return (plane[row * (kBitmapSize / 8) + column / 8] & (0x80u >> (column % 8))) != 0;
}

// Positions outside the bitmap are ignored, so a sign that overlaps the edge is clipped instead of
// writing beyond the plane.
void setBit(std::uint8_t* plane, int row, int column, bool on)
{
    if (row < 0 || row >= kBitmapSize || column < 0 || column >= kBitmapSize)
        return;
    std::uint8_t& byte = plane[row * (kBitmapSize / 8) + column / 8];
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (column % 8));
    byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

std::shared_ptr<CustomCursorResource> makeBitmapResource(const CursorImages::Bitmap& bitmap, std::int32_t mode)
{
    std::vector<std::uint32_t> pixels
        = bitmapCursorPixels(bitmap.planes, mode, Point(bitmap.overlayX, bitmap.overlayY));
    return std::make_shared<CustomCursorResource>(
        std::move(pixels), kBitmapSize, kBitmapSize, Point(bitmap.hotX, bitmap.hotY));
}

// Copies the decoded rows one after another into a single block, the layout that
// `CustomCursorResource` expects. Null when the data does not decode or the image is empty.
std::shared_ptr<CustomCursorResource> makePictureResource(const CursorImages::Picture& picture)
{
    const std::shared_ptr<DIBits> decoded = decodePNG(static_cast<int>(picture.pngBytes), picture.png);
    if (!decoded || decoded->width <= 0 || decoded->height <= 0)
        return nullptr;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(static_cast<std::size_t>(decoded->width) * decoded->height);
    for (int y = 0; y < decoded->height; ++y) {
        const std::uint32_t* row = decoded->row(y);
        pixels.insert(pixels.end(), row, row + decoded->width);
    }
    return std::make_shared<CustomCursorResource>(
        std::move(pixels), decoded->width, decoded->height, Point(picture.hotX, picture.hotY));
}

// The view the pointer was last over: cursors are set on its window.
HVFrameView* cursorView = nullptr;

// Standard cursors, made once per window system.
struct StandardCursors {
    Platform::WindowSystem* system = nullptr;
    std::map<Cursor::StandardShape, std::shared_ptr<Platform::CursorImage>> made;
};

StandardCursors& standardCursors()
{
    static StandardCursors cursors;
    return cursors;
}

// Shapes without a case of their own, `None` among them, become the arrow.
Platform::StandardCursor platformShape(Cursor::StandardShape shape)
{
    switch (shape) {
    case Cursor::StandardShape::PointingHand:
        return Platform::StandardCursor::PointingHand;
    case Cursor::StandardShape::OpenHand:
        return Platform::StandardCursor::OpenHand;
    case Cursor::StandardShape::ClosedHand:
        return Platform::StandardCursor::ClosedHand;
    case Cursor::StandardShape::ResizeUpDown:
        return Platform::StandardCursor::ResizeUpDown;
    case Cursor::StandardShape::ResizeLeftRight:
        return Platform::StandardCursor::ResizeLeftRight;
    case Cursor::StandardShape::IBeam:
        return Platform::StandardCursor::IBeam;
    case Cursor::StandardShape::IBeamVertical:
        return Platform::StandardCursor::IBeamVertical;
    case Cursor::StandardShape::Crosshair:
        return Platform::StandardCursor::Crosshair;
    default:
        return Platform::StandardCursor::Arrow;
    }
}

// A null answer is cached as well, so a shape the system cannot provide is asked for once. Cursors
// made for the previous system are dropped as soon as another one asks.
std::shared_ptr<Platform::CursorImage> standardCursor(Platform::WindowSystem& system, Cursor::StandardShape shape)
{
    StandardCursors& cursors = standardCursors();
    if (cursors.system != &system) {
        cursors.made.clear();
        cursors.system = &system;
    }
    const auto found = cursors.made.find(shape);
    if (found != cursors.made.end())
        return found->second;
    auto made = system.createStandardCursor(platformShape(shape));
    cursors.made[shape] = made;
    return made;
}

// `standard` comes in as the wanted shape and goes out as the shape to use. If the window system
// cannot make it, the shape is reset to `None` and the custom picture for the type and mode takes
// its place. That reset matters because `applyCursor` uses a resource only when the shape is
// `None`. False means there is neither.
bool resolveCursor(std::int32_t typeCode, std::int32_t mode, Cursor::StandardShape& standard,
    std::shared_ptr<CustomCursorResource>& resource)
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (standard != Cursor::StandardShape::None) {
        // Without a window system nothing can be asked; the shape stands.
        if (!system || standardCursor(*system, standard))
            return true;
    }
    standard = Cursor::StandardShape::None;
    resource = customCursorResource(customCursorVariant(typeCode, mode));
    return resource != nullptr;
}

// The arrow is passed on as a null image. A cursor with no shape and no resource goes through
// `standardCursor`, which gives it the arrow shape.
void applyCursor(const Cursor& cursor)
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system || !cursorView || !cursorView->getNativeWindow())
        return;
    std::shared_ptr<Platform::CursorImage> image;
    if (const auto& resource = cursor.getResource();
        resource && cursor.getStandardShape() == Cursor::StandardShape::None)
        image = resource->getImage(*system);
    else if (cursor.getStandardShape() != Cursor::StandardShape::Arrow)
        image = standardCursor(*system, cursor.getStandardShape());
    cursorView->getNativeWindow()->setCursor(image);
}

} // namespace

// Type 15 with mode 2 gives 4 + 1 * 3 + 2 = 9, the last SpanBar entry. With mode 5, types 14 to 16
// fall back to variant 13, while types 19 and 20 have no variant.
int customCursorVariant(std::int32_t typeCode, std::int32_t mode)
{
    const bool signMode = mode >= 0 && mode <= 2;
    switch (typeCode) {
    case 8:
        return 0;
    case 10:
        return 1;
    case 12:
        return 2;
    case 13:
        return 3;
    case 14:
    case 15:
    case 16:
        // Another mode shows the open hand.
        return signMode ? 4 + (typeCode - 14) * 3 + mode * kPlusVariantStep : 13;
    case 17:
        return 13;
    case 19:
        return signMode ? 14 + mode : -1;
    case 20:
        return signMode ? 17 + mode : -1;
    default:
        return -1;
    }
}

std::shared_ptr<CustomCursorResource> customCursorResource(int variant)
{
    if (variant < 0 || variant >= kCustomCursorVariants)
        return nullptr;
    // A reference into the shared table, so assigning to it below also fills the cache.
    auto& made = resources()[static_cast<std::size_t>(variant)];
    if (made)
        return made;
    const VariantSource& source = kVariants[static_cast<std::size_t>(variant)];
    if (source.bitmap) {
        for (const auto& bitmap : CursorImages::kBitmaps)
            if (std::strcmp(bitmap.name, source.bitmap) == 0)
                made = makeBitmapResource(bitmap, source.mode);
    } else {
        for (const auto& picture : CursorImages::kPictures)
            if (std::strcmp(picture.name, source.picture) == 0 && picture.mode == source.mode)
                made = makePictureResource(picture);
    }
    return made;
}

// Works on copies of the planes because the source bitmap is shared by all its modes.
std::vector<std::uint32_t> bitmapCursorPixels(const std::uint8_t* planes, std::int32_t mode, Point overlay)
{
    std::array<std::uint8_t, kPlaneBytes> transparent{};
    std::array<std::uint8_t, kPlaneBytes> white{};
    std::memcpy(transparent.data(), planes, kPlaneBytes);
    std::memcpy(white.data(), planes + kPlaneBytes, kPlaneBytes);
    const int x = overlay.x;
    const int y = overlay.y;
    // Clearing the transparent bit makes the sign show even where the picture itself has no pixel.
    const auto paint = [&](int row, int column, bool isWhite) {
        setBit(transparent.data(), row, column, false);
        setBit(white.data(), row, column, isWhite);
    };
    // With the overlay at (20, 20) the plus is white along row 22 and column 22, from 20 to 24.
    // Its black shadow follows row 23 and column 23, from 21 to 25, except where it would cross
    // the white.
    if (mode == 1) {
        for (int r = y; r <= y + 4; ++r)
            for (int c = x; c <= x + 4; ++c)
                if (r == y + 2 || c == x + 2)
                    paint(r, c, true);
        // The shadow, one pixel right and down, leaves the white strokes alone.
        for (int r = y + 1; r <= y + 5; ++r)
            for (int c = x + 1; c <= x + 5; ++c)
                if ((r == y + 3 || c == x + 3) && c != x + 2 && r != y + 2)
                    paint(r, c, false);
    } else if (mode == 2) {
        // The minus needs no such exception, since its stroke and shadow lie on different rows.
        for (int c = x; c <= x + 4; ++c)
            paint(y + 2, c, true);
        for (int c = x + 1; c <= x + 5; ++c)
            paint(y + 3, c, false);
    }
    // Pixels start as 0, fully transparent, and only those whose transparent bit is clear receive
    // a colour.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kBitmapSize) * kBitmapSize, 0u);
    for (int r = 0; r < kBitmapSize; ++r)
        for (int c = 0; c < kBitmapSize; ++c)
            if (!bit(transparent.data(), r, c))
                pixels[static_cast<std::size_t>(r) * kBitmapSize + c]
                    = bit(white.data(), r, c) ? kOpaqueWhite : kOpaqueBlack;
    return pixels;
}

void installCursorApplier()
{
    Cursor::setResolver(resolveCursor);
    Cursor::setApplier(applyCursor);
}

void noteCursorView(HVFrameView* view) { cursorView = view; }

// Clears the note only if it still names this view, so a view that goes away late does not undo
// the note of the one the pointer has since entered.
void forgetCursorView(HVFrameView* view)
{
    if (cursorView == view)
        cursorView = nullptr;
}

Point getMouseScreenLocationFromSystem()
{
    const Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system)
        return Point();
    const Platform::WindowPoint p = system->getPointerPosition();
    return Point(p.x, p.y);
}

} // namespace UI::Native
