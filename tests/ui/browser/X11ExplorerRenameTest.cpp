// The explorer's rename in place on a real X server, looked at from outside the program as a user sees it.
// ctest runs this program under tests/support/with-xvfb.

#include "base/ConfigFile.h"
#include "platform/RunLoop.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"
#include "support/X11EditorTest.h"
#include "support/XwdCapture.h"
#include "ui/browser/FileExplorerView.h"
#include "ui/draw/Font.h"
#include "ui/native/modal/PanelLook.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::commandOutput;
using Clock = std::chrono::steady_clock;

constexpr int kRow = UI::FileExplorerView::kRowHeight;

/// A picture of part of the screen, read from the root window, so that windows over it show as they do.
struct ScreenArea {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }

    /// Lines `from` to `to` of row `row`, as drawn; the field's rim may reach a line or two into a neighbour,
    /// so callers compare the lines it cannot reach.
    std::vector<std::uint32_t> rowLines(int row, int from, int to) const
    {
        std::vector<std::uint32_t> lines;
        for (int y = row * kRow + from; y <= row * kRow + to; ++y)
            for (int x = 0; x < width; ++x)
                lines.push_back(at(x, y));
        return lines;
    }
};

ScreenArea captureScreenArea(int left, int top, int width, int height)
{
    static const std::uintptr_t root
        = std::stoul(commandOutput("xwininfo -root | sed -n 's/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'"), nullptr, 0);
    int screenWidth = 0;
    int screenHeight = 0;
    const std::vector<std::uint32_t> screen = TestSupport::captureWithXwd(root, screenWidth, screenHeight);
    ScreenArea area;
    if (screen.empty() || left + width > screenWidth || top + height > screenHeight)
        return area;
    area.width = width;
    area.height = height;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            area.pixels.push_back(screen[static_cast<std::size_t>(y) * screenWidth + x]);
    return area;
}

class X11ExplorerRename : public TestSupport::X11EditorTest {
protected:
    void SetUp() override
    {
        if (!openWindowSystem())
            return;
        UI::FontSpec spec;
        spec.family = String("DejaVu Sans");
        spec.size = 12.0f;
        spec.antialiasMode = 1;
        canvas.createFont(0, spec);
        // Away from the list, so that no row is drawn as hovered.
        commandOutput("xdotool mousemove 0 0");
        ASSERT_TRUE(
            openEditor(canvas, settings, {kLeft, kTop, kWidth, kHeight}, UI::Rect(0, kWidth - 1, 0, kHeight - 1)));
        canvas.mainFrame = editor->getFrame();
        std::filesystem::create_directories(root);
    }
    void TearDown() override { closeWindowSystem(kSettleTurns); }

    UI::FileExplorerView& openView()
    {
        auto* view = new UI::FileExplorerView(editor->getFrame(), nullptr, String("Explorer"), nullptr, String(),
            String(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
        view->setRect(0, 0, kWidth, kHeight);
        view->editable = true;
        view->rescan(String(root));
        return *view;
    }
    Platform::WindowPoint origin() const { return editor->getNativeWindow()->getScreenOrigin(); }
    // Reads the screen only, so the user's thread may call it with an origin the window system gave this one.
    static ScreenArea look(Platform::WindowPoint at) { return captureScreenArea(at.x, at.y, kWidth, kHeight); }

    static constexpr int kLeft = 200;
    static constexpr int kTop = 150;
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 120;
    static constexpr int kSettleTurns = 10;

    TestSupport::TestHome home;
    UI::Canvas canvas{String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{}};
    Util::ConfigFile settings{String("com.halvorn.test")};
    std::string root = home.documentsFolder() + "Explorer";
};

TEST_F(X11ExplorerRename, TheRowsMovedDownByANewItemAreShownWhileItIsBeingNamed)
{
    // A new item lands in the list and its name is typed in a field over its row at once, in a loop of the
    // field's own. The rows it pushed down must be drawn where they now are while the field is up, or the
    // row under the field seems gone and the one below reads as its neighbour until the name is committed.
    ASSERT_TRUE(TestSupport::writeFile(root + "/Beta.xml", "x"));
    ASSERT_TRUE(TestSupport::writeFile(root + "/Gamma.xml", "x"));
    UI::FileExplorerView& view = openView();
    ScreenArea before;
    ASSERT_TRUE(serveUntil(
        [&] {
            before = look(origin());
            // Drawn once the two rows differ from the empty third.
            return !before.pixels.empty() && before.rowLines(0, 0, kRow - 1) != before.rowLines(2, 0, kRow - 1)
                && before.rowLines(1, 0, kRow - 1) != before.rowLines(2, 0, kRow - 1);
        },
        std::chrono::seconds(5), kSettleTurnMs))
        << "the list was never drawn";

    // Started from a turn of the loop, as a click on a button starts it, so that the field's loop is nested.
    std::atomic<bool> renamed{false};
    Platform::RunLoop::shared().post([&] {
        view.newFolder();
        renamed = true;
    });

    // The user's eye, outside our loop: wait for the field, give the list a moment to catch up, then cancel.
    bool fieldSeen = false;
    bool shifted = false;
    ScreenArea during;
    const Platform::WindowPoint at = origin();
    std::thread user([&] {
        const auto giveUp = Clock::now() + std::chrono::seconds(10);
        auto fieldDeadline = giveUp;
        while (Clock::now() < giveUp && Clock::now() < fieldDeadline) {
            during = look(at);
            if (during.pixels.empty())
                continue;
            // The field is white inside its rim; the list under it is not.
            const bool fieldUp = during.at(kWidth - 20, kRow / 2) == UI::Native::PanelLook::kFieldBackground;
            if (fieldUp && !fieldSeen) {
                fieldSeen = true;
                fieldDeadline = Clock::now() + std::chrono::seconds(2);
            }
            if (fieldUp && during.rowLines(1, 4, kRow - 1) == before.rowLines(0, 4, kRow - 1)
                && during.rowLines(2, 4, kRow - 1) == before.rowLines(1, 4, kRow - 1)) {
                shifted = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        commandOutput("xdotool key Escape");
    });
    const bool ended = serveUntil([&] { return renamed.load(); }, std::chrono::seconds(20), kSettleTurnMs);
    user.join();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(fieldSeen) << "the name field never showed";
    EXPECT_TRUE(shifted) << "while the field was up, the rows below it still showed the list as it was before";
    EXPECT_TRUE(std::filesystem::is_directory(root + "/New Folder"));
}

} // namespace
