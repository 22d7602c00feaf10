/*
 * Checks the tree list: adding and removing items, expanding, selecting, filtering and drawing.
 * Items are addressed by the ids addItem returns and hang below a parent named by its window, so a
 * parent has to be listed before its children. The fixture records each selection the tree
 * reports, and the tests compare that record, the texts of the visible rows and the row positions
 * with what they expect. Clicks mostly go straight to a row's mouseDown, and one goes through the
 * frame. The last test only writes pictures to look at.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "ui/core/PropertyTypes.h"
#include "ui/widgets/ScrollView.h"
#include "ui/widgets/display/TreeList.h"
#include "ui/widgets/display/TreeListItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UI::Frame;
using UI::Point;
using UI::Rect;
using UI::TreeList;
using UI::Window;

/// Notes dotted lines as (vertical, at, from, to).
class DottedRecorder final : public UI::MemoryDrawContext {
public:
    DottedRecorder()
        : MemoryDrawContext(String("dotted Memory DrawContext"))
    {
    }
    // Records the call and draws nothing; colour and alpha are dropped because only the geometry
    // is compared.
    void drawDottedLine(bool vertical, int at, int from, int to, std::uint32_t, std::uint8_t) override
    {
        lines.push_back({vertical, at, from, to});
    }
    struct Dotted {
        // For a vertical line, at is its x and from and to are y positions; for a horizontal one
        // it is the other way round.
        bool vertical;
        int at, from, to;
        // Lets whole vectors of lines be compared, which makes the order of drawing part of the
        // expectation.
        bool operator==(const Dotted&) const = default;
    };
    std::vector<Dotted> lines;
};

class TreeListTest : public WidgetTest::WidgetHost {
protected:
    TreeListTest()
    {
        tree = new TreeList(frame.get(), nullptr, String("Window Tree"));
        tree->setRect(0, 0, 240, 200);
        // Each report is appended as a complete selection, so heard holds the history of
        // selections and not just the latest one.
        tree->selectionChangedSignal().connect(
            tree, [this](const std::vector<unsigned>& ids) { heard.push_back(ids); });
    }
    /// A window to stand for, with a "Font" property of its own when asked.
    Window* windowNamed(const char* name, bool withProperty = false)
    {
        auto* window = new Window(frame.get(), nullptr, String(name));
        // The window is only a key for its item and a holder of properties, so it need not show in
        // the frame.
        window->hide();
        if (withProperty)
            window->AddProperty<int>(String("Corner"), UI::PropertyType::kInt, 3);
        return window;
    }
    // Lists the rows from top to bottom as left by collapsing and filtering, not everything the
    // tree holds.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> texts;
        for (const auto& node : tree->collectVisibleNodes())
            texts.emplace_back(node->text.c_str());
        return texts;
    }
    // The id has to be in the tree: findItem returns null for an unknown one, and the result is
    // used unchecked here and in the click helpers.
    std::shared_ptr<UI::TreeNode> node(unsigned id) const { return tree->findItem(id)->getNode(); }
    // The point is in the row's own coordinates: 200 is well to the right of the expander and 9 is
    // half the row height of 18.
    void clickRow(unsigned id, std::uint32_t flags = 0) { tree->findItem(id)->mouseDown(Point(200, 9), flags); }
    void clickExpander(unsigned id)
    {
        UI::TreeListItem* row = tree->findItem(id);
        const Rect box = row->getExpanderRect();
        row->mouseDown(Point(box.left + 4, box.top + 4), 0);
    }
    using Texts = std::vector<std::string>;

    TreeList* tree = nullptr;
    std::vector<std::vector<unsigned>> heard;
};

TEST_F(TreeListTest, NewItemsStartCollapsedAndTheirExpanderShowsTheChildren)
{
    Window* panel = windowNamed("Panel");
    // The second argument marks a leaf, the third is the parent's window and the fourth the window
    // the item stands for. Ids count up from 1, so the two children below get 2 and 3.
    const unsigned panelId = tree->addItem(String("Panel"), false, nullptr, panel).Value();
    EXPECT_EQ(panelId, 1u);
    tree->addItem(String("Gain"), false, panel, windowNamed("Gain"));
    tree->addItem(String("Pan"), true, panel, nullptr);
    EXPECT_EQ(shown(), (Texts{"Panel"}));
    EXPECT_EQ(tree->findItem(panelId)->getName(), String("Tree List Item 'Panel' (ID 1)"));
    clickExpander(panelId);
    EXPECT_EQ(shown(), (Texts{"Panel", "Gain", "Pan"}));
    // Third visible row, with two rows of 18 pixels above it.
    EXPECT_EQ(tree->findItem(3)->getRect().top, 36);
    EXPECT_TRUE(heard.empty()) << "the expander selects nothing";

    // A parent window that no item stands for gives an invalid result and adds nothing, as the
    // node count of 4 below confirms.
    EXPECT_FALSE(tree->addItem(String("Orphan"), true, windowNamed("Unknown"), nullptr).IsValid());
    // A window listed again is found at its newer item; the older one stays in the tree.
    const unsigned again = tree->addItem(String("Panel again"), true, nullptr, panel).Value();
    EXPECT_EQ(tree->findNode(panel)->id, again);
    EXPECT_EQ(tree->collectNodes().size(), 4u);

    tree->clear();
    EXPECT_TRUE(tree->collectNodes().empty());
    // Clearing does not restart the ids, so an id from before cannot come to mean a new item.
    EXPECT_EQ(tree->addItem(String("Fresh"), true, nullptr, nullptr), checked_value<unsigned>(again + 1));
}

TEST_F(TreeListTest, ClicksSelectToggleAndAddAndReportTheSelectionInOrder)
{
    for (const char* text : {"A", "B", "C", "D"})
        tree->addItem(String(text), true, nullptr, nullptr);
    clickRow(2);
    // Shift adds just the clicked row and not the range up to it: after 2 and then 4, row 3 stays
    // unselected. The command flag takes a selected row out again, and a plain click replaces the
    // whole selection.
    clickRow(4, Frame::ShiftFlag);
    clickRow(1, Frame::ShiftFlag);
    clickRow(4, Frame::CommandFlag);
    clickRow(3);
    // The ids are reported in tree order, not click order: pressing 2, 4 and 1 gives {1, 2, 4}.
    EXPECT_EQ(heard, (std::vector<std::vector<unsigned>>{{2}, {2, 4}, {1, 2, 4}, {1, 2}, {3}}));
    // A leaf's expander is only a small grey box: pressing it is pressing the row.
    clickExpander(1);
    EXPECT_EQ(heard.back(), (std::vector<unsigned>{1}));
    // Through the frame as well.
    const Rect row = tree->findItem(4)->getAbsoluteRect();
    click(Point(row.left + 100, row.top + 5));
    EXPECT_EQ(heard.back(), (std::vector<unsigned>{4}));
}

TEST_F(TreeListTest, SelectNextAndPreviousMoveOneShownRowAndStopAtTheEnds)
{
    for (const char* text : {"A", "B", "C"})
        tree->addItem(String(text), true, nullptr, nullptr);
    const auto selected = [&] {
        std::vector<unsigned> ids;
        for (const auto& n : tree->collectNodes())
            if (n->selected)
                ids.push_back(n->id);
        return ids;
    };
    // With nothing selected, moving forward starts at the first row; moving back, tried at the end
    // of the test, starts at the last.
    tree->selectNext();
    EXPECT_EQ(selected(), (std::vector<unsigned>{1}));
    tree->selectNext();
    tree->selectNext();
    EXPECT_EQ(selected(), (std::vector<unsigned>{3}));
    tree->selectNext();
    EXPECT_EQ(selected(), (std::vector<unsigned>{3}));
    tree->selectPrevious();
    EXPECT_EQ(selected(), (std::vector<unsigned>{2}));
    tree->setSelectedIDs({});
    tree->selectPrevious();
    EXPECT_EQ(selected(), (std::vector<unsigned>{3}));
    EXPECT_EQ(heard.back(), (std::vector<unsigned>{3}));
}

TEST_F(TreeListTest, FiltersShowMatchesWithTheirLineageAndHighlightTheMatch)
{
    Window* editor = windowNamed("Editor");
    Window* knob = windowNamed("Gain Knob", true);
    Window* readout = windowNamed("Readout");
    tree->addItem(String("Editor"), false, nullptr, editor);
    tree->addItem(String("Output"), false, nullptr, nullptr);
    const unsigned knobId = tree->addItem(String("Gain Knob"), false, editor, knob).Value();
    tree->addItem(String("Readout"), false, knob, readout);
    tree->addItem(String("Label"), false, editor, windowNamed("Label"));
    tree->setSelectedIDs({});
    // Everything is expanded so that a row missing from the lists below was hidden by a filter and
    // not by a collapsed parent.
    for (const auto& n : tree->collectNodes())
        n->collapsed = false;

    tree->setFilterText(String("  KNOB "));
    // The filter text is stored trimmed and in lower case.
    EXPECT_EQ(tree->getFilterText(), String("knob"));
    // The matching item brings its ancestor Editor and its child Readout along, while Output and
    // Label disappear.
    EXPECT_EQ(shown(), (Texts{"Editor", "Gain Knob", "Readout"}));
    drawWindow(*tree->findItem(knobId));
    const auto fills = host->context.of("fill");
    ASSERT_FALSE(fills.empty());
    // The highlight is taken to be the last fill recorded while the row is drawn.
    const auto& highlight = fills.back();
    EXPECT_EQ(highlight.colour, 0xFFFFFF00u);
    UI::Font* font = canvas->getFont({});
    // This item sits on the second level, where the text begins 16 * 2 + 10 = 42 pixels into the
    // row.
    const int textX = tree->findItem(knobId)->getAbsolutePosition().x + 16 * 2 + 10;
    // From the text up to the match's first letter, less that letter: where the match starts when drawn.
    const int start = textX + font->getTextWidth(String("Gain K"), 1.0f) - font->getTextWidth(String("K"), 1.0f);
    EXPECT_EQ(highlight.rect.left, start - 1);
    // Measured on "Knob" as the row spells it, not on the lower-case filter text.
    EXPECT_EQ(highlight.rect.right, start + font->getTextWidth(String("Knob"), 1.0f));

    tree->setFilterText(String());
    tree->showSelectedOnly = true;
    tree->setSelectedIDs({knobId});
    EXPECT_EQ(shown(), (Texts{"Editor", "Gain Knob", "Readout"}));
    // Switched off again so that the property filter below is tested by itself.
    tree->showSelectedOnly = false;

    // The property filters: only windows with the property, expanded to reach them; then its value.
    for (const auto& n : tree->collectNodes())
        n->collapsed = true;
    tree->setSecondaryFilter(String("Corner"));
    EXPECT_EQ(shown(), (Texts{"Editor", "Gain Knob"}));
    // Editor was collapsed a moment ago; the filter has opened it so that the match below it can
    // be seen.
    EXPECT_FALSE(node(1)->collapsed);
    EXPECT_EQ(node(knobId)->getPropertyText(), checked_value<String>(String("3")));
    // Now the value has to match too: the property's text is "3", so "4" leaves no rows and "3"
    // brings them back.
    tree->setFilterOptions(true, String("4"));
    EXPECT_TRUE(shown().empty());
    tree->setFilterOptions(true, String("3"));
    EXPECT_EQ(shown(), (Texts{"Editor", "Gain Knob"}));
}

TEST_F(TreeListTest, ConnectorLinesJoinEachParentToItsChildren)
{
    Window* a = windowNamed("A");
    tree->addItem(String("A"), false, nullptr, a);
    tree->addItem(String("B"), false, a, nullptr);
    tree->addItem(String("C"), false, a, nullptr);
    tree->addItem(String("D"), false, nullptr, nullptr);
    node(1)->collapsed = false;
    // The flag was changed on the node directly, so the rows have to be laid out again before the
    // lines are drawn.
    tree->relayout();
    DottedRecorder context;
    context.resize(UI::Size(240, 200), 1.0f);
    tree->getLineOverlay()->draw(context);
    using D = DottedRecorder::Dotted;
    // Rows are 18 high, so their middles lie at 9, 27 and 45. The children B and C each get a
    // horizontal line from x 16 to 32 at 27 and 45, and one vertical line at x 16 runs from the
    // parent's middle at 9 to the last child's at 45. The top-level D gets none.
    EXPECT_EQ(context.lines, (std::vector<D>{{false, 27, 16, 32}, {false, 45, 16, 32}, {true, 16, 9, 45}}));
}

// Removal walks the item's own children: items without a window, and windows listed twice, neither leave
// rows behind nor take another item with them.
TEST_F(TreeListTest, RemovingAnItemTakesItsWholeSubtreeAndNothingElse)
{
    Window* panel = windowNamed("Panel");
    Window* shared = windowNamed("Shared");
    const unsigned panelId = tree->addItem(String("Panel"), false, nullptr, panel).Value();
    const unsigned anonymous = tree->addItem(String("No window"), false, panel, nullptr).Value();
    const unsigned first = tree->addItem(String("Shared once"), false, panel, shared).Value();
    // Listing the same window again makes this newer item the one findNode returns, so removing
    // the older one must not disturb that.
    const unsigned elsewhere = tree->addItem(String("Shared twice"), false, nullptr, shared).Value();
    const unsigned after = tree->addItem(String("After"), true, nullptr, nullptr).Value();
    EXPECT_EQ(shown(), (Texts{"Panel", "Shared twice", "After"}));
    const std::size_t entries = tree->getScrollView()->getEntryCount();

    tree->removeItem(panelId);
    for (const unsigned id : {panelId, anonymous, first})
        EXPECT_EQ(tree->findItem(id), nullptr) << id;
    ASSERT_NE(tree->findItem(elsewhere), nullptr);
    EXPECT_EQ(tree->findNode(shared)->id, elsewhere) << "the key still belongs to the newer item";
    EXPECT_EQ(tree->findNode(panel), nullptr);
    // Three items go but the scroll view loses one entry: the children under the collapsed panel
    // did not count there.
    EXPECT_EQ(tree->getScrollView()->getEntryCount(), entries - 1);
    EXPECT_EQ(tree->findItem(elsewhere)->getRect().top, 0) << "the rows below move up";
    EXPECT_EQ(tree->findItem(after)->getRect().top, 18);
    EXPECT_EQ(shown(), (Texts{"Shared twice", "After"}));
    // Removing an id that does not exist has to return without harm.
    tree->removeItem(999);
}

TEST_F(TreeListTest, SheetOfATreeWithSelectionAndFilter)
{
    tree->SetValue<unsigned>(String("Color"), 0xFF202020u);
    Window* editor = windowNamed("Editor");
    Window* knob = windowNamed("Gain Knob", true);
    tree->addItem(String("Editor"), false, nullptr, editor);
    tree->addItem(String("Gain Knob"), false, editor, knob);
    tree->addItem(String("Readout"), false, knob, nullptr);
    tree->addItem(String("Pan Knob"), false, editor, nullptr);
    tree->addItem(String("Meters"), false, nullptr, nullptr);
    for (const auto& n : tree->collectNodes()) {
        n->collapsed = false;
        // A node may have no row item, hence the check. Rows carry their own colour, so setting
        // the tree's alone would not reach them.
        if (n->item)
            n->item->SetValue<unsigned>(String("Color"), 0xFF202020u);
    }
    tree->setSelectedIDs({4});
    // Filters, clears and filters again, so that the picture shows the state after a changed
    // filter and not just a first one.
    tree->setFilterText(String("knob"));
    tree->setFilterText(String());
    tree->setFilterText(String("kno"));
    for (const float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("tree sheet"));
        context.resize(UI::Size(240, 110), scale);
        // Rect takes left, right, top and bottom with the last pixel included, so 0 to 239 and 0
        // to 109 cover the 240 by 110 context.
        context.drawRect(Rect(0, 239, 0, 109), 1, 0xFFE8E8E8u, 255);
        UI::Window::paintWindow(context, tree);
        // Yields one picture for each scale, tree-list-1 and tree-list-2.
        WidgetTest::savePicture(*context.copyToBitmap(), "tree-list-" + std::to_string(int(scale)));
    }
}

} // namespace
