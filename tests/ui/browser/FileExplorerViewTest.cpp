/*
 * Drives the explorer view inside a frame with synthetic mouse and key input and checks both its
 * rows and the files on disk. Tests lay out their files before open(), which ends in a rescan.
 * Renames, deletes and replacements raise modal requests, so their answers are queued with
 * answerEdit and answerQuestion before the call that needs them, and the requests can be read back
 * afterwards. Mouse points are computed from row indexes at 19 pixels a row. The last tests reach
 * the same rows through accessibility nodes.
 */
#include "BrowserFixture.h"

#include "ui/browser/FileExplorerView.h"
#include "ui/core/VirtualKey.h"
#include "ui/native/accessibility/AccessibleFileExplorer.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"
#include "ui/widgets/controls/ScrollBar.h"

#include "ui/core/HostWindow.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using BrowserTest::BrowserFixture;

// A file that can't be opened reads as an empty string, so a missing file and an empty one look
// alike here.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A plain explorer, 200 x 100 pixels, over a folder of the redirected home.
class ExplorerView : public BrowserFixture {
protected:
    ExplorerView() { fs::create_directories(root); }

    UI::FileExplorerView& open(bool withSpecialEntry = false)
    {
        view = new UI::FileExplorerView(frame.get(), nullptr, String("Explorer"), nullptr, String(), String(), nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, false);
        if (withSpecialEntry)
            view->addSpecialEntry(String("<Default>"), nullptr, nullptr);
        // The scrolling and paging tests compute with the height of 100 pixels: five whole rows of
        // 19 and part of a sixth.
        view->setRect(0, 0, 200, 100);
        view->editable = true;
        view->rescan(String(root));
        return *view;
    }
    void put(const std::string& relative, const std::string& bytes = "x")
    {
        ASSERT_TRUE(TestSupport::writeFile(root + "/" + relative, bytes));
    }
    String path(const std::string& relative) const { return String(root + "/" + relative); }
    // A missing path is recorded as a failure and then treated as row 0, so the test goes on
    // against the first row.
    unsigned row(const std::string& relative) const
    {
        const checked_value<unsigned> found = view->findRow(path(relative));
        EXPECT_TRUE(found.IsValid()) << relative;
        return found.ValueOr(0u);
    }
    // A trashed item is two files, the moved one under files and its record under info, and both
    // have to be there.
    bool trashed(const std::string& name) const
    {
        return fs::exists(home.dataFolder() + "Trash/files/" + name)
            && fs::exists(home.dataFolder() + "Trash/info/" + name + ".trashinfo");
    }

    std::string root = presetFolder() + "/Explorer";
    UI::FileExplorerView* view = nullptr; // a top-level window of the frame, which deletes it
};

TEST_F(ExplorerView, RenamingOntoAnyExistingItemAsksFirst)
{
    // The rows show only what the list holds, so the file system is what tells.
    put("Take.xml", "take");
    put("Other.xml", "other");
    fs::create_directories(root + "/A");
    fs::create_directories(root + "/B/inside");
    open();

    // The name is typed without an extension, and the rename keeps .xml, so Other collides with
    // Other.xml.
    answerEdit("Other");
    answerQuestion(false);
    EXPECT_EQ(view->renameRow(row("Take.xml"), false), path("Take.xml")) << "asked even when told not to ask";
    EXPECT_EQ(contents(root + "/Other.xml"), "other");

    answerEdit("B");
    answerQuestion(false);
    EXPECT_EQ(view->renameRow(row("A"), false), path("A"));
    EXPECT_TRUE(fs::exists(root + "/B/inside"));
    // The inline edits were modal requests too, but askedTitles leaves them out, so two titles are
    // expected rather than four.
    EXPECT_EQ(askedTitles(), (std::vector<std::string>{"Overwrite?", "Overwrite?"}));

    answerEdit("Other");
    answerQuestion(true);
    EXPECT_EQ(view->renameRow(row("Take.xml"), true), path("Other.xml"));
    EXPECT_EQ(contents(root + "/Other.xml"), "take");
    EXPECT_FALSE(fs::exists(root + "/Take.xml"));
}

TEST_F(ExplorerView, ACommittedNameThatWouldLeaveItsFolderIsRefused)
{
    put("Take.xml");
    open();
    // None of these characters occurs in . or .., so the refusal of those two names is a separate
    // rule.
    view->setForbiddenCharacters({'/', '\\', ':'});
    for (const char* name : {"../x", ".", "..", "a/b", "x:y", "sub\\x"}) {
        answerEdit(name);
        EXPECT_EQ(view->renameRow(row("Take.xml"), true), path("Take.xml")) << name;
    }
    EXPECT_TRUE(fs::exists(root + "/Take.xml"));
    // This is where ../x would have landed, one level above root.
    EXPECT_FALSE(fs::exists(presetFolder() + "/x.xml"));
    // Each name costs two requests, the edit and the notice that refuses it: 6 x 2 = 12.
    EXPECT_EQ(system.getAskedQuestions().size(), 12u) << "only the six edits were shown, each refusal saying why";
    EXPECT_EQ(askedTitles(), std::vector<std::string>(6, "Name Not Changed"));
}

TEST_F(ExplorerView, ARenamedFileLeavesTheSelectionSoDeleteCannotReachItsOldName)
{
    put("Take.xml");
    open();
    view->selectFile(path("Take.xml"));
    answerEdit("Take 2");
    ASSERT_EQ(view->renameRow(row("Take.xml"), true), path("Take 2.xml"));
    EXPECT_EQ(view->getSelectedFiles(), (std::vector<String>{path("Take 2.xml")}));

    // Puts a different file at the old path. Had the selection kept that path, the delete below
    // would take this file instead of Take 2.xml.
    put("Take.xml", "a new take");
    answerQuestion(true);
    view->deleteSelection();
    EXPECT_EQ(contents(root + "/Take.xml"), "a new take");
    EXPECT_FALSE(fs::exists(root + "/Take 2.xml"));
    EXPECT_TRUE(trashed("Take 2.xml"));
    EXPECT_EQ(askedTitles().back(), "Delete selection?");
}

TEST_F(ExplorerView, SpecialEntriesAreNeverTakenForFiles)
{
    // A file in the working folder with the entry's name is what a relative path would reach.
    const fs::path before = fs::current_path();
    const std::string working = presetFolder() + "/working";
    fs::create_directories(working);
    ASSERT_TRUE(TestSupport::writeFile(working + "/<Default>", "not mine"));
    // The working folder belongs to the whole process, so it's put back at the end for the tests
    // that follow.
    fs::current_path(working);
    put("Take.xml");
    fs::create_directories(root + "/Into");
    open(true);
    // Entry and file are selected together, so the move has to skip the one and still carry out
    // the other.
    view->selectFile(String("<Default>"));
    view->selectFile(path("Take.xml"));
    view->moveSelectionTo(path("Into"));
    EXPECT_TRUE(fs::exists(working + "/<Default>"));
    EXPECT_TRUE(fs::exists(root + "/Into/Take.xml"));
    view->selectFile(String("<Default>"));
    // The queued yes rules out a declined question as the reason why the file survives.
    answerQuestion(true);
    view->deleteSelection();
    EXPECT_TRUE(fs::exists(working + "/<Default>"));
    EXPECT_FALSE(trashed("<Default>"));
    fs::current_path(before);
}

TEST_F(ExplorerView, RenamingAFolderRewritesOnlyWholeLeadingPaths)
{
    fs::create_directories(root + "/A/C");
    fs::create_directories(root + "/AB");
    open();
    for (const char* folder : {"A", "A/C", "AB"})
        view->addExpandedFolder(path(folder));
    answerEdit("B");
    ASSERT_EQ(view->renameRow(row("A"), true), path("B"));
    // A counts as a leading path when a slash or the end follows it. Replacing the bare text would
    // also hit AB and turn it into BB.
    EXPECT_EQ(view->getExpandedFolders(), (std::vector<String>{path("B"), path("B/C"), path("AB")}));
    EXPECT_TRUE(view->findRow(path("B/C")).IsValid()) << "the renamed folder stays open";
}

TEST_F(ExplorerView, MovingOntoATakenNameAsksOnceAndKeepsBothTargetsSelected)
{
    put("one.xml", "one");
    put("two.xml", "two");
    put("Into/two.xml", "older two");
    open();
    view->selectFile(path("one.xml"));
    view->selectFile(path("two.xml"));
    answerQuestion(false);
    view->moveSelectionTo(path("Into"));
    EXPECT_EQ(askedTitles(), (std::vector<std::string>{"Replace file?"}));
    EXPECT_TRUE(fs::exists(root + "/Into/one.xml"));
    EXPECT_EQ(contents(root + "/Into/two.xml"), "older two");
    EXPECT_EQ(contents(root + "/two.xml"), "two");
    // two.xml stayed where it was, yet its selection entry now names the file in Into that blocked
    // it.
    EXPECT_EQ(view->getSelectedFiles(), (std::vector<String>{path("Into/one.xml"), path("Into/two.xml")}));
}

TEST_F(ExplorerView, DraggingASelectionOntoAFolderMovesIt)
{
    put("one.xml");
    put("two.xml");
    fs::create_directories(root + "/Into");
    open();
    // Aims at the middle of a row: row 2 gives y = 2 * 19 + 9 = 47. x = 60 lies clear of the
    // expansion arrow, which another test hits at x = 5. This holds while the list is unscrolled.
    const auto pointOf = [&](const char* relative) { return UI::Point(60, static_cast<int>(row(relative)) * 19 + 9); };
    view->mouseDown(pointOf("one.xml"), 0);
    view->mouseUp(pointOf("one.xml"), 0);
    // With 0x08 the press adds two.xml to the selection instead of replacing it, which is why the
    // drag carries both files.
    view->mouseDown(pointOf("two.xml"), 0x08);
    view->mouseMove(pointOf("Into"), 0x08);
    view->mouseUp(pointOf("Into"), 0x08);
    EXPECT_TRUE(fs::exists(root + "/Into/one.xml"));
    EXPECT_TRUE(fs::exists(root + "/Into/two.xml"));
    EXPECT_EQ(view->getSelectedFiles(), (std::vector<String>{path("Into/one.xml"), path("Into/two.xml")}));

    // Released on the row it started from, or below the last row, nothing moves.
    view->mouseDown(pointOf("Into"), 0);
    view->mouseUp(pointOf("Into"), 0);
    view->mouseDown(pointOf("Into"), 0);
    // y = 95 is the top of row 5, below the three rows the list can have at most.
    view->mouseMove(UI::Point(60, 95), 0);
    view->mouseUp(UI::Point(60, 95), 0);
    EXPECT_TRUE(fs::exists(root + "/Into/one.xml"));
    EXPECT_EQ(view->getSelectedFolders(), (std::vector<String>{path("Into")}));
}

/// The Option key held, as the screen reports it during a click.
class OptionHeld final : public UI::Native::ScreenQueries {
public:
    UI::Point mouseScreenLocation() const override { return {}; }
    bool isCapsLockOn() const override { return false; }
    bool isOptionKeyDown() const override { return true; }
};

/// An explorer that notes the expansion hook.
class NotingExplorer final : public UI::FileExplorerView {
public:
    using FileExplorerView::FileExplorerView;
    void onFolderExpansionChanged(const String& folder, bool expanded) override
    {
        noted.push_back(folder.ToStdString() + (expanded ? " +" : " -"));
    }
    std::vector<std::string> noted;
};

TEST_F(ExplorerView, ArrowsToggleFoldersAndOptionTogglesTheWholeSubtree)
{
    fs::create_directories(root + "/A/B/C");
    // Built by hand because open() creates the plain class. Storing it in view lets row() work on
    // it.
    auto* noting = new NotingExplorer(frame.get(), nullptr, String("Explorer"), nullptr, String(), String(), nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, false);
    view = noting;
    view->setRect(0, 0, 200, 100);
    view->rescan(String(root));
    const UI::Point arrowOfA(5, static_cast<int>(row("A")) * 19 + 9);

    view->mouseDown(arrowOfA, 0);
    view->mouseUp(arrowOfA, 0);
    // The second press of a double-click arrives as mouseDoubleClick, so that handler has to
    // toggle as mouseDown does.
    view->mouseDoubleClick(arrowOfA, 0);
    view->mouseUp(arrowOfA, 0);
    // The hook gets folder paths with a trailing slash, while getExpandedFolders returns them
    // without.
    EXPECT_EQ(noting->noted, (std::vector<std::string>{root + "/A/ +", root + "/A/ -"}))
        << "a double-click on an arrow toggles twice";
    EXPECT_TRUE(view->getSelectedFolders().empty()) << "arrows leave the selection alone";

    noting->noted.clear();
    OptionHeld option;
    // The screen queries are installed globally by address, so they're withdrawn below while
    // option is still alive.
    UI::Native::ScreenQueries::install(&option);
    view->mouseDown(arrowOfA, 0);
    view->mouseUp(arrowOfA, 0);
    UI::Native::ScreenQueries::install(nullptr);
    // Parents are reported before their children, and C is included though it has no subfolders.
    EXPECT_EQ(noting->noted, (std::vector<std::string>{root + "/A/ +", root + "/A/B/ +", root + "/A/B/C/ +"}));
    EXPECT_TRUE(view->findRow(path("A/B/C")).IsValid());
    EXPECT_EQ(view->getExpandedFolders(), (std::vector<String>{path("A"), path("A/B"), path("A/B/C")}));
}

TEST_F(ExplorerView, NewFoldersAreNumberedAndOpenForRenaming)
{
    open();
    view->newFolder(); // the rename is cancelled
    view->newFolder();
    EXPECT_TRUE(fs::is_directory(root + "/New Folder"));
    EXPECT_TRUE(fs::is_directory(root + "/New Folder 2"));
    const auto& asked = system.getAskedQuestions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].kind, Platform::ModalRequest::Kind::InlineEdit);
    EXPECT_EQ(asked[1].text, "New Folder 2");
}

TEST_F(ExplorerView, ScrollsByWholeRowsAndShowsItsBarOnlyWhenTheRowsOverflow)
{
    for (int n = 0; n < 4; ++n)
        put("p" + std::to_string(n) + ".xml");
    open();
    EXPECT_EQ(view->getVisibleRowCount(), 6) << "the sixth row shows in part";
    EXPECT_FALSE(view->getScrollBar()->isVisible());
    for (int n = 4; n < 10; ++n)
        put("p" + std::to_string(n) + ".xml");
    view->reload();
    EXPECT_TRUE(view->getScrollBar()->isVisible());
    // The range is in pixels: ten rows take 190, of which 100 are in view, leaving 90.
    EXPECT_EQ(view->getScrollBar()->getMaximum(), 10 * 19 - 100);
    view->scrollToPath(path("p8.xml"));
    // Five rows fit whole, so p8 in row 8 is the last of them when row 4 is first: 4 + 5 - 1 = 8.
    EXPECT_EQ(view->getFirstVisibleRow(), 4u) << "a row below comes in as the last fully visible one";
    view->scrollToPath(path("p1.xml"));
    EXPECT_EQ(view->getFirstVisibleRow(), 1u) << "a row above comes in as the first";
}

TEST_F(ExplorerView, KeysMoveTheSelectionByRowsAndPages)
{
    for (int n = 0; n < 12; ++n)
        put("p" + std::to_string(n) + ".xml");
    fs::create_directories(root + "/Folder");
    open();
    EXPECT_TRUE(view->keyDown(40, 0, false));
    // 99 stands for no anchor at all, which a default of 0 would hide.
    EXPECT_EQ(view->anchorRow().ValueOr(99u), 0u) << "with nothing selected the first row is taken";
    EXPECT_TRUE(view->keyDown(34, 0, false));
    EXPECT_EQ(view->anchorRow().ValueOr(99u), 5u) << "a page is 100 / 19 rows";
    EXPECT_TRUE(view->keyDown(35, 0, false));
    // One folder and twelve files make 13 rows, so the last index is 12. It's p11 because digits
    // compare by value; in byte order p9 would come last.
    EXPECT_EQ(view->anchorRow().ValueOr(99u), 12u);
    EXPECT_EQ(view->getSelectedFiles(), (std::vector<String>{path("p11.xml")}));
    EXPECT_TRUE(view->keyDown(36, 0, false));
    EXPECT_EQ(view->getSelectedFolders(), (std::vector<String>{path("Folder")}));
    EXPECT_TRUE(view->keyDown(37, 0, false)) << "Left on a collapsed folder does nothing, handled";
    EXPECT_FALSE(view->keyDown(65, 0, false));
}

TEST_F(ExplorerView, OnlyTheEnterKeyRenamesAFileOrTogglesAFolderAndReturnIsLeftToTheFrame)
{
    put("Take.xml");
    put("Folder/Inner.xml");
    open();
    // The setting is on for both keys, so Return being passed over isn't a matter of it being off.
    view->SetValue<bool>(String("Allow Enter Functionality"), true);
    for (const auto& [key, acts] : {std::pair{UI::VirtualKey::Return, false}, {UI::VirtualKey::Enter, true}}) {
        // The recorded requests pile up over the loop, so each key is measured against its own
        // starting count.
        const std::size_t asked = system.getAskedQuestions().size();
        view->selectFile(path("Take.xml"));
        EXPECT_EQ(view->keyDown(key, 0, false), acts) << key;
        ASSERT_EQ(system.getAskedQuestions().size(), asked + (acts ? 1 : 0)) << key;
        if (acts) {
            EXPECT_EQ(system.getAskedQuestions().back().kind, Platform::ModalRequest::Kind::InlineEdit) << key;
            EXPECT_EQ(system.getAskedQuestions().back().text, "Take") << key;
        }
        EXPECT_TRUE(fs::exists(root + "/Take.xml")) << key;

        view->clearSelectedFiles();
        view->selectFolder(path("Folder"));
        // Inner.xml has a row only while Folder is open, which makes the lookup a test of the open
        // state.
        const bool wasOpen = view->findRow(path("Folder/Inner.xml")).IsValid();
        EXPECT_EQ(view->keyDown(key, 0, false), acts) << key;
        EXPECT_EQ(view->findRow(path("Folder/Inner.xml")).IsValid(), acts ? !wasOpen : wasOpen) << key;
        view->clearSelectedFolders();
    }
}

TEST_F(ExplorerView, ShiftClickSelectsTheFilesBetweenButNotTheFolders)
{
    put("a.xml");
    put("b.xml");
    put("c.xml");
    fs::create_directories(root + "/Folder");
    open();
    const auto pointOf = [&](const char* relative) { return UI::Point(60, static_cast<int>(row(relative)) * 19 + 9); };
    view->mouseDown(pointOf("a.xml"), 0);
    view->mouseUp(pointOf("a.xml"), 0);
    view->mouseDown(pointOf("c.xml"), 0x10);
    view->mouseUp(pointOf("c.xml"), 0x10);
    // The order is that of joining: a from the first click, c as the row clicked, then b from
    // between them.
    EXPECT_EQ(view->getSelectedFiles(), (std::vector<String>{path("a.xml"), path("c.xml"), path("b.xml")}));
    EXPECT_TRUE(view->getSelectedFolders().empty());
    view->mouseDown(pointOf("b.xml"), 0);
    EXPECT_EQ(view->getSelectedFiles().size(), 3u) << "a press on a selected row keeps the selection for a drag";
    // A release without a drag in between reduces the selection to the pressed row.
    view->mouseUp(pointOf("b.xml"), 0);
    EXPECT_EQ(view->getSelectedFiles(), (std::vector<String>{path("b.xml")}));
}

} // namespace

namespace {

TEST_F(ExplorerView, IsSpokenThroughTheFileExplorersNode)
{
    open();
    const std::unique_ptr<UI::Native::AccessibleNode> node = UI::Native::makeAccessibleNode(view, nullptr);
    EXPECT_NE(dynamic_cast<UI::Native::AccessibleFileExplorer*>(node.get()), nullptr);
}

TEST_F(ExplorerView, ItsNodeKeepsARowNodeForEachRowShownAndPressesThemAsClicks)
{
    put("a.xml");
    put("b.xml");
    put("Folder/Inner.xml");
    open();
    view->SetValue<bool>(String("Allow Enter Functionality"), true);
    const std::unique_ptr<UI::Native::AccessibleNode> node = UI::Native::makeAccessibleNode(view, nullptr);
    // Asks for the children afresh each time, so the list reflects the rows of that moment.
    // std::get throws if a title isn't a String.
    const auto spoken = [&] {
        std::vector<String> names;
        for (UI::Native::AccessibleNode* child : node->children())
            names.push_back(std::get<String>(child->attributeValue(String("Title"))));
        return names;
    };
    const auto shown = [&] {
        std::vector<String> names;
        for (const UI::FileExplorerRow& r : view->getRows())
            names.push_back(r.name);
        return names;
    };
    ASSERT_EQ(spoken().size(), 3u) << "a folder and two files";
    EXPECT_EQ(spoken(), shown());
    for (const bool opens : {true, false}) {
        // Enter toggles, so the first pass adds the row of Inner.xml (3 to 4) and the second
        // removes it again.
        view->selectFolder(path("Folder"));
        EXPECT_TRUE(view->keyDown(UI::VirtualKey::Enter, 0, false));
        EXPECT_EQ(spoken().size(), opens ? 4u : 3u) << "the rows follow the folder " << (opens ? "opening" : "closing");
        EXPECT_EQ(spoken(), shown());
        view->clearSelectedFolders();
    }

    // Child nodes stand in row order, so a row index also finds the node. It's fetched after the
    // last toggle; with Folder closed, b.xml is row 2.
    UI::Native::AccessibleNode* b = node->children()[row("b.xml")];
    EXPECT_EQ(b->attributeValue(String("Selected")), UI::Native::AccessibleValue(false));
    b->performAction(String("Press"));
    EXPECT_EQ(view->getSelectedFiles(), (std::vector<String>{path("b.xml")}));
    EXPECT_EQ(b->attributeValue(String("Selected")), UI::Native::AccessibleValue(true));
    const UI::Rect rowOnScreen = b->screenRect();
    const UI::Rect explorerOnScreen = node->screenRect();
    EXPECT_EQ(
        rowOnScreen.top - explorerOnScreen.top, static_cast<int>(row("b.xml")) * UI::FileExplorerView::kRowHeight);
    EXPECT_EQ(rowOnScreen.height(), UI::FileExplorerView::kRowHeight);
}

} // namespace
