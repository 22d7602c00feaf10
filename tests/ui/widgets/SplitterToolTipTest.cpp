/*
 * Checks a draggable splitter bar by the positions it reports, and a plain tool tip by its size
 * and drawing calls. Splitter signals are gathered in one list, where a position comes first and
 * -1 follows it, so the list shows values and their order together. The tool tip is drawn into a
 * recording context for exact calls and into a bitmap at two scales. The last test asks the
 * default creators for both widgets after registering them.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "ui/core/WindowCreators.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/SimpleToolTip.h"
#include "ui/widgets/Splitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class SplitterTest : public WidgetTest::WidgetHost {
protected:
    std::unique_ptr<UI::Splitter> make(UI::Orientation orientation, bool live)
    {
        auto splitter = std::make_unique<UI::SimpleSplitter>(frame.get(), nullptr, String("Split"), orientation, live);
        // In its thin direction the bar replaces the size given here by its own thickness. Its
        // corner at (10, 100) is what the expected reports are measured from.
        splitter->setRect(10, 100, 200, 20);
        splitter->movedSignal().connect(nullptr, [this](UI::Splitter*, int at) { reports.push_back(at); });
        splitter->moveReportedSignal().connect(nullptr, [this] { reports.push_back(-1); });
        return splitter;
    }
    bool moveTo(UI::Point p)
    {
        return frame->dispatchMouseEvent(UI::Frame::MouseMove, p, UI::Frame::LeftButtonFlag, 0);
    }

    std::vector<int> reports; // positions, with -1 for each `moveReported`
};

TEST_F(SplitterTest, ReportsTheLeadingEdgeThatKeepsTheGrabbedPointUnderTheMouse)
{
    auto vertical = make(UI::Orientation::Vertical, true);
    EXPECT_EQ(vertical->getHeight(), UI::Splitter::kThickness);
    EXPECT_TRUE(vertical->hasFixedHeight());
    EXPECT_FALSE(vertical->mouseMove(UI::Point(40, 1), UI::Frame::LeftButtonFlag)); // not pressed: left to others
    EXPECT_TRUE(reports.empty());
    press(UI::Point(50, 101));
    // The press was 1 pixel below the top edge, so the mouse at 121 means an edge at 120. The
    // release at 131 repeats the last position and reports nothing more.
    moveTo(UI::Point(50, 121));
    moveTo(UI::Point(50, 131));
    release(UI::Point(50, 131));
    EXPECT_EQ(reports, (std::vector<int>{120, -1, 130, -1}));
    EXPECT_FALSE(vertical->isDragging());

    // Not live: nothing while dragging, one report at the release. Horizontal bars move along x.
    vertical.reset();
    reports.clear();
    auto horizontal = make(UI::Orientation::Horizontal, false);
    EXPECT_EQ(horizontal->getWidth(), UI::Splitter::kThickness);
    press(UI::Point(11, 110));
    EXPECT_TRUE(moveTo(UI::Point(40, 110)));
    EXPECT_TRUE(reports.empty());
    release(UI::Point(51, 110));
    EXPECT_EQ(reports, (std::vector<int>{50, -1}));
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
}

TEST_F(SplitterTest, ThePlainToolTipFitsItsLinesAndDrawsThemInItsBox)
{
    useTextFont();
    UI::Font& font = *canvas->getFont(0u);
    const int pitch = font.getHeight() + 2;

    UI::SimpleToolTip tip(frame.get());
    EXPECT_EQ(tip.getName(), String("ToolTip"));
    tip.setText(String("Formant shift\nin semitones"));
    const int widest
        = std::max(font.getTextWidth(String("Formant shift"), 1.0f), font.getTextWidth(String("in semitones"), 1.0f));
    // Four pixels of margin on either side. With a font height of 12 the pitch would be 14, the
    // lines would start at 2 and 16, and the height would be 30.
    EXPECT_EQ(tip.getWidth(), widest + 8);
    EXPECT_EQ(tip.getHeight(), 2 * pitch + 2);

    drawWindow(tip);
    const auto& calls = host->context.calls;
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].what, "rect");
    EXPECT_EQ(calls[0].colour, UI::SimpleToolTip::kFrameColour);
    EXPECT_EQ(calls[0].rect, UI::Rect(0, tip.getWidth() - 1, 0, tip.getHeight() - 1));
    EXPECT_EQ(calls[1].what, "fill");
    EXPECT_EQ(calls[1].colour, 0xFFFFFFE0u);
    EXPECT_EQ(calls[1].rect, UI::Rect(1, tip.getWidth() - 2, 1, tip.getHeight() - 2));
    EXPECT_EQ(calls[2].text, "Formant shift");
    EXPECT_EQ(calls[2].rect.left, 4);
    EXPECT_EQ(calls[2].rect.top, 2);
    EXPECT_EQ(calls[3].text, "in semitones");
    EXPECT_EQ(calls[3].rect.top, pitch + 2);
    EXPECT_EQ(calls[3].colour, 0xFF202020u);

    for (int scale : {1, 2}) {
        UI::MemoryDrawContext context(String("tip picture"));
        context.resize(UI::Size(tip.getWidth() + 4, tip.getHeight() + 4), static_cast<float>(scale));
        context.setOrigin(UI::Point(2, 2));
        tip.draw(context);
        const auto bits = context.copyToBitmap();
        ASSERT_TRUE(bits);
        EXPECT_EQ(bits->row(2 * scale)[(2 + tip.getWidth() / 2) * scale] & 0xFFFFFFu, 0u); // the frame
        WidgetTest::savePicture(*bits, "simple-tool-tip@" + std::to_string(scale) + "x");
    }

    tip.setText(String());
    // The count below is two rather than six, as the record starts afresh with this drawing.
    drawWindow(tip);
    EXPECT_EQ(host->context.calls.size(), 2u); // frame and background only
}

TEST_F(SplitterTest, TheBasicWidgetsFillTheSplitterAndToolTipSlots)
{
    // Registration has to come before the creators are used, since it supplies the types they hand
    // out; the test owns the returned windows.
    UI::registerBasicWidgets();
    const UI::WindowCreators& creators = UI::WindowCreators::getDefault();
    std::unique_ptr<UI::Splitter> splitter(
        creators.createSplitter(frame.get(), nullptr, String("S"), UI::Orientation::Vertical, true));
    ASSERT_NE(dynamic_cast<UI::SimpleSplitter*>(splitter.get()), nullptr);
    std::unique_ptr<UI::ToolTip> tip(creators.createToolTip(frame.get(), nullptr));
    EXPECT_NE(dynamic_cast<UI::SimpleToolTip*>(tip.get()), nullptr);
}

} // namespace
