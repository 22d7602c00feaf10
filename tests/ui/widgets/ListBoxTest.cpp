/*
 * Exercises a list of text rows: insertion, selection by mouse and keys, scrolling, wheel and
 * double-click signals, and how rows draw themselves. The fixture creates the list and notes its
 * selection changes, so tests can compare the state of the rows with the signals sent. Input goes
 * either through the frame, in frame coordinates, or straight to the list, in its own coordinates;
 * the list is set off from the frame's origin, so mixing them up would hit the wrong row. Drawn
 * rows are checked through the host's recording context.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "controller/BoolParamMemory.h"
#include "ui/draw/DIBits.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/display/ListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UI::Frame;
using UI::ListBox;
using UI::Point;
using UI::Rect;

constexpr std::uint32_t kCommand = Frame::CommandFlag;
constexpr std::uint32_t kShift = Frame::ShiftFlag;
constexpr std::uint32_t kControl = Frame::ControlFlag;

class ListBoxTest : public WidgetTest::WidgetHost {
protected:
    static constexpr int kLeft = 10;
    static constexpr int kTop = 10;

    // Has to run before the other helpers, which use the list pointer without a check. The
    // selection signal is connected after the rows are added, so changes holds only what the test
    // itself causes.
    ListBox* makeList(int rows, int height = ListBox::kDefaultHeight)
    {
        list = new ListBox(frame.get(), nullptr, String("List"), {}, {}, {}, {}, nullptr, nullptr, {}, {}, {});
        list->setRect(kLeft, kTop, 200, height);
        for (int i = 0; i < rows; ++i)
            list->addItem(String(("Row " + std::to_string(i)).c_str()));
        list->selectionChangedSignal().connect(list, [this](const checked_value<unsigned>& index) {
            // An invalid index, meaning no current row, is noted as -1.
            changes.push_back(index.IsValid() ? static_cast<int>(index.Value()) : -1);
        });
        return list;
    }
    /// A frame point inside row `index` as the list shows it now.
    Point onRow(unsigned index) const
    {
        const Rect rect = list->getItem(index)->getAbsoluteRect();
        return Point(rect.left + 40, rect.top + rect.height() / 2);
    }
    // Needed for calls made on the list directly; points sent through the frame must not be
    // converted.
    Point local(Point inFrame) const
    {
        return Point(inFrame.x - list->getAbsolutePosition().x, inFrame.y - list->getAbsolutePosition().y);
    }
    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (unsigned i = 0; i < list->getItemCount(); ++i)
            if (list->isItemSelected(i))
                rows.push_back(static_cast<int>(i));
        return rows;
    }
    int current() const
    {
        return list->getCurrentIndex().IsValid() ? static_cast<int>(list->getCurrentIndex().Value()) : -1;
    }

    ListBox* list = nullptr;
    std::vector<int> changes;
};

// Names count creation and not place: the row put in front of three others is "ListBoxItem 3"
// although its index is 0. Inserted rows push the later ones down, and the current index follows
// its row from 1 to 2.
TEST_F(ListBoxTest, InsertsRowsStackedAndNamedByTheCountBefore)
{
    makeList(3);
    list->setCurrentIndex(1, false);
    list->addItem(String("First"), 0u);
    EXPECT_EQ(current(), 2) << "inserting above the current row moves it down";
    // An index past the end is taken as the end.
    list->addItem(String("Last"), 99u);
    list->addItem(String("Appended"));
    EXPECT_EQ(list->getItemTexts(),
        (std::vector<String>{
            String("First"), String("Row 0"), String("Row 1"), String("Row 2"), String("Last"), String("Appended")}));
    EXPECT_EQ(list->getItem(0)->getName(), String("ListBoxItem 3"));
    EXPECT_EQ(list->getItem(5)->getName(), String("ListBoxItem 5"));
    EXPECT_EQ(list->getItem(0)->getTypeName(), String("ListBox"));
    for (unsigned i = 0; i < list->getItemCount(); ++i) {
        // Rows are 18 high and touch: row 2 covers y 36 to 53. The inclusive right edge of 199 is
        // the list's full width of 200.
        EXPECT_EQ(list->getItem(i)->getRect(), Rect(0, 199, static_cast<int>(i) * 18, static_cast<int>(i) * 18 + 17))
            << i;
    }
    EXPECT_EQ(list->findItem(String("Row 2")), checked_value<unsigned>(3u));
    EXPECT_FALSE(list->findItem(String("Row 9")).IsValid());
    // There are six rows, so index 9 gives null and an empty text instead of failing.
    EXPECT_EQ(list->getItem(9), nullptr);
    EXPECT_EQ(list->getItemText(9), String());

    list->removeAllItems();
    EXPECT_EQ(list->getItemCount(), 0u);
    EXPECT_FALSE(list->getCurrentIndex().IsValid());
    // The scroll view keeps entries of its own, and those have to go along with the rows.
    EXPECT_EQ(list->getScrollView()->getEntryCount(), 0u);
}

// Clicking the row that is already current sends no second signal. A call to clickItem does the
// same work as a real click, including the signal.
TEST_F(ListBoxTest, ClicksSelectOneRowAndReclickingIsSilent)
{
    makeList(5);
    EXPECT_TRUE(click(onRow(2)));
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(selectedRows(), (std::vector<int>{2}));
    EXPECT_TRUE(list->isFocused());
    click(onRow(2));
    EXPECT_EQ(changes, (std::vector<int>{2}));
    list->clickItem(4);
    EXPECT_EQ(changes, (std::vector<int>{2, 4}));
    EXPECT_EQ(selectedRows(), (std::vector<int>{4}));
}

// The anchor is the row of the last Command-click, here 6, and it stays there even when that click
// switches the row off. A Shift selection covers the rows between the anchor and the current row
// and replaces what was selected before.
TEST_F(ListBoxTest, CommandTogglesAndShiftSelectsFromTheAnchor)
{
    makeList(8);
    list->multiSelect = true;
    list->mouseDown(local(onRow(2)), kCommand);
    list->mouseDown(local(onRow(6)), kCommand);
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 6}));
    EXPECT_EQ(list->getAnchorIndex(), 6u);
    list->mouseDown(local(onRow(6)), kCommand);
    EXPECT_EQ(selectedRows(), (std::vector<int>{2}));

    list->mouseDown(local(onRow(3)), kShift);
    EXPECT_EQ(selectedRows(), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(current(), 3);
    list->keyDown(40, kShift, false);
    EXPECT_EQ(selectedRows(), (std::vector<int>{4, 5, 6}));
    list->keyDown(40, kShift, false);
    list->keyDown(40, kShift, false);
    list->keyDown(40, kShift, false);
    // Three more steps take the current row from 4 to 7. It passes the anchor at 6 on the way, so
    // the range now extends below it.
    EXPECT_EQ(selectedRows(), (std::vector<int>{6, 7}));
    // A double click with Shift is a Shift-click.
    list->mouseDoubleClick(local(onRow(1)), kShift);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Page keys move 13 rows at this height, and the arrow keys one row. The current row is held
// within 0 to 29, so a page from 26 ends at 29 and no selection change is sent when nothing moves.
TEST_F(ListBoxTest, NavigationKeysStepTheCurrentRowWithinTheList)
{
    makeList(30);
    std::vector<int> steps;
    list->keyStepSignal().connect(list, [&](int step) { steps.push_back(step); });
    const struct {
        std::uint32_t key;
        int expected;
    } keys[] = {
        {35, 0}, // without a current row every key, End too, picks row 0
        {34, 13},
        {34, 26},
        {34, 29},
        {38, 28},
        {37, 27},
        {36, 0},
        {33, 0},
        {39, 1},
        {35, 29},
    };
    for (const auto& k : keys) {
        EXPECT_TRUE(list->keyDown(k.key, 0, false)) << k.key;
        EXPECT_EQ(current(), k.expected) << k.key;
    }
    EXPECT_EQ(changes, (std::vector<int>{0, 13, 26, 29, 28, 27, 0, 1, 29}));
    // The step signal carries the distance asked for, not the one travelled: the page from 26 to
    // 29 still reports 13. The first key, with no current row, reports 30.
    EXPECT_EQ(steps, (std::vector<int>{30, 13, 13, 13, -1, -1, -27, 1, 28})) << "Page Up at row 0 changes nothing";
    EXPECT_FALSE(list->keyDown(65, 0, false));
    EXPECT_TRUE(list->getItem(29)->isVisible()) << "the current row is scrolled into view";

    // A zero row height from a layout must not divide by zero.
    list->SetValue<int>(ListBox::kCellHeightProperty, 0);
    EXPECT_TRUE(list->keyDown(33, 0, false));
    EXPECT_TRUE(list->keyDown(34, 0, false));
}

// Keys move the view here and leave the selection alone, while a click still gives the list the
// focus.
TEST_F(ListBoxTest, ScrollOnlyListsSelectNothingAndScrollByWholeRows)
{
    makeList(40);
    list->scrollOnly = true;
    EXPECT_TRUE(click(onRow(1)));
    EXPECT_TRUE(list->isFocused());
    EXPECT_TRUE(selectedRows().empty());
    int doubles = 0;
    list->itemDoubleClickedSignal().connect(list, [&](unsigned) { ++doubles; });
    EXPECT_TRUE(list->mouseDoubleClick(Point(20, 5), 0));
    EXPECT_EQ(doubles, 0);

    list->getScrollView()->setScrollPosition(Point(0, 40));
    list->keyDown(36, 0, false);
    // The step is made of whole rows, so from 40 the view goes up two rows of 18 to 4 and not to
    // 0. The next key adds one row, giving 22.
    EXPECT_EQ(list->getScrollView()->getScrollOffset().y, 4);
    list->keyDown(40, 0, false);
    EXPECT_EQ(list->getScrollView()->getScrollOffset().y, 22);
    EXPECT_TRUE(changes.empty());
}

// The wheel signal needs the feature switched on and both Control and Shift held. In the other
// cases tried here the list returns false.
TEST_F(ListBoxTest, DoubleClicksAndControlShiftWheelNameTheirRow)
{
    makeList(5);
    std::vector<unsigned> doubled;
    std::vector<std::pair<unsigned, float>> wheels;
    list->itemDoubleClickedSignal().connect(list, [&](unsigned i) { doubled.push_back(i); });
    list->itemWheelSignal().connect(list, [&](unsigned i, float notches) { wheels.emplace_back(i, notches); });
    EXPECT_TRUE(list->mouseDoubleClick(local(onRow(3)), 0));
    EXPECT_EQ(doubled, (std::vector<unsigned>{3}));

    const Point first = local(onRow(0));
    const Point third = local(onRow(2));
    EXPECT_FALSE(list->mouseWheel(third, 240, kControl | kShift)) << "only once switched on";
    list->setWheelAdjustEnabled(true);
    EXPECT_FALSE(list->mouseWheel(third, 240, kShift));
    EXPECT_TRUE(list->mouseWheel(third, -240, kControl | kShift));
    EXPECT_TRUE(list->mouseWheel(first, 120, kControl | kShift));
    // Five rows end at y 90, so y 200 lies below them. Taking the event all the same keeps it from
    // being handled as an ordinary scroll.
    EXPECT_TRUE(list->mouseWheel(Point(20, 200), 120, kControl | kShift)) << "a miss is taken but fires nothing";
    ASSERT_EQ(wheels.size(), 2u);
    // A notch is 120, so -240 arrives as -2.
    EXPECT_EQ(wheels[0], std::make_pair(2u, -2.0f));
    EXPECT_EQ(wheels[1], std::make_pair(0u, 1.0f)) << "the first row reports its wheel as well";
}

// An ordinary row draws its text only; the current row adds a translucent white background; a row
// with a colour adds a swatch, shifts its text to x 35 and appends the value. Alpha is written out
// only when it is not 0xFF, and the digits are padded, as in 0x00FF7F.
TEST_F(ListBoxTest, RowsDrawTheirStateSwatchAndDivider)
{
    makeList(3);
    list->setCurrentIndex(1, false);
    list->setItemColor(2, 0x80FF0000u);
    drawWindow(*list->getItem(0));
    EXPECT_TRUE(host->context.of("fill").empty()) << "an ordinary row without colours has no background";
    ASSERT_EQ(host->context.of("text").size(), 1u);
    EXPECT_EQ(host->context.of("text")[0].colour, UI::ListBoxItem::kDefaultText);
    EXPECT_TRUE(host->context.of("line").empty());

    drawWindow(*list->getItem(1));
    ASSERT_EQ(host->context.of("fill").size(), 1u);
    EXPECT_EQ(host->context.of("fill")[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(host->context.of("fill")[0].alpha, 148u);
    EXPECT_EQ(host->context.of("text")[0].colour, UI::ListBoxItem::kDefaultSelectedText);

    drawWindow(*list->getItem(2));
    EXPECT_EQ(host->context.of("text")[0].text, "Row 2: 0xFF0000 (alpha: 0x80)");
    EXPECT_EQ(host->context.of("text")[0].rect.left - list->getItem(2)->getAbsolutePosition().x, 35);
    ASSERT_EQ(host->context.of("fill").size(), 1u);
    EXPECT_EQ(host->context.of("fill")[0].colour, 0xFFFF0000u) << "the swatch is opaque";
    list->setItemColor(2, 0xFF00FF7Fu);
    drawWindow(*list->getItem(2));
    EXPECT_EQ(host->context.of("text")[0].text, "Row 2: 0x00FF7F");

    list->SetValue<unsigned>(ListBox::kDividerColorProperty, 0xFF333333u);
    // The last row draws a divider too, although no row follows it.
    for (unsigned i = 0; i < 3; ++i) {
        drawWindow(*list->getItem(i));
        ASSERT_EQ(host->context.of("line").size(), 1u) << i;
        EXPECT_EQ(host->context.of("line")[0].colour, 0xFF333333u);
    }
}

// The test holds the parameter only through a weak pointer once the inner block ends, so whether
// it is still alive shows whether the row owns it.
TEST_F(ListBoxTest, ARowsCheckBoxFlipsTheParameterTheRowKeepsAlive)
{
    makeList(3);
    UI::ListBoxItem& row = *list->getItem(1);
    std::weak_ptr<Controller::BoolParam> watched;
    {
        auto param = std::make_shared<Controller::BoolParamMemory>(false);
        watched = param;
        row.setCheckboxParam(param);
    }
    ASSERT_FALSE(watched.expired()) << "the row keeps its parameter";
    UI::CheckBox* box = row.getCheckBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getName(), String("Checkbox"));
    // The box is 14 square, 4 from the left, and centred in the row height of 18, which puts its
    // top at 2.
    EXPECT_EQ(box->getRect(), Rect(4, 4 + 13, (18 - 14) / 2, (18 - 14) / 2 + 13));
    row.setCheckboxParam(std::make_shared<Controller::BoolParamMemory>(true));
    EXPECT_EQ(row.getCheckBox(), box) << "a row takes one check box only";

    drawWindow(row);
    EXPECT_EQ(host->context.of("text")[0].rect.left - row.getAbsolutePosition().x, 35) << "the text moves past the box";

    const Rect at = box->getAbsoluteRect();
    click(Point(at.left + 5, at.top + 5));
    // The click changes the parameter, and the box shows what the parameter says; the change made
    // directly below goes the other way round.
    EXPECT_TRUE(watched.lock()->Get());
    EXPECT_TRUE(box->isChecked());
    watched.lock()->Set(false);
    EXPECT_FALSE(box->isChecked()) << "the box follows its parameter";

    delete list;
    // The row and box obtained above died with the list and must not be used from here on.
    // Clearing the pointer keeps the fixture from using the deleted list.
    list = nullptr;
    EXPECT_TRUE(watched.expired()) << "and lets it go with the row";
}

// Only a row whose text does not fit gets a tool tip, and the tip is the full text of that row.
TEST_F(ListBoxTest, ATextWiderThanTheListBecomesTheRowsToolTip)
{
    makeList(0);
    list->addItem(String("Short"));
    list->addItem(String("A very long row text that the two hundred pixels of this list cannot show in full"));
    EXPECT_EQ(list->getItem(0)->getToolTip(), String());
    EXPECT_EQ(list->getItem(1)->getToolTip(), list->getItemText(1));
}

TEST_F(ListBoxTest, SheetOfAListWithSelectionSwatchesAndIcons)
{
    // A list of 200 by 120 pixels leaves a margin of 10 on all sides of the 220 by 140 picture.
    makeList(0, 120);
    list->SetValue<unsigned>(String("Color"), 0xFF1E2126u);
    list->SetValue<unsigned>(ListBox::kBorderColorProperty, 0xFF3A404Au);
    list->SetValue<unsigned>(ListBox::kDividerColorProperty, 0xFF2A2F36u);
    list->SetValue<bool>(ListBox::kIconOnLeftProperty, true);
    auto icon = UI::DIBits::create(UI::Size(10, 10), 0xFF40B0E0u);
    list->insertItem(String("Lead voice"), icon);
    list->addItem(String("Harmony"));
    list->addItem(String("Accent"));
    list->setItemColor(2, 0xFFE0A040u);
    list->addItem(String("Shadow"));
    list->setItemColor(3, 0x80202020u);
    list->setCurrentIndex(1, false);
    for (const float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("list sheet"));
        context.resize(UI::Size(220, 140), scale);
        // Drawing the list directly starts at the context's origin, so the margin has to be set
        // here.
        context.setOrigin(Point(10, 10));
        list->draw(context);
        WidgetTest::savePicture(*context.copyToBitmap(), "list-box-" + std::to_string(int(scale)));
    }
}

} // namespace
