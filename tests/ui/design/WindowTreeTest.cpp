/*
 * Checks the designer's tree of windows: which windows it lists under its filters, how it marks
 * them, and how its selection and the session's follow each other. Tests first create windows
 * under the fixture's root, then call open(), which builds the tree tool in a separate host
 * window, and compare the visible node names with an expected depth-first list. Filters are driven
 * by committing text into the tool's named edit fields, while selection and removal go through the
 * aid, the session or the tree's own handlers. The tree is deleted before the host whose frame it
 * was built in.
 */
#include "DesignFixture.h"

#include "ui/design/WindowTree.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"
#include "ui/widgets/display/TreeList.h"
#include "ui/widgets/display/TreeNode.h"

using namespace DesignTest;
using UI::WindowTree;

namespace {

class WindowTreeTest : public DesignFixture {
protected:
    WindowTreeTest()
    {
        // Cleared before any tree is made, so that a stored preference cannot decide the mode a
        // test starts in.
        preferences.RemoveKey(WindowTree::kShowSelectionOnlyKey);
        aid = canvas->showDesignAid();
        aid->setLiveFrame(frame);
        host = UI::Native::createHostWindow(canvas.get(), String("Window Tree Host Window"), nullptr, &settings);
    }
    ~WindowTreeTest() override
    {
        // The test of the marks never calls open(), so this pointer may still be null, which
        // delete accepts.
        delete tree;
        host.reset();
    }
    // Kept out of the constructor so that a test can create its windows before the tree is built
    // over them.
    void open()
    {
        tree = dynamic_cast<WindowTree*>(UI::DesignAid::getTools().makeWindowTree(*host->getFrame(), *aid).release());
        ASSERT_NE(tree, nullptr);
        pump();
    }
    // Gives the names in display order; a node without a window shows as "?", so it fails a
    // comparison instead of being dereferenced.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        for (const auto& node : tree->getTreeList()->collectVisibleNodes())
            names.push_back(node->window ? node->window->getName().ToStdString() : "?");
        return names;
    }
    // Null when no child has this name or when that child is not a SimpleEdit.
    UI::SimpleEdit* edit(const char* name) const
    {
        return dynamic_cast<UI::SimpleEdit*>(tree->findChild(String(name)));
    }
    void commit(const char* editName, const char* text)
    {
        edit(editName)->setText(String(text));
        edit(editName)->textEnteredSignal().emit();
    }

    std::shared_ptr<UI::DesignAid> aid;
    std::unique_ptr<UI::Native::HostWindow> host;
    WindowTree* tree = nullptr;
};

TEST_F(WindowTreeTest, OneMarkPerWindowWithTheLayoutWinning)
{
    // Has a layout key and is hidden as well; the layout colour is the one expected, so the key is
    // considered ahead of the hidden state.
    Window* keyedHidden = new Window(frame, root, String("KeyedHidden"));
    keyedHidden->setLayoutKey(String("Panel"));
    keyedHidden->hide();
    // Built just like Made below and differing only in being disabled, so it shows the disabled
    // colour taking precedence over the created one.
    Window* madeDisabled = panel(root, "MadeDisabled", Rect(0, 9, 0, 9));
    madeDisabled->setEnabled(false);
    Window* made = panel(root, "Made", Rect(0, 9, 0, 9));
    Window* plain = new Window(frame, root, String("Plain"));
    using Mark = checked_value<std::uint32_t>;
    for (auto [window, mark] : {std::pair{keyedHidden, Mark(WindowTree::kLayoutColor, true)},
             {madeDisabled, Mark(WindowTree::kDisabledColor, true)}, {made, Mark(WindowTree::kCreatedColor, true)},
             {plain, Mark()}}) {
        const Mark got = WindowTree::markColor(*window);
        EXPECT_EQ(got.m_bValid, mark.m_bValid) << window->getName().ToStdString();
        // An invalid mark counts as 0 on both sides, so whatever its m_val holds cannot fail the
        // comparison.
        EXPECT_EQ(got.m_bValid ? got.m_val : 0u, mark.m_bValid ? mark.m_val : 0u) << window->getName().ToStdString();
    }
}

TEST_F(WindowTreeTest, ListsTheFrameDepthFirstAndFollowsTheSelectionBothWays)
{
    Window* a = new Window(frame, root, String("A"));
    Window* a1 = new Window(frame, a, String("A1"));
    Window* b = new Window(frame, root, String("B"));
    open();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Root", "A", "A1", "B"}));

    aid->setSelectedWindows({a1});
    EXPECT_EQ(tree->getTreeList()->findNode(a1)->selected, true);

    // Calls the handler with B's item directly, as the other direction of the link: the session
    // has to take B and let go of A1.
    tree->onTreeSelectionChanged({tree->itemOf(b).m_val});
    EXPECT_TRUE(session().isSelected(b));
    EXPECT_FALSE(session().isSelected(a1));

    // Both the aid's and the session's selection are emptied, so that selectNextWindow() has no
    // item to start from.
    aid->setSelectedWindows({});
    session().setSelectedWindows({});
    tree->selectNextWindow();
    EXPECT_TRUE(session().isSelected(root)) << "the first item when nothing was selected";

    // Signalled for A alone, yet the list falls from four names to two, because A1 sits below A.
    aid->windowRemoved.emit(a);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Root", "B"}));
    EXPECT_FALSE(tree->itemOf(a1).m_bValid) << "the children's items went too";
}

TEST_F(WindowTreeTest, SearchListsMatchesWithTheirLineageAndLineageModeClearsIt)
{
    Window* ok = new Window(frame, root, String("OKButton"));
    Window* play = new Window(frame, ok, String("PlayBtn"));
    new Window(frame, play, String("Icon"));
    new Window(frame, root, String("Other"));
    open();
    // The spaces are trimmed and the case folded, giving "btn". Only PlayBtn contains that:
    // OKButton is listed as its parent and Icon as its child, while Other drops out.
    commit("Search Edit", "  Btn ");
    EXPECT_EQ(tree->getTreeList()->getFilterText(), String("btn"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Root", "OKButton", "PlayBtn", "Icon"}));

    // Entering this mode empties and disables the search field and removes the filter. Leaving it
    // enables the field again but does not bring the old text back.
    tree->onShowSelectionOnlyChanged(true);
    EXPECT_FALSE(edit("Search Edit")->isEnabled());
    EXPECT_EQ(edit("Search Edit")->getText(), String(""));
    EXPECT_EQ(tree->getTreeList()->getFilterText(), String(""));
    tree->onShowSelectionOnlyChanged(false);
    EXPECT_TRUE(edit("Search Edit")->isEnabled());
    EXPECT_EQ(edit("Search Edit")->getText(), String(""));
}

TEST_F(WindowTreeTest, ThePropertyFilterKeepsWindowsWithTheProperty)
{
    Window* tagged = new Window(frame, root, String("Tagged"));
    tagged->AddProperty<int>(String("Tag"), String("Int"), 3);
    new Window(frame, root, String("Untagged"));
    open();
    commit("Property Edit", "Tag");
    EXPECT_EQ(tree->getTreeList()->getPropertyName(), String("Tag"));
    // Root is listed without having been given the property here, since it leads to Tagged.
    // Committing an empty name below lifts the filter.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Root", "Tagged"}));
    commit("Property Edit", "");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Root", "Tagged", "Untagged"}));
}

TEST_F(WindowTreeTest, FilterRowsOpenWholeWithEachFieldClearOfItsLabel)
{
    open();
    // Finds the last pixel column a window really uses. A text can run past its own rectangle, so
    // the larger of the two ends counts; right edges are inclusive, hence the - 1: a text 40 wide
    // starting at 10 ends at 49.
    auto right = [](Window* window) {
        const Rect r = window->getAbsoluteRect();
        if (auto* text = dynamic_cast<UI::Text*>(window); text && !text->getText().IsEmpty())
            return std::max(r.right, r.left + text->measureWidth(text->getText()) - 1);
        return r.right;
    };
    auto* valueBox = dynamic_cast<UI::CheckBox*>(tree->findChild(String("Filter Property Value CheckBox")));
    ASSERT_NE(valueBox, nullptr);
    // Each field starts past the text that names it.
    const std::pair<Window*, const char*> rows[] = {
        {tree->findChild(String("Search Label")), "Search Edit"},
        {tree->findChild(String("Property Label")), "Property Edit"},
        {valueBox->getLabel(), "Property Value Filter Edit"},
    };
    const int edge = tree->getAbsoluteRect().right;
    for (const auto& [label, field] : rows) {
        ASSERT_NE(label, nullptr) << field;
        // Strictly less, because both are columns in use: a label ending at 49 needs its field to
        // start at 50 or later.
        EXPECT_LT(right(label), edit(field)->getAbsoluteRect().left) << field;
        EXPECT_LE(edit(field)->getAbsoluteRect().right, edge) << field << " is cut at the window's edge";
    }
}

} // namespace
