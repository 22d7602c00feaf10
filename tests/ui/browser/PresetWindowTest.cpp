/*
 * Runs the product's preset window against real files and a live hub, and judges it by file bytes,
 * parameter values, modal requests and painted pixels. The usual path is to write presets, open()
 * the window, click a row, poll() so that the hub applies it, then change a value and look at
 * isModified(). Answers to name fields and questions are set before the action that asks for them.
 * Two helpers watch the file system from outside the window, so that a test can tell whether a
 * file was opened at all.
 */
#include "BrowserFixture.h"

#include "preset/PresetFileBase.h"
#include "ui/browser/LCPresetExplorerView.h"
#include "ui/browser/LCPresetWindow.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/display/Menu.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using BrowserTest::BrowserFixture;

// Reads in binary so that even a changed line ending shows in a comparison. A file that cannot be
// opened gives an empty string, so two missing files would compare equal.
std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PresetWindowTest : public BrowserFixture {
protected:
    UI::LCPresetWindow& open()
    {
        window = std::make_unique<UI::LCPresetWindow>(frame.get(), nullptr, &access, &hub);
        return *window;
    }
    // Needs open() first, since window is null until then.
    UI::PresetExplorerViewBase& view() { return *window->getExplorerView(); }
    /// A click on the row with this path, as the mouse gives it.
    void clickRow(const std::string& path)
    {
        const checked_value<unsigned> row = view().findRow(String(path));
        // A failed assertion leaves only this helper; the calling test goes on without the click.
        ASSERT_TRUE(row.IsValid()) << path;
        // A row out of sight has no point to click. The first visible row is read after this,
        // because scrolling changes it.
        view().scrollRowIntoView(static_cast<int>(row.Value()));
        const int k = static_cast<int>(row.Value()) - static_cast<int>(view().getFirstVisibleRow());
        // The 9 aims at the middle of the row: with rows of 19 pixels, row 5 under a first visible
        // row 3 gives k = 2 and y = 2 * 19 + 9 = 47, inside 38 to 56.
        const UI::Point point(40, k * UI::FileExplorerView::kRowHeight + 9);
        view().mouseDown(point, 0);
        // Press and release go straight to the view and not through the frame, so the capture is
        // set by hand between them.
        frame->setCaptureWindow(&view());
        view().mouseUp(point, 0);
    }
    // Ends the window while the fixture's frame and hub, on which it was built, still exist.
    ~PresetWindowTest() override { window.reset(); }

    std::unique_ptr<UI::LCPresetWindow> window;
};

TEST_F(PresetWindowTest, AddSavesNumberedNewPresetsThatRestoreEveryValue)
{
    open();
    setGain("Amp", 0.25f);
    setGain("Tone", 0.5f);
    window->getAddButton()->clickedSignal().emit(); // the rename that follows is cancelled
    poll();
    const std::string first = presetPath("New Preset.xml");
    ASSERT_TRUE(std::filesystem::exists(first));
    // An outside parser checks the XML where it is installed; elsewhere this step is skipped and
    // the test can still pass.
    if (std::system("command -v xmllint > /dev/null") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + first + "'").c_str()), 0);
    }
    window->getAddButton()->clickedSignal().emit();
    poll();
    EXPECT_TRUE(std::filesystem::exists(presetPath("New Preset 2.xml")));

    // Moves both values away from what was saved, so that 0.25 and 0.5 can come back only from the
    // preset.
    setGain("Amp", 0.75f);
    setGain("Tone", 0.125f);
    // The second add made its own preset current, so the click on the first is a real change of
    // preset.
    EXPECT_EQ(hub.getCurrentPresetPath(), String(presetPath("New Preset 2.xml")));
    clickRow(first);
    EXPECT_EQ(gain("Amp"), 0.75f) << "the product's hub applies on its next poll";
    poll();
    poll();
    EXPECT_EQ(gain("Amp"), 0.25f);
    EXPECT_EQ(gain("Tone"), 0.5f);
    EXPECT_FALSE(window->isModified()) << "the values the hub applied do not count as the user's edits";
}

TEST_F(PresetWindowTest, ADoubleClickOnAPresetClosesAndTheLayoutsLabelsActAsTheirButtons)
{
    writePreset("Lead.xml", 0.25f, 0.5f);
    open();
    int closes = 0;
    window->closeRequested().connect([&] { ++closes; });
    const unsigned row = view().findRow(String(presetPath("Lead.xml"))).Value();
    // Takes the row's index as its place on the screen, which holds only while the list is not
    // scrolled; row 1 gives y = 28.
    view().mouseDoubleClick(UI::Point(40, static_cast<int>(row) * 19 + 9), 0);
    EXPECT_EQ(closes, 1);

    auto* label = dynamic_cast<UI::Text*>(window->findChild(String("Add Label")));
    ASSERT_NE(label, nullptr) << "the layout makes the label";
    // Add itself is never clicked in this test, so the new file can come only from the label.
    label->mouseDownSignal().emit();
    EXPECT_TRUE(std::filesystem::exists(presetPath("New Preset.xml")));
}

TEST_F(PresetWindowTest, ForeignAndDamagedFilesKeepTheirBytesWhenClickedAndRenamed)
{
    writePreset("Good.xml", 0.25f, 0.5f);
    const std::string good = readBytes(presetPath("Good.xml"));
    // Two kinds of unreadable file: a real preset cut off at half its bytes, and well-formed XML
    // with a different root element.
    ASSERT_TRUE(TestSupport::writeFile(presetPath("Broken.xml"), good.substr(0, good.size() / 2)));
    ASSERT_TRUE(TestSupport::writeFile(
        presetPath("Foreign.xml"), "<?xml version=\"1.0\"?>\n<Other><Thing A=\"1\"/></Other>\n"));
    // Taken before the window exists, so that anything it writes on a click or a rename shows as a
    // difference.
    const std::string broken = readBytes(presetPath("Broken.xml"));
    const std::string foreign = readBytes(presetPath("Foreign.xml"));
    open();
    std::vector<std::string> renamed;
    window->presetRenamed().connect([&](const String& path) { renamed.push_back(path.ToStdString()); });

    clickRow(presetPath("Broken.xml"));
    clickRow(presetPath("Foreign.xml"));
    EXPECT_FALSE(window->getCommentEdit()->isEnabled()) << "an unreadable preset offers no comment";
    for (const char* name : {"Broken", "Foreign"}) {
        answerEdit(std::string(name) + " 2");
        view().renameRowAtPath(String(presetPath(std::string(name) + ".xml")), true);
    }
    EXPECT_EQ(readBytes(presetPath("Broken 2.xml")), broken);
    EXPECT_EQ(readBytes(presetPath("Foreign 2.xml")), foreign);

    answerEdit("Good 2");
    view().renameRowAtPath(String(presetPath("Good.xml")), true);
    // The two renames in the loop moved their files but must not have raised the signal, so one
    // path is expected and not three.
    EXPECT_EQ(renamed, (std::vector<std::string>{presetPath("Good 2.xml")}))
        << "only the product's own preset is stamped";
}

TEST_F(PresetWindowTest, ADeeplyNestedPresetIsRefusedAndALongCommentShowsOnlyWhatFits)
{
    // As a user may be sent them: one of 60 000 nested elements, which the parser would follow down the
    // stack, and one with a 10 MB comment.
    writePreset("Good.xml", 0.25f, 0.5f);
    const std::string good = readBytes(presetPath("Good.xml"));
    std::string deep = "<?xml version=\"1.0\" standalone=\"yes\" ?>\n";
    for (int i = 0; i < 60000; ++i)
        deep += "<Tessaly PresetVer=\"1\">";
    ASSERT_TRUE(TestSupport::writeFile(presetPath("Deep.xml"), deep));
    // The first match lies in the opening tag, so an attribute inserted right before it leaves the
    // rest of the preset as it was.
    const std::size_t tag = good.find("PresetVer=");
    ASSERT_NE(tag, std::string::npos);
    // The break is written as a character reference because an XML parser turns a raw newline in
    // an attribute value into a space. Each fortieth word is followed by one: i = 39, 79 and so
    // on.
    std::string comment;
    for (int i = 0; comment.size() < 10'000'000; ++i)
        comment += "word" + std::to_string(i % 89) + (i % 40 == 39 ? "&#10;" : " ");
    ASSERT_TRUE(TestSupport::writeFile(
        presetPath("Long.xml"), good.substr(0, tag) + "Comments=\"" + comment + "\" " + good.substr(tag)));
    open();

    clickRow(presetPath("Deep.xml"));
    const std::string shown = window->getCommentEdit()->getText().ToStdString();
    // rfind() with position 0 can match only at the very start, so this asks whether the text
    // begins with the message.
    EXPECT_EQ(shown.rfind("Unable to load file " + presetPath("Deep.xml"), 0), 0u) << shown;
    EXPECT_FALSE(window->getCommentEdit()->isEnabled());

    const auto started = std::chrono::steady_clock::now();
    clickRow(presetPath("Long.xml"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    UI::Edit& edit = *window->getCommentEdit();
    ASSERT_NE(edit.getMultiTextWindow(), nullptr);
    std::size_t breaks = 0;
    for (std::size_t at = comment.find("&#10;"); at != std::string::npos; at = comment.find("&#10;", at + 1))
        ++breaks;
    // Each break is five characters in the file and one in the text, so it shortens the text by
    // four; ten breaks make it 40 shorter.
    EXPECT_EQ(edit.getText().Length(), comment.size() - 4 * breaks) << "the whole comment is kept";
    const std::size_t lines = edit.getMultiTextWindow()->getLineCount();
    EXPECT_GE(lines, 3u);
    // The comment holds more than 30 000 breaks, so laying out all of it would go far past this
    // limit, while the length check above still demands the whole text.
    EXPECT_LE(lines, 80u) << "lines were made that the browser can never show";
    EXPECT_LT(seconds, 5.0);

    // The browser goes on as before.
    clickRow(presetPath("Good.xml"));
    poll();
    EXPECT_FLOAT_EQ(gain("Amp"), 0.25f);
}

TEST_F(PresetWindowTest, AnUpdateThatCannotBeSavedKeepsTheEditsUnsaved)
{
    writePreset("Lead.xml", 0.25f, 0.5f);
    open();
    clickRow(presetPath("Lead.xml"));
    poll();
    const std::string before = readBytes(presetPath("Lead.xml")); // loading stamped "LastUsed"
    setGain("Amp", 0.875f);
    ASSERT_TRUE(window->isModified());
    // The new file is written beside the old one first; a folder in its place makes that fail.
    std::filesystem::create_directories(presetPath(".Lead.xml.saving/blocker"));
    window->updatePreset();
    // The edit must stay marked and the button usable, or the user could not try the save again.
    EXPECT_TRUE(window->isModified());
    EXPECT_TRUE(window->getUpdateButton()->isEnabled());
    EXPECT_EQ(readBytes(presetPath("Lead.xml")), before);
    // Asks the hub and not the disk: had its copy taken 0.875 although the write failed, a later
    // load would bring values that no file holds.
    const auto cached = hub.loadPreset(String(presetPath("Lead.xml")));
    ASSERT_TRUE(cached);
    EXPECT_EQ(std::get<0>(*cached->getValues().findParam(String("Amp"), String("Gain"))).value, 0.25f)
        << "the hub's copy still holds what the file holds";

    // With the obstacle gone the same call has to work, which shows that the failed attempt did
    // not lose the edit.
    std::filesystem::remove_all(presetPath(".Lead.xml.saving"));
    window->updatePreset();
    EXPECT_FALSE(window->isModified());
    EXPECT_NE(readBytes(presetPath("Lead.xml")), before);
}

TEST_F(PresetWindowTest, ANewPresetThatCannotBeSavedIsNeitherSelectedNorRenamedAndTheUserIsToldWhy)
{
    open();
    // Depends on "New Preset.xml" being the first free name, since the temporary name is made from
    // it.
    std::filesystem::create_directories(presetPath(".New Preset.xml.saving/blocker"));
    // Counted before the click, so that exactly one further request is allowed; a rename offered
    // as well would make it two.
    const auto asked = system.getAskedQuestions().size();
    window->getAddButton()->clickedSignal().emit();
    EXPECT_FALSE(std::filesystem::exists(presetPath("New Preset.xml")));
    const std::vector<Platform::ModalRequest> requests = system.getAskedQuestions();
    ASSERT_EQ(requests.size(), asked + 1) << "no rename was offered, only why";
    EXPECT_EQ(requests.back().kind, Platform::ModalRequest::Kind::Alert);
    EXPECT_EQ(requests.back().title, "Preset Not Saved");
    EXPECT_NE(requests.back().message.find("check that the disk has room"), std::string::npos)
        << requests.back().message;
    // With nothing selected this compares an empty string, which also differs from the path and
    // passes.
    EXPECT_NE(view().lastSelected().ValueOr(String()), String(presetPath("New Preset.xml")));
}

TEST_F(PresetWindowTest, ANameANewPresetCannotTakeIsRefusedSayingWhyAndTheNewPresetKeepsItsOwn)
{
    struct Case {
        std::string name;
        const char* says;
    };
    // The 300 letters exceed the limit of 251, which together with ".xml" makes 255, the longest
    // file name that common Linux file systems take.
    const Case cases[] = {
        {"   ", "only spaces would show as a blank row"},
        {std::string(300, 'a'), "too long: a name may have at most 251 letters"},
        {"Lead?", "cannot hold any of these: / \\ : * ? \" < > |"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Must come before the click, because adding a preset goes straight on to asking for its
        // name.
        answerEdit(c.name);
        window->getAddButton()->clickedSignal().emit();
        poll();
        const std::vector<Platform::ModalRequest> requests = system.getAskedQuestions();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().title, "Name Not Changed");
        EXPECT_NE(requests.back().message.find(c.says), std::string::npos) << requests.back().message;
        EXPECT_TRUE(std::filesystem::exists(presetPath("New Preset.xml")));
        // Frees the name for the next round; otherwise the next add would be numbered and the
        // check for "New Preset.xml" would fail.
        std::filesystem::remove(presetPath("New Preset.xml"));
        poll();
    }
    // Counts whatever regular files lie directly in the folder, so a file made under an unexpected
    // name is caught too.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(presetFolder()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 0u) << "no file under a name it could not take";
}

TEST_F(PresetWindowTest, TheHubForgetsPresetsThatWentWithADeletedOrRenamedFolder)
{
    writePreset("Pads/Warm.xml", 0.25f, 0.5f);
    writePreset("Keys/Sub/Soft.xml", 0.25f, 0.5f);
    open();
    // Only Pads is expanded. Keys is left alone, so the hub must also forget presets whose rows
    // were not opened in the list.
    view().getModel().setExpanded(String(presetPath("Pads")), true);
    view().refresh();
    // Fills the hub's memory with both presets at 0.25; these are the copies it has to drop.
    for (const char* preset : {"Pads/Warm.xml", "Keys/Sub/Soft.xml"})
        ASSERT_TRUE(hub.loadPreset(String(presetPath(preset))));
    const auto warmTime = std::filesystem::last_write_time(presetPath("Pads/Warm.xml"));
    const auto softTime = std::filesystem::last_write_time(presetPath("Keys/Sub/Soft.xml"));

    // Leaves the folder as the only selection, so that the delete below is about the folder and
    // not about a preset.
    view().clearSelectedFiles();
    view().selectFolder(String(presetPath("Pads")));
    answerQuestion(true);
    window->onDeleteClicked();
    ASSERT_FALSE(std::filesystem::exists(presetPath("Pads/Warm.xml")));
    answerEdit("Piano");
    view().renameRowAtPath(String(presetPath("Keys")), true);
    ASSERT_TRUE(std::filesystem::exists(presetPath("Piano/Sub/Soft.xml")));

    // New files of the same size and time at the old paths: only a hub that forgot would read them.
    writePreset("Pads/Warm.xml", 0.75f, 0.5f);
    // 0.75 takes as many characters as 0.25, so the size does not give the new contents away.
    writePreset("Keys/Sub/Soft.xml", 0.75f, 0.5f);
    // Set after the writing, which would otherwise leave the current time on the files.
    std::filesystem::last_write_time(presetPath("Pads/Warm.xml"), warmTime);
    std::filesystem::last_write_time(presetPath("Keys/Sub/Soft.xml"), softTime);
    for (const char* preset : {"Pads/Warm.xml", "Keys/Sub/Soft.xml"}) {
        const auto loaded = hub.loadPreset(String(presetPath(preset)));
        ASSERT_TRUE(loaded) << preset;
        EXPECT_EQ(std::get<0>(*loaded->getValues().findParam(String("Amp"), String("Gain"))).value, 0.75f) << preset;
    }
}

TEST_F(PresetWindowTest, CompareTogglesBetweenTheEditsAndThePreset)
{
    writePreset("Lead.xml", 0.25f, 0.5f);
    open();
    clickRow(presetPath("Lead.xml"));
    poll();
    setGain("Amp", 0.875f);
    ASSERT_TRUE(window->isModified());
    EXPECT_EQ(view().flaggedPath.ValueOr(String()), String(presetPath("Lead.xml"))) << "the row shows a star";
    window->onCompareClicked();
    poll();
    // The edit of 0.875 is put aside and the saved 0.25 applied. The values are now the preset's
    // own, so the star goes.
    EXPECT_EQ(gain("Amp"), 0.25f);
    EXPECT_FALSE(view().flaggedPath.IsValid());
    window->onCompareClicked();
    poll();
    EXPECT_EQ(gain("Amp"), 0.875f);
    // The edits come back through an apply as well, yet they must count as unsaved, unlike the
    // values of a freshly loaded preset.
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(view().flaggedPath.ValueOr(String()), String(presetPath("Lead.xml")));
}

TEST_F(PresetWindowTest, TheContextMenuOffersWhatTheRowCanBecome)
{
    writePreset("Good.xml", 0.25f, 0.5f);
    // The tag is never closed, so the file cannot be read as a preset although it starts like one.
    ASSERT_TRUE(TestSupport::writeFile(presetPath("Damaged.xml"), "<Tessaly"));
    std::filesystem::create_directories(presetPath("Folder"));
    open();
    view().rescanIfNeeded();
    view().setPresetFolder(String(presetFolder()));
    UI::Menu& menu = *window->getMenu();
    const auto itemsAt = [&](const String& path) {
        const unsigned row = view().findRow(path).Value();
        view().rightMouseDown(UI::Point(40, static_cast<int>(row) * 19 + 9), 0);
        std::vector<std::string> items;
        // Read while the menu is up, then closed so that the next right click starts afresh.
        for (unsigned i = 0; i < menu.getItemCount(); ++i)
            items.push_back(menu.getItemText(i)->getText().ToStdString());
        menu.close();
        return items;
    };
    const std::vector<std::string> folderItems{"Expand All Folders", "Collapse All Folders"};
    EXPECT_EQ(itemsAt(String(presetPath("Folder"))), folderItems);
    // Only the first item depends on the row, so it alone is replaced from case to case. A folder
    // cannot become the default and has no such item.
    std::vector<std::string> expected{"Set current state as <Default>"};
    expected.insert(expected.end(), folderItems.begin(), folderItems.end());
    EXPECT_EQ(itemsAt(String("<Default>")), expected);
    expected[0] = "Set \"Good\" as <Default>";
    EXPECT_EQ(itemsAt(String(presetPath("Good.xml"))), expected);
    expected[0] = "Cannot set Damaged - *Invalid Preset*";
    EXPECT_EQ(itemsAt(String(presetPath("Damaged.xml"))), expected);
}

TEST_F(PresetWindowTest, ParameterChangesAfterTheWindowHasGoneReachNothing)
{
    // The elements outlive every editor; the window's watch on them must end with it.
    open();
    // Others may be connected to this signal too, so the later count is compared with this one and
    // not with zero.
    const std::size_t watchers
        = set.element("Amp").GetFloatController(String("Gain"))->ValueChangedSignal().connectionCount();
    window.reset();
    EXPECT_LT(set.element("Amp").GetFloatController(String("Gain"))->ValueChangedSignal().connectionCount(), watchers);
    // A connection left behind would call into the destroyed window here.
    setGain("Amp", 0.375f);
    EXPECT_EQ(gain("Amp"), 0.375f);
}

TEST_F(PresetWindowTest, ItsContextMenuFollowsItIntoTheHostWindowsFrame)
{
    std::filesystem::create_directories(presetPath("Folder"));
    open();
    UI::Frame popupFrame(canvas.get(), nullptr, nullptr, UI::Point(), String("popup"), UI::Rect(0, 478, 0, 492));
    window->setParent(nullptr, &popupFrame);
    const unsigned row = view().findRow(String(presetPath("Folder"))).Value();
    EXPECT_TRUE(view().rightMouseDown(UI::Point(40, static_cast<int>(row) * 19 + 9), 0));
    EXPECT_EQ(popupFrame.getMenuWindow(), window->getMenu());
    EXPECT_TRUE(window->getMenu()->isPopped());
    window->getMenu()->close();
    // popupFrame is local to this test while window belongs to the fixture, so the window has to
    // go first or it would outlive its frame.
    window.reset();
    EXPECT_EQ(popupFrame.getMenuWindow(), nullptr) << "the frame forgets the menu that went with the window";
}

} // namespace

namespace {

/// Counts the opens of one file while it lives.
class OpenCounter {
public:
    // Non-blocking, so that reading an empty queue fails at once and opens() can return 0 instead
    // of waiting for an event.
    explicit OpenCounter(const std::string& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    // Closing the descriptor also ends the watch.
    ~OpenCounter() { ::close(fd_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    // Reading takes the events off the queue, so each call tells only of opens since the one
    // before.
    int opens() const
    {
        // The buffer is read as inotify_event records, so it needs their alignment.
        alignas(inotify_event) char buffer[4096];
        int count = 0;
        // One read may bring several records, each followed by len bytes of name, hence the step.
        // Linux merges equal events that follow one another unread, so several opens may count as
        // one; the caller asks only whether there were any.
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;
                 at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                ++count;
        return count;
    }

private:
    int fd_;
};

/// Watches a named pipe for a reader and lets it go at once by opening and closing the writing end, so
/// that a reader that should never have come is seen, and is not left waiting for ever.
class PipeWatch {
public:
    // The path is captured by value because the thread outlives the constructor's argument.
    explicit PipeWatch(const std::string& path)
        : thread_([this, path] {
            while (!stop_) {
                // A non-blocking open of a pipe for writing fails while nobody has it open for
                // reading, so a valid descriptor is proof of a reader.
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    readerSeen_ = true;
                    ::close(fd);
                }
                // Sets how long a waiting reader can be held up: about a millisecond until the
                // next try.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~PipeWatch() { stop(); }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // Joins before reading the flag, so the answer is final. It may be called again, as the
    // destructor does after the test has: the thread is then no longer joinable and the same
    // answer comes back.
    bool stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return readerSeen_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> readerSeen_{false};
    // Declared last, so that both flags are initialised before the thread that uses them starts.
    std::thread thread_;
};

} // namespace

TEST_F(PresetWindowTest, ARestoredStateOpensOnlyRegularFilesInThePresetFoldersOrTheOneTheUserLoaded)
{
    writePreset("Inside.xml", 0.25f, 0.5f);
    const std::string elsewhere = home.documentsFolder() + "Elsewhere/";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::copy_file(presetPath("Inside.xml"), elsewhere + "Outside.xml");
    std::filesystem::copy_file(presetPath("Inside.xml"), elsewhere + "Loaded.xml");
    ASSERT_EQ(::mkfifo(presetPath("Pipe.xml").c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::string path;
        bool loadedByTheUser;
        bool opened;
    };
    // The path with ".." begins with the preset folder's own text yet leads out of it, so
    // comparing prefixes would let it in. It counts on the folder lying three levels below the
    // documents folder.
    const Case cases[] = {
        {"a preset in the folder", presetPath("Inside.xml"), false, true},
        {"a preset elsewhere", elsewhere + "Outside.xml", false, false},
        {"a way out of the folder", presetPath("../../../Elsewhere/Outside.xml"), false, false},
        {"a named pipe in the folder", presetPath("Pipe.xml"), false, false},
        {"a preset elsewhere that the user loaded", elsewhere + "Loaded.xml", true, true},
    };
    for (const Case& c : cases) {
        // The last round's window goes before the state changes, so that the opens counted belong
        // to the new window.
        window.reset();
        // The load is reported as the user's before the copy is dropped below: the hub has to
        // remember the path even though it must read the file again.
        if (c.loadedByTheUser)
            hub.onPresetLoaded(String(c.path), hub.loadPreset(String(c.path)));
        hub.removePreset(String(c.path)); // read again, not served from memory
        // What a restored state does: the preset element gets the path and tells its listeners.
        set.notes().setCurrentPresetPath(String(c.path));
        set.notes().emitChanged();

        // This asks for the file's status without opening it, so it cannot block on the pipe.
        const bool pipe = std::filesystem::is_fifo(c.path);
        // Starts after the hub's own load above, which would otherwise be counted as an open by
        // the window.
        OpenCounter counter(c.path);
        // Started for a pipe only: on a regular file its open for writing would succeed at once
        // and look like a reader.
        std::optional<PipeWatch> watch;
        if (pipe)
            watch.emplace(c.path);
        open();
        const bool opened = pipe ? watch->stop() : counter.opens() > 0;
        EXPECT_EQ(opened, c.opened) << c.what;
    }
}

#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"

namespace {

/// The window as it is painted, with whatever menu it holds open.
std::shared_ptr<UI::DIBits> paintWindow(UI::Window& window)
{
    UI::MemoryDrawContext context(String("preset window"));
    context.resize(UI::Size(window.getWidth(), window.getHeight()), 1.0f);
    // Covers the whole bitmap first, so that pixels the window leaves unpainted are equal in both
    // pictures. The edges of a Rect are inclusive, hence the minus one.
    context.drawRect(UI::Rect(0, window.getWidth() - 1, 0, window.getHeight() - 1), 1, 0xFF000000u, 255);
    UI::Window::paintWindow(context, &window);
    return context.copyToBitmap();
}

TEST_F(PresetWindowTest, ItsContextMenuHidesTheRowsUnderIt)
{
    for (const char* name : {"A.xml", "B.xml", "C.xml", "D.xml", "E.xml"})
        writePreset(name, 0.25f, 0.5f);
    open();
    // With the window at 0, 0 the menu's absolute coordinates can be used directly as positions in
    // the bitmap.
    window->setRect(0, 0, UI::LCPresetWindow::kWidth, UI::LCPresetWindow::kHeight);
    // Taken before the right click, as the picture of the bare list that the menu has to cover.
    const std::shared_ptr<UI::DIBits> closed = paintWindow(*window);
    const unsigned row = view().findRow(String(presetPath("A.xml"))).Value();
    ASSERT_TRUE(view().rightMouseDown(UI::Point(40, static_cast<int>(row) * 19 + 9), 0));
    UI::Menu& menu = *window->getMenu();
    ASSERT_TRUE(menu.isPopped());
    const std::shared_ptr<UI::DIBits> open = paintWindow(*window);
    // Wherever the menu lies, the list's rows and their text must not show through: every pixel of its
    // rectangle is the menu's own, and the rectangle is no copy of what lay there before.
    const UI::Rect r = menu.getAbsoluteRect();
    // Menu and list may share a colour at some points, so a few equal pixels are allowed: of 6000
    // in a rectangle of 100 by 60, fewer than 1500. The loops include the right and bottom edges.
    int unchanged = 0, total = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x, ++total)
            if (open->row(y)[x] == closed->row(y)[x])
                ++unchanged;
    EXPECT_LT(unchanged, total / 4) << unchanged << " of " << total << " pixels show the list under the menu";
    menu.close();
}

} // namespace
