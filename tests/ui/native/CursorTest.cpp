/*
 * Checks how a cursor's type and mode turn into what is shown on screen. The tests go from the
 * numbers down to the window system: which pair gives a standard shape, a picture or the arrow,
 * then the size and hot spot of the pictures, then the signs drawn into a bitmap, and last how
 * many cursors the window system is asked to make. The variant numbers tie them together, since
 * those in the first table index the same resources that the second test measures.
 */
#include "HeadlessEditor.h"

#include "ui/core/Cursor.h"
#include "ui/native/NativeCursors.h"

using NativeTest::HeadlessEditor;
using UI::Cursor;

using Cursors = HeadlessEditor;

TEST_F(Cursors, TypesResolveToAStandardShapeOrOurOwnPictureOrElseTheArrow)
{
    // The mode picks the picture: type 14 shows variant 4, 5, 6 or 13 for modes 0, 1, 2 and 5. A
    // pair with no picture or shape of its own falls back to type 0, so type 19 takes mode 1 but
    // not mode 3, and 21, 22 and -1 give the arrow.
    const struct {
        int type, mode;
        int resolvedType;
        Cursor::StandardShape shape;
        int variant; ///< the custom picture shown, -1 for none
    } cases[] = {
        {0, 0, 0, Cursor::StandardShape::Arrow, -1},
        {1, 0, 1, Cursor::StandardShape::Arrow, -1},
        {9, 0, 9, Cursor::StandardShape::IBeam, -1},
        {8, 0, 8, Cursor::StandardShape::None, 0},
        {12, 0, 12, Cursor::StandardShape::None, 2},
        {14, 0, 14, Cursor::StandardShape::None, 4},
        {14, 1, 14, Cursor::StandardShape::None, 5},
        {14, 2, 14, Cursor::StandardShape::None, 6},
        {14, 5, 14, Cursor::StandardShape::None, 13},
        {16, 2, 16, Cursor::StandardShape::None, 12},
        {19, 1, 19, Cursor::StandardShape::None, 15},
        {20, 0, 20, Cursor::StandardShape::None, 17},
        {19, 3, 0, Cursor::StandardShape::Arrow, -1},
        {21, 0, 0, Cursor::StandardShape::Arrow, -1},
        {22, 0, 0, Cursor::StandardShape::Arrow, -1},
        {-1, 0, 0, Cursor::StandardShape::Arrow, -1},
    };
    for (const auto& c : cases) {
        const Cursor cursor(c.type, c.mode);
        EXPECT_EQ(static_cast<int>(cursor.getType()), c.resolvedType) << c.type << "/" << c.mode;
        EXPECT_EQ(cursor.getStandardShape(), c.shape) << c.type << "/" << c.mode;
        // The fallback replaces the type alone: Cursor(19, 3) reports type 0 and still mode 3.
        EXPECT_EQ(cursor.getMode(), c.mode) << "the mode stays as given";
        if (c.variant >= 0)
            EXPECT_EQ(cursor.getResource(), UI::Native::customCursorResource(c.variant)) << c.type << "/" << c.mode;
        else
            EXPECT_EQ(cursor.getResource(), nullptr) << c.type << "/" << c.mode;
    }
    // Types 0 and 1 both show the arrow and have no picture, yet compare unequal, so equality
    // can't rest on what is shown.
    EXPECT_NE(Cursor(0, 0), Cursor(1, 0));
    EXPECT_NE(Cursor(14, 1), Cursor(14, 2));
    EXPECT_EQ(Cursor(String("a")), Cursor(String("a")));
    EXPECT_NE(Cursor(String("a")), Cursor(String("b")));
}

TEST_F(Cursors, EveryPictureIsThereWithItsSizeAndHotSpot)
{
    // Some variants, 5 and 6 among them, are not measured here; for those the loop below checks
    // only that a resource exists.
    const struct {
        int variant, width, height, hotX, hotY;
    } pictures[] = {
        {0, 32, 32, 0, 0},
        {1, 32, 32, 8, 3},
        {2, 32, 32, 5, 5},
        {3, 32, 32, 5, 5},
        {4, 32, 32, 4, 7},
        {7, 32, 32, 7, 3},
        {10, 32, 32, 6, 7},
        {13, 32, 32, 8, 3},
        {14, 19, 23, 0, 0},
        {15, 19, 25, 0, 0},
        {16, 19, 25, 0, 0},
        {17, 19, 18, 7, 6},
        {18, 19, 18, 7, 6},
        {19, 19, 18, 7, 6},
    };
    for (int variant = 0; variant < UI::Native::kCustomCursorVariants; ++variant)
        EXPECT_NE(UI::Native::customCursorResource(variant), nullptr) << "variant " << variant;
    for (const auto& p : pictures) {
        const auto resource = UI::Native::customCursorResource(p.variant);
        // Stops the test here, since the lines below go through the pointer.
        ASSERT_TRUE(resource);
        EXPECT_EQ(resource->getWidth(), p.width) << p.variant;
        EXPECT_EQ(resource->getHeight(), p.height) << p.variant;
        EXPECT_EQ(resource->getHotSpot(), UI::Point(p.hotX, p.hotY)) << p.variant;
    }
    // The empty cursor shows nothing at all.
    for (std::uint32_t pixel : UI::Native::customCursorResource(0)->getPixels())
        EXPECT_EQ(pixel >> 24, 0u);
}

TEST_F(Cursors, SignsAreDrawnWhiteWithAShadowOnePixelRightAndDown)
{
    // Two planes of one bit per pixel, 32 * 32 / 8 = 128 bytes each. The bitmap itself draws
    // nothing, so a pixel that isn't 0 comes from the sign.
    const std::array<std::uint8_t, 256> clear = [] {
        std::array<std::uint8_t, 256> planes{};
        std::fill(planes.begin(), planes.begin() + 128, 0xFF); // all transparent
        return planes;
    }();
    const int x = 8, y = 8;
    const auto at
        = [](const std::vector<std::uint32_t>& pixels, int column, int row) { return pixels[row * 32 + column]; };

    // Mode 1 adds a plus in a 5 x 5 box whose top left corner is the given point, with the bars
    // crossing at (x + 2, y + 2). The shadow is the same shape moved by one, so the bar ending at
    // (x + 4, y + 2) leaves black at (x + 5, y + 3).
    const auto plus = UI::Native::bitmapCursorPixels(clear.data(), 1, UI::Point(x, y));
    const struct {
        int column, row;
        std::uint32_t pixel;
    } plusCases[] = {
        {x + 2, y, 0xFFFFFFFF},
        {x + 2, y + 4, 0xFFFFFFFF},
        {x, y + 2, 0xFFFFFFFF},
        {x + 4, y + 2, 0xFFFFFFFF},
        {x + 3, y + 3, 0xFF000000},
        {x + 5, y + 3, 0xFF000000},
        {x + 3, y + 5, 0xFF000000},
        {x + 3, y + 1, 0xFF000000},
        {x + 2, y + 5, 0},
        {x, y, 0},
        {x + 5, y + 5, 0},
    };
    for (const auto& c : plusCases)
        EXPECT_EQ(at(plus, c.column, c.row), c.pixel) << "plus at " << c.column << "," << c.row;

    // Mode 2 has the horizontal bar only. (x, y + 3) stays clear because the shadow starts one
    // column in, at x + 1.
    const auto minus = UI::Native::bitmapCursorPixels(clear.data(), 2, UI::Point(x, y));
    EXPECT_EQ(at(minus, x, y + 2), 0xFFFFFFFFu);
    EXPECT_EQ(at(minus, x + 4, y + 2), 0xFFFFFFFFu);
    EXPECT_EQ(at(minus, x + 5, y + 3), 0xFF000000u);
    EXPECT_EQ(at(minus, x, y + 3), 0u);
    EXPECT_EQ(at(minus, x + 2, y), 0u);

    const auto none = UI::Native::bitmapCursorPixels(clear.data(), 7, UI::Point(x, y));
    EXPECT_EQ(std::count(none.begin(), none.end(), 0u), 32 * 32) << "other modes draw no sign";
}

TEST_F(Cursors, EachPictureBecomesOneWindowSystemCursor)
{
    auto window = UI::Native::getPlatformSupport().createHostWindow(canvas.get(), String("T"), nullptr, &settings);
    std::unique_ptr<UI::Native::HostWindow> owned(window);
    auto* host = static_cast<UI::Native::SystemHostWindow*>(window);
    host->open(nullptr, nullptr, String("T"), UI::Rect(0, 99, 0, 99), false, true, {}, false, false);
    {
        Platform::WindowEvent enter;
        enter.type = Platform::WindowEvent::Type::Enter;
        system.send(*host->getNativeWindow(), enter);
    }
    // Counted from here, so cursors made while the window opened don't enter the difference.
    const int before = system.getCursorsMade();
    // The two pictures alternate: keeping just the latest cursor would make 20 of them, so a count
    // of 2 shows that both are kept for reuse.
    for (int i = 0; i < 10; ++i) {
        Cursor(12, 0).set();
        Cursor(2, 0).set();
    }
    EXPECT_EQ(system.getCursorsMade() - before, 2);
    EXPECT_NE(nativeOf(*host)->getCursor(), nullptr);
    Cursor::setArrow();
    EXPECT_EQ(nativeOf(*host)->getCursor(), nullptr) << "the arrow is the window system's default";
    host->destroy(true);
}
