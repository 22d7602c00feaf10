/*
 * Puts one window of each product kind into a single layout file, loads it into a panel and checks
 * three things: that the windows are made, bound and saved so that they load again, that outside
 * changes show without being written back, and that deleting a control in mid-gesture leaves its
 * gestures closed. One table drives it all: it is written out as layout text, then walked again to
 * check what was made. The fixture registers the kinds, publishes its parameters under the key
 * "params" and copies the artwork that the layout names, which has to be done before a file is
 * loaded.
 */
#include "StripFixture.h"

#include "support/SourceTree.h"
#include "support/TestHome.h"
#include "ui/core/LayoutFile.h"
#include "ui/core/WindowFactory.h"
#include "ui/product/LoomcraftWidgetKinds.h"
#include "ui/widgets/ButtonTestSupport.h"
#include "ui/widgets/WidgetTestFixture.h"
#include "ui/widgets/controls/ParamView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using UI::Point;
using UI::Rect;
using UI::Window;
using WidgetTest::RecordingBoolParam;
using WidgetTest::RecordingEnumParam;
using WidgetTest::RecordingFloatParam;

/// One window a layout adds: its kind, where it goes, and the parameter it binds ("" binds none).
struct Placed {
    const char* kind;
    const char* name;
    Rect rect;
    const char* path;
};

// Rectangles are given as left, right, top, bottom with both ends included, so Rect(10, 49, 10,
// 49) is 40 pixels square. The names must be unique, since the tests find the windows by them.
const std::vector<Placed> kPlaced = {
    {"Box", "backdrop", Rect(0, 255, 0, 255), ""},
    {"PixmapKnob", "drive", Rect(10, 49, 10, 49), "params.drive"},
    {"LCButton", "bypass", Rect(60, 79, 10, 29), "params.bypass"},
    {"LCCheckbox", "link", Rect(90, 103, 10, 23), "params.link"},
    {"LCCombobox", "mode", Rect(120, 219, 10, 29), "params.mode"},
    {"LCPushButton", "reset", Rect(10, 79, 60, 79), ""},
    {"LCKnob", "mix", Rect(90, 129, 60, 99), "params.mix"},
    {"LCSlider (Horizontal)", "width", Rect(10, 109, 120, 139), "params.width"},
    {"LCSlider (Vertical)", "depth", Rect(140, 159, 110, 209), "params.depth"},
    {"LCSnapKnob", "division", Rect(180, 219, 110, 149), "params.division"},
    {"LCToggleKnob", "rate", Rect(10, 59, 160, 209), ""},
};

/// The toggle knob's controls are addressed by name inside it.
const std::vector<std::pair<const char*, const char*>> kToggleParts = {
    {"Rate Knob", "params.freeRate"}, {"Host Sync Rate Knob", "params.syncRate"}, {"Host Sync Toggle", "params.sync"}};

// Owns the parameters and offers the steps that the tests share: write the layout text, load it,
// and compare each window with the table.
class LayoutOfAllKindsTest : public WidgetTest::StripHost {
protected:
    LayoutOfAllKindsTest()
    {
        UI::registerLoomcraftWidgetKinds(*canvas->windowFactory);
        // A path such as "params.drive" starts from this key, and the node then looks up "drive".
        canvas->addKeyValue(String("params"), static_cast<Controller::KeyValueCoding*>(&node));
        // These names must match the last part of the paths in the two tables above.
        for (const char* name : {"drive", "mix", "width", "depth", "freeRate"})
            floats[name] = std::make_unique<RecordingFloatParam>();
        for (const char* name : {"bypass", "link", "sync"})
            bools[name] = std::make_unique<RecordingBoolParam>();
        for (const char* name : {"mode", "division", "syncRate"})
            enums[name] = std::make_unique<RecordingEnumParam>(std::vector<std::string>{"One", "Two", "Three", "Four"});
        // Each parameter is stored as a pointer to its value type's interface, the same type that
        // paramAt() compares with.
        for (auto& [name, param] : floats)
            node.values[name] = static_cast<Controller::FloatParam*>(param.get());
        for (auto& [name, param] : bools)
            node.values[name] = static_cast<Controller::BoolParam*>(param.get());
        for (auto& [name, param] : enums)
            node.values[name] = static_cast<Controller::EnumParam*>(param.get());
        // Four frames for the strip knobs, and eight for the snap knobs, whose parameters have
        // four values.
        strip = writeStrip("AllKinds", 4);
        snapStrip = writeStrip("AllKindsSnap", 8);
        // The skin's own pictures for buttons, check boxes and sliders, beside the test's strips.
        const std::filesystem::path artwork = TestSupport::sourceTree() / "resources" / "UI" / "png";
        for (const char* part : {"Button", "Checkbox", "Slider"})
            std::filesystem::copy(
                artwork / part, folder / "UI" / "png" / part, std::filesystem::copy_options::recursive);
    }

    // Writes the table as layout text. Each window gets its place, its key path if it has one, and
    // the image properties its kind needs; the parts of sliders and of the toggle knob follow as
    // nested elements.
    std::string layoutText() const
    {
        std::ostringstream text;
        const auto keyPath = [&text](const char* path) {
            text << "<Property Name=\"Controller Key Path\" Type=\"KeyPath\" Value=\"" << path << "\"/>";
        };
        const auto image = [&text](const char* property, const String& name) {
            text << "<Property Name=\"" << property << "\" Type=\"Image\" Value=\"" << name.c_str() << "\"/>";
        };
        const auto buttonLook = [&] {
            image("Image Button Not Pressed Without Mouse Over", String("UI/png/Button/Toggle Off.png"));
            image("Image Button Pressed Without Mouse Over", String("UI/png/Button/Toggle On.png"));
            text << "<Property Name=\"Button Mode\" Type=\"Button Mode\" Value=\"MODE_STICKY\"/>";
        };
        text << "<HvCanvasLayout-1>";
        for (const Placed& p : kPlaced) {
            text << "<NewChild Name=\"" << p.name << "\" Type=\"" << p.kind << "\" X=\"" << p.rect.left << "\" Y=\""
                 << p.rect.top << "\" Width=\"" << p.rect.width() << "\" Height=\"" << p.rect.height() << "\">";
            // An empty path writes no property at all, so the window stays unbound.
            if (*p.path)
                keyPath(p.path);
            const std::string kind = p.kind;
            if (kind == "PixmapKnob")
                image("KnobImage", strip);
            if (kind == "LCButton")
                buttonLook();
            if (kind == "LCSnapKnob")
                image("Snap Knob Image", snapStrip);
            // Matches the start of the kind, which takes in both the horizontal and the vertical
            // slider.
            if (kind.rfind("LCSlider", 0) == 0) {
                const std::string look = kind.find("Vertical") != std::string::npos ? "Vertical" : "Horizontal";
                // A Child element addresses a part that the control has made itself, where
                // NewChild adds a window. The part is named after the slider, so "width" has
                // "width Slider".
                text << "<Child Name=\"" << p.name << " Slider\">";
                image("Slider Track Image", String(("UI/png/Slider/Track " + look + ".png").c_str()));
                image(
                    "Slider Handle Disabled Image", String(("UI/png/Slider/Handle " + look + " Disabled.png").c_str()));
                image("Slider Handle Image", String(("UI/png/Slider/Handle " + look + ".png").c_str()));
                text << "</Child>";
            }
            if (kind == "LCToggleKnob")
                for (const auto& [part, path] : kToggleParts) {
                    // The two knobs share the toggle's face; the button sits below them.
                    const bool knob = std::string(part) != "Host Sync Toggle";
                    // Both knobs take the top 40 rows of the face and the button takes the 10 rows
                    // below, which fills the toggle's height of 50.
                    text << "<Child Name=\"" << part << "\" X=\"0\" Y=\"" << (knob ? 0 : 40)
                         << "\" Width=\"40\" Height=\"" << (knob ? 40 : 10) << "\">";
                    keyPath(path);
                    if (std::string(part) == "Rate Knob")
                        image("KnobImage", strip);
                    if (std::string(part) == "Host Sync Rate Knob")
                        image("Snap Knob Image", snapStrip);
                    text << "</Child>";
                }
            text << "</NewChild>";
        }
        text << "</HvCanvasLayout-1>";
        return text.str();
    }

    // Loads a file into a new panel on the frame and returns the panel, which the tests delete
    // themselves.
    Window* load(const std::string& path)
    {
        auto* panel = new Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
        // An ASSERT returns from its function without a value, which does not compile here, so a
        // failed load is recorded and the panel is returned all the same.
        EXPECT_TRUE(UI::readLayoutFile(UI::LayoutEnvironment::of(frame.get()), String(path.c_str()), panel)) << path;
        return panel;
    }
    std::string kindOf(Window* window) const
    {
        // A window the factory cannot name gives an empty string, which matches no kind in the
        // table.
        const checked_value<String> kind = canvas->windowFactory->getTypeName(window);
        return kind.m_bValid ? kind.m_val.ToStdString() : std::string();
    }
    /// The parameter a control is bound to, whatever its value type.
    static const void* boundParam(Window* window)
    {
        // The value type is found by trying the three views in turn; a window that is none of them
        // gives null.
        if (auto* view = dynamic_cast<UI::ParamView<float>*>(window))
            return view->getController();
        if (auto* view = dynamic_cast<UI::ParamView<bool>*>(window))
            return view->getController();
        if (auto* view = dynamic_cast<UI::ParamView<unsigned>*>(window))
            return view->getController();
        return nullptr;
    }
    // Finds the fixture's parameter for a path. The casts matter: a void pointer is compared as a
    // bare address, so both sides must point at the same base class of the object.
    const void* paramAt(const std::string& path) const
    {
        // Drops everything up to the first dot: "params.drive" becomes "drive".
        const std::string name = path.substr(path.find('.') + 1);
        if (floats.count(name))
            return static_cast<Controller::FloatParam*>(floats.at(name).get());
        if (bools.count(name))
            return static_cast<Controller::BoolParam*>(bools.at(name).get());
        // A name in neither of the other maps is taken for a choice, and at() throws if it is not
        // there either.
        return static_cast<Controller::EnumParam*>(enums.at(name).get());
    }
    // An ASSERT that fails in here ends this method only; the calling test carries on with its
    // next step.
    void expectLaidOutAndBound(Window* panel)
    {
        for (const Placed& p : kPlaced) {
            Window* made = panel->findChild(String(p.name));
            ASSERT_NE(made, nullptr) << p.name;
            EXPECT_EQ(kindOf(made), p.kind) << p.name;
            // The corner alone is compared, so a control may settle on a size of its own.
            EXPECT_EQ(made->getRect().topLeft(), p.rect.topLeft()) << p.name;
            if (*p.path) {
                EXPECT_EQ(boundParam(made), paramAt(p.path)) << p.name;
            }
        }
        Window* toggle = panel->findChild(String("rate"));
        for (const auto& [part, path] : kToggleParts) {
            // A missing toggle knob turns into a null part, so the check below fails with a
            // message and nothing is dereferenced.
            Window* control = toggle ? toggle->findChild(String(part)) : nullptr;
            ASSERT_NE(control, nullptr) << part;
            EXPECT_EQ(boundParam(control), paramAt(path)) << part;
        }
    }

    // Leads from names to parameters; the three maps below own them.
    WidgetTest::ParamNode node;
    std::map<std::string, std::unique_ptr<RecordingFloatParam>> floats;
    std::map<std::string, std::unique_ptr<RecordingBoolParam>> bools;
    std::map<std::string, std::unique_ptr<RecordingEnumParam>> enums;
    String strip;
    String snapStrip;
};

TEST_F(LayoutOfAllKindsTest, OneLayoutMakesBindsAndSavesEveryProductKind)
{
    const std::string source = home.root() + "AllKinds.layout";
    // The stream is a temporary, destroyed at the end of this statement, so the text is written
    // and the file closed before it is loaded.
    std::ofstream(source) << layoutText();
    Window* panel = load(source);
    expectLaidOutAndBound(panel);

    const std::string folder = home.root() + "saved/";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(UI::saveLayoutFile(
        UI::LayoutEnvironment::of(frame.get()), String(folder.c_str()), String("AllKinds.layout"), panel, false));
    std::ifstream savedFile(folder + "AllKinds.layout");
    // The extra parentheses round the first iterator keep this from being read as a function
    // declaration.
    const std::string saved((std::istreambuf_iterator<char>(savedFile)), std::istreambuf_iterator<char>());
    // The whole saved text is added to the message, since a missing kind says little without it.
    for (const Placed& p : kPlaced)
        EXPECT_NE(saved.find("Type=\"" + std::string(p.kind) + "\""), std::string::npos) << p.kind << " in\n" << saved;

    // The saved file makes the same windows again, bound to the same parameters.
    delete panel;
    // The first panel is gone by now, so whatever the check finds was made from the saved file.
    Window* again = load(folder + "AllKinds.layout");
    expectLaidOutAndBound(again);
    delete again;
}

// For every parameter control, a change from elsewhere (automation, a preset) shows in its picture and
// writes nothing back: no Grab, no Set.
TEST_F(LayoutOfAllKindsTest, OutsideChangesShowInEveryControlAndWriteNothing)
{
    const std::string source = home.root() + "AllKinds.layout";
    std::ofstream(source) << layoutText();
    Window* panel = load(source);
    // The backdrop covers the whole panel and has no parameter to show, so it plays no part in
    // this test.
    delete panel->findChild(String("backdrop"));
    Window* toggle = panel->findChild(String("rate"));
    ASSERT_NE(toggle, nullptr);
    Window* syncRateKnob = toggle->findChild(String("Host Sync Rate Knob"));
    Window* freeRateKnob = toggle->findChild(String("Rate Knob"));

    // The snap knob is hovered: it follows the parameter all the same.
    Window* division = panel->findChild(String("division"));
    const Rect over = division->getAbsoluteRect();
    frame->mouseEntered();
    // For the division knob at (180, 110) this is the point (185, 115), inside its corner.
    frame->dispatchMouseEvent(UI::Frame::MouseMove, Point(over.left + 5, over.top + 5), 0, 0);
    wait(300);

    struct Case {
        const char* param;
        const char* shownBy; // the control whose pixels must change
    };
    // Host sync first: the sync knob shows only once it is on.
    for (const Case c : {Case{"drive", "drive"}, Case{"bypass", "bypass"}, Case{"link", "link"}, Case{"mode", "mode"},
             Case{"mix", "mix"}, Case{"width", "width"}, Case{"depth", "depth"}, Case{"division", "division"},
             Case{"freeRate", "Rate Knob"}, Case{"sync", "rate"}, Case{"syncRate", "Host Sync Rate Knob"}}) {
        // The toggle knob's parts are not found on the panel by name, so a name that fails there
        // is looked up inside the toggle.
        Window* shown = panel->findChild(String(c.shownBy));
        if (shown == nullptr)
            shown = toggle->findChild(String(c.shownBy));
        ASSERT_NE(shown, nullptr) << c.shownBy;
        // Taken just before its own change, so differences caused by earlier cases are not
        // counted.
        const auto before = paint(*shown);
        const std::string name = c.param;
        if (floats.count(name))
            floats[name]->setFromOutside(0.8f);
        else if (bools.count(name))
            bools[name]->setFromOutside(true);
        else
            enums[name]->setFromOutside(2);
        pump();
        const auto after = paint(*shown);
        // Only the control's own area is compared, cut to the picture's edges. The right and
        // bottom edges belong to the rectangle, hence the <= below.
        const Rect r = shown->getAbsoluteRect();
        int changed = 0;
        for (int y = std::max(0, r.top); y <= r.bottom && y < after->height; ++y)
            for (int x = std::max(0, r.left); x <= r.right && x < after->width; ++x)
                changed += before->row(y)[x] != after->row(y)[x];
        // One differing pixel is enough: the test asks whether the change shows, not how it looks.
        EXPECT_GT(changed, 0) << c.param << " does not show in " << c.shownBy;
    }
    // The "sync" case turned host sync on, so by now the toggle must have swapped its two knobs.
    EXPECT_TRUE(syncRateKnob->isVisible());
    EXPECT_FALSE(freeRateKnob->isVisible()) << "host sync switched the knobs";
    // The message is built only when the check fails, and the log then has an entry, so front() is
    // never called on an empty one.
    for (auto& [name, param] : floats)
        EXPECT_TRUE(param->log.empty()) << name << ": " << param->log.front();
    for (auto& [name, param] : bools)
        EXPECT_TRUE(param->log.empty()) << name << ": " << param->log.front();
    for (auto& [name, param] : enums)
        EXPECT_TRUE(param->log.empty()) << name << ": " << param->log.front();
    delete panel;
}

// Every control is deleted in the middle of a press, a drag and a held key, and the frame goes on
// delivering events: the gesture ends with the control, and nothing reaches it afterwards.
TEST_F(LayoutOfAllKindsTest, DeletingEachKindMidGestureLeavesBalancedGestures)
{
    const std::string source = home.root() + "AllKinds.layout";
    std::ofstream(source) << layoutText();
    for (const Placed& p : kPlaced) {
        Window* panel = load(source);
        // Only the control under test stays, so that the events find it.
        for (const Placed& other : kPlaced)
            if (std::string(other.name) != p.name)
                delete panel->findChild(String(other.name));
        // Looked up after the others have been deleted, so a null here means that this kind was
        // not made.
        Window* control = panel->findChild(String(p.name));
        ASSERT_NE(control, nullptr) << p.name;
        const Rect at = control->getAbsoluteRect();
        // The drive knob starts at 10 and is 40 wide, so its middle is 30. In the toggle knob the
        // middle is 25 pixels in, on the knobs and not on the button below them.
        const Point middle(at.left + at.width() / 2, at.top + at.height() / 2);
        frame->setFocusWindow(control);
        frame->mouseEntered();
        frame->dispatchMouseEvent(UI::Frame::MouseMove, middle, 0, 0);
        pump();
        press(middle);
        // The pointer leaves the pressed spot before the deletion, so that a control which follows
        // drags is caught in one.
        move(Point(middle.x + 3, middle.y - 8));
        frame->dispatchKeyEvent(UI::Frame::KeyDown, 38, 0, 0, false);
        delete control;
        // From here on the control no longer exists, and the move, the release and the key up must
        // all pass without it.
        move(Point(middle.x + 3, middle.y - 20));
        release(Point(middle.x + 3, middle.y - 20));
        frame->dispatchKeyEvent(UI::Frame::KeyUp, 38, 0, 0, false);
        wait(2000);
        EXPECT_EQ(frame->getCaptureWindow(), nullptr) << p.name;
        // Compares the number of opened and closed gestures. An empty log passes with 0 and 0, as
        // it must for kinds that have no parameter.
        const auto balanced = [&p](const std::vector<std::string>& log, const std::string& which) {
            EXPECT_EQ(std::count(log.begin(), log.end(), "Grab"), std::count(log.begin(), log.end(), "Ungrab"))
                << p.name << " on " << which;
        };
        // All parameters are checked after each kind, and the logs are not emptied between kinds,
        // so the counts add up over the loop and must still balance.
        for (auto& [name, param] : floats)
            balanced(param->log, name);
        for (auto& [name, param] : bools)
            balanced(param->log, name);
        for (auto& [name, param] : enums)
            balanced(param->log, name);
        // Takes away what is left of this round, so that the next kind starts with a fresh panel.
        delete panel;
    }
}

} // namespace
