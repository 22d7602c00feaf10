/*
 * Drives a combo box and its popup list with clicks, drags and keys in a test frame, and checks
 * selection, signals, parameter writes, geometry and drawing. Mouse events for the box go through
 * its frame, while clicks on the list go to the popup window's own frame, and the fixture converts
 * between the two by way of screen coordinates. Parameter calls gather in `log` and the box's user
 * signals in `heard`, which tests clear between steps. Closing the list only starts the closing of
 * its window, so pump() has to run before the box can open it again.
 */
#include "WidgetTestHost.h"

#include "controller/EnumParamMemory.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/native/HostWindowBase.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ComboBoxPopup.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/SimpleComboBox.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/display/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UI::ComboBox;
using UI::ComboBoxPopup;
using UI::Point;
using UI::Rect;

namespace {

/// An enumeration that logs the gestures and writes it receives.
class LoggedEnum : public Controller::EnumParamMemory {
public:
    LoggedEnum(
        unsigned defaultValue, value_range<unsigned> range, std::vector<String> names, std::vector<std::string>& log)
        : EnumParamMemory(defaultValue, range, std::move(names))
        , log_(log)
    {
    }
    void Grab() override { log_.push_back("Grab"); }
    void Ungrab() override { log_.push_back("Ungrab"); }
    // The write is logged and then passed on to the base, because the tests also read the box's
    // selection, which follows the stored value: after Set(5) in a range starting at 2 the box
    // must show index 3.
    void Set(const unsigned& value) override
    {
        log_.push_back("Set(" + std::to_string(value) + ")");
        EnumParamMemory::Set(value);
    }

private:
    // Held by reference, so the list must outlive the parameter. The fixture's `log` does, since
    // the parameter is a local of the test body.
    std::vector<std::string>& log_;
};

std::vector<String> names(std::initializer_list<const char*> texts)
{
    std::vector<String> made;
    for (const char* text : texts)
        made.push_back(String(text));
    return made;
}

/// A combo box at (10, 10), 100 x 20, in a frame whose view sits at (100, 100) on a 1600 x 1200 screen.
class ComboBoxTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ComboBoxTest()
    {
        // The boxes here get their list through PopupCreation::Creators, so the widgets are
        // registered and the creators handed to the canvas before a test makes its first box.
        UI::registerBasicWidgets();
        canvas->windowCreators = UI::WindowCreators::getDefault();
    }

    // Without a parameter the box is unbound and a test fills it through setItems(). The three
    // connected signals report user choices only, so an empty `heard` after a change shows that
    // the change was not taken for a user's.
    ComboBox* makeBox(Controller::EnumParam* param = nullptr)
    {
        auto* box = new ComboBox(
            frame.get(), nullptr, String("mode"), String(), param, {}, ComboBox::PopupCreation::Creators);
        box->setRect(10, 10, 100, 20);
        box->userSelectionStartedSignal().connect(nullptr, [this] { heard.push_back("started"); });
        box->userSelectedIndexSignal().connect(
            nullptr, [this](unsigned i) { heard.push_back("index " + std::to_string(i)); });
        box->userSelectionEndedSignal().connect(nullptr, [this] { heard.push_back("ended"); });
        return box;
    }
    ComboBox* makeBoxWith(std::initializer_list<const char*> items)
    {
        ComboBox* box = makeBox();
        box->setItems(names(items));
        return box;
    }
    UI::Frame* popupFrame(ComboBox* box) { return box->getPopupHostWindow()->getFrame(); }
    /// A press and release on the list, at a point of the list.
    void clickList(ComboBox* box, Point inList)
    {
        // The events go straight to the popup window's frame, so the point counts from the list's
        // top left corner and not from the box's frame as with click().
        popupFrame(box)->dispatchMouseEvent(UI::Frame::LeftDown, inList, 0, 0);
        popupFrame(box)->dispatchMouseEvent(UI::Frame::LeftUp, inList, 0, 0);
    }
    /// Where a point of the list lies in the box's frame.
    Point inBoxFrame(ComboBox* box, Point inList)
    {
        // Goes by way of the screen: with the list at (110, 131) and the host at (100, 100), the
        // list point (30, 30) becomes (110 + 30 - 100, 131 + 30 - 100) = (40, 61) in the box's
        // frame.
        const Point list = box->getPopupHostWindow()->viewOriginOnScreen();
        return Point(list.x + inList.x - host->origin.x, list.y + inList.y - host->origin.y);
    }

    // Calls that reach a LoggedEnum; `heard` below holds what the box itself signals. Keeping them
    // apart lets a test tell a write to the parameter from a notice to listeners.
    std::vector<std::string> log;
    std::vector<std::string> heard;
};

} // namespace

TEST_F(ComboBoxTest, ABoundBoxListsTheValueNamesAndWritesAChoiceInOneGesture)
{
    // Values run from 2 to 5 and indices from 0 to 3, so the two differ by the minimum throughout
    // this test. A mix-up of value and index would show at once.
    LoggedEnum param(3, {2, 5}, names({"A", "B", "C", "D"}), log);
    ComboBox* box = makeBox(&param);
    EXPECT_EQ(box->getItems(), names({"A", "B", "C", "D"}));
    EXPECT_EQ(box->getSelectedIndex().m_val, 1u);
    EXPECT_EQ(box->getDefaultIndex().m_val, 1u); // the default value 3 less the minimum 2
    EXPECT_TRUE(log.empty());

    click({20, 20});
    ASSERT_TRUE(box->isPopupOpen());
    // Rows are 20 high, as the box is, so y = 45 falls in row 45 / 20 = 2. The value written is
    // that index plus the minimum 2, hence Set(4).
    clickList(box, {10, 45}); // the third row
    EXPECT_EQ(log, (std::vector<std::string>{"Grab", "Set(4)", "Ungrab"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"started", "index 2", "ended"}));
    EXPECT_FALSE(box->isPopupOpen());
    EXPECT_FALSE(param.IsGrabbed());

    // Automation or a preset moving the parameter moves the selection, and nothing goes back.
    log.clear();
    heard.clear();
    // This direct call logs its own "Set(5)". Had the box answered the change by writing back, a
    // second entry or a Grab would stand beside it.
    param.Set(5);
    EXPECT_EQ(box->getSelectedIndex().m_val, 3u);
    EXPECT_EQ(log, std::vector<std::string>{"Set(5)"});
    EXPECT_TRUE(heard.empty());

    // Option-click returns to the default as a user choice, once.
    log.clear();
    holdOption(true);
    click({20, 20});
    EXPECT_EQ(box->getSelectedIndex().m_val, 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"Grab", "Set(3)", "Ungrab"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"started", "index 1", "ended"}));
    EXPECT_FALSE(box->isPopupOpen());
    heard.clear();
    // Option is still held and the selection already is the default, so there is no choice to
    // report.
    click({20, 20});
    EXPECT_TRUE(heard.empty());
}

TEST_F(ComboBoxTest, ArrowKeysStepTheSelectionRoundTheItems)
{
    // One key press per case, starting from `selected`. Stepping wraps at both ends (2 down to 0,
    // 0 left to 2 with three items), an unset selection goes to the first item, and a lone item
    // has nowhere to go, so `notifies` is false there.
    struct Case {
        std::vector<const char*> items;
        checked_value<unsigned> selected;
        std::uint32_t key;
        checked_value<unsigned> expected;
        bool notifies;
    };
    const Case cases[] = {
        {{"a", "b", "c"}, checked_value<unsigned>(2u), ComboBox::kDownKey, checked_value<unsigned>(0u), true},
        {{"a", "b", "c"}, checked_value<unsigned>(0u), ComboBox::kLeftKey, checked_value<unsigned>(2u), true},
        {{"a", "b", "c"}, checked_value<unsigned>(1u), ComboBox::kRightKey, checked_value<unsigned>(2u), true},
        {{"a", "b", "c"}, {}, ComboBox::kUpKey, checked_value<unsigned>(0u), true},
        {{"only"}, checked_value<unsigned>(0u), ComboBox::kDownKey, checked_value<unsigned>(0u), false},
    };
    for (const Case& c : cases) {
        heard.clear();
        // Each case gets a new box, deleted at the end of the round, so no selection carries over
        // from the case before.
        ComboBox* box = makeBox();
        std::vector<String> items;
        for (const char* item : c.items)
            items.push_back(String(item));
        box->setItems(items);
        box->setSelectedIndex(c.selected);
        // The key counts as handled even when the selection cannot move, as in the case with one
        // item; only the signals stay away.
        EXPECT_TRUE(box->keyDown(c.key, 0, false));
        EXPECT_EQ(box->getSelectedIndex(), c.expected) << c.key;
        EXPECT_EQ(heard.empty(), !c.notifies) << c.key;
        EXPECT_FALSE(box->isPopupOpen());
        delete box;
    }
    ComboBox* box = makeBoxWith({"a"});
    EXPECT_FALSE(box->keyDown(13, 0, false)); // Return is not the box's
}

TEST_F(ComboBoxTest, TextLookUpIgnoresCaseAndSkipsEmptyItems)
{
    ComboBox* box = makeBoxWith({"", "Fast", "Normal"});
    // The text may match in the middle of an item and in another case: "ORM" is found in "Normal",
    // index 2.
    EXPECT_TRUE(box->selectItemByText(String("ORM")));
    EXPECT_EQ(box->getSelectedIndex().m_val, 2u);
    EXPECT_TRUE(box->selectItemByText(String("")));
    EXPECT_EQ(box->getSelectedIndex().m_val, 1u);
    // A failed look-up reports false and leaves the selection where it was, which the next line
    // checks.
    EXPECT_FALSE(box->selectItemByText(String("slow")));
    EXPECT_EQ(box->getSelectedIndex().m_val, 1u);
    EXPECT_EQ(std::string(box->getSelectedText().c_str()), "Fast");

    box->setSelectedIndex(checked_value<unsigned>(7u)); // beyond the items: ignored
    EXPECT_EQ(box->getSelectedIndex().m_val, 1u);
    box->setNoSelectionText(String("Choose"));
    // Index 1 would still be in range for the two new items and would read "y". Getting "Choose"
    // shows that new items clear the selection instead of keeping its number.
    box->setItems(names({"x", "y"}));
    EXPECT_EQ(std::string(box->getSelectedText().c_str()), "Choose");
}

TEST_F(ComboBoxTest, TheListOpensBelowTheBoxOrAboveItAtTheScreensBottom)
{
    ComboBox* box = makeBoxWith({"a", "b", "c", "d"});
    click({20, 20});
    ASSERT_TRUE(box->isPopupOpen());
    auto* listHost = box->getPopupHostWindow();
    // One pixel row below the box: screen (100 + 10, 100 + 10 + 21), four rows of the box's height.
    EXPECT_EQ(listHost->viewOriginOnScreen(), Point(110, 131));
    EXPECT_EQ(popupFrame(box)->getSize(), UI::Size(100, 80));
    click({20, 20});
    EXPECT_FALSE(box->isPopupOpen());
    // Lets the closed popup window finish going; a click before that would not open the list
    // again.
    pump();

    // Moves the host down so that the list no longer fits. Its top would be 1150 + 10 + 21 = 1181
    // and its 80 rows of pixels would pass the screen's end at 1200. Flipped, it starts at 1181 -
    // 20 - 80 = 1081 and ends at 1160, the box's top row.
    host->origin = Point(100, 1150);
    click({20, 20});
    ASSERT_TRUE(box->isPopupOpen());
    // Flipped by the box's height and the list's: the list's last row lies on the box's top row.
    EXPECT_EQ(listHost->viewOriginOnScreen(), Point(110, 1081));
    click({20, 20});
    pump();

    // Ten rows of 20 need 200 pixels, but the window stops at 150 even though the screen has room
    // below. The scroll view keeps the full 200 as content, so the remaining rows are reached by
    // scrolling.
    box->setItems(names({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    host->origin = Point(100, 100);
    click({20, 20});
    EXPECT_EQ(popupFrame(box)->getSize(), UI::Size(100, 150));
    EXPECT_EQ(box->getPopupScrollView()->getContentSize(), UI::Size(100, 200));
}

TEST_F(ComboBoxTest, AClickTogglesTheListAndADragIntoItChoosesOnRelease)
{
    ComboBox* box = makeBoxWith({"a", "b", "c"});
    click({20, 20});
    EXPECT_TRUE(box->isPopupOpen());
    EXPECT_EQ(frame->getCaptureWindow(), nullptr); // a release without a drag leaves the list open
    click({20, 20});
    EXPECT_FALSE(box->isPopupOpen());
    // The list already counts as closed while its window is still on the way out. A click in that
    // state must not reopen it, and only pump() clears the state.
    EXPECT_TRUE(box->getPopupHostWindow()->isClosing);
    click({20, 20}); // the previous window is still going
    EXPECT_FALSE(box->isPopupOpen());
    pump();
    click({20, 20});
    EXPECT_TRUE(box->isPopupOpen());
    click({20, 20});
    pump();

    // Press on the box, drag into the second row and let go there.
    press({20, 20});
    // The press alone opens the list, with the button still down, which is what makes a drag into
    // it possible.
    ASSERT_TRUE(box->isPopupOpen());
    const Point secondRow = inBoxFrame(box, {30, 30});
    // The host's pointer is set along with the move event, so that both name the same point. In
    // the list it is y = 30, row 30 / 20 = 1.
    host->mouse = secondRow;
    move(secondRow);
    EXPECT_EQ(box->getPopup()->getHoverIndex().m_val, 1u);
    // The release arrives through the box's frame although the pointer is over the list, so the
    // box has to turn it into a choice there. Afterwards the capture must be gone and the focus
    // back on the box.
    release(secondRow);
    EXPECT_EQ(box->getSelectedIndex().m_val, 1u);
    EXPECT_EQ(heard, (std::vector<std::string>{"started", "index 1", "ended"}));
    EXPECT_FALSE(box->isPopupOpen());
    EXPECT_EQ(frame->getCaptureWindow(), nullptr);
    EXPECT_EQ(frame->getFocusWindow(), box);
}

TEST_F(ComboBoxTest, OpeningTheListPutsAwayTheBoxsToolTip)
{
    ComboBox* box = makeBoxWith({"chromatic", "major", "minor"});
    box->setToolTip(String("Chromatic, major or minor"));
    ASSERT_NE(canvas->getToolTipFrame(), nullptr);
    canvas->setToolTipWindow(new UI::Text(canvas->getToolTipFrame(), nullptr, String("ToolTip"), String(), {},
        UI::Window::DynamicLayout::Internal, {}, {}, {}, true));
    // Shown once with the list closed, so that the empty subject further down can be put down to
    // the open list.
    canvas->showTooltip(box);
    ASSERT_EQ(canvas->getToolTipSubject(), box);
    click({20, 20});
    ASSERT_TRUE(box->isPopupOpen());
    // The pointer rests on the box while the list is open: the heartbeat offers the box's tip again.
    canvas->showTooltip(box);
    EXPECT_EQ(canvas->getToolTipSubject(), nullptr) << "the tip would lie over the list's items";
    click({20, 20});
    pump();
    ASSERT_FALSE(box->isPopupOpen());
    canvas->showTooltip(box);
    EXPECT_EQ(canvas->getToolTipSubject(), box) << "with the list closed the tip shows again";
    // The tip's own window is the canvas's and must go while the window system is still there.
    host.reset();
    frame.reset();
    canvas.reset();
    pump();
}

TEST_F(ComboBoxTest, AChoicePostsTheUndoTextUnderThePrefix)
{
    ComboBox* box = makeBoxWith({"Slow", "Fast"});
    std::vector<std::string> undo;
    box->undoSignal().connect(nullptr, [&](String text) { undo.push_back(text.c_str()); });
    // No prefix is set yet, so this choice changes the selection without posting any undo text.
    box->selectAndNotify(1);
    EXPECT_TRUE(undo.empty());
    ASSERT_TRUE(box->SetValue<String>(String("UndoPrefix"), String("Mode")));
    // The selection stands at 1 from the choice above, so going to 0 and back to 1 makes two real
    // changes. Each text is the prefix, a colon and a space, then the item's text.
    box->selectAndNotify(0);
    box->selectAndNotify(1);
    EXPECT_EQ(undo, (std::vector<std::string>{"Mode: Slow", "Mode: Fast"}));
}

TEST_F(ComboBoxTest, TheListFindsRowsByTheBoxsHeight)
{
    ComboBox* box = makeBoxWith({"a", "b", "c", "d"});
    ComboBoxPopup* list = box->getPopup();
    click({20, 20});
    // The row is y / 20, except that the outline at y = 0 belongs to no row: 39 gives 1, 40 gives
    // 2, 79 gives 3. The list is 80 high, so 80 lies just outside it.
    const struct {
        int y;
        checked_value<unsigned> row;
    } cases[] = {{0, {}}, {1, checked_value<unsigned>(0u)}, {39, checked_value<unsigned>(1u)},
        {40, checked_value<unsigned>(2u)}, {79, checked_value<unsigned>(3u)}, {80, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(list->itemAtPoint({10, c.y}), c.row) << c.y;
    // Accessibility frames follow the same rows, inside the outline.
    EXPECT_EQ(list->getItemRect(0), Rect(1, 98, 1, 20));
    EXPECT_EQ(list->getItemRect(2), Rect(1, 98, 41, 60));

    clickList(box, {10, 0}); // the outline row: no choice, but the list closes
    EXPECT_FALSE(box->isPopupOpen());
    EXPECT_TRUE(heard.empty());
}

TEST_F(ComboBoxTest, ListKeysMoveTheHighlightAndReturnChooses)
{
    ComboBox* box = makeBoxWith({"a", "b", "c"});
    ComboBoxPopup* list = box->getPopup();
    box->performPress();
    ASSERT_TRUE(box->isPopupOpen());
    // With nothing selected the list opens without a highlight. Up then goes to the first row,
    // from there wraps to the last, and Down wraps back to the first.
    EXPECT_FALSE(list->getHoverIndex().m_bValid);
    EXPECT_EQ(popupFrame(box)->getFocusWindow(), list);

    list->keyDown(ComboBox::kUpKey, 0, false);
    EXPECT_EQ(list->getHoverIndex().m_val, 0u);
    list->keyDown(ComboBox::kUpKey, 0, false);
    EXPECT_EQ(list->getHoverIndex().m_val, 2u);
    list->keyDown(ComboBox::kDownKey, 0, false);
    EXPECT_EQ(list->getHoverIndex().m_val, 0u);
    EXPECT_TRUE(heard.empty()); // the keys only move the highlight
    EXPECT_TRUE(list->keyDown(ComboBoxPopup::kReturnKey, 0, false));
    EXPECT_EQ(heard, (std::vector<std::string>{"started", "index 0", "ended"}));
    EXPECT_FALSE(box->isPopupOpen());
    pump();

    heard.clear();
    // Clearing the selection makes the list open without a highlight again. Return then has
    // nothing to choose and only closes the list.
    box->setSelectedIndex({});
    box->performPress();
    list->keyDown(ComboBoxPopup::kReturnKey, 0, false);
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(box->isPopupOpen());
    pump();

    box->performPress();
    EXPECT_TRUE(list->keyDown(ComboBoxPopup::kEscapeKey, 0, false));
    EXPECT_FALSE(box->isPopupOpen());
    EXPECT_FALSE(list->keyDown('x', 0, false));
}

TEST_F(ComboBoxTest, ColouredItemsDrawASwatchBeforeTheirText)
{
    ComboBox* box = makeBoxWith({"red", "green"});
    // One colour for two items is refused as a whole, so the box stays without colours.
    box->setItemColors({0xFFFF0000u});
    EXPECT_TRUE(box->getItemColors().empty()); // one colour per item or none
    box->setItemColors({0xFFFF0000u, 0xFF00FF00u});
    click({20, 20});
    ComboBoxPopup* list = box->getPopup();
    // The highlight adds a fill between the background and the swatches, which is why the green
    // swatch is the fourth fill.
    list->setHoverIndex(checked_value<unsigned>(1u));
    drawWindow(*list);
    const std::vector<WidgetTest::DrawCall> fills = host->context.of("fill");
    ASSERT_EQ(fills.size(), 4u); // background, highlight, two swatches
    EXPECT_EQ(fills[1].rect, Rect(0, list->getWidth() - 1, 20, 39));
    // Row 1 covers y 20 to 39. The swatch keeps 3 pixels off each side of a 20 by 20 square at the
    // row's left end: x 3 to 16, y 23 to 36.
    EXPECT_EQ(fills[3].rect, Rect(3, 16, 23, 36));
    EXPECT_EQ(fills[3].colour, 0xFF00FF00u);
    const std::vector<WidgetTest::DrawCall> texts = host->context.of("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rect.left, 4 + 20); // the inset and one row height
    EXPECT_EQ(texts[1].text, "green");
}

TEST_F(ComboBoxTest, APlainBoxIsTheGenericBoxUnderItsOwnName)
{
    auto* plain = new UI::SimpleComboBox(
        frame.get(), nullptr, String("plain"), String("Label"), ComboBox::PopupCreation::Creators);
    // The type name stays that of the generic box, while the factory below knows the class as
    // "SimpleComboBox".
    EXPECT_EQ(std::string(plain->getTypeName().c_str()), "ComboBox");
    ASSERT_NE(plain->getPopup(), nullptr);
    ASSERT_NE(plain->getLabel(), nullptr);
    EXPECT_EQ(std::string(plain->getLabelText().c_str()), "Label");
    UI::WindowFactory factory;
    UI::registerCanvasWindowTypes(&factory);
    UI::Window* made = factory.create(String("SimpleComboBox"), frame.get(), nullptr, String("made"));
    EXPECT_NE(dynamic_cast<UI::SimpleComboBox*>(made), nullptr);
    EXPECT_NE(dynamic_cast<UI::SimpleEdit*>(factory.create(String("SimpleEdit"), frame.get(), nullptr, String("e"))),
        nullptr);
    delete plain; // takes its label along
    // The label is a window of its own, found under the box's name followed by " Label Text", so
    // this look-up shows whether it went with the box.
    EXPECT_EQ(frame->findTopWindow(String("plain Label Text")), nullptr);

    // A box whose maker supplies the list gets it installed in its popup window.
    auto* supplied
        = new UI::SimpleComboBox(frame.get(), nullptr, String("supplied"), String(), ComboBox::PopupCreation::Caller);
    // With PopupCreation::Caller the popup window and scroll view exist from the start but the
    // list does not. setPopup() puts the given list into the scroll view, and from then on the box
    // works like the others.
    EXPECT_EQ(supplied->getPopup(), nullptr);
    auto* list = new UI::SimpleComboBoxPopup(supplied->getPopupHostWindow(), supplied);
    supplied->setPopup(list);
    EXPECT_EQ(list->getParent(), supplied->getPopupScrollView());
    supplied->setItems(names({"one", "two"}));
    supplied->setRect(10, 10, 100, 20);
    supplied->performPress();
    ASSERT_TRUE(supplied->isPopupOpen());
    list->keyDown(ComboBox::kDownKey, 0, false);
    list->keyDown(ComboBoxPopup::kReturnKey, 0, false);
    EXPECT_EQ(supplied->getSelectedIndex().m_val, 0u);
}

TEST_F(ComboBoxTest, TheLabelSitsBesideAboveOrBelowTheBox)
{
    auto* parent = new UI::Window(frame.get(), nullptr, String("panel"));
    parent->setRect(0, 0, 250, 250);
    auto* box = new ComboBox(
        frame.get(), parent, String("mode"), String("Mode"), nullptr, {}, ComboBox::PopupCreation::Creators);
    UI::Text* label = box->getLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getParent(), parent);
    // The label is a sibling of the box, not its child, so that it can lie outside the box's rect.
    // The composite owner is what ties the two together, and the hide and show at the end rely on
    // that tie.
    EXPECT_EQ(label->getCompositeOwner(), box);
    const int w = label->getWidth();
    const int h = label->getHeight();
    ASSERT_GT(w, 1);

    // For a label of 30 by 15 the cases would give (100 - 3 - 30, 100 + 6 / 2) = (67, 103) beside
    // the box, the same moved by (5, -2), (100, 100 - 4 - 14) = (100, 82) above it, and (100 + 70
    // / 2, 121) = (135, 121) centred below.
    struct Case {
        bool above, below, centred;
        int offsetX, offsetY;
        Point expected;
    };
    // The box is at (100, 100), 100 x 20.
    const Case cases[] = {
        {false, false, false, 0, 0, {100 - 3 - w, 100 + (20 - h + 1) / 2}},
        {false, false, false, 5, -2, {100 - 3 - w + 5, 100 + (20 - h + 1) / 2 - 2}},
        {true, false, false, 0, 0, {100, 100 - 4 - (h - 1)}},
        {false, true, true, 0, 1, {100 + (100 - w) / 2, 120 + 1}},
    };
    for (const Case& c : cases) {
        box->labelAbove = c.above;
        box->labelBelow = c.below;
        box->labelCentred = c.centred;
        box->labelOffsetX = c.offsetX;
        box->labelOffsetY = c.offsetY;
        box->setRect(100, 100, 100, 20);
        // The label settings are plain fields and the rect is the same in every round, so the
        // layout is asked for outright.
        box->resized();
        EXPECT_EQ(label->getRect().topLeft(), c.expected) << c.above << c.below << c.centred;
    }
    box->hide();
    EXPECT_FALSE(label->isVisible());
    box->show();
    EXPECT_TRUE(label->isVisible());
}
