/*
 * Checks a product combo box and its drop-down list from the outside: item flags, row painting,
 * the closed caption and the press-drag-release gesture. The fixture builds one box in a headless
 * host. Tests then either draw into a recording context and read back the calls, or send pointer
 * events and look at the selection, popup and capture. The list draws in its own coordinates while
 * events use the frame's, so a point inside the open list is converted before it is sent.
 */
#include "ui/widgets/WidgetTestHost.h"

#include "controller/EnumParamMemory.h"
#include "ui/core/WindowCreators.h"
#include "ui/draw/Font.h"
#include "ui/native/HostWindowBase.h"
#include "ui/product/LCCombobox.h"
#include "ui/widgets/BasicWidgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UI::LCCombobox;
using UI::Point;

namespace {

std::vector<String> texts(std::initializer_list<const char*> items)
{
    std::vector<String> made;
    for (const char* item : items)
        made.push_back(String(item));
    return made;
}

/// A product combo box at (10, 10), 100 x 20, with a normal (0) and a large (4) font.
class ProductComboBoxTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ProductComboBoxTest()
    {
        UI::registerBasicWidgets();
        canvas->windowCreators = UI::WindowCreators::getDefault();
        UI::FontSpec spec;
        spec.family = String("DejaVu Sans");
        spec.size = 14.0f;
        canvas->createFont(4, spec);
        box = new LCCombobox(frame.get(), nullptr, String("scale"), String(), nullptr);
        box->setRect(10, 10, 100, 20);
    }
    /// The list's drawing, in its own coordinates.
    std::vector<WidgetTest::DrawCall> drawList()
    {
        // The list is drawn directly into a fresh context, so the calls returned belong to this
        // one drawing and nothing recorded earlier is mixed in.
        UI::LCComboboxPopup* list = box->getProductPopup();
        WidgetTest::RecordingContext context;
        context.resize(UI::Size(256, 512), 1.0f);
        list->draw(context);
        return context.calls;
    }
    std::vector<unsigned> textColours()
    {
        // Colours stay in drawing order, which lets a test match them to the items by index.
        std::vector<unsigned> colours;
        for (const auto& call : drawList())
            if (call.what == "text")
                colours.push_back(call.colour);
        return colours;
    }
    Point inBoxFrame(Point inList)
    {
        // Goes by way of screen coordinates and reads the popup's host window, so call it with the
        // popup open. With that window's view at (110, 230) on screen and the host at (100, 200),
        // list point (30, 30) becomes (40, 60).
        const Point list = box->getPopupHostWindow()->viewOriginOnScreen();
        return Point(list.x + inList.x - host->origin.x, list.y + inList.y - host->origin.y);
    }

    LCCombobox* box = nullptr;
};

} // namespace

TEST_F(ProductComboBoxTest, ItemsAreEnabledUntilSaidOtherwiseAndBadIndexesAreIgnored)
{
    ASSERT_NE(box->getProductPopup(), nullptr);
    box->setItems(texts({"Major", "Minor", "Blues"}));
    EXPECT_EQ(textColours(), (std::vector<unsigned>{0xFFA3A2A2u, 0xFFA3A2A2u, 0xFFA3A2A2u}));
    box->setItemEnabled(1, false);
    // Three items mean indexes 0 to 2, so 7 and 9 must change nothing; the colours below differ at
    // row 1 alone.
    box->setItemEnabled(7, false);
    box->setSeparatorAfter(9, true);
    EXPECT_EQ(textColours(), (std::vector<unsigned>{0xFFA3A2A2u, 0xFF444444u, 0xFFA3A2A2u}));

    // Binding gives a flag per value, all enabled again.
    Controller::EnumParamMemory param(0, {0, 2}, texts({"Major", "Minor", "Blues"}));
    box->setController(&param);
    EXPECT_TRUE(box->isItemEnabled(1));
    box->setItemEnabled(2, false);
    EXPECT_FALSE(box->isItemEnabled(2));
    EXPECT_EQ(box->getMaxPopupHeight(), 350);
}

TEST_F(ProductComboBoxTest, ListRowsHighlightsAndSeparatorsFollowTheBoxHeight)
{
    box->setItems(texts({"a", "b", "c", "d"}));
    UI::LCComboboxPopup* list = box->getProductPopup();
    list->setRect(0, 0, 100, 80);
    list->highlightInsetX = 1;
    list->highlightInsetY = 1;
    list->setHoverIndex(2u);
    box->setSeparatorAfter(0, true);
    const auto calls = drawList();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].colour, 0xFF1F1F1Fu);
    // The highlight gives up room for the scroll bar; an unset width counts as 0. Row 2 covers y
    // 40 to 59 and x 0 to 99, so the inset leaves 41 to 58 and 1 to 98 before the bar is taken
    // off.
    const int bar = box->getPopupScrollBarWidth().m_bValid ? box->getPopupScrollBarWidth().m_val : 0;
    EXPECT_EQ(calls[1].rect, UI::Rect(1, 98 - bar, 41, 58)) << "rows 2 of 20 pixels, inset by 1";
    EXPECT_EQ(calls[1].colour, 0xFF404040u);
    const int fontHeight = canvas->getFont(0u)->getHeight();
    // A font 16 high would start at (20 - 16) / 2 = 2, which puts the separator at 2 + 20 - 3 =
    // 19, the last pixel row of item 0.
    const int textTop = (20 - fontHeight) / 2;
    std::vector<WidgetTest::DrawCall> lines;
    for (const auto& call : calls)
        if (call.what == "line")
            lines.push_back(call);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rect.top, textTop + 20 - 3);
    EXPECT_EQ(lines[0].colour, 0xFF4A4949u);
}

TEST_F(ProductComboBoxTest, ClosedBoxShortensLowerCaseChoicesWhenAsked)
{
    box->setItems(texts({"chorus", "Major", "7th"}));
    box->setAbbreviateLowercase(true);
    EXPECT_TRUE(box->centreText);
    // "chorus" starts with a small letter and is cut to three characters; a capital or a digit in
    // front leaves the text whole.
    for (const auto& [index, shown] : {std::pair{0u, "cho"}, std::pair{1u, "Major"}, std::pair{2u, "7th"}}) {
        box->setSelectedIndex(index);
        drawWindow(*box);
        ASSERT_EQ(host->context.of("text").size(), 1u);
        EXPECT_EQ(host->context.of("text")[0].text, shown);
        // The caption stops short of the arrow's margin.
        EXPECT_EQ(host->context.of("text")[0].clip.right, 10 + 99 - 15);
    }
    // The loop ended with index 2 selected, so 2 is the value that has to survive.
    box->setSelectedIndex(9u);
    EXPECT_EQ(box->getSelectedIndex().m_val, 2u) << "an index past the items is ignored";
    box->setEnabled(false);
    EXPECT_EQ(box->getAlpha(), 90);
}

TEST_F(ProductComboBoxTest, PressDragReleaseChoosesAndAStrayReleaseOpensNothing)
{
    box->setItems(texts({"a", "b", "c"}));
    press({20, 20});
    ASSERT_TRUE(box->isPopupOpen());
    // Rows are 20 pixels high, so y 30 falls in row 1 (20 to 39). The point can be worked out only
    // after the press has opened the list.
    const Point secondRow = inBoxFrame({30, 30});
    host->mouse = secondRow;
    move(secondRow);
    release(secondRow);
    EXPECT_EQ(box->getSelectedIndex().m_val, 1u);
    EXPECT_FALSE(box->isPopupOpen());
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    pump();

    // With the capture held by another window, a release over the box does not belong to a press
    // of its own, so it is refused.
    auto* other = new UI::Window(frame.get(), nullptr, String("other"));
    frame->setCaptureWindow(other);
    EXPECT_FALSE(box->mouseUp({5, 5}, 0));
    EXPECT_FALSE(box->isPopupOpen());
}
