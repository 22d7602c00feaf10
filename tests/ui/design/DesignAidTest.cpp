/*
 * Drives the design aid window through the headless window system. Turning Caps Lock on starts
 * design mode and shows the aid; from then on the session's selection and guides feed the aid's
 * read-out, and text committed in its fields flows back to the session, the preferences and the
 * resource folder. Questions and menus are modal, so their answers are scripted before the action
 * that opens them. DesignAidTest adds a counting magnifier, while the layout test at the end
 * measures the aid without it.
 */
#include "DesignFixture.h"

#include "controller/FloatParamConfigFile.h"
#include "ui/draw/Image.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/controls/SliderGroup.h"
#include "ui/widgets/display/Text.h"

#include <cinttypes>
#include <cstdio>

using namespace DesignTest;
using UI::DesignAid;
using UI::DesignSession;

namespace {

/// A magnifier that only counts what the aid asks of it.
class CountingMagnifier final : public UI::DesignMagnifier {
public:
    CountingMagnifier(UI::Frame* frame)
        : DesignMagnifier(frame, nullptr, String("Pixel Zoom"))
    {
    }
    void toggleFreeze() override { ++freezes; }
    void setSourceFrame(UI::Frame* frame) override { source = frame; }
    UI::Frame* getSourceFrame() const override { return source; }
    void appendTabOrder(std::vector<Window*>&) override { }
    int freezes = 0;
    UI::Frame* source = nullptr;
};

// Three by two opaque red pixels, written by a short zlib script.
const std::uint8_t kRedPNG[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9D, 0x74, 0x66, 0x1A,
    0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x86, 0x19, 0x90,
    0x39, 0x00, 0x9B, 0x7E, 0x0B, 0xF5, 0x72, 0xB0, 0xB9, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE,
    0x42, 0x60, 0x82};

// Adds the magnifier tool and shortcuts for reaching the aid's controls by name. The tools are
// static and their maker captures this fixture, so the destructor must clear them before the next
// test builds another fixture object.
class DesignAidTest : public DesignFixture {
protected:
    DesignAidTest()
    {
        UI::DesignAid::Tools tools;
        tools.makePixelZoom = [this](UI::Frame& aidFrame, Util::ConfigFile*) {
            // Remembered so that tests can read its counters; the pointer stays null until the aid
            // asks for its magnifier.
            magnifier = new CountingMagnifier(&aidFrame);
            return magnifier;
        };
        UI::DesignAid::setTools(tools);
    }
    ~DesignAidTest() override { UI::DesignAid::setTools({}); }

    // Dereferences the canvas's aid directly, so a test turns Caps Lock on before its first use.
    DesignAid& aid() { return *canvas->getDesignAid(); }
    // Gives null both when no child has the name and when the child is of another type, which is
    // why some tests assert on the result first.
    template <typename W> W* control(const char* name) { return dynamic_cast<W*>(aid().findChild(String(name))); }
    String text(const char* name) { return control<UI::Text>(name)->getText(); }
    UI::SimpleEdit* field(const char* name) { return control<UI::SimpleEdit>(name); }

    /// Commits a text field of the aid the way a developer does: a click opens the inline editor, the
    /// typed text is committed.
    void typeInto(const char* name, const std::string& typed)
    {
        Platform::ModalAnswer answer;
        answer.cancelled = false;
        answer.text = typed;
        // Must be queued before the click, because the inline editor takes its answer from the
        // script as soon as it opens.
        system.scriptAnswer(answer);
        Window* target = aid().findChild(String(name));
        const Rect r = target->getAbsoluteRect();
        // The aid has a native window of its own, so the click has to go there and not to the
        // editor's window. Four pixels in from the corner lands inside the field.
        auto* host = dynamic_cast<UI::Native::SystemHostWindow*>(aid().getHostWindow());
        system.click(*host->getNativeWindow(), r.left + 4, r.top + 4);
        pump();
    }

    std::string lastQuestionTitle() const
    {
        // An empty title means that nothing has been asked yet, which keeps back() off an empty
        // list.
        const auto& asked = system.getAskedQuestions();
        return asked.empty() ? std::string() : asked.back().title;
    }

    CountingMagnifier* magnifier = nullptr;
};

} // namespace

TEST_F(DesignAidTest, ReadOutFollowsTheSelection)
{
    setCapsLock(true);
    ASSERT_TRUE(aid().isShown());
    Window* a = panel(root, "A", Rect(30, 49, 40, 59));
    Window* b = panel(root, "B", Rect(10, 39, 50, 59));
    Window* c = panel(root, "C", Rect(60, 69, 20, 59));

    EXPECT_EQ(text("Window Name Text"), "No selection");
    session().setSelectedWindows({a});
    // The expected form is 0x and sixteen upper-case hex digits padded with zeros, 18 characters
    // plus the terminator.
    char address[32];
    std::snprintf(address, sizeof address, "0x%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(a));
    EXPECT_EQ(text("Window Name Text"), "A");
    EXPECT_EQ(field("Window ptr Edit")->getText(), address);
    typeInto("Window ptr Edit", "0x1234");
    EXPECT_EQ(field("Window ptr Edit")->getText(), address) << "the address cannot be edited";

    session().setSelectedWindows({a, b, c});
    EXPECT_EQ(text("Window Name Text"), "3 windows selected");
    // A group shows its smallest left and top, here 10 from B and 20 from C. The widths 20, 30 and
    // 10 differ, so that field shows a placeholder but can still be edited.
    EXPECT_EQ(field("Geometry Edit X")->getText(), "10");
    EXPECT_EQ(field("Geometry Edit Y")->getText(), "20");
    EXPECT_EQ(field("Geometry Edit Width")->getText(), "[...]");
    EXPECT_TRUE(field("Geometry Edit Width")->isEnabled());

    // Typing X moves the group so its leftmost window lands there, in one undoable step.
    const std::size_t undoBefore = session().getUndoDepth();
    // The leftmost window goes from 10 to 20, so all three shift by 10 and keep their distances: A
    // from 30 to 40 and C from 60 to 70.
    typeInto("Geometry Edit X", "20");
    EXPECT_EQ(b->getRect().left, 20);
    EXPECT_EQ(a->getRect().left, 40);
    EXPECT_EQ(c->getRect().left, 70);
    EXPECT_EQ(session().getUndoDepth(), undoBefore + 1);

    c->setSize(c->getWidth(), c->getHeight()); // a size set in code is fixed
    session().setSelectedWindows({c});
    EXPECT_FALSE(field("Geometry Edit Width")->isEnabled());
}

TEST_F(DesignAidTest, ReadOutNamesSelectedGuides)
{
    setCapsLock(true);
    session().addGuide(DesignSession::Horizontal, 80, true);
    aid().refreshReadout();
    EXPECT_EQ(text("Window Name Text"), "One horizontal guide selected");
    // A horizontal guide has a position in Y alone, so X has nothing to edit.
    EXPECT_FALSE(field("Geometry Edit X")->isEnabled());
    EXPECT_TRUE(field("Geometry Edit Y")->isEnabled());
    EXPECT_EQ(field("Geometry Edit Y")->getText(), "80");

    session().addGuide(DesignSession::Vertical, 30, true);
    aid().refreshReadout();
    EXPECT_EQ(text("Window Name Text"), "2 guides selected");
    // With one guide of each direction selected, a typed Y moves the horizontal one from 80 to
    // 100.
    typeInto("Geometry Edit Y", "100");
    EXPECT_EQ(session().getGuides(DesignSession::Horizontal), std::vector<int>{100});
}

TEST_F(DesignAidTest, WithoutALiveFrameOnlyTheFolderDecidesTheSaveButton)
{
    // On and off again leaves the aid in existence but with no live frame, which is the state
    // under test.
    setCapsLock(true);
    setCapsLock(false);
    EXPECT_EQ(text("Window Name Text"), "No live design frame is active");
    auto* save = control<UI::SimplePushButton>("Save Layout Button");
    for (const char* name : {"Edit Properties Button", "Toggle Visibility Button", "More Options Button"})
        EXPECT_FALSE(control<UI::SimplePushButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->getToolTip(), "Set Resource Override Folder to specify where to save layout files");

    // Setting the field's text is enough to apply it: the button, the resource folder and the
    // stored preference all follow without a further step.
    field("Resource Path Edit")->setText(String(home.root()));
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(Util::Resources::Instance().GetOverrideFolder().folder, String(home.root()));
    EXPECT_EQ(preferences.GetString(canvas->resourceOverrideKey, String()), String(home.root()));
}

TEST_F(DesignAidTest, GuideImagesThatCannotBeShownAreReportedAndCleared)
{
    setCapsLock(true);
    const std::string good = home.root() + "guide.png";
    // The length is passed explicitly because the image contains zero bytes, at which a plain C
    // string would end.
    ASSERT_TRUE(TestSupport::writeFile(good, std::string(reinterpret_cast<const char*>(kRedPNG), sizeof kRedPNG)));
    field("GuideImage Path Edit")->setText(String(good));
    ASSERT_NE(session().getGuideImage(), nullptr);
    EXPECT_EQ(session().getGuideImage()->getSize(), UI::Size(3, 2));

    const std::string broken = home.root() + "broken.png";
    // The file exists but cannot be decoded, so it gets a different title from the missing file
    // below. The good image shown before must go too, or the old picture would stay under the new
    // path.
    ASSERT_TRUE(TestSupport::writeFile(broken, "not an image at all"));
    field("GuideImage Path Edit")->setText(String(broken));
    EXPECT_EQ(lastQuestionTitle(), "Image Load Failed");
    EXPECT_EQ(session().getGuideImage(), nullptr);

    field("GuideImage Path Edit")->setText(String(home.root() + "missing.png"));
    EXPECT_EQ(lastQuestionTitle(), "File Not Found");

    // Loads a valid image again so that the Clear button has something to remove.
    field("GuideImage Path Edit")->setText(String(good));
    const std::size_t asked = system.getAskedQuestions().size();
    control<UI::SimplePushButton>("GuideImage Path Clear Button")->clickedSignal().emit();
    EXPECT_EQ(session().getGuideImage(), nullptr);
    EXPECT_EQ(system.getAskedQuestions().size(), asked) << "clearing asks nothing";
}

TEST_F(DesignAidTest, OpacityReachesTheGuideOnlyWhenItChanges)
{
    // Stored before the aid first appears, so the aid opens with 50 % on record. The session still
    // reports 51, which is 20 % of 255, until the parameter is set.
    preferences.SetFloat(DesignAid::kOpacityKey, 50.0f);
    setCapsLock(true);
    EXPECT_EQ(session().getGuideImageAlpha(), 51) << "the stored value waits for the slider to move";
    auto* slider = control<Window>("GuideImage Opacity Slider");
    ASSERT_NE(slider, nullptr);
    // 100 % is 255; 20 % rounds 51.
    for (auto [percent, alpha] : {std::pair{100.0f, 255u}, {20.0f, 51u}, {0.0f, 0u}}) {
        auto* param = dynamic_cast<Controller::FloatParamConfigFile*>(
            dynamic_cast<UI::SliderGroupBase*>(slider)->getController());
        ASSERT_NE(param, nullptr);
        // Setting the parameter stands in for dragging the slider. The 20 % step comes after 100
        // %, so its 51 proves a real write and not the starting value.
        param->Set(percent);
        EXPECT_EQ(session().getGuideImageAlpha(), alpha) << percent;
    }
}

TEST_F(DesignAidTest, CloseBoxHidesAndReleasesForcedDesign)
{
    setCapsLock(true);
    auto* force = control<UI::CheckBox>("Force Design Enabled CheckBox");
    force->setChecked(true);
    setCapsLock(false);
    EXPECT_TRUE(session().isLive()) << "forced on without Caps Lock";

    auto* host = dynamic_cast<UI::Native::SystemHostWindow*>(aid().getHostWindow());
    // Asks through the native window, as a click on the close box would. The aid is hidden, not
    // destroyed, so force and aid() stay usable afterwards.
    system.requestClose(*host->getNativeWindow());
    pump();
    EXPECT_NE(canvas->getDesignAid(), nullptr);
    EXPECT_FALSE(aid().isShown());
    EXPECT_FALSE(force->isChecked());
    // Whether design mode is live is decided again on a tick, so the session is checked after one.
    tick();
    EXPECT_FALSE(session().isLive());
}

TEST_F(DesignAidTest, AltFFreezesTheMagnifierOnlyWhileTheAidIsShown)
{
    setCapsLock(true);
    ASSERT_NE(magnifier, nullptr);
    key('f', Platform::ModifierOption);
    EXPECT_EQ(magnifier->freezes, 1) << "design mode takes Alt+F itself";
    setCapsLock(false);
    ASSERT_FALSE(aid().isShown());
    key('f', Platform::ModifierOption);
    EXPECT_EQ(magnifier->freezes, 1);
    // Showing the aid by hand, with design mode still off, is enough to bring the shortcut back.
    aid().open();
    key('f', Platform::ModifierOption);
    EXPECT_EQ(magnifier->freezes, 2);
}

TEST_F(DesignAidTest, CommandMenuOffersTheSessionCommandsAndSkipsDisabledOnes)
{
    // Opens the menu up to twice: first with a choice of -1, which picks nothing but records the
    // entries, then with the index of the wanted entry. An unknown entry leaves it at the first
    // opening. The entries from the first opening are returned.
    auto choose = [this](const std::string& entry) {
        // The menu's entries are found by their texts, so the script picks one by position.
        Platform::ModalAnswer answer;
        answer.cancelled = false;
        answer.choice = -1;
        system.scriptAnswer(answer);
        aid().onButtonClicked(DesignAid::MoreOptions);
        const auto& asked = system.getAskedQuestions();
        // The last recorded question may be of another kind or absent when no menu came up; the
        // empty list then fails the caller's size check.
        if (asked.empty() || asked.back().kind != Platform::ModalRequest::Kind::Menu)
            return std::vector<std::string>{};
        const std::vector<std::string> choices = asked.back().choices;
        const auto found = std::find(choices.begin(), choices.end(), entry);
        if (found != choices.end()) {
            Platform::ModalAnswer pick;
            pick.cancelled = false;
            pick.choice = static_cast<int>(found - choices.begin());
            system.scriptAnswer(pick);
            aid().onButtonClicked(DesignAid::MoreOptions);
        }
        return choices;
    };

    setCapsLock(true);
    Window* parent = panel(root, "Parent", Rect(10, 99, 10, 99));
    Window* child = panel(parent, "Child", Rect(5, 14, 5, 14));
    const auto entries = choose("Show guides projecting from cursor (I)");
    ASSERT_EQ(entries.size(), 29u);
    EXPECT_EQ(entries.front(), "Deselect (ctrl+D)");
    EXPECT_EQ(entries.back(), "Show palette editor (console: 'editpalette')");
    EXPECT_TRUE(session().showsCrosshair());

    // The script can pick a disabled entry by its index, so the empty selection shows that the
    // command itself was held back.
    choose("Select child (C)");
    EXPECT_TRUE(session().getSelection().empty()) << "disabled with nothing selected";

    session().setSelectedWindows({parent});
    choose("Select child (C)");
    EXPECT_EQ(session().getSelection(), std::vector<Window*>{child});

    setCapsLock(false);
    aid().setLiveFrame(nullptr);
    // Counted beforehand, since the menus opened above are already in the list.
    const std::size_t asked = system.getAskedQuestions().size();
    aid().showMoreOptionsMenu();
    EXPECT_EQ(system.getAskedQuestions().size(), asked) << "no live frame, no menu";
}

#include <functional>

namespace {

/// The aid as the fixture installs it.
class DesignAidLayout : public DesignFixture { };

TEST_F(DesignAidLayout, EveryControlAndLabelFitsInsideTheAidAsItOpens)
{
    // Design mode brings the aid up, as the designer sees it.
    setCapsLock(true);
    ASSERT_NE(canvas->getDesignAid(), nullptr);
    DesignAid& aid = *canvas->getDesignAid();
    ASSERT_TRUE(aid.isShown());
    pump();
    // Based at zero with inclusive edges, to match the absolute rectangles of the aid's children.
    const Rect whole(0, aid.getWidth() - 1, 0, aid.getHeight() - 1);
    std::vector<std::string> cut;
    // Held in a std::function so that the lambda can call itself through the captured reference. A
    // hidden window ends the walk for its whole subtree.
    std::function<void(Window*)> visit = [&](Window* window) {
        if (!window->isVisible())
            return;
        const Rect r = window->getAbsoluteRect();
        int right = r.right;
        // A label's drawn text, which its window may not hold.
        if (auto* text = dynamic_cast<UI::Text*>(window); text && !text->getText().IsEmpty())
            right = std::max(right, r.left + text->measureWidth(text->getText()) - 1);
        // Windows without width are not reported, but their children are still visited. For a
        // label at left 10 with text 50 wide, right is at least 10 + 50 - 1 = 59.
        if (r.width() > 0 && (right > whole.right || r.bottom > whole.bottom))
            cut.push_back(std::string(window->getName().c_str()) + " ends at " + std::to_string(right) + " of "
                + std::to_string(whole.right));
        for (Window* child : window->getChildren())
            visit(child);
    };
    for (Window* child : aid.getChildren())
        visit(child);
    // Comparing with an empty list, not just its size, makes a failure print the name and extent
    // of every control that is cut off.
    EXPECT_EQ(cut, std::vector<std::string>{});
    // The check box names its key and offers its help, as the snap box does.
    auto* force = dynamic_cast<UI::CheckBox*>(aid.findChild(String("Force Design Enabled CheckBox")));
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force->GetValue<String>(UI::CheckBox::kLabelProperty).ValueOr(String()),
        String("Force design mode on (D) [?]"));
}

} // namespace
