#include "BrowserFixture.h"

#include "preset/PresetFileBase.h"
#include "ui/browser/LCPresetExplorerView.h"
#include "ui/browser/LCPresetWindow.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/PushButton.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using BrowserTest::BrowserFixture;

[[maybe_unused]] std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PresetWindowTest : public BrowserFixture {
protected:
    UI::LCPresetWindow& open()
    {
        window = std::make_unique<UI::LCPresetWindow>(frame.get(), nullptr, &access, &hub);
        return *window;
    }
    UI::PresetExplorerViewBase& view() { return *window->getExplorerView(); }
    /// A click on the row with this path, as the mouse gives it.
    void clickRow(const std::string& path)
    {
        const checked_value<unsigned> row = view().findRow(String(path));
        ASSERT_TRUE(row.IsValid()) << path;
        view().scrollRowIntoView(static_cast<int>(row.Value()));
        const int k = static_cast<int>(row.Value()) - static_cast<int>(view().getFirstVisibleRow());
        const UI::Point point(40, k * UI::FileExplorerView::kRowHeight + 9);
        view().mouseDown(point, 0);
        frame->setCaptureWindow(&view());
        view().mouseUp(point, 0);
    }
    ~PresetWindowTest() override { window.reset(); }

    std::unique_ptr<UI::LCPresetWindow> window;
};

TEST_F(PresetWindowTest, AddSavesNumberedNewPresetsThatRestoreEveryValue)
{
    open();
    setGain("Amp", 0.25f);
    setGain("Tone", 0.5f);
    window->getAddButton()->clickedSignal().emit(); // the rename that follows is cancelled
    poll();
    const std::string first = presetPath("New Preset.xml");
    ASSERT_TRUE(std::filesystem::exists(first));
    if (std::system("command -v xmllint > /dev/null") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + first + "'").c_str()), 0);
    }
    window->getAddButton()->clickedSignal().emit();
    poll();
    EXPECT_TRUE(std::filesystem::exists(presetPath("New Preset 2.xml")));

    setGain("Amp", 0.75f);
    setGain("Tone", 0.125f);
    EXPECT_EQ(hub.getCurrentPresetPath(), String(presetPath("New Preset 2.xml")));
    clickRow(first);
    EXPECT_EQ(gain("Amp"), 0.75f) << "the product's hub applies on its next poll";
    poll();
    poll();
    EXPECT_EQ(gain("Amp"), 0.25f);
    EXPECT_EQ(gain("Tone"), 0.5f);
    EXPECT_FALSE(window->isModified()) << "the values the hub applied do not count as the user's edits";
}

} // namespace
