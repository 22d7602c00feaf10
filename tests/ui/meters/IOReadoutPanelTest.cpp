/*
 * Checks how a panel of level readouts numbers, colours and labels its texts, and how it reports
 * mouse presses. A text enters through setReadout with a colour index and reaches the glyph text
 * object at that readout index at once, or waits in the panel while it is hidden, until show()
 * hands it over. Changing a colour property replaces those glyph text objects, so a pointer from
 * getReadout must be fetched again afterwards. The last test needs no panel: it walks the pixels
 * of the glyph strips themselves.
 */
#include "MeterViewHost.h"

#include "support/AllocationCounter.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/PNGImage.h"
#include "ui/meters/IOPanelGlyphText.h"
#include "ui/meters/IOReadoutPanel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UI::IOReadoutPanel;

class IOReadoutPanelTest : public MeterViewTest::MeterViewHost {
protected:
    // With 6 as the last argument, groups 0 to 3 hold six readouts each and groups 4 to 7 hold one
    // each, which gives 4 * 6 + 4 = 28. The flags switch single groups off; the default has them
    // all on.
    IOReadoutPanel* panel(IOReadoutPanel::Groups groups = {true, true, true, true, true, true, true, true})
    {
        auto* made = new IOReadoutPanel(frame.get(), nullptr, String("I/O Readout Panel"), 0, false, groups, 6);
        made->setRect(0, 0, 200, 40);
        return made;
    }
};

TEST_F(IOReadoutPanelTest, ReadoutsAreNumberedGroupByGroup)
{
    IOReadoutPanel* p = panel();
    ASSERT_EQ(p->readoutCount(), 28u);
    for (unsigned i = 0; i < 28; ++i) {
        ASSERT_NE(p->getReadout(i), nullptr);
        EXPECT_EQ(p->findChild(String("I/O Readout %1").Arg(i)), p->getReadout(i));
    }
    // Below group 4 the index is group * 6 + channel, so {3, 5} gives 23. From group 4 on it is 24
    // + (group - 4) and the channel is ignored, so {5, 3} gives 25 just as {5, 0} does. A channel
    // or group past its range, {0, 6} or {8, 0}, falls back to index 0 instead of failing.
    const struct {
        int group;
        unsigned channel;
        unsigned index;
    } cases[] = {{0, 0, 0}, {0, 5, 5}, {1, 2, 8}, {3, 5, 23}, {4, 0, 24}, {5, 0, 25}, {5, 3, 25}, {6, 0, 26},
        {7, 0, 27}, {0, 6, 0}, {8, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(p->readoutIndex(c.group, c.channel), c.index) << c.group << "/" << c.channel;
    EXPECT_EQ(p->readoutColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(p->readoutColor(2), 0xFFF71F20u);
    EXPECT_EQ(p->readoutColor(4), 0xFFFF0000u);
}

TEST_F(IOReadoutPanelTest, OnlyAChangeOfTextOrColourRepaints)
{
    IOReadoutPanel* p = panel();
    // Building and placing the panel may already have invalidated it, so the count starts from
    // zero here.
    host->invalidations = 0;
    p->setReadout(3, String("-12.0"), 1);
    const int first = host->invalidations;
    EXPECT_GT(first, 0);
    // The same text as a C string and as a String must both compare equal to what is held, so
    // neither call repaints.
    p->setReadout(3, "-12.0", 1);
    p->setReadout(3, String("-12.0"), 1);
    EXPECT_EQ(host->invalidations, first);
    // The text stays the same here, so the new colour index alone has to cause the repaint.
    p->setReadout(3, "-12.0", 2);
    EXPECT_GT(host->invalidations, first);
    EXPECT_EQ(p->getReadout(3)->getColourIndex(), 2u);
    p->setReadout(99, "1", 0); // out of range: ignored
}

TEST_F(IOReadoutPanelTest, AHiddenPanelHoldsItsTextsWithoutAllocating)
{
    IOReadoutPanel* p = panel();
    p->hide();
    {
        // The counter spans nothing but setReadout calls given C strings. The checks that build
        // std::string objects come after its scope, as their allocations could be counted too.
        TestSupport::AllocationCounter counter;
        for (const char* text : {"-12.0", "-11.9", "+3.0", "-Inf"})
            p->setReadout(2, text, 1);
        p->setReadout(7, "-6.0", 2);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    // While hidden, the panel's own text is the newest of the four, but the readout object still
    // shows an empty one; show() closes that gap.
    EXPECT_EQ(std::string(p->readoutText(2).c_str()), "-Inf");
    EXPECT_EQ(std::string(p->getReadout(2)->getReadout().c_str()), "") << "not handed over yet";
    p->show();
    EXPECT_EQ(std::string(p->getReadout(2)->getReadout().c_str()), "-Inf");
    EXPECT_EQ(p->getReadout(7)->getColourIndex(), 2u);
    EXPECT_EQ(std::string(p->readoutText(7).c_str()), "-6.0");
}

TEST_F(IOReadoutPanelTest, NewColoursRemakeTheReadoutsKeepingWhatTheyShow)
{
    IOReadoutPanel* p = panel();
    p->getReadout(5)->setRect(10, 20, 30, 8);
    p->setReadout(5, "+3.0", 2);
    // Taken by value, because the readout it comes from is replaced by the property change on the
    // next line.
    const UI::Rect placed = p->getReadout(5)->getRect();
    p->SetValue<unsigned>(String("IOReadout Text Red"), 0xFF00FF00u);
    UI::GlyphText* after = p->getReadout(5);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(p->readoutColor(2), 0xFF00FF00u);
    EXPECT_EQ(after->getReadout(), String("+3.0"));
    EXPECT_EQ(after->getColourIndex(), 2u);
    EXPECT_EQ(after->getRect(), placed);
    // Guards the comparison above: two readouts that both lost their place would also have equal
    // rectangles.
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.top, 20);
    EXPECT_EQ(p->findChild(String("I/O Readout 5")), after);
}

TEST_F(IOReadoutPanelTest, ToolTipsFollowTheMetersMode)
{
    IOReadoutPanel* p = panel();
    const auto tip = [p](unsigned index) { return std::string(p->getReadout(index)->getToolTip().c_str()); };
    p->updateToolTips(true, false);
    EXPECT_EQ(tip(0), "");
    EXPECT_EQ(tip(24), "Input loudness [LUFS]");
    EXPECT_EQ(tip(25), "Output loudness [LUFS]");
    EXPECT_EQ(tip(26), "");
    p->updateToolTips(false, true);
    EXPECT_EQ(tip(0), "Peak Input: L");
    EXPECT_EQ(tip(1), "Peak Input: R");
    // The side does not follow from the index being odd or even: 5 is channel 5 of group 0, and 20
    // = 3 * 6 + 2 is channel 2 of group 3, yet both read R.
    EXPECT_EQ(tip(5), "Peak Input: R");
    EXPECT_EQ(tip(20), "RMS Output: R");
    EXPECT_EQ(tip(24), "");
    EXPECT_EQ(tip(26), "Input loudness range [LU]");
    EXPECT_EQ(tip(27), "Output loudness range [LU]");
}

TEST_F(IOReadoutPanelTest, PressesReportTheSide)
{
    IOReadoutPanel* p = panel();
    std::vector<bool> sides;
    p->readoutClicked.connect([&](bool output) { sides.push_back(output); });
    int rightClicks = 0;
    p->rightClicked.connect([&] { ++rightClicks; });
    // Here the odd groups report output: 25 is group 5 and 7 is group 1, giving true, while 26
    // (group 6) and 0 (group 0) give false.
    for (unsigned index : {25u, 26u, 7u, 0u})
        p->getReadout(index)->mouseDown({}, 0);
    EXPECT_EQ(sides, (std::vector<bool>{true, false, true, false}));
    // The panel itself hit-tests only the first four readouts.
    p->getReadout(1)->setRect(40, 0, 10, 8);
    sides.clear();
    // (45, 3) falls in readout 1 as just placed, which belongs to group 0 and so reports false.
    // (150, 30) is still inside the 200 by 40 panel but hits none of the tested readouts, so the
    // press is refused and no side is added.
    EXPECT_TRUE(p->mouseDown(UI::Point(45, 3), 0));
    EXPECT_FALSE(p->mouseDown(UI::Point(150, 30), 0));
    EXPECT_EQ(sides, std::vector<bool>{false});
    EXPECT_TRUE(p->rightMouseDown({}, 0));
    EXPECT_EQ(rightClicks, 1);
}

TEST_F(IOReadoutPanelTest, DisabledGroupsHaveNoReadouts)
{
    // Groups 0 and 6 are off. The remaining readouts keep their numbers, so group 1 still starts
    // at 6 and does not move down to 0.
    IOReadoutPanel* p = panel({false, true, true, true, true, true, false, true});
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(p->getReadout(i), nullptr);
    EXPECT_EQ(p->getReadout(26), nullptr);
    EXPECT_NE(p->getReadout(6), nullptr);
    // Nothing is compared here: both calls meet null readouts and must get past them without a
    // crash.
    p->setReadout(0, "1.0", 0);
    p->updateToolTips(false, true);
}

TEST_F(IOReadoutPanelTest, TheGlyphStripsHoldEveryGlyphInsideItsBox)
{
    for (int set : {UI::IOPanelGlyphText::kSmallGlyphs, UI::IOPanelGlyphText::kSmallestGlyphs}) {
        const auto strip = UI::loadEmbeddedImage(String(UI::IOPanelGlyphText::stripName(set)));
        ASSERT_NE(strip, nullptr) << set;
        const std::vector<UI::Rect> boxes = UI::IOPanelGlyphText::glyphBoxes(set);
        ASSERT_EQ(boxes.size(), 18u);
        // The right and bottom edges of a box belong to it, hence the + 1 and the <= in the loops
        // below. The strip may be wider than its last box but must be exactly as high as the
        // boxes.
        EXPECT_GE(strip->width, boxes.back().right + 1);
        EXPECT_EQ(strip->height, boxes.front().bottom + 1);
        // A pixel is lit when its top byte, the alpha, is 128 or more, so fainter edge pixels
        // count as blank.
        const auto lit = [&](int x, int y) { return (strip->row(y)[x] >> 24) > 127; };
        for (const UI::Rect& box : boxes) {
            int count = 0;
            for (int y = box.top; y <= box.bottom; ++y)
                for (int x = box.left; x <= box.right; ++x)
                    count += lit(x, y);
            EXPECT_GT(count, 0) << "set " << set << " glyph at " << box.left;
            // Readouts put boxes side by side, so each box keeps a blank column of its own.
            bool blankColumn = false;
            for (int x : {box.left, box.right}) {
                bool any = false;
                for (int y = box.top; y <= box.bottom; ++y)
                    any = any || lit(x, y);
                blankColumn = blankColumn || !any;
            }
            EXPECT_TRUE(blankColumn) << "set " << set << " glyph at " << box.left;
        }
        // The reverse check: a lit pixel that lies in none of the boxes belongs to a glyph that
        // sticks out of its own.
        for (int y = 0; y < strip->height; ++y)
            for (int x = 0; x < strip->width; ++x) {
                bool inside = false;
                for (const UI::Rect& box : boxes)
                    inside = inside || box.contains(UI::Point(x, y));
                EXPECT_TRUE(inside || !lit(x, y)) << "stray pixel at " << x << "," << y << " of set " << set;
            }
    }
}

} // namespace
