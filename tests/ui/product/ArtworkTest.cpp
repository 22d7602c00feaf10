/*
 * Checks the PNG artwork in the source tree against the sizes and pixel shapes the widgets rely
 * on. The fixture points the process-wide resource lookup at the source tree before a test and
 * puts the earlier setting back afterwards. Both tests load their images through picture(), which
 * also checks the 1x and 2x bitmaps, so even a plain size comparison covers both densities.
 */
#include "base/Resources.h"
#include "support/SourceTree.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

/// Serves the source tree's resources for the length of a test.
class ArtworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the override below replaces it; the other way round, TearDown would restore
        // the test's own folder and leave it set for later tests in the process.
        previous = Util::Resources::Instance().GetOverrideFolder();
        const std::filesystem::path resources = TestSupport::sourceTree() / "resources";
        Util::Resources::Instance().SetOverrideFolder({String((resources.string() + "/").c_str()), true});
    }
    void TearDown() override { Util::Resources::Instance().SetOverrideFolder(previous); }

    /// The picture at both densities: present, with the second exactly twice the first.
    static std::shared_ptr<UI::Image> picture(const std::string& name)
    {
        auto image = UI::Image::create(String(("UI/png/" + name).c_str()));
        EXPECT_GT(image->getWidth(), 0) << name;
        const auto one = image->getBitsForScale(1.0f);
        const auto two = image->getBitsForScale(2.0f);
        EXPECT_TRUE(one && two) << name;
        // EXPECT_TRUE records a failure but carries on, so this guard keeps a missing density from
        // being dereferenced.
        if (one && two) {
            EXPECT_EQ(two->width, 2 * one->width) << name;
            EXPECT_EQ(two->height, 2 * one->height) << name;
        }
        return image;
    }
    /// Some pixels lie between transparent and opaque: edges are smoothed.
    static bool hasSoftEdges(const UI::DIBits& bits)
    {
        int soft = 0;
        for (int y = 0; y < bits.height; ++y)
            for (int x = 0; x < bits.width; ++x) {
                // Alpha is the top byte of the 32-bit pixel: 0x80FFFFFF gives 128 and counts,
                // while 0 and 255 do not.
                const unsigned alpha = bits.row(y)[x] >> 24;
                soft += alpha > 0 && alpha < 255;
            }
        // At least five partly transparent pixels are needed, so a few stray ones do not pass for
        // smoothing.
        return soft > 4;
    }

    Util::Resources::OverrideFolder previous;
};

TEST_F(ArtworkTest, TheFixedNamesExistAtBothDensitiesWithTheSizesTheirWidgetsNeed)
{
    const auto checked = picture("Checkbox/Checked.png");
    for (const char* name :
        {"Checkbox/Unchecked.png", "Checkbox/CheckedDisabled.png", "Checkbox/UncheckedDisabled.png"})
        EXPECT_EQ(picture(name)->getSize(), checked->getSize()) << name;
    // The arrow sits in the combo box's 15-pixel right margin.
    EXPECT_LT(picture("ComboBox/ICO DropDown.png")->getWidth(), 15);
    // The sync icon is tinted, so its shape is all in its alpha.
    const auto sync = picture("Button/ICO Sync.png");
    EXPECT_TRUE(hasSoftEdges(*sync->getBitsForScale(2.0f)));
    for (const char* button : {"Ok", "Cancel", "Reset", "Help"}) {
        // Builds names such as "Options/Options BTN Ok Off.png"; the On picture must match it in
        // size.
        const std::string off = std::string("Options/Options BTN ") + button + " Off.png";
        const std::string on = std::string("Options/Options BTN ") + button + " On.png";
        EXPECT_EQ(picture(off)->getSize(), picture(on)->getSize()) << button;
    }
}

TEST_F(ArtworkTest, KnobStripsStackSquareFramesAndSliderHandlesKeepTheirGeometry)
{
    for (const char* strip : {"Knob/Knob Lead.png", "Knob/Knob Vocoder.png", "Knob/Knob Talkbox.png",
             "Knob/Knob Computer Voice.png", "Knob/Knob Disabled.png"}) {
        const auto image = picture(strip);
        EXPECT_EQ(image->getWidth(), 40) << strip;
        // The division below rounds down, so a height of 5239 would also give 130 frames; with no
        // remainder allowed, only 5200 passes.
        EXPECT_EQ(image->getHeight() % 40, 0) << strip;
        EXPECT_EQ(image->getHeight() / 40, 130) << strip;
        EXPECT_TRUE(hasSoftEdges(*image->getBitsForScale(1.0f))) << strip;
    }
    const auto snap = picture("Knob/Snap Knob 18 Steps.png");
    // Eighteen square frames stacked vertically: a strip 40 wide would have to be 720 high.
    EXPECT_EQ(snap->getHeight(), 18 * snap->getWidth());
    EXPECT_EQ(picture("Slider/Handle Horizontal.png")->getWidth(), 41);
    EXPECT_EQ(picture("Slider/Handle Horizontal Disabled.png")->getWidth(), 41);
    EXPECT_EQ(picture("Slider/Handle Vertical.png")->getHeight(), 31);
    EXPECT_EQ(picture("Slider/Handle Vertical Disabled.png")->getHeight(), 31);
    // A track must be at least as long as its handle along the direction of travel: 41 across, 31
    // down.
    EXPECT_GE(picture("Slider/Track Horizontal.png")->getWidth(), 41);
    EXPECT_GE(picture("Slider/Track Vertical.png")->getHeight(), 31);
    for (const char* ring : {"ToggleKnob/Shadow.png", "ToggleKnob/Sync Ring.png", "ToggleKnob/Non-sync Ring.png"})
        EXPECT_EQ(picture(ring)->getSize(), picture("ToggleKnob/Shadow.png")->getSize()) << ring;
}

} // namespace
