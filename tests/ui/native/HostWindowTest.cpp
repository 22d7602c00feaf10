/*
 * Checks which rectangle SystemHostWindow opens with and what it leaves in the settings on
 * closing. Where a test needs saved state, it stores the text under settingsKey() before opening,
 * because open() is what applies it, then compares the resulting rectangle or reads the setting
 * back. Rect takes left, right, top, bottom with inclusive edges, so Rect(10, 409, 20, 319) is
 * 400x300.
 */
#include "HeadlessEditor.h"

#include "ui/core/Frame.h"
#include "ui/native/HVFrameView.h"

using NativeTest::HeadlessEditor;
using UI::Rect;
using UI::Native::HostWindowStyle;
using UI::Native::SystemHostWindow;

namespace {

HostWindowStyle titled()
{
    HostWindowStyle style;
    return style;
}

} // namespace

TEST_F(HeadlessEditor, SavedGeometryIsUsedOnlyWhenItsSizesAgreeWithItsCorners)
{
    // Only the first text agrees with itself: 739 - 100 + 1 = 640 and 529 - 50 + 1 = 480. The
    // second claims 641, so the whole entry is dropped, corner included, and the asked rectangle
    // is used.
    const struct {
        const char* saved;
        Rect opened;
    } cases[] = {
        {"[(100,50)-(739,529) 640x480]", Rect(100, 739, 50, 529)},
        {"[(100,50)-(739,529) 641x480]", Rect(10, 409, 20, 319)},
        {"rubbish", Rect(10, 409, 20, 319)},
    };
    for (const auto& c : cases) {
        auto window = makeHostWindow("Tool");
        settings.SetString(window->settingsKey(SystemHostWindow::kGeometryValue), String(c.saved));
        window->open(nullptr, nullptr, String("Tool"), Rect(10, 409, 20, 319), false, true, titled(), false, false);
        EXPECT_EQ(window->getStoredFrameRect(), c.opened) << c.saved;
        window->destroy(true);
    }
}

TEST_F(HeadlessEditor, PositionOnlyKeepsTheSavedCornerWithTheAskedSizeAndTheDefaultZoom)
{
    auto window = makeHostWindow("Tool");
    settings.SetString(window->settingsKey(SystemHostWindow::kGeometryValue), String("[(300,200)-(799,599) 500x400]"));
    settings.SetBool(window->settingsKey(SystemHostWindow::kMaximizedValue), true);
    // Only the saved corner (300,200) is taken, with the asked 800x600: 300 + 800 - 1 = 1099 and
    // 200 + 600 - 1 = 799. The saved maximized flag is passed over too.
    window->open(nullptr, nullptr, String("Tool"), Rect(0, 799, 0, 599), false, false, titled(), true, false);
    EXPECT_EQ(window->getStoredFrameRect(), Rect(300, 1099, 200, 799));
    EXPECT_FALSE(window->isZoomed());
}

TEST_F(HeadlessEditor, AWindowReopensWhereItWasClosedEveryTime)
{
    const String key = makeHostWindow("Main Window")->settingsKey(SystemHostWindow::kGeometryValue);
    // Seeded once, outside the loop, so each cycle starts from what the previous close() left.
    // Decoration added on opening but not taken off on saving would show as drift between cycles.
    settings.SetString(key, String("[(100,50)-(739,529) 640x480]"));
    for (int cycle = 0; cycle < 5; ++cycle) {
        auto window = makeHostWindow("Main Window");
        window->open(nullptr, nullptr, String("Main"), Rect(0, 99, 0, 99), false, true, titled(), false, true);
        pump(); // the window system reports the geometry it gave the window
        EXPECT_EQ(window->getFrameRect(), Rect(100, 739, 50, 529)) << "cycle " << cycle;
        window->close();
        EXPECT_EQ(settings.GetString(key, String()), String("[(100,50)-(739,529) 640x480]")) << "cycle " << cycle;
    }
}

TEST_F(HeadlessEditor, AContentMinimumGrowsTheWindowAtItsCorner)
{
    auto window = makeHostWindow("Tool");
    settings.SetString(window->settingsKey(SystemHostWindow::kGeometryValue), String("[(50,60)-(251,183) 202x124]"));
    // The minimums bound the content, not the frame, and are set before open() so that they can
    // correct the saved 202x124. The window grows right and down from its corner.
    window->minWidth = 400;
    window->minHeight = 300;
    window->open(nullptr, nullptr, String("Tool"), Rect(0, 9, 0, 9), false, true, titled(), false, false);
    // The headless title bar is 22 high and the border 1 wide.
    EXPECT_EQ(window->getContentRect().size(), UI::Size(400, 300));
    EXPECT_EQ(window->getStoredFrameRect().topLeft(), UI::Point(50, 60));
    EXPECT_EQ(window->getFrame()->getSize(), UI::Size(400, 300));
}

TEST_F(HeadlessEditor, FullScreenClosingKeepsTheLastWindowedGeometry)
{
    auto window = makeHostWindow("Tool");
    const String geometry = window->settingsKey(SystemHostWindow::kGeometryValue);
    window->open(nullptr, nullptr, String("Tool"), Rect(10, 409, 20, 319), false, true, titled(), false, false);
    window->toggleFullScreen();
    EXPECT_TRUE(settings.GetBool(window->settingsKey(SystemHostWindow::kFullScreenValue), false));
    window->destroy(true);
    // "none" is the fallback for an absent key: the full-screen rectangle was not stored as the
    // windowed geometry.
    EXPECT_EQ(settings.GetString(geometry, String("none")), String("none"));
    EXPECT_TRUE(settings.GetBool(window->settingsKey(SystemHostWindow::kFullScreenValue), false));

    // The next opening shows in full screen again.
    window->open(nullptr, nullptr, String("Tool"), Rect(10, 409, 20, 319), false, true, titled(), false, false);
    EXPECT_TRUE(window->isFullScreen());
}

TEST_F(HeadlessEditor, PopupsNeverSaveGeometry)
{
    auto popup = makeHostWindow("List");
    HostWindowStyle style;
    style.borderless = true;
    popup->createPopup(nullptr, nullptr, String("List"), Rect(5, 104, 5, 54), false, true, style, true);
    EXPECT_EQ(nativeOf(*popup)->getKind(), Platform::NativeWindow::Kind::Popup);
    EXPECT_EQ(popup->getFrameRect(), Rect(5, 104, 5, 54)) << "a popup has no decoration";
    popup->destroy(true);
    EXPECT_EQ(settings.GetString(popup->settingsKey(SystemHostWindow::kGeometryValue), String("none")), String("none"));
    EXPECT_EQ(
        settings.GetString(popup->settingsKey(SystemHostWindow::kMaximizedValue), String("none")), String("none"));
}

TEST_F(HeadlessEditor, SetFrameRectIgnoresEmptySizesAndFitsTheWorkArea)
{
    auto window = makeHostWindow("Tool");
    window->open(nullptr, nullptr, String("Tool"), Rect(10, 409, 20, 319), false, true, titled(), false, false);
    window->setFrameRect(10, 20, 0, 50);
    EXPECT_EQ(window->getStoredFrameRect(), Rect(10, 409, 20, 319));
    // Too wide for the screen, so the left edge moves from 300 to 0 and the width is cut. The
    // height fits and stays: 40 + 200 - 1 = 239.
    window->setFrameRect(300, 40, 5000, 200);
    EXPECT_EQ(window->getStoredFrameRect(), Rect(0, Platform::HeadlessWindowSystem::kDefaultScreenWidth - 1, 40, 239));
}
