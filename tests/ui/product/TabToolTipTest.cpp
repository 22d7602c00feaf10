/*
 * Checks the tab caption and the tool tip card, first through property values and recorded draw
 * calls, then by painting both into bitmaps. The fixture puts the fonts into the canvas before a
 * test body makes a widget, because caption font and line height are read back from the widgets.
 * The last test saves its result as pictures, one for each scale, and asserts only the wrapped
 * line width.
 */
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/WidgetTestHost.h"

#include "ui/core/EnumPropertyTypes.h"
#include "ui/draw/Font.h"
#include "ui/product/LCTab.h"
#include "ui/product/LCToolTip.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

namespace {

class ProductTabToolTipTest : public WidgetTest::WidgetHost {
protected:
    ProductTabToolTipTest() { UI::setupLoomcraftFonts(*canvas); }
};

TEST_F(ProductTabToolTipTest, TabCaptionKeepsOneGreyInTheLargerFontInEveryState)
{
    auto* tab = new UI::LCTab(frame.get(), nullptr, String("Options Tab"), String("Audio"));
    UI::Text* caption = tab->getCaptionText();
    EXPECT_EQ(caption->getFontId(), checked_value<unsigned>(static_cast<unsigned>(UI::DefaultFont::Larger)));
    EXPECT_EQ(caption->getText(), String("Audio"));
    // The nested loops enter the selected and the enabled state from both sides, so a colour that
    // sticks after a state is left would show too.
    for (const bool selected : {false, true, false})
        for (const bool enabled : {true, false, true}) {
            tab->setSelected(selected);
            tab->setEnabled(enabled);
            EXPECT_EQ(caption->getColorProperty(), UI::LCTab::kCaptionColour) << selected << enabled;
        }
}

TEST_F(ProductTabToolTipTest, ToolTipFitsItsLinesAndDrawsThemOnTheCard)
{
    auto* tip = new UI::LCToolTip(frame.get());
    const int fh = tip->getFont()->getHeight();
    tip->setText(String("a\nb"));
    // Each line takes the font height plus 2, and the card adds 2 more: with a height of 12, 2 *
    // 14 + 2 = 30. The second line then starts at 2 + 14 = 16, which is fh + 4.
    EXPECT_EQ(tip->getHeight(), 2 * (fh + 2) + 2);
    EXPECT_EQ(tip->getWidth(), tip->maxLineWidth() + 8);

    drawWindow(*tip);
    const auto texts = host->context.of("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "a");
    EXPECT_EQ(texts[0].rect.top, 2);
    EXPECT_EQ(texts[1].rect.top, fh + 4);
    EXPECT_EQ(texts[0].rect.left, 4);
    EXPECT_EQ(texts[0].colour, UI::LCToolTip::kTextColour);
    const auto outline = host->context.of("rect");
    const auto fill = host->context.of("fill");
    ASSERT_EQ(outline.size(), 1u);
    ASSERT_EQ(fill.size(), 1u);
    // Rect takes left, right, top and bottom with inclusive edges, so a width w ends at w - 1. The
    // fill is one pixel smaller on each side and leaves the outline visible.
    EXPECT_EQ(outline[0].rect, UI::Rect(0, tip->getWidth() - 1, 0, tip->getHeight() - 1));
    EXPECT_EQ(outline[0].colour, UI::LCToolTip::kOutlineColour);
    EXPECT_EQ(fill[0].rect, UI::Rect(1, tip->getWidth() - 2, 1, tip->getHeight() - 2));
    EXPECT_EQ(fill[0].colour, UI::LCToolTip::kFillColour);

    // An empty text leaves only the card.
    tip->setText(String());
    drawWindow(*tip);
    EXPECT_TRUE(host->context.of("text").empty());
    EXPECT_EQ(host->context.of("fill").size(), 1u);
}

TEST_F(ProductTabToolTipTest, SheetOfTabsAndAWrappedToolTip)
{
    UI::Window* bar = new UI::Window(frame.get(), nullptr, String("Bar"));
    bar->setRect(0, 0, 320, 150);
    const char* captions[] = {"General", "Audio", "MIDI", "About"};
    int x = 8;
    for (int i = 0; i < 4; ++i) {
        auto* tab = new UI::LCTab(frame.get(), bar, String(captions[i]), String(captions[i]));
        tab->setRect(x, 8, 70, 22);
        tab->SetValue<int>(UI::Tab::kCaptionXOffsetProperty, 10);
        tab->SetValue<int>(UI::Tab::kCaptionYOffsetProperty, 3);
        tab->setSelected(i == 1);
        // Tabs are 70 wide with a gap of 6, so they start at 8, 84, 160 and 236, and the last ends
        // at 305 inside the 320 of the bar.
        x += 76;
    }
    auto* tip = new UI::LCToolTip(frame.get());
    tip->maxWidth = 280;
    tip->wordWrap = true;
    tip->setText(String("Retune speed: how quickly the voice is pulled onto the nearest note of the scale. "
                        "Low values sound natural; high values give the hard-tuned effect."));
    // The limit applies to the text lines. The card adds its margins of 8 on top, so it can be up
    // to 288 wide.
    EXPECT_LE(tip->maxLineWidth(), 280);
    tip->setRect(12, 44, tip->getWidth(), tip->getHeight());

    for (const float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("tab sheet"));
        context.resize(UI::Size(320, 150), scale);
        // The background is painted first, since the tabs and the tip are drawn over it.
        context.drawRect(UI::Rect(0, 319, 0, 149), 1, 0xFF1E2126u, 255);
        UI::Window::paintWindow(context, bar);
        UI::Window::paintWindow(context, tip);
        WidgetTest::savePicture(*context.copyToBitmap(), "product-tabs-tooltip-" + std::to_string(int(scale)));
    }
}

} // namespace
