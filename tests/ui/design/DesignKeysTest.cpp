/*
 * Drives the layout designer by its keyboard shortcuts. SetUp turns Caps Lock on, so keys sent
 * through the headless window system reach a live session, and the tests then read its selection,
 * its status text and the windows' rectangles. Some commands take two keys: the first opens a
 * pending prompt and the second answers it. Commands that ask for text take it from a modal
 * answer, which must be scripted before the key that asks.
 */
#include "DesignFixture.h"

#include "base/File.h"
#include "base/Path.h"
#include "support/TestHome.h"

#include <sys/stat.h>

using namespace DesignTest;
using UI::DesignSession;

namespace {

class DesignKeysTest : public DesignFixture {
protected:
    // Runs after the fixture's constructor, when the editor, its frame and the root window already
    // exist.
    void SetUp() override { setCapsLock(true); }

    Platform::ModalAnswer typed(const std::string& text)
    {
        Platform::ModalAnswer answer;
        answer.cancelled = false;
        answer.text = text;
        return answer;
    }
    // Returns the left edges in the order of the windows passed in, whatever order they have on
    // screen or in the selection.
    std::vector<int> lefts(const std::vector<Window*>& windows)
    {
        std::vector<int> out;
        for (const Window* w : windows)
            out.push_back(w->getAbsolutePosition().x);
        return out;
    }
};

} // namespace

TEST_F(DesignKeysTest, AlignPromptsAnswerWithOneKey)
{
    // An empty list of right edges means that the case does not check them. With Shift the largest
    // value is the target, so the widths 20, 30 and 40 all become 40.
    const struct {
        std::uint16_t first;
        std::uint32_t firstModifiers;
        std::uint16_t answer;
        const char* message;
        std::vector<int> rights;
        std::vector<int> widths;
    } cases[] = {
        // Frame right edges 50, 80 and 65: the minimum takes all of them to 50.
        {'a', 0, 'r', "Aligned right", {50, 50, 50}, {20, 30, 40}},
        {'a', Platform::ModifierShift, 'w', "Matched widths", {}, {40, 40, 40}},
        {'a', 0, 'q', "Unknown key", {}, {20, 30, 40}},
    };
    for (const auto& c : cases) {
        std::vector<Window*> windows = {panel(root, "A", Rect(31, 50, 10, 19)), panel(root, "B", Rect(51, 80, 30, 39)),
            panel(root, "C", Rect(26, 65, 50, 59))};
        session().setSelectedWindows(windows);
        key(c.first, c.firstModifiers);
        EXPECT_TRUE(session().getPendingPrompt().IsValid());
        key(c.answer);
        // Holds for the unknown key as well: a wrong answer closes the prompt and leaves the
        // windows as they were.
        EXPECT_FALSE(session().getPendingPrompt().IsValid()) << c.message;
        EXPECT_EQ(session().getStatusText(), c.message);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (!c.rights.empty()) {
                EXPECT_EQ(windows[i]->getAbsoluteRect().right, c.rights[i]) << c.message << " " << i;
            }
            EXPECT_EQ(windows[i]->getWidth(), c.widths[i]) << c.message << " " << i;
        }
        // The next round creates windows with the same names under the same root, so these have to
        // go first.
        for (Window* w : windows)
            delete w;
    }
}

TEST_F(DesignKeysTest, PromptsNeedTwoWindows)
{
    Window* only = panel(root, "Only", Rect(10, 19, 10, 19));
    session().setSelectedWindows({only});
    // Called directly, not by key, so that the message can still be read from the status text.
    session().beginAlign(false);
    EXPECT_EQ(session().getStatusText(), "Select two or more windows to align them");
    EXPECT_FALSE(session().getPendingPrompt().IsValid());
    // From the keyboard the status line is recomposed at once, so the summary replaces the message.
    key('s');
    EXPECT_FALSE(session().getPendingPrompt().IsValid());
    // The summary gives name, left, top and size; edges 10 to 19 are inclusive and make 10 pixels.
    EXPECT_EQ(session().getStatusText(), "Only [10,10 10x10]");
}

TEST_F(DesignKeysTest, SpacingEvenlyAndByATypedValue)
{
    Window* a = panel(root, "A", Rect(0, 9, 0, 9));
    Window* b = panel(root, "B", Rect(20, 29, 0, 9));
    // Selected right to left, yet A stays put and B moves: spacing follows the positions, not the
    // order of selection.
    session().setSelectedWindows({b, a});
    key('s');
    key('h');
    // Gap (29 - 0 - 20) / 1 = 9.
    EXPECT_EQ(lefts({a, b}), (std::vector<int>{0, 19}));
    EXPECT_EQ(session().getStatusText(), "Spaced windows evenly horizontally");

    Window* c = panel(root, "C", Rect(60, 69, 0, 9));
    b->setRect(Rect(30, 39, 0, 9));
    session().setSelectedWindows({a, b, c});
    system.scriptAnswer(typed("abc"));
    key('s');
    key('x');
    EXPECT_EQ(lefts({a, b, c}), (std::vector<int>{0, 30, 60})) << "not a number: nothing moves";
    EXPECT_FALSE(session().getPendingPrompt().IsValid());

    system.scriptAnswer(typed("4"));
    key('s');
    key('x');
    // Each window is 10 wide and the gap is 4, so the lefts step by 14 from the first window,
    // which does not move.
    EXPECT_EQ(lefts({a, b, c}), (std::vector<int>{0, 14, 28}));
    EXPECT_EQ(session().getStatusText(), "Spaced windows horizontally by 4 pixels");
}

TEST_F(DesignKeysTest, ReparentingTakesOnlyDynamicWindowsAndNamesThem)
{
    // Built with new and not by the window factory, so the designer does not count it as dynamic
    // and refuses to reparent it.
    Window* made = new Window(frame, root, String("Made In Code"));
    made->setRect(Rect(0, 9, 0, 9));
    session().setSelectedWindows({made});
    key('r');
    EXPECT_EQ(session().getStatusText(), "Select one or more dynamically created windows to allow reparenting");

    Window* host = panel(root, "Host", Rect(100, 199, 100, 199));
    Window* x = panel(root, "X", Rect(150, 159, 150, 159));
    Window* y = panel(root, "Y", Rect(10, 19, 10, 19));
    session().setSelectedWindows({x, y});
    key('r');
    EXPECT_EQ(session().getStatusText(), "Select a window to use as the new parent of X and Y");
    // The point is inside Host, which covers 100 to 199, and clear of X at 150, so Host is the
    // window picked.
    click(105, 105);
    EXPECT_EQ(x->getParent(), host);
    EXPECT_EQ(y->getParent(), host);
    EXPECT_EQ(session().getStatusText(), "Host [100,100 100x100]");
    // X keeps its numbers as coordinates in the new parent. A left of 150 does not fit a width of
    // 100, so it is held at 100 - 10 = 90.
    EXPECT_EQ(x->getRect(), Rect(90, 99, 90, 99)) << "clamped into the new parent";

    std::vector<Window*> three = {x, y, host};
    EXPECT_EQ(DesignSession::joinWindowNames(three), "X, Y, and Host");
}

TEST_F(DesignKeysTest, SearchMatchesLettersInOrderIgnoringSpacesAndCase)
{
    panel(root, "Volume Knob", Rect(0, 9, 0, 9));
    Window* button = panel(root, "OK Button", Rect(20, 29, 0, 9));
    // The space is dropped and the letters o, k, b, t are found in that order in "OK Button".
    // "Volume Knob" has o, k and b but no t.
    system.scriptAnswer(typed("ok bt"));
    key('f');
    EXPECT_EQ(session().getSelection(), std::vector<Window*>{button});
    EXPECT_EQ(session().getSearchText(), "okbt");
}

TEST_F(DesignKeysTest, WindowTreeDumpListsEachWindowAfterItsParentTopmostFirst)
{
    panel(root, "A", Rect(0, 9, 0, 9));
    panel(root, "B", Rect(20, 29, 0, 9));
    const auto flat = session().flattenWindowTree();
    std::size_t at = 0;
    // Other top-level windows may come before Root, so its index is looked up and the expected
    // line numbers start from it.
    while (at < flat.size() && flat[at].first != root)
        ++at;
    ASSERT_LT(at, flat.size());
    // A line holds the index, one tab more than the depth and the name. B was created last and
    // lies on top, so it precedes A.
    const std::string want
        = std::to_string(at) + "\tRoot\n" + std::to_string(at + 1) + "\t\tB\n" + std::to_string(at + 2) + "\t\tA\n";
    EXPECT_NE(session().windowTreeText().ToStdString().find(want), std::string::npos)
        << session().windowTreeText().ToStdString();
    key('j');
    EXPECT_EQ(session().getStatusText(), "Window tree dumped to debug console");
}

TEST_F(DesignKeysTest, FirstSeenToggleSwapsBetweenOriginalAndCurrentGeometry)
{
    Window* box = panel(root, "Box", Rect(10, 29, 10, 29));
    click(15, 15);
    key(Platform::KeyCharacter::Right, Platform::ModifierShift);
    // Recorded and not computed, so the test does not depend on how far Shift and an arrow key
    // move a window.
    const Rect moved = box->getRect();
    key('b');
    EXPECT_EQ(box->getRect(), Rect(10, 29, 10, 29));
    key('b');
    EXPECT_EQ(box->getRect(), moved);
    key('b');
    // The third toggle has put the box back at its original place, and this nudge starts from
    // there. The next toggle therefore returns to the original, not to the moved rectangle stored
    // earlier.
    key(Platform::KeyCharacter::Down);
    key('b');
    EXPECT_EQ(box->getRect(), Rect(10, 29, 10, 29)) << "a nudge in between forgets the toggled state";
}

TEST_F(DesignKeysTest, LayoutsSaveIntoTheOverrideFolderAndNeverOutsideIt)
{
    key('s', Platform::ModifierShift);
    EXPECT_EQ(session().getStatusText(), "SaveLayout failed - frame has no layout key");

    const std::string overrideFolder = home.root() + "override/";
    // Made one level at a time, because mkdir does not create missing parents.
    ASSERT_EQ(mkdir(overrideFolder.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((overrideFolder + "UI").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((overrideFolder + "UI/Layout").c_str(), 0755), 0);
    Util::Resources::Instance().SetOverrideFolder({String(overrideFolder), true});

    Window* panelWindow = panel(root, "Panel", Rect(10, 59, 10, 39));
    // Seen from UI/Layout, two steps up end in the override folder itself. The checks below look
    // for the file there and one level higher.
    root->setLayoutKey(String("../../Escaped"));
    session().setSelectedWindows({panelWindow});
    key('s', Platform::ModifierShift);
    EXPECT_EQ(session().getStatusText(), "SaveLayout failed");
    EXPECT_FALSE(Util::File::Exists(String(overrideFolder + "Escaped.layout")));
    EXPECT_FALSE(Util::File::Exists(String(home.root() + "Escaped.layout")));

    root->setLayoutKey(String("Layout_Test"));
    key('s', Platform::ModifierShift);
    EXPECT_EQ(session().getStatusText(), "Saved layout to Layout_Test.layout");
    EXPECT_TRUE(Util::File::Exists(String(overrideFolder + "UI/Layout/Layout_Test.layout")));

    // Moved after saving, so that the old rectangle can come back only from the file.
    panelWindow->setRect(Rect(70, 119, 70, 99));
    key('l', Platform::ModifierCommand);
    EXPECT_EQ(session().getStatusText(), "Loaded layout from Layout_Test.layout");
    EXPECT_TRUE(session().getSelection().empty()) << "the selected window went with the reload";
    EXPECT_TRUE(canvas->getDesignAid()->getSelectedWindows().empty());
    // Loading replaces the window, so panelWindow no longer points to a live object and the new
    // one is found by name.
    Window* reloaded = root->findChild(String("Panel"));
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->getRect(), Rect(10, 59, 10, 39));
}

TEST_F(DesignKeysTest, WalkingKeysMoveThroughTheTree)
{
    Window* a = panel(root, "A", Rect(0, 9, 0, 9));
    Window* b = panel(root, "B", Rect(20, 29, 0, 9));
    Window* inner = panel(b, "Inner", Rect(1, 5, 1, 5));
    const struct {
        std::uint16_t key;
        std::uint32_t modifiers;
        Window* selected;
    } steps[] = {
        {'c', 0, root}, // the first top-level window that is not the designer's own
        {'c', 0, a},
        {'n', 0, b},
        {'n', 0, a},
        {Platform::KeyCharacter::Tab, Platform::ModifierShift, b},
        {'c', 0, inner},
        {'p', 0, b},
        {'p', 0, root},
    };
    // A step starts from the selection left by the one before, so the order of the table matters.
    // The second n and Shift+Tab show that walking the siblings wraps around at both ends.
    for (const auto& step : steps) {
        key(step.key, step.modifiers);
        // Stops the test on an empty selection, before front() is called on it.
        ASSERT_EQ(session().getSelection().size(), 1u);
        EXPECT_EQ(session().getSelection().front(), step.selected) << step.selected->getName().c_str();
    }
    key('d', Platform::ModifierCommand);
    EXPECT_TRUE(session().getSelection().empty());
}
