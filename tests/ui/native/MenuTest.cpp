/*
 * Exercises popup menus, the menu bar's numbering and shortcuts on a headless window system. A
 * menu is run in two ways: popUp takes a scripted answer to a question listing the items, while
 * MenuSession draws real levels and blocks in run() until something is chosen or the menu is
 * dismissed. For the second way the tests queue their input first, as steps that the session's own
 * loop then carries out one per turn. Both ways report an item by its zero-based index, whereas
 * the ids used by the menu bar start at 1.
 */
#include "HeadlessEditor.h"
#include "ModalSteps.h"

#include "platform/RunLoop.h"
#include "ui/native/DrawnPopupMenu.h"
#include "ui/native/Menu.h"
#include "ui/native/modal/MenuSession.h"

#include <functional>

namespace {

using Platform::WindowEvent;
using UI::Native::DrawnPopupMenu;
using UI::Native::KeyEquivalent;
using UI::Native::MenuBarModel;
using UI::Native::MenuSession;

class PopupMenuTest : public NativeTest::HeadlessEditor {
protected:
    // Returns the signal that addItem hands out for the new item, so that a test can connect to it
    // in the same expression.
    static Signal<>* add(DrawnPopupMenu& menu, const char* text, std::shared_ptr<UI::Native::PopupMenu> sub = nullptr,
        int key = 0, unsigned modifiers = 0)
    {
        return menu.addItem(false, String(text), false, modifiers, key, std::move(sub), {}, {});
    }
    static void separator(DrawnPopupMenu& menu) { menu.addItem(true, String(), false, 0, 0, nullptr, {}, {}); }

    // Call this before run(), which does not return until the menu has ended; steps queued
    // afterwards would come too late to drive it.
    void during(std::vector<std::function<void()>> steps) { NativeTest::runStepsInTurns(std::move(steps)); }

    // Aims at the middle of the item's row, 10 in from its left edge. The row is looked up at the
    // moment of the call, so build the event inside a step, once that level is open.
    WindowEvent pointer(WindowEvent::Type type, const MenuSession& session, int level, unsigned item)
    {
        const UI::Rect row = session.itemRect(level, item);
        WindowEvent event;
        event.type = type;
        event.x = row.left + 10;
        event.y = row.top + row.height() / 2;
        event.button = type == WindowEvent::Type::Motion ? WindowEvent::NoButton : WindowEvent::LeftButton;
        return event;
    }
    // Dereferences the level's window without a check, so the level must be open.
    Platform::NativeWindow& windowOf(const MenuSession& session, int level)
    {
        return *session.levelWindow(level)->nativeWindow();
    }
};

TEST_F(PopupMenuTest, AmpersandsFollowTheItemAndTitleRules)
{
    struct Case {
        const char* given;
        const char* asItem;
        const char* renamed;
    };
    // In these cases the item form loses just its first ampersand and the renamed form loses them
    // all: "A&&B &C" becomes "A&B &C" in one and "AB C" in the other. The two spaces in "Save
    // Close" are those that stood around the removed pair.
    for (const Case& c : {Case{"Save && Close", "Save & Close", "Save  Close"}, Case{"&Open", "Open", "Open"},
             Case{"A&&B &C", "A&B &C", "AB C"}, Case{"&&&x", "&&x", "x"}}) {
        EXPECT_EQ(UI::Native::cleanItemText(String(c.given)), String(c.asItem)) << c.given;
        EXPECT_EQ(UI::Native::removeAllAmpersands(String(c.given)), String(c.renamed)) << c.given;
    }
}

TEST_F(PopupMenuTest, ScriptedChoiceRaisesTheItemAndReturnsItsIdMinusOne)
{
    DrawnPopupMenu menu;
    int raised = 0;
    add(menu, "One");
    add(menu, "Two");
    add(menu, "Three")->connect([&] { ++raised; });
    EXPECT_EQ(menu.items[2].id, 3u);

    Platform::ModalAnswer answer;
    answer.cancelled = false;
    // Choices count from 0, so 2 picks "Three", whose id is 3; popUp returns 2 as well.
    answer.choice = 2;
    system.scriptAnswer(answer);
    EXPECT_EQ(menu.popUp(nullptr, UI::Point(10, 10)), checked_value<unsigned>(2u));
    EXPECT_EQ(raised, 1);
    ASSERT_EQ(system.getAskedQuestions().size(), 1u);
    EXPECT_EQ(system.getAskedQuestions()[0].choices, (std::vector<std::string>{"One", "Two", "Three"}));

    // Unscripted, the question is cancelled at once.
    EXPECT_FALSE(menu.popUp(nullptr, UI::Point(10, 10)).IsValid());
    EXPECT_EQ(raised, 1);
}

TEST_F(PopupMenuTest, SubmenuChoiceMarksEveryMenuUpTheChain)
{
    DrawnPopupMenu root;
    auto sub = std::make_shared<DrawnPopupMenu>();
    add(root, "Plain");
    add(root, "More", sub);
    add(*sub, "Deep A");
    add(*sub, "Deep B", nullptr, 0, 0);
    // A disabled item is still listed in the question, so "Deep B" keeps its place as choice 2.
    sub->setItemEnabled(0, false);

    Platform::ModalAnswer answer;
    answer.cancelled = false;
    answer.choice = 1; // "More > Deep A": disabled, so nothing happens
    system.scriptAnswer(answer);
    EXPECT_FALSE(root.popUp(nullptr, UI::Point()).IsValid());
    answer.choice = 2;
    system.scriptAnswer(answer);
    // The flat list holds the leaves of the tree, with no entry for "More" itself. Choice 2 is
    // "Deep B", and each menu reports its own index on the way there: the root returns 1 for
    // "More", and the submenu records 1 for "Deep B".
    EXPECT_EQ(root.popUp(nullptr, UI::Point()), checked_value<unsigned>(1u));
    EXPECT_EQ(sub->chosen, checked_value<unsigned>(1u));
    EXPECT_EQ(
        system.getAskedQuestions()[0].choices, (std::vector<std::string>{"Plain", "More > Deep A", "More > Deep B"}));
}

TEST_F(PopupMenuTest, MenuBarNumbersItemsAcrossMenusAndInvokesById)
{
    MenuBarModel bar;
    auto first = std::make_shared<DrawnPopupMenu>();
    for (const char* text : {"a", "b", "c", "d", "e"})
        add(*first, text);
    bar.addMenu(String("&File"), first, true);
    auto second = std::make_shared<DrawnPopupMenu>();
    // This menu joins the bar while still empty, so the ids checked below show that items added
    // later are numbered too.
    bar.addMenu(String("&Edit"), second, true);
    auto sub = std::make_shared<DrawnPopupMenu>();
    add(*sub, "deep");
    int raised = 0;
    add(*second, "f")->connect([&] { ++raised; });
    separator(*second);
    add(*second, "g", sub);
    add(*second, "h");
    sub->items[0].signal->connect([&] { raised += 10; });

    EXPECT_EQ(bar.getTitles(), (std::vector<String>{String("File"), String("Edit")}));
    std::vector<unsigned> ids;
    for (const auto& item : second->items)
        ids.push_back(item.id);
    // Numbering runs on from the five items of the first menu and goes into a submenu before
    // passing to the next item: "f" is 6, "g" 7, "deep" 8, "h" 9. The separator gets 0 and uses up
    // no number.
    EXPECT_EQ(ids, (std::vector<unsigned>{6, 0, 7, 9}));
    EXPECT_EQ(sub->items[0].id, 8u);

    EXPECT_TRUE(bar.invoke(6));
    EXPECT_TRUE(bar.invoke(8));
    // The two handlers add different amounts, 1 for "f" and 10 for "deep", so 11 proves that both
    // ran exactly once.
    EXPECT_EQ(raised, 11);
    EXPECT_FALSE(bar.invoke(42));
    bool command = false;
    bar.addCommand(42)->connect([&] { command = true; });
    EXPECT_TRUE(bar.invoke(42));
    EXPECT_TRUE(command);

    // While a modal panel is up the bar's items wait; a popup's own items do not.
    {
        UI::Native::ModalPanelScope panel;
        EXPECT_FALSE(second->isItemSelectable(0));
        DrawnPopupMenu loose;
        add(loose, "free");
        EXPECT_TRUE(loose.isItemSelectable(0));
    }
    EXPECT_TRUE(second->isItemSelectable(0));

    // Choosing a menu-bar item goes through the bar, by id.
    raised = 0;
    // The argument is the item's index in its menu, not its id. Since the bar carries out the
    // choice, the menu's own chosen value stays unset.
    second->activate(0);
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(second->chosen.IsValid());
}

TEST_F(PopupMenuTest, ShortcutsKeepTheirSixteenBitCharacter)
{
    struct Case {
        int key;
        unsigned modifiers;
        char16_t character;
        unsigned mask;
        const char* label;
    };
    // The character is stored apart from its modifiers, so key 65 with shift is a lower-case 'a'
    // plus the shift mask. Function keys need the full sixteen bits: F5 is 0xF708, which would be
    // cut to 0x08, the Backspace character, if kept in one byte.
    for (const Case& c : {Case{46, 0x20, 127, KeyEquivalent::kCommandMask, "Ctrl+Delete"},
             Case{65, 0x30, u'a', KeyEquivalent::kShiftMask | KeyEquivalent::kCommandMask, "Shift+Ctrl+A"},
             Case{8, 0x00, 8, 0, "Backspace"}, Case{116, 0x20, 0xF708, KeyEquivalent::kCommandMask, "Ctrl+F5"},
             Case{123, 0x48, 0xF70F, KeyEquivalent::kControlMask | KeyEquivalent::kOptionMask, "Super+Alt+F12"}}) {
        const KeyEquivalent key = KeyEquivalent::fromInsertion(c.key, c.modifiers);
        ASSERT_EQ(key.characters.size(), 1u) << c.key;
        EXPECT_EQ(key.characters[0], c.character) << c.key;
        EXPECT_EQ(key.mask, c.mask) << c.key;
        EXPECT_EQ(key.label(), String(c.label)) << c.key;
    }
    // F5 lies four places after F1, and a match needs the modifier as well as the character.
    EXPECT_TRUE(
        KeyEquivalent::fromInsertion(116, 0x20).matches(Platform::KeyCharacter::F1 + 4, Platform::ModifierCommand));
    EXPECT_FALSE(KeyEquivalent::fromInsertion(116, 0x20).matches(Platform::KeyCharacter::F1 + 4, 0));
    EXPECT_TRUE(KeyEquivalent::fromInsertion(0, 0x20).characters.empty());

    DrawnPopupMenu menu;
    add(menu, "Cut");
    menu.setShortcut(0, false, true, false, true, 'X', String("Shift+Ctrl+X"));
    EXPECT_EQ(menu.getKeyEquivalent(0).label(), String("Shift+Ctrl+X"));
    menu.clearShortcut(0);
    EXPECT_TRUE(menu.getKeyEquivalent(0).characters.empty());
}

TEST_F(PopupMenuTest, DrawnMenuOpensSubmenusByHoverAndChoosesOnRelease)
{
    DrawnPopupMenu root;
    auto sub = std::make_shared<DrawnPopupMenu>();
    add(root, "Plain");
    separator(root);
    add(root, "More", sub);
    add(*sub, "Deep A");
    add(*sub, "Deep B");
    // Building the session opens nothing yet; the steps capture it by reference and run once run()
    // is turning the loop.
    MenuSession session(system, root, nullptr, UI::Point(300, 200));
    during({
        [&] { system.send(windowOf(session, 0), pointer(WindowEvent::Type::Motion, session, 0, 2)); },
        [&] {
            // The separator occupies index 1, which makes "More" item 2. The motion of the
            // previous step has opened its submenu as level 1.
            EXPECT_EQ(session.levelCount(), 2);
            EXPECT_EQ(session.hoveredItem(0), 2);
            // The submenu sits to the right of its parent, level with its row.
            EXPECT_EQ(session.levelRect(1).left, session.levelRect(0).right + 1);
            system.send(windowOf(session, 1), pointer(WindowEvent::Type::Motion, session, 1, 1));
            system.send(windowOf(session, 1), pointer(WindowEvent::Type::ButtonUp, session, 1, 1));
        },
    });
    const MenuSession::Result result = session.run();
    // The result names the menu that holds the chosen item, here the submenu and not the root,
    // with the index inside that menu.
    EXPECT_EQ(result.menu, sub.get());
    EXPECT_EQ(result.index, 1u);
    EXPECT_EQ(session.levelCount(), 0);
}

TEST_F(PopupMenuTest, DrawnMenuIgnoresDisabledItemsAndIsDismissedOutside)
{
    DrawnPopupMenu root;
    add(root, "Off");
    add(root, "On");
    root.setItemEnabled(0, false);
    {
        MenuSession session(system, root, nullptr, UI::Point(300, 200));
        // The release lands on the disabled row, and the next step runs a turn later, when a menu
        // that had accepted it would already have closed.
        during({
            [&] { system.send(windowOf(session, 0), pointer(WindowEvent::Type::ButtonUp, session, 0, 0)); },
            [&] {
                EXPECT_EQ(session.levelCount(), 1); // still open
                WindowEvent outside;
                outside.type = WindowEvent::Type::ButtonDown;
                outside.x = -40;
                outside.y = -40;
                outside.button = WindowEvent::LeftButton;
                system.send(windowOf(session, 0), outside);
            },
        });
        EXPECT_EQ(session.run().menu, nullptr);
    }
    {
        // The keyboard: Down skips the disabled item, Return chooses.
        MenuSession session(system, root, nullptr, UI::Point(300, 200));
        during({[&] {
            system.typeKey(windowOf(session, 0), Platform::KeyCharacter::Down);
            system.typeKey(windowOf(session, 0), Platform::KeyCharacter::Return);
        }});
        const MenuSession::Result result = session.run();
        EXPECT_EQ(result.menu, &root);
        EXPECT_EQ(result.index, 1u);
    }
}

TEST_F(PopupMenuTest, DrawnMenuEndsWhenItsViewGoes)
{
    DrawnPopupMenu root;
    add(root, "One");
    auto window = makeHostWindow("Owner");
    window->create(nullptr, parentView(), String("Owner"));
    void* view = window->getNativeView();
    ASSERT_NE(view, nullptr);
    MenuSession session(system, root, view, UI::Point(300, 200));
    // The owner is destroyed while the session's loop is running. The empty second step gives the
    // loop a further turn after that.
    during({[&] { window.reset(); }, [] {}});
    EXPECT_EQ(session.run().menu, nullptr);
}

} // namespace
