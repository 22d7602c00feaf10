#pragma once

// Film strips made for a test: square frames of distinct greys, written where the resources are looked up
// for the length of the test, and the knob host the product's knobs are driven in.

#include "base/Resources.h"
#include "base/Time.h"
#include "ui/core/Window.h"
#include "ui/draw/Bitmap.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/draw/PNGEncoder.h"
#include "ui/widgets/ModifierScreen.h"
#include "ui/widgets/WidgetTestHost.h"
#include "ui/widgets/WindowPicture.h"

#include <filesystem>
#include <string>

namespace WidgetTest {

/// The grey of frame `index`: far enough apart to tell every frame from its neighbours.
inline int stripGrey(int index) { return 20 + 9 * index; }

class StripHost : public HeadlessWidgetHost {
protected:
    StripHost()
    {
        Util::Time::OverrideClock(&clock);
        folder = std::filesystem::path(::testing::TempDir())
            / ("strips-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder / "UI/png/Test");
        previous = Util::Resources::Instance().GetOverrideFolder();
        Util::Resources::Instance().SetOverrideFolder({String((folder.string() + "/").c_str()), true});
    }
    ~StripHost() override
    {
        Util::Time::OverrideClock(nullptr);
        Util::Resources::Instance().SetOverrideFolder(previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// "UI/png/Test/<name>.png": `frames` frames of `side` x `side` pixels, plus `extraRows` rows of black.
    String writeStrip(const std::string& name, int frames, int side = 40, int extraRows = 0)
    {
        const int height = frames * side + extraRows;
        UI::Bmp::Bitmap planes(static_cast<unsigned>(side), static_cast<unsigned>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < side; ++x) {
                const float grey = y < frames * side ? static_cast<float>(stripGrey(y / side)) : 0.0f;
                planes.redRows[y][x] = grey;
                planes.greenRows[y][x] = grey;
                planes.blueRows[y][x] = grey;
            }
        const std::string relative = "UI/png/Test/" + name + ".png";
        const std::string path = (folder / relative).string();
        EXPECT_EQ(UI::encodePNG(String(path.c_str()), planes, false, false, nullptr, nullptr, {}), UI::kPNGWritten);
        return String(relative.c_str());
    }

    /// The window painted alone on black (`paintAlone`).
    std::shared_ptr<UI::DIBits> paint(UI::Window& window, float scale = 1.0f) { return paintAlone(window, scale); }
    /// The grey at a frame point.
    int greyAt(UI::Window& window, UI::Point point)
    {
        const auto bits = paint(window);
        return static_cast<int>(bits->row(point.y)[point.x] & 0xFFu);
    }
    /// Moves the clock and runs what fell due.
    void wait(long long milliseconds)
    {
        clock.advanceMilliseconds(milliseconds);
        pump();
    }

    ModifierScreen modifiers;
    std::filesystem::path folder;
    Util::Resources::OverrideFolder previous;
};

} // namespace WidgetTest
