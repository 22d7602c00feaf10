/*
 * Checks the geometry, drawing and clicks of a legend, a right-aligned row of labels and colour
 * bars, and then the plain line widget. Expected positions are computed from the measured label
 * widths, so the layout tests do not depend on the font at hand. Drawing goes to the host's
 * recording context, which starts afresh with each drawWindow call and is asked for its operations
 * by kind. The closing sheet has no expectations and only saves pictures.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "controller/BoolParamMemory.h"
#include "ui/draw/Font.h"
#include "ui/widgets/display/Legend.h"
#include "ui/widgets/display/Line.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

namespace {

using UI::Rect;

// Serves the line tests as well, since they need nothing beyond the host.
class LegendTest : public WidgetTest::WidgetHost {
protected:
    UI::Legend* makeLegend(int width)
    {
        auto* legend = new UI::Legend(frame.get(), nullptr, String("Key"));
        // The height of 30 is only a start; adding an item sets it from the font.
        legend->setRect(0, 0, width, 30);
        legend->setEnabled(true);
        return legend;
    }
    int fontHeight() const { return canvas->getFont({})->getHeight(); }
};

// A bar is 15 wide, the gap to its label 8 and the right margin 15. With a label of 40 the total
// is 63, so the label starts at 400 - 63 - 15 = 322 and the bar covers 370 to 384.
TEST_F(LegendTest, RightAlignsItsItemsWithTheLabelLeftOfTheBar)
{
    UI::Legend* legend = makeLegend(400);
    legend->addItem(0xFFE04040u, String("Hidden"));
    const int labelWidth = legend->getItemLabel(0)->getWidth();
    const int total = 15 + 8 + labelWidth;
    const int x = 400 - total - 15;
    EXPECT_EQ(legend->getItemLabel(0)->getRect().left, x);
    EXPECT_EQ(legend->getItemLabel(0)->getRect().right, x + labelWidth - 1);
    EXPECT_EQ(legend->getSwatchRect(0).left, x + labelWidth + 8);
    EXPECT_EQ(legend->getSwatchRect(0).right, x + labelWidth + 8 + 14);
    // The reported width is one more than the sum of the parts, which is why the later sums take 1
    // off again.
    EXPECT_EQ(legend->getTotalWidth(), total + 1);
    EXPECT_EQ(legend->getHeight(), std::max(12, fontHeight()) + 6);
    EXPECT_EQ(legend->getItemLabel(0)->getColorProperty(), UI::Legend::kDefaultLabelColour);
    EXPECT_EQ(legend->getItemLabel(0)->getName(), String("Legend Item 0"));
    EXPECT_TRUE(legend->getItemParam(0).Get());

    // A second item takes 12 more pixels between the two; the label can also go right of the bar.
    legend->addItem(0xFF40E040u, String("Disabled"), 0xFF000000u);
    const int second = legend->getItemLabel(1)->getWidth();
    EXPECT_EQ(legend->getTotalWidth(), total + 12 + 15 + 8 + second + 1);
    EXPECT_EQ(legend->getItemLabel(1)->getRect().left, legend->getSwatchRect(0).right + 1 + 12);
    legend->SetValue<bool>(UI::Legend::kPlaceTextOnLeftProperty, false);
    // Switching the side keeps the total width, so the row starts at the same x with the bar now
    // in front.
    const int start = 400 - (legend->getTotalWidth() - 1) - 15;
    EXPECT_EQ(legend->getSwatchRect(0).left, start);
    EXPECT_EQ(legend->getItemLabel(0)->getRect().left, start + 15 + 8);
    legend->SetValue<int>(UI::Legend::kTextLabelsYOffsetProperty, 3);
    EXPECT_EQ(legend->getItemLabel(1)->getRect().top, 3 + (legend->getHeight() - fontHeight()) / 2);
}

// An item that is on gets a black outline one pixel outside its bar, then the fill. One that is
// off gets a single white outline on the bar's own edge.
TEST_F(LegendTest, AnItemSwitchedOffShowsAWhiteOutlineAndNoFill)
{
    UI::Legend* legend = makeLegend(300);
    legend->addItem(0xFFE04040u, String("Created dynamically"));
    legend->addItem(0xFF4040E0u, String("Has Layout"));
    Controller::SetWithGesture(legend->getItemParam(1), false);
    drawWindow(*legend);
    const auto outlines = host->context.of("rect");
    const auto fills = host->context.of("fill");
    // The counts come first because the entries are indexed below.
    ASSERT_EQ(outlines.size(), 2u);
    ASSERT_EQ(fills.size(), 1u);
    const Rect on = legend->getSwatchRect(0);
    EXPECT_EQ(outlines[0].rect, Rect(on.left - 1, on.right + 1, on.top - 1, on.bottom + 1));
    EXPECT_EQ(outlines[0].colour, 0xFF000000u);
    EXPECT_EQ(fills[0].rect, on);
    EXPECT_EQ(fills[0].colour, 0xFFE04040u);
    EXPECT_EQ(outlines[1].rect, legend->getSwatchRect(1));
    EXPECT_EQ(outlines[1].colour, 0xFFFFFFFFu);
}

// The legend sits at the frame's origin, so points passed straight to mouseDown and points sent
// through the frame mean the same place.
TEST_F(LegendTest, ClicksNameTheItemUnderThemUnlessTheLegendIsTooNarrow)
{
    int clicked = -1;
    UI::Legend* legend = makeLegend(300);
    legend->itemClickedSignal().connect(legend, [&](unsigned index) { clicked = static_cast<int>(index); });
    legend->addItem(0xFFE04040u, String("Hidden"));
    legend->addItem(0xFF4040E0u, String("Disabled"));
    const Rect first = legend->getSwatchRect(0);
    const Rect second = legend->getSwatchRect(1);
    EXPECT_TRUE(click(UI::Point(first.left + 2, 10)));
    EXPECT_EQ(clicked, 0);
    EXPECT_TRUE(legend->mouseDown(UI::Point(first.right + 7, 10), 0));
    EXPECT_EQ(clicked, 0) << "six pixels of slack right of an item";
    EXPECT_TRUE(legend->mouseDown(UI::Point(first.right + 8, 10), 0));
    EXPECT_EQ(clicked, 1) << "beyond the slack the next item takes it";
    // Right of the last item no other one follows, so the click is not taken.
    EXPECT_FALSE(legend->mouseDown(UI::Point(second.right + 8, 10), 0));

    clicked = -1;
    // One pixel less than getTotalWidth is already too narrow. The click is still taken but names
    // no item, and neither outlines nor fills are drawn.
    legend->setRect(0, 0, legend->getTotalWidth() - 1, legend->getHeight());
    EXPECT_TRUE(legend->mouseDown(UI::Point(5, 10), 0));
    EXPECT_EQ(clicked, -1);
    drawWindow(*legend);
    EXPECT_TRUE(host->context.of("rect").empty());
    EXPECT_TRUE(host->context.of("fill").empty());
}

TEST_F(LegendTest, LinesDrawCornerToCornerInTheirColourOrPaletteColour)
{
    // An empty rectangle gives the default of 100 by 100 pixels, and the line runs from its top
    // left to its bottom right corner.
    auto* diagonal = new UI::Line(
        frame.get(), nullptr, String("Diagonal"), UI::Window::DynamicLayout::Internal, {}, 0xFF808080u, {});
    EXPECT_EQ(diagonal->getRect(), Rect(0, 99, 0, 99));
    EXPECT_FALSE(diagonal->isEnabled());
    drawWindow(*diagonal);
    ASSERT_EQ(host->context.of("line").size(), 1u);
    EXPECT_EQ(host->context.of("line")[0].rect, Rect(0, 99, 0, 99));
    EXPECT_EQ(host->context.of("line")[0].colour, 0xFF808080u);

    canvas->setPaletteColor(String("Caption Line"), 0x80FFFFFFu);
    auto* rule = new UI::Line(frame.get(), nullptr, String("Rule"), UI::Window::DynamicLayout::Internal,
        Rect(10, 209, 40, 40), {}, String("Caption Line"));
    // The alpha of a palette colour becomes the window's own alpha, and so reaches the drawing
    // call separately from the colour.
    EXPECT_EQ(rule->getLocalAlpha(), 0x80);
    drawWindow(*rule);
    ASSERT_EQ(host->context.of("line").size(), 1u);
    EXPECT_EQ(host->context.of("line")[0].rect, Rect(10, 209, 40, 40));
    EXPECT_EQ(host->context.of("line")[0].alpha, 0x80u);

    canvas->setPaletteColor(String("Caption Line"), 0xFFFF0000u);
    // The line is asked to read its palette entry again; both the colour and the alpha have to
    // follow, with 0x80 giving way to 0xFF.
    rule->refreshStyle(false);
    EXPECT_EQ(rule->getColorProperty(), 0xFFFF0000u);
    EXPECT_EQ(rule->getLocalAlpha(), 0xFF);
}

TEST_F(LegendTest, SheetOfALegendAndLines)
{
    auto* panel = new UI::Window(frame.get(), nullptr, String("Panel"));
    panel->setRect(0, 0, 360, 40);
    auto* legend = new UI::Legend(frame.get(), panel, String("Key"));
    legend->setRect(0, 4, 360, 20);
    legend->addItem(0xFF9A9A9Au, String("Hidden"), 0xFFD0D0D0u);
    legend->addItem(0xFFE0A040u, String("Disabled"), 0xFFD0D0D0u);
    legend->addItem(0xFF40B0E0u, String("Has Layout"), 0xFFD0D0D0u);
    Controller::SetWithGesture(legend->getItemParam(1), false);
    // Not kept in a variable, because the line is reached through its parent panel, the only
    // window painted below.
    new UI::Line(
        frame.get(), panel, String("Rule"), UI::Window::DynamicLayout::Internal, Rect(8, 351, 34, 34), 0xFF5A6270u, {});
    for (const float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("legend sheet"));
        context.resize(UI::Size(360, 40), scale);
        // Paints a dark ground first, as the panel is drawn over whatever the context holds.
        context.drawRect(Rect(0, 359, 0, 39), 1, 0xFF1E2126u, 255);
        UI::Window::paintWindow(context, panel);
        WidgetTest::savePicture(*context.copyToBitmap(), "legend-" + std::to_string(int(scale)));
    }
}

} // namespace
