/*
 * Runs the preset explorer view and the product's preset window over presets written to the preset
 * folder. The explorer tests write their files first and then call open(), which builds the view
 * and scans; the order of rows, the pairing of slow clicks and the stored expansion are checked
 * from there. The window tests use the shared fixture directly and build the whole window on the
 * stack, to check its folder limit and its layout.
 */
#include "BrowserFixture.h"

#include "base/Time.h"
#include "preset/PresetFileBase.h"
#include "support/ManualClock.h"
#include "ui/browser/LCPresetWindow.h"
#include "ui/browser/PresetExplorerViewBase.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/controls/ScrollBar.h"
#include "ui/widgets/display/StretchableBitmap.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

/// The plain preset explorer over the preset folder, 300 x 190 pixels.
class PresetExplorer : public BrowserTest::BrowserFixture {
protected:
    UI::PresetExplorerViewBase& open(bool clickPairing = false)
    {
        UI::PresetExplorerViewSettings settings;
        settings.showSpecialEntries = true;
        settings.clickPairing = clickPairing;
        view = new UI::PresetExplorerViewBase(frame.get(), nullptr, String("Presets"), &access.getSettings(),
            String(presetFolder() + "/"), &factory, settings);
        view->setRect(0, 0, 300, 190);
        view->rescanIfNeeded();
        return *view;
    }
    void writeUsed(const std::string& name, const char* lastUsed)
    {
        // A null lastUsed leaves the metadata out, which gives a preset that has no date.
        const auto file = factory.newPresetFile();
        if (lastUsed)
            file->setMetadata(String(Preset::PresetFileBase::kLastUsed), String(lastUsed));
        ASSERT_TRUE(file->save(String(presetPath(name)), binding.collectDefaultValues(), false));
    }
    std::vector<std::string> names() const
    {
        // open() turns special entries on, so they're skipped here to leave folders and presets.
        std::vector<std::string> shown;
        for (const UI::FileExplorerRow& row : view->getRows())
            if (!row.special)
                shown.push_back(row.name.ToStdString());
        return shown;
    }

    UI::PresetExplorerViewBase* view = nullptr; // deleted with the frame
};

TEST_F(PresetExplorer, SortsPresetsByLowerCasedBytesUnderTheirFolders)
{
    for (const char* name : {"b.xml", "A.xml", "a10.xml", "a9.xml"})
        writeUsed(name, nullptr);
    fs::create_directories(presetPath("Zed"));
    open();
    // Digits aren't compared by value here: a10 precedes a9 because 1 is the smaller byte.
    EXPECT_EQ(names(), (std::vector<std::string>{"Zed", "A", "a10", "a9", "b"}));
}

TEST_F(PresetExplorer, SortsByLastUseWithUnreadableFilesAmongTheUndated)
{
    writeUsed("Old.xml", "100");
    writeUsed("Recent.xml", "5000");
    writeUsed("Never.xml", nullptr);
    ASSERT_TRUE(TestSupport::writeFile(presetPath("Broken.xml"), "<Tessaly"));
    open();
    view->setSortMode(UI::SortByLastUsed);
    // The latest use comes first. A preset without a date and one that can't be parsed both go
    // last, ordered by name between themselves.
    EXPECT_EQ(names(), (std::vector<std::string>{"Recent", "Old", "Broken", "Never"}));
    view->setSortMode(UI::SortByName);
    EXPECT_EQ(names(), (std::vector<std::string>{"Broken", "Never", "Old", "Recent"}));
}

TEST_F(PresetExplorer, TwoSlowClicksOnOnePresetPairWithinTwoSeconds)
{
    TestSupport::ManualClock clock;
    // The pairing reads time through this override, so the test sets the gap between clicks
    // exactly and waits for nothing.
    Util::Time::OverrideClock(&clock);
    writeUsed("Lead.xml", nullptr);
    open(true);
    std::vector<std::string> asked;
    const UI::Point point(60, static_cast<int>(view->findRow(String(presetPath("Lead.xml"))).Value()) * 19 + 9);
    const auto click = [&] {
        view->mouseDown(point, 0);
        view->mouseUp(point, 0);
    };
    struct Case {
        long long gapMs;
        bool renames;
    };
    // The limit is exclusive: 1999 ms still pairs and opens the rename, 2000 ms doesn't.
    for (const Case c : {Case{1999, true}, Case{2000, false}}) {
        const std::size_t before = system.getAskedQuestions().size();
        click();
        clock.advanceMilliseconds(c.gapMs);
        click();
        EXPECT_EQ(system.getAskedQuestions().size() - before, c.renames ? 1u : 0u) << c.gapMs << " ms apart";
        if (!c.renames) {
            click();
            clock.advanceMilliseconds(10);
            click(); // the slow pair's second click only ended it; these two start a fresh one
            EXPECT_EQ(system.getAskedQuestions().size() - before, 1u);
        }
        // 5000 ms is beyond the limit on either side of this click, so it pairs neither with the
        // one before nor with the first click of the next case.
        clock.advanceMilliseconds(5000);
        click(); // ends whatever is pending
        clock.advanceMilliseconds(5000);
    }
    // Withdrawn while clock still exists, because the override was given its address and the view
    // outlives this function.
    Util::Time::OverrideClock(nullptr);
}

TEST_F(PresetExplorer, ExpandingAllFoldersIsRememberedInTheSettings)
{
    fs::create_directories(presetPath("One/Two"));
    fs::create_directories(presetPath("Three"));
    open();
    view->setAllFoldersExpanded(1);
    view->saveExpandedFolders();
    // The expanded folders are kept as one string under this key, so a folder is looked up as a
    // part of it.
    const String stored = access.getSettings().GetString(String("FileExplorer/ExpandedFolders"), String());
    for (const char* folder : {"One", "One/Two", "Three"})
        EXPECT_TRUE(stored.FindString(String(presetPath(folder))).IsValid()) << folder;
    view->setAllFoldersExpanded(0);
    view->saveExpandedFolders();
    // The path of One/Two contains that of One, so this rules out both.
    EXPECT_FALSE(access.getSettings()
                     .GetString(String("FileExplorer/ExpandedFolders"), String())
                     .FindString(String(presetPath("One")))
                     .IsValid());
}

using ProductPresetWindow = BrowserTest::BrowserFixture;

TEST_F(ProductPresetWindow, OffersNewFoldersOnlyBelowTwentyTopFolders)
{
    for (int n = 0; n < 19; ++n)
        fs::create_directories(presetPath("Folder " + std::to_string(n)));
    UI::LCPresetWindow window(frame.get(), nullptr, &access, &hub);
    EXPECT_TRUE(window.getNewFolderButton()->isEnabled());
    // 19 folders still allow a new one; this click makes 20, and the button is refreshed by the
    // same call.
    window.onNewFolderClicked(); // the twentieth; its rename is cancelled
    EXPECT_FALSE(window.getNewFolderButton()->isEnabled());
    EXPECT_EQ(window.getWidth(), 479);
    EXPECT_EQ(window.getHeight(), 493);
    EXPECT_FALSE(window.isAttached());
}

TEST_F(ProductPresetWindow, TheLayoutPlacesTheListAndTheScrollBarSitsBesideIt)
{
    // Thirty rows of 19 pixels need 570, more than the window's height, so the bar has to show.
    for (int n = 0; n < 30; ++n)
        writePreset("Preset " + std::to_string(n) + ".xml", 0.5f, 0.5f);
    UI::LCPresetWindow window(frame.get(), nullptr, &access, &hub);
    const UI::Rect list = window.getExplorerView()->getAbsoluteRect();
    EXPECT_GT(list.width(), 300);
    EXPECT_EQ(list.height() % UI::FileExplorerView::kRowHeight, 0) << "whole rows only";
    const UI::ScrollBar* bar = window.getExplorerView()->getScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->getAbsoluteRect().left, list.right + 1 + 3);
    EXPECT_EQ(bar->getAbsoluteRect().top, list.top);
    EXPECT_LE(bar->getAbsoluteRect().right, window.getAbsoluteRect().right) << "the layout leaves room for it";
    // These controls are still created with the window and merely hidden.
    for (const char* hidden : {"Close Button", "Update Button", "Compare Button", "Help Button", "Sort By Label"})
        EXPECT_FALSE(window.findChild(String(hidden))->isVisible()) << hidden;

    // The background has to follow the window's size in both directions.
    window.setRect(0, 0, 600, 520);
    EXPECT_EQ(window.getBackground()->getWidth(), 600);
    EXPECT_EQ(window.getBackground()->getHeight(), 520);
}

} // namespace
