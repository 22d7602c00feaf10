/*
 * Tests the file dialogs from their text rules up to whole sessions. The panel functions are
 * answered by a script: a test queues paths or button choices, calls the dialog, then reads the
 * result and the questions that were asked. The browser session has a window of its own, so there
 * the tests queue steps that press rows and controls or type keys while run() is waiting. Both
 * work on the small folder that the fixture fills.
 */
#include "HeadlessEditor.h"
#include "ModalSteps.h"

#include "platform/RunLoop.h"
#include "ui/native/FilePanels.h"
#include "ui/native/NativeScreenshotDialogs.h"
#include "ui/native/modal/FileBrowserSession.h"

#include <filesystem>
#include <functional>

namespace {

using Platform::WindowEvent;
using UI::Native::FileBrowserSession;
namespace fs = std::filesystem;

// Plain strings let the expected lists below be written as literals.
std::vector<std::string> texts(const std::vector<String>& strings)
{
    std::vector<std::string> out;
    for (const String& s : strings)
        out.push_back(s.ToStdString());
    return out;
}

TEST(FilePanelText, SplitsAndFiltersByTheirRules)
{
    using Pieces = std::vector<std::string>;
    // Empty pieces are kept, both between two separators and after a last one, but an empty text
    // gives no piece at all. The first entry names std::pair because the element type of the list
    // is deduced from it.
    for (auto [text, pieces] : {std::pair{"one\n\ntwo", Pieces{"one", "", "two"}}, {"alone", Pieces{"alone"}},
             {"", Pieces{}}, {"end\n", Pieces{"end", ""}}})
        EXPECT_EQ(texts(Util::splitString('\n', String(text))), pieces) << text;
    // Semicolons and newlines both separate patterns, and the leading *. is removed.
    for (auto [filter, types] : {std::pair{"*.lcpatch", Pieces{"lcpatch"}}, {"*.png;*.jpg", Pieces{"png", "jpg"}},
             {"*.a\n*.b", Pieces{"a", "b"}}, {"", Pieces{}}})
        EXPECT_EQ(texts(UI::Native::allowedTypesFromFilter(String(filter))), types) << filter;
    // The newline at the end leaves an empty type in the list, which hasAllowedType() below has to
    // cope with.
    EXPECT_EQ(texts(UI::Native::allowedTypesFromExtensions(String(".layout\n.png\n"))), (Pieces{"layout", "png", ""}));
    EXPECT_EQ(UI::Native::extensionOfPattern(String("*.aif")), String("aif"));

    // The empty entry allows nothing by itself: a.png.txt is still refused. So is .png, which has
    // no name before its extension. A list without entries sets no limit, so even a name with no
    // extension passes.
    const std::vector<String> png{String("png"), String()};
    EXPECT_TRUE(UI::Native::hasAllowedType(String("a.png"), png));
    EXPECT_FALSE(UI::Native::hasAllowedType(String("a.png.txt"), png));
    EXPECT_FALSE(UI::Native::hasAllowedType(String(".png"), png));
    EXPECT_TRUE(UI::Native::hasAllowedType(String("anything"), {}));
    // The extension is added only where it is missing, and a slash at the end of the folder isn't
    // doubled.
    EXPECT_EQ(UI::Native::resolveSaveName("/d", "shot", png), "/d/shot.png");
    EXPECT_EQ(UI::Native::resolveSaveName("/d/", "shot.png", png), "/d/shot.png");
}

class FilePanelTest : public NativeTest::HeadlessEditor {
protected:
    // b.png is written before a.png, so a sorted listing can't come from the order of creation.
    // The folder string ends in a slash, and names are appended to it directly.
    FilePanelTest()
    {
        folder = home.tempFolder() + "panel/";
        fs::create_directories(folder + "sub");
        for (const char* name : {"b.png", "a.png", "notes.txt"})
            TestSupport::writeFile(folder + name, "x");
    }
    // Answers are used up in the order they were queued, and a dialog that finds none left counts
    // as cancelled.
    void answerPaths(std::vector<std::string> paths)
    {
        Platform::ModalAnswer a;
        a.cancelled = false;
        a.paths = std::move(paths);
        system.scriptAnswer(a);
    }
    // The choice is a button's index; which answer it stands for depends on the dialog.
    void answerChoice(int choice)
    {
        Platform::ModalAnswer a;
        a.cancelled = false;
        a.choice = choice;
        system.scriptAnswer(a);
    }
    // A press without a release, 4 pixels in from the left edge and at half height. A double click
    // is one such event with clicks set to 2.
    WindowEvent press(const UI::Rect& r, int clicks = 1, std::uint32_t modifiers = 0)
    {
        WindowEvent e;
        e.type = WindowEvent::Type::ButtonDown;
        e.button = WindowEvent::LeftButton;
        e.x = r.left + 4;
        e.y = r.top + r.height() / 2;
        e.clickCount = clicks;
        e.modifiers = modifiers;
        return e;
    }
    // To be called before run(), which blocks until the browser closes: the steps act from inside
    // its loop.
    void during(std::vector<std::function<void()>> steps) { NativeTest::runStepsInTurns(std::move(steps)); }

    std::string folder;
};

TEST_F(FilePanelTest, SaveAddsTheExtensionAndAsksBeforeReplacing)
{
    UI::Native::SavePanelOptions options;
    options.folder = String(folder);
    options.filter = String("*.png");
    options.title = String("Save Screenshot");

    // There is no new.png yet, so no question follows and one answer is enough.
    answerPaths({folder + "new"});
    EXPECT_EQ(UI::Native::runSavePanel(options), String(folder + "new.png"));

    // The check uses the finished name: a becomes a.png, so a second answer is needed for the
    // question. Declining it gives an empty path.
    answerPaths({folder + "a"}); // a.png exists
    answerChoice(0); // "No" is the default button of the question
    EXPECT_EQ(UI::Native::runSavePanel(options), String());
    EXPECT_EQ(system.getAskedQuestions().back().kind, Platform::ModalRequest::Kind::Alert);
    answerPaths({folder + "a.png"});
    answerChoice(1); // "Yes"
    EXPECT_EQ(UI::Native::runSavePanel(options), String(folder + "a.png"));

    EXPECT_EQ(UI::Native::runSavePanel(options), String()) << "unscripted: cancelled";
}

TEST_F(FilePanelTest, SaveDialogOffersTheAudioFormatsWithAnOptionsCallback)
{
    // Differs from the index expected below, so the check proves that the dialog wrote it.
    unsigned index = 99;
    answerPaths({folder + "take"});
    // With the callback given, the extension comes from the audio formats and not from the *.x
    // filter: format 1 turns take into take.aif.
    const String path = UI::Native::saveFileDialog(
        String(folder), String("take"), String(), String("*.x"), 1, String("Export"), nullptr, &index,
        [](void*, void*) {}, nullptr);
    EXPECT_EQ(path, String(folder + "take.aif"));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(system.getAskedQuestions().back().choices, std::vector<std::string>{"aif"});

    answerPaths({folder + "take"});
    EXPECT_EQ(UI::Native::saveFileDialog(
                  String(folder), String(), String(), String("*.x"), 5, String("Export"), nullptr, &index,
                  [](void*, void*) {}, nullptr),
        String(folder + "take"))
        << "a format beyond the list enforces no extension";
}

TEST_F(FilePanelTest, OpenAppendsEveryChosenFileAfterWhatTheListHeld)
{
    std::vector<String> results{String("earlier")};
    UI::Native::OpenPanelOptions options;
    options.folder = String(folder);
    options.extensions = String(".png\n");
    options.multipleResults = &results;
    answerPaths({folder + "a.png", folder + "b.png", folder + "sub"});
    // The result is the first file chosen now, not the first entry of the list, which is still the
    // earlier one.
    EXPECT_EQ(UI::Native::openFileDialog(options), String(folder + "a.png"));
    EXPECT_EQ(
        texts(results), (std::vector<std::string>{"earlier", folder + "a.png", folder + "b.png", folder + "sub"}));

    // The chosen folder comes back with a slash added.
    answerPaths({folder + "sub"});
    EXPECT_EQ(UI::Native::chooseFolderDialog(String(folder)), String(folder + "sub/"));
}

TEST_F(FilePanelTest, BrowserListsFoldersFirstAndOnlyAllowedFiles)
{
    FileBrowserSession::Setup setup;
    setup.mode = FileBrowserSession::Mode::Open;
    setup.folder = folder;
    setup.types = {String("png")};
    setup.multiple = true;
    FileBrowserSession browser(system, setup);
    std::vector<std::string> names;
    for (const auto& entry : browser.entries())
        names.push_back(entry.name);
    // notes.txt is filtered out, while the folder stays because the types apply to files only.
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "a.png", "b.png"}));

    during({
        [&] {
            auto& w = *browser.window()->nativeWindow();
            // Row 0 is the folder, so rows 1 and 2 are the pictures. The plain press selects the
            // first, and the Command press adds the second instead of replacing it.
            system.send(w, press(browser.rowRect(1)));
            system.send(w, press(browser.rowRect(2), 1, Platform::ModifierCommand));
            system.send(w, press(browser.controlRect(FileBrowserSession::Control::Confirm)));
        },
    });
    EXPECT_EQ(browser.run(), (std::vector<std::string>{folder + "a.png", folder + "b.png"}));
}

TEST_F(FilePanelTest, BrowserEntersFoldersAndSavesATypedName)
{
    // Both callbacks get this through their data pointer, as their lambdas capture nothing.
    struct Seen {
        std::vector<unsigned> formats;
        std::vector<bool> boxes;
    } seen;
    unsigned index = 7;
    FileBrowserSession::Setup setup;
    setup.mode = FileBrowserSession::Mode::Save;
    setup.folder = folder;
    setup.checkboxes.push_back({String("Include state"), &seen,
        [](void* data, bool checked) { static_cast<Seen*>(data)->boxes.push_back(checked); }, false, true});
    setup.output.instance = &seen;
    setup.output.typeChangedCallback = [](void* data, unsigned i) { static_cast<Seen*>(data)->formats.push_back(i); };
    setup.output.choices = {{String("WAVE"), String("*.wav")}, {String("AIFF"), String("*.aif")}};
    setup.output.selectedIndexOut = &index;
    FileBrowserSession browser(system, setup);
    // The constructor has already written the first format's index over the 7.
    EXPECT_EQ(index, 0u);
    // Split into steps so that the loop can turn between an action and its check: the folder
    // entered in the first is checked in the second, and the name typed there in the third.
    during({
        [&] {
            auto& w = *browser.window()->nativeWindow();
            system.send(w, press(browser.rowRect(0), 2)); // into "sub"
        },
        [&] {
            EXPECT_EQ(browser.folder(), folder + "sub/");
            auto& w = *browser.window()->nativeWindow();
            system.send(w, press(browser.checkboxRect(0)));
            // One press on the control moves from format 0 to 1, which is why the callback hears a
            // single 1 and the saved name ends in .aif.
            system.send(w, press(browser.controlRect(FileBrowserSession::Control::Format)));
            for (char c : std::string("mix"))
                system.typeKey(w, static_cast<std::uint16_t>(c));
        },
        [&] {
            EXPECT_EQ(browser.nameText(), "mix");
            system.typeKey(*browser.window()->nativeWindow(), Platform::KeyCharacter::Return);
        },
    });
    EXPECT_EQ(browser.run(), std::vector<std::string>{folder + "sub/mix.aif"});
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(seen.formats, std::vector<unsigned>{1});
    EXPECT_EQ(seen.boxes, std::vector<bool>{true});
}

TEST_F(FilePanelTest, BrowserMakesNewFoldersAndCancelsWithEscape)
{
    FileBrowserSession::Setup setup;
    setup.mode = FileBrowserSession::Mode::Folder;
    setup.folder = folder;
    FileBrowserSession browser(system, setup);
    during({[&] {
        auto& w = *browser.window()->nativeWindow();
        system.send(w, press(browser.controlRect(FileBrowserSession::Control::NewFolder)));
        // The second press finds the name taken and appends a 2. Both folders end up in the start
        // folder, so making one doesn't enter it.
        system.send(w, press(browser.controlRect(FileBrowserSession::Control::NewFolder)));
        system.typeKey(w, Platform::KeyCharacter::Escape);
    }});
    // Escape gives an empty result but doesn't undo the folders already made.
    EXPECT_TRUE(browser.run().empty());
    EXPECT_TRUE(fs::is_directory(folder + "untitled folder"));
    EXPECT_TRUE(fs::is_directory(folder + "untitled folder 2"));
}

} // namespace

namespace {

TEST_F(FilePanelTest, ScreenshotSavingLeavesTheReplaceQuestionToItsCaller)
{
    UI::Native::NativeScreenshotDialogs dialogs;
    answerPaths({folder + "a"}); // a.png exists
    EXPECT_EQ(dialogs.chooseSavePath(nullptr, String("Save Screenshot"), String(folder), String("shot.png"),
                  String("Screenshots (*.png)"), String("*.png")),
        String(folder + "a.png"));
    // The last question was the save panel itself, so no alert about the existing file followed.
    EXPECT_EQ(system.getAskedQuestions().back().kind, Platform::ModalRequest::Kind::SavePanel);
    // Here choice 0 means yes, the reverse of the save panel's replace question, where 0 is No.
    answerChoice(0);
    EXPECT_TRUE(dialogs.askYesNo(nullptr, String("Confirm Overwrite"), String("Replace?")));
}

} // namespace
