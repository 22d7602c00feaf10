/*
 * Builds native accessibility nodes over small fake controls and checks what a client would read
 * from them and which calls its actions cause. A test hands a fake to a node through a unique_ptr,
 * sends attribute queries or actions to the node, then looks at what the fake noted. Because the
 * node owns the fake, a test keeps a reference to the noted data or takes a pointer to the fake
 * before moving it in. Two tests register a window kind instead, so that nodes are made from real
 * windows, and unregister it at their end.
 */
#include "AccessibleFrame.h"

#include "ui/native/accessibility/AccessibilityServer.h"
#include "ui/native/accessibility/AccessibleButtons.h"
#include "ui/native/accessibility/AccessibleComboBoxes.h"
#include "ui/native/accessibility/AccessibleLists.h"
#include "ui/native/accessibility/AccessibleSliders.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

#include <string>
#include <tuple>
#include <vector>

using NativeTest::AccessibleFrame;
using Leaf = NativeTest::AccessibleLeaf;
using UI::Point;
using UI::Rect;
using UI::Size;
using UI::Window;
using namespace UI::Native;
namespace Attr = UI::Native::AccessibleAttribute;

namespace {

/// A slider of positions 0..max that notes every user move it announces.
struct FakeSlider final : AccessibleSliderControl {
    FakeSlider(unsigned at, unsigned max, std::vector<unsigned>& moves)
        : at(at)
        , max(max)
        , moves(moves)
    {
    }
    bool isVertical() override { return false; }
    unsigned position() override { return at; }
    unsigned maxPosition() override { return max; }
    // Limits at the top end alone, so stopping at zero is up to the node. A step down from 0 that
    // wrapped to the largest unsigned would be cut to max here and noted as 10 where the test
    // expects 0. The position is noted even if it has not changed, which is how a step up from 10
    // of 10 still counts as one move.
    void moveByUser(unsigned to) override
    {
        at = std::min(to, max);
        moves.push_back(at);
    }
    unsigned at, max;
    // Belongs to the test and has to outlive the node that owns this control.
    std::vector<unsigned>& moves;
};

struct FakeGroup final : AccessibleSliderGroupControl {
    FakeGroup(float low, float high, float v, std::vector<float>& writes)
        : low(low)
        , high(high)
        , v(v)
        , writes(writes)
    {
    }
    float minValue() override { return low; }
    float maxValue() override { return high; }
    float value() override { return v; }
    // Stores the value without limiting it, so a write that stays within the range proves that the
    // node did the limiting.
    void setValue(float to) override
    {
        v = to;
        writes.push_back(to);
    }
    float low, high, v;
    std::vector<float>& writes;
};

struct FakeKnob final : AccessibleKnobControl {
    FakeKnob(int low, int high, int at, std::vector<int>& moves)
        : low(low)
        , high(high)
        , at(at)
        , moves(moves)
    {
    }
    int position() override { return at; }
    int minPosition() override { return low; }
    int maxPosition() override { return high; }
    void moveTo(int to) override
    {
        // Notes real changes only: a step of zero leaves the list empty, whether or not the node
        // calls moveTo for it. There is no limiting here either, so the ends 1 and 20000 seen in
        // the test come from the node.
        if (to != at)
            moves.push_back(to);
        at = to;
    }
    int low, high, at;
    std::vector<int>& moves;
};

// Starts pressed and checked so that the value of every button kind has its "on" form. A click is
// counted but changes neither flag.
struct FakeButton final : AccessibleCheckControl {
    bool isPressed() override { return pressed; }
    void click() override { ++clicks; }
    bool isChecked() override { return checked; }
    bool pressed = true;
    bool checked = true;
    int clicks = 0;
};

struct FakeCombo final : AccessibleComboControl {
    unsigned itemCount() override { return static_cast<unsigned>(items.size()); }
    // Does not check the index, so callers must stay below itemCount().
    String itemText(unsigned index) override { return String(items[index].c_str()); }
    checked_value<unsigned> selectedIndex() override { return selected; }
    String labelText() override { return String("Mode"); }
    void performPress() override { ++presses; }
    Signal<>* choiceSignal() override { return &choice; }
    std::vector<std::string> items;
    // Holds no index until a test assigns one, which is the state for "items, but nothing chosen".
    checked_value<unsigned> selected;
    int presses = 0;
    Signal<> choice;
};

/// Rows 17 high below a 1-pixel margin, as a combo box list draws them.
struct FakePopup final : AccessiblePopupControl {
    explicit FakePopup(FakeCombo& box)
        : box(box)
    {
    }
    AccessibleComboControl* combo() override { return &box; }
    Rect itemRect(unsigned index) override
    {
        // Edges are inclusive. Index 2 gives top 1 + 2 * 17 = 35 and bottom 51, which is 17 rows
        // of pixels, and 1 to 98 is 98 columns.
        const int top = 1 + static_cast<int>(index) * 17;
        return Rect(1, 98, top, top + 16);
    }
    void itemChosen(unsigned index) override { log.push_back("chosen " + std::to_string(index)); }
    void dismiss() override { log.push_back("dismiss"); }
    FakeCombo& box;
    // Shared by itemChosen and dismiss, so the order of the two calls can be checked and not just
    // their number.
    std::vector<std::string> log;
};

struct FakeList final : AccessibleListControl {
    unsigned itemCount() override { return static_cast<unsigned>(rows.size()); }
    Window* item(unsigned index) override { return rows[index]; }
    void selectItem(unsigned index) override { log.push_back("select " + std::to_string(index)); }
    void clickItem(unsigned index) override { log.push_back("click " + std::to_string(index)); }
    // Plain pointers to windows that the test creates; the list does not own them.
    std::vector<Window*> rows;
    std::vector<std::string> log;
};

// The selection is fixed at construction. Selecting a row through the list is logged there and
// does not change what the row reports.
struct FakeRow final : AccessibleListItemControl {
    explicit FakeRow(bool selected)
        : selected(selected)
    {
    }
    bool isSelected() override { return selected; }
    String text() override { return String("row"); }
    bool selected;
};

/// Rows of list boxes get row nodes with a selection read from their names ("on" is selected).
struct RowKind final : AccessibleWindowKind {
    std::unique_ptr<AccessibleNode> makeNode(Window& window, AccessibleNode* parent) override
    {
        // A null parent fails the cast too, so top-level windows are declined along with windows
        // under any other node.
        if (!dynamic_cast<AccessibleListBox*>(parent))
            return nullptr;
        const bool on = window.getName() == std::string_view("on");
        return std::make_unique<AccessibleListBoxItem>(&window, parent, std::make_unique<FakeRow>(on));
    }
};

class AccessibleControls : public AccessibleFrame {
protected:
    AccessibleValue ask(AccessibleNode& node, const char* attribute) { return node.attributeValue(String(attribute)); }

    // The window behind the nodes that tests build by hand. It can use the frame because the base
    // class, which creates it, is constructed first. OpenerKind below finds this window by its
    // name.
    Leaf* leaf = new Leaf(frame.get(), nullptr, "Control");
};

} // namespace

TEST_F(AccessibleControls, SlidersStepOnePositionAndAlwaysAnnounceTheMove)
{
    // (start, largest, action) -> position reached
    const std::vector<std::tuple<unsigned, unsigned, const char*, unsigned>> cases = {
        {5, 10, AccessibleAction::Increment, 6},
        {5, 10, AccessibleAction::Decrement, 4},
        {0, 10, AccessibleAction::Decrement, 0},
        {10, 10, AccessibleAction::Increment, 10},
        {3, 10, "SomethingElse", 2},
    };
    // A fresh slider for each case keeps the starting positions independent. The last case shows
    // that an action name other than Increment steps down: "SomethingElse" takes 3 to 2.
    for (const auto& [start, largest, action, reached] : cases) {
        std::vector<unsigned> moves;
        AccessibleSlider node(leaf, nullptr, std::make_unique<FakeSlider>(start, largest, moves));
        node.performAction(String(action));
        // Stops the test before moves[0] is read from an empty list.
        ASSERT_EQ(moves.size(), 1u) << start << " " << action;
        EXPECT_EQ(moves[0], reached) << start << " " << action;
        EXPECT_EQ(std::get<float>(ask(node, Attr::Value)), static_cast<float>(reached));
    }
    std::vector<unsigned> moves;
    AccessibleSlider node(leaf, nullptr, std::make_unique<FakeSlider>(7, 12, moves));
    EXPECT_EQ(std::get<float>(ask(node, Attr::MaxValue)), 12.0f);
    // The control has no method for a minimum, so the zero comes from the node.
    EXPECT_EQ(std::get<float>(ask(node, Attr::MinValue)), 0.0f);
    EXPECT_EQ(std::get<String>(ask(node, Attr::ValueDescription)), std::string_view("7"));
    EXPECT_EQ(std::get<String>(ask(node, Attr::Role)), std::string_view(AccessibleRole::Slider));
}

TEST_F(AccessibleControls, SliderGroupsStepAHundredthOfTheRangeAndKnobsWholePositions)
{
    std::vector<float> writes;
    // The range is 24 - (-24) = 48, so one step is 0.48: up to 0.48, up to 0.96, back to 0.48. The
    // comparisons allow a small error because the steps are added in floating point.
    AccessibleSliderGroup group(leaf, nullptr, std::make_unique<FakeGroup>(-24.0f, 24.0f, 0.0f, writes));
    group.performAction(String(AccessibleAction::Increment));
    group.performAction(String(AccessibleAction::Increment));
    group.performAction(String(AccessibleAction::Decrement));
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_NEAR(writes[0], 0.48f, 1e-6f);
    EXPECT_NEAR(writes[1], 0.96f, 1e-6f);
    EXPECT_NEAR(writes[2], 0.48f, 1e-6f);
    EXPECT_EQ(std::get<String>(ask(group, Attr::Orientation)), std::string_view(AccessibleOrientation::Horizontal));
    EXPECT_EQ(std::get<float>(ask(group, Attr::MinValue)), -24.0f);

    std::vector<float> top;
    // A step here is 0.01, and 0.999 + 0.01 = 1.009 lies past the end. The write must be the
    // maximum itself, hence the exact comparison.
    AccessibleSliderGroup atTop(leaf, nullptr, std::make_unique<FakeGroup>(0.0f, 1.0f, 0.999f, top));
    atTop.performAction(String(AccessibleAction::Increment));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0], 1.0f);

    // (min, max, start, action) -> moves; 1..20000 steps by 199, a range under 100 steps by 0.
    const std::vector<std::tuple<int, int, int, const char*, std::vector<int>>> knobs = {
        {1, 20000, 10000, AccessibleAction::Increment, {10199}},
        {1, 20000, 19950, AccessibleAction::Increment, {20000}},
        {1, 20000, 100, AccessibleAction::Decrement, {1}},
        {0, 50, 20, AccessibleAction::Increment, {}},
    };
    // The second and third cases reach the ends: 19950 + 199 = 20149 is cut to 20000, and 100 -
    // 199 = -99 is raised to 1. In the last, 50 / 100 is 0 in whole numbers, so the knob stays at
    // 20.
    for (const auto& [low, high, start, action, expected] : knobs) {
        std::vector<int> moves;
        AccessibleKnob knob(leaf, nullptr, std::make_unique<FakeKnob>(low, high, start, moves));
        knob.performAction(String(action));
        EXPECT_EQ(moves, expected) << start << " " << action;
    }
    std::vector<int> moves;
    AccessibleKnob knob(leaf, nullptr, std::make_unique<FakeKnob>(1, 20000, 5, moves));
    EXPECT_EQ(std::get<String>(ask(knob, Attr::RoleDescription)), std::string_view("knob"));
    EXPECT_EQ(std::get<float>(ask(knob, Attr::MaxValue)), 20000.0f);
}

TEST_F(AccessibleControls, ButtonKindsDifferInRoleAndTheTypeOfTheirValue)
{
    // All three nodes get equal controls, so any difference in role or value type comes from the
    // node class.
    AccessibleButton plain(leaf, nullptr, std::make_unique<FakeButton>());
    AccessibleToggleButton toggle(leaf, nullptr, std::make_unique<FakeButton>());
    AccessibleCheckBox check(leaf, nullptr, std::make_unique<FakeButton>());

    EXPECT_EQ(std::get<String>(ask(plain, Attr::Role)), std::string_view(AccessibleRole::Button));
    EXPECT_TRUE(std::get<bool>(ask(plain, Attr::Value)));
    EXPECT_EQ(std::get<String>(ask(toggle, Attr::Role)), std::string_view(AccessibleRole::CheckBox));
    EXPECT_EQ(std::get<int>(ask(toggle, Attr::Value)), 1);
    EXPECT_EQ(std::get<String>(ask(check, Attr::Role)), std::string_view(AccessibleRole::Button));
    EXPECT_EQ(std::get<float>(ask(check, Attr::Value)), 1.0f);
    // An attribute without a value is answered with monostate, not with an empty string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ask(plain, Attr::Title)));

    const std::vector<String> names = check.attributeNames();
    // Guards the subtraction below, which would wrap around on a list with fewer than two names.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], std::string_view(Attr::Enabled));
    EXPECT_EQ(names.back(), std::string_view(Attr::Value));
    ASSERT_EQ(plain.actionNames().size(), 1u);
    auto fake = std::make_unique<FakeButton>();
    // Taken before the move, since the node owns the fake afterwards. The last check reads it
    // after detach(), so it counts on a detached node keeping its control until the node itself is
    // destroyed.
    FakeButton* pressed = fake.get();
    AccessibleButton clicked(leaf, nullptr, std::move(fake));
    clicked.performAction(String(AccessibleAction::Press));
    EXPECT_EQ(pressed->clicks, 1);
    clicked.detach();
    clicked.performAction(String(AccessibleAction::Press));
    EXPECT_EQ(pressed->clicks, 1);
}

TEST_F(AccessibleControls, ComboBoxesReportTheirSelectionAndAnnounceChoices)
{
    auto fake = std::make_unique<FakeCombo>();
    // Stays valid after the move below: moving the unique_ptr passes on ownership and leaves the
    // object where it is.
    FakeCombo& box = *fake;
    AccessibleComboBox node(leaf, nullptr, std::move(fake));
    std::vector<AccessibleNode*> changed;
    struct Listener : Trackable {
    } listener;
    // The notifications are not tied to one node, so the handler filters by kind and keeps the
    // sender, which is compared with this node later.
    AccessibilityServer::notifications().connect(&listener, [&](AccessibleNode* n, AccessibleNotification kind) {
        if (kind == AccessibleNotification::ValueChanged)
            changed.push_back(n);
    });

    // Having items is what enables the box. With items but no choice it is enabled and its value
    // is the kNoSelection text.
    EXPECT_FALSE(std::get<bool>(ask(node, Attr::Enabled)));
    box.items = {"Vocoder", "Talkbox", "Voice"};
    EXPECT_TRUE(std::get<bool>(ask(node, Attr::Enabled)));
    EXPECT_EQ(std::get<String>(ask(node, Attr::Value)), std::string_view(AccessibleComboBox::kNoSelection));
    box.selected = 1u;
    EXPECT_EQ(std::get<String>(ask(node, Attr::Value)), std::string_view("Talkbox"));
    EXPECT_EQ(std::get<String>(ask(node, Attr::Title)), std::string_view("Mode"));
    // The attribute exists and holds an empty list; std::get would throw if the node answered with
    // no value.
    EXPECT_TRUE(std::get<std::vector<AccessibleNode*>>(ask(node, Attr::Children)).empty());

    // The signal alone triggers the notification, as the selected index has not changed since the
    // last query.
    box.choice.emit();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], &node);
    node.performAction(String(AccessibleAction::ShowMenu));
    EXPECT_EQ(box.presses, 1);
}

TEST_F(AccessibleControls, PopupItemsSitOnTheirRowsAndChooseThenDismiss)
{
    // Declared before the node because the popup control keeps a reference to it, and locals are
    // destroyed in reverse order.
    FakeCombo box;
    box.items = {"One", "Two", "Three"};
    box.selected = 2u;
    auto* popup = new Leaf(frame.get(), nullptr, "Popup");
    popup->setRect(300, 400, 100, 60);
    auto control = std::make_unique<FakePopup>(box);
    FakePopup& list = *control;
    AccessibleComboBoxPopup node(popup, nullptr, std::move(control));

    EXPECT_TRUE(node.isIgnored());
    const std::vector<AccessibleNode*> items = node.children();
    ASSERT_EQ(items.size(), 3u);
    // The popup stands at (300, 400) and row 2 starts at (1, 35) inside it, which gives (301,
    // 435).
    EXPECT_EQ(std::get<Point>(ask(*items[2], Attr::Position)), Point(301, 435));
    EXPECT_EQ(std::get<Size>(ask(*items[2], Attr::Size)), Size(98, 17));
    EXPECT_EQ(std::get<String>(ask(*items[1], Attr::Title)), std::string_view("Two"));
    EXPECT_TRUE(std::get<bool>(ask(*items[2], Attr::Selected)));
    EXPECT_FALSE(std::get<bool>(ask(*items[0], Attr::Selected)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ask(*items[0], Attr::BoundParameter)));
    EXPECT_FALSE(items[0]->isIgnored());
    // In the popup this is (50, 20), inside row 1, which covers 18 to 34. The next point has x =
    // 0, left of the rows, and so hits the popup's own node even though that node is ignored.
    EXPECT_EQ(node.hitTest(Point(350, 420)), items[1]);
    EXPECT_EQ(node.hitTest(Point(300, 420)), &node);

    items[1]->performAction(String(AccessibleAction::Press));
    EXPECT_EQ(list.log, (std::vector<std::string>{"chosen 1", "dismiss"}));
    // Detaching the popup detaches its items as well. The item pointers can still be called, since
    // the popup node is alive, but they answer without a window or a title.
    node.detach();
    EXPECT_EQ(items[0]->uiwindow(), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ask(*items[0], Attr::Title)));
}

TEST_F(AccessibleControls, AListBoxValueIsItsSelectedRowsAndAPressSelectsThenClicks)
{
    // Kept for the whole test because unregistering takes the same pointer. A kind left registered
    // would go on making row nodes in later tests.
    auto kind = std::make_shared<RowKind>();
    registerAccessibleWindowKind(kind);
    auto* listWindow = new Window(frame.get(), nullptr, String("List"));
    auto* a = new Leaf(frame.get(), listWindow, "on");
    auto* b = new Leaf(frame.get(), listWindow, "off");
    auto* c = new Leaf(frame.get(), listWindow, "on");

    // (rows) -> how many nodes the value names: none is no value, one is that row, several a list.
    const std::vector<std::pair<std::vector<Window*>, std::size_t>> cases = {{{b}, 0}, {{a, b}, 1}, {{a, b, c}, 2}};
    // Rows a and c are named "on" and b "off", so {a, b} yields the node of a alone and {a, b, c}
    // yields a and c. Each count is held by a different type in the value.
    for (const auto& [rows, selected] : cases) {
        auto control = std::make_unique<FakeList>();
        control->rows = rows;
        AccessibleListBox node(listWindow, nullptr, std::move(control));
        const AccessibleValue value = ask(node, Attr::Value);
        if (selected == 0)
            EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
        else if (selected == 1)
            EXPECT_EQ(std::get<AccessibleNode*>(value)->uiwindow(), a);
        else
            EXPECT_EQ(std::get<std::vector<AccessibleNode*>>(value).size(), 2u);
    }

    auto control = std::make_unique<FakeList>();
    control->rows = {a, b, c};
    FakeList& list = *control;
    AccessibleListBox node(listWindow, nullptr, std::move(control));
    EXPECT_EQ(node.arrayAttributeCount(String(Attr::Children)), 3u);
    // Asks for up to five rows from index 1 and gets the two that exist, b and c: a range past the
    // end is shortened.
    const std::vector<AccessibleNode*> part = node.arrayAttributeValues(String(Attr::Children), 1, 5);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0]->uiwindow(), b);
    b->hide();
    EXPECT_EQ(node.arrayAttributeCount(String(Attr::VisibleChildren)), 2u);
    EXPECT_EQ(node.findNodeForWindow(c)->uiwindow(), c);

    // Row c is still index 2 although b is hidden, so indexes count all rows, not the visible
    // ones. A press selects and then clicks; giving a row the focus selects it without a click.
    node.findNodeForWindow(c)->performAction(String(AccessibleAction::Press));
    node.findNodeForWindow(a)->setAttributeValue(String(Attr::Focused), true);
    EXPECT_EQ(list.log, (std::vector<std::string>{"select 2", "click 2", "select 0"}));
    unregisterAccessibleWindowKind(kind.get());
}

TEST_F(AccessibleControls, APressThatChangesTheWindowTreeFinishesOnItsDetachedNode)
{
    // Pressing opens a window (as a combo box opens its list), which drops the tree the node sits in.
    struct Opener final : AccessibleButtonControl {
        explicit Opener(UI::Frame& frame)
            : frame(frame)
        {
        }
        bool isPressed() override { return false; }
        void click() override { opened = new Leaf(&frame, nullptr, "Opened"); }
        UI::Frame& frame;
        Window* opened = nullptr;
    };
    struct OpenerKind final : AccessibleWindowKind {
        std::unique_ptr<AccessibleNode> makeNode(Window& window, AccessibleNode* parent) override
        {
            // Matches the fixture's window by name, so the window opened by the press does not get
            // a button of this kind.
            if (window.getName() != std::string_view("Control"))
                return nullptr;
            auto opener = std::make_unique<Opener>(*window.getFrame());
            last = opener.get();
            return std::make_unique<AccessibleButton>(&window, parent, std::move(opener));
        }
        // Points to the control made most recently, which its button node owns.
        Opener* last = nullptr;
    };
    auto kind = std::make_shared<OpenerKind>();
    registerAccessibleWindowKind(kind);
    auto& server = dynamic_cast<AccessibilityServer&>(*frame->getAccessibilityRoot());
    AccessibleNode* button = server.getTopLevelNodes()[0];
    button->performAction(String(AccessibleAction::Press));
    // Read before the tree is asked for again: a new node for "Control" would set last to a new
    // Opener that has opened nothing.
    Window* opened = kind->last->opened;
    ASSERT_NE(opened, nullptr);
    // The node has lost its window and its attribute values but can still be called, which lets
    // performAction return normally. The test does not use this pointer after pump().
    EXPECT_EQ(button->uiwindow(), nullptr);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(button->attributeValue(String(Attr::Role))));
    EXPECT_EQ(server.getTopLevelNodes().size(), 2u);
    pump();
    EXPECT_EQ(server.getTopLevelNodes()[1]->uiwindow(), opened);
    unregisterAccessibleWindowKind(kind.get());
}
