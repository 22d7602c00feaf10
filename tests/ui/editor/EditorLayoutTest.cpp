/*
 * Opens the real editor on the headless window system and walks its window tree to check geometry,
 * names, classes and parameter bindings. Each test calls open() first, because frame() and
 * window() reach through the editor that the plugin then holds. Recursive lambdas start at the
 * frame's top windows and descend through getChildren(). The layout and binding walks gather their
 * faults in string lists that are compared with an empty list, so one run names every fault
 * instead of stopping at the first. The painting helpers serve only the optional picture at the
 * end of the layout test.
 */
#include "EditorFixture.h"

#include "ui/draw/Bitmap.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/draw/PNGEncoder.h"
#include "ui/meters/IOLevelMeter.h"
#include "ui/product/LCKnob.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/display/Text.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace EditorTest {

namespace {

/// Paints every top window of the frame in order onto black, as the frame's own paint does.
std::shared_ptr<UI::DIBits> paintFrame(UI::Frame& frame)
{
    UI::MemoryDrawContext context(String("editor"));
    const UI::Size size = frame.getSize();
    context.resize(size, 1.0f);
    // Rect takes left, right, top, bottom with the last pixel included, hence the minus one on
    // both sizes.
    context.drawRect(UI::Rect(0, size.width - 1, 0, size.height - 1), 1, 0xFF000000u, 255);
    // A later window paints over an earlier one, so the order of the list decides what is seen
    // where two of them meet.
    for (UI::Window* window : frame.getTopWindows())
        if (window->isVisible())
            UI::Window::paintWindow(context, window);
    return context.copyToBitmap();
}

// Splits each packed pixel into the three float planes the encoder takes. Values stay in the range
// 0 to 255 and are not scaled to 1. The top byte is dropped, so alpha does not reach the picture.
void writePNG(const UI::DIBits& bits, const std::string& path)
{
    UI::Bmp::Bitmap planes(static_cast<unsigned>(bits.width), static_cast<unsigned>(bits.height));
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x) {
            const std::uint32_t pixel = bits.row(y)[x];
            // For example, 0xFF00AA55 gives red 0, green 170 and blue 85.
            planes.redRows[y][x] = static_cast<float>((pixel >> 16) & 0xFFu);
            planes.greenRows[y][x] = static_cast<float>((pixel >> 8) & 0xFFu);
            planes.blueRows[y][x] = static_cast<float>(pixel & 0xFFu);
        }
    EXPECT_EQ(UI::encodePNG(String(path.c_str()), planes, false, false, nullptr, nullptr, {}), UI::kPNGWritten);
}

/// Controls a musician works with: everything but grounds, rules, captions and the windows that only hold others.
bool isControl(UI::Window* window)
{
    // Ruled out first, since a caption or box that has a type name or a bound parameter would pass
    // the test below.
    if (dynamic_cast<UI::Box*>(window) || dynamic_cast<UI::Text*>(window))
        return false;
    // Any one of the three marks is enough. A holder with none of them is not compared with its
    // neighbours, but the layout walk still descends into it.
    return window->getTypeName() != String() || !window->getBoundParameterName().IsEmpty()
        || window->getDynamicLayout() == UI::Window::DynamicLayout::Full;
}

// Edges belong to the rectangle, so sharing a single pixel column or row counts: spans 0..9 and
// 9..20 overlap, 0..9 and 10..20 do not.
bool overlap(const UI::Rect& a, const UI::Rect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

} // namespace

// Two walks over the same tree: the first compares rectangles, the second measures texts. Their
// results are checked with EXPECT, so faults in the first keep neither the second nor the picture
// from running.
TEST_F(Editor, LayoutKeepsEveryControlInsideItsPanelAndApartFromTheOthers)
{
    ASSERT_TRUE(open());
    std::vector<std::string> faults;
    // The editor is 821 by 641 pixels, so with edges included its last column is 820 and its last
    // row 640.
    const UI::Rect whole(0, 820, 0, 640);
    // Kept in a std::function so that the lambda can call itself by name. The bounds are the
    // rectangle of the direct holder, and all rectangles are absolute, so no offsets need adding
    // on the way down.
    std::function<void(UI::Window*, const UI::Rect&)> visit = [&](UI::Window* window, const UI::Rect& bounds) {
        const UI::Rect rect = window->getAbsoluteRect();
        // Returning here drops the whole subtree: nothing inside a hidden or empty window is
        // checked.
        if (!window->isVisible() || rect.width() <= 0)
            return;
        // The comparisons are strict, so a window may lie flush with the edge of its holder.
        if (rect.left < bounds.left || rect.right > bounds.right || rect.top < bounds.top
            || rect.bottom > bounds.bottom)
            faults.push_back(std::string(window->getName().c_str()) + " is cut off");
        // Only children of the same holder are compared with each other. Windows marked Internal
        // are left out here and in the descent below.
        std::vector<UI::Window*> controls;
        for (UI::Window* inner : window->getChildren())
            if (inner->isVisible() && isControl(inner)
                && inner->getDynamicLayout() != UI::Window::DynamicLayout::Internal)
                controls.push_back(inner);
        // Starting b after a visits each pair once, so an overlap is reported once and no control
        // is compared with itself.
        for (std::size_t a = 0; a < controls.size(); ++a)
            for (std::size_t b = a + 1; b < controls.size(); ++b)
                if (overlap(controls[a]->getAbsoluteRect(), controls[b]->getAbsoluteRect()))
                    faults.push_back(
                        std::string(controls[a]->getName().c_str()) + " overlaps " + controls[b]->getName().c_str());
        // The level meter places its own clip lights by its columns; this checks what the layouts place.
        if (dynamic_cast<UI::IOLevelMeter*>(window))
            return;
        // This window's own rectangle becomes the bounds for its children, so each level is held
        // to the one directly above it.
        for (UI::Window* inner : window->getChildren())
            if (inner->getDynamicLayout() != UI::Window::DynamicLayout::Internal)
                visit(inner, rect);
    };
    for (UI::Window* window : frame().getTopWindows())
        visit(window, whole);
    EXPECT_EQ(faults, std::vector<std::string>{});

    // Captions, knob labels and button labels: the text must fit its own window, that window must lie across
    // the control that holds it, which clips whatever stands outside, and the labels of knobs side by side must
    // stay at least one and a half word spaces apart, or a row of them reads as one text.
    std::vector<std::string> cut;
    std::function<void(UI::Window*)> texts = [&](UI::Window* window) {
        if (!window->isVisible())
            return;
        // A text without a parent has no holder to be measured against, and the test also guards
        // the getParent() calls below.
        if (auto* text = dynamic_cast<UI::Text*>(window); text && !text->getText().IsEmpty() && window->getParent()) {
            const UI::Rect rect = window->getAbsoluteRect();
            const UI::Rect holder = window->getParent()->getAbsoluteRect();
            const std::string what
                = std::string("\"") + text->getText().c_str() + "\" in " + window->getParent()->getName().c_str();
            // Only widths and horizontal edges are judged here, and a text too wide for its window
            // is reported for that alone.
            if (text->measureWidth(text->getText()) > rect.width())
                cut.push_back(what + " is wider than its window");
            else if (rect.left < holder.left || rect.right > holder.right)
                cut.push_back(what + " stands outside its control");
        }
        // Gathers the labels of visible knobs that share this holder. Knobs without a label, or
        // with an empty one, take no part in the spacing check.
        std::vector<UI::Text*> labels;
        for (UI::Window* inner : window->getChildren())
            if (auto* knob = dynamic_cast<UI::Knob*>(inner);
                knob && knob->isVisible() && knob->getLabel() && !knob->getLabel()->getText().IsEmpty())
                labels.push_back(knob->getLabel());
        for (std::size_t a = 0; a < labels.size(); ++a)
            for (std::size_t b = a + 1; b < labels.size(); ++b) {
                const UI::Rect ra = labels[a]->getAbsoluteRect(), rb = labels[b]->getAbsoluteRect();
                // Two labels are in one row when their windows share at least one pixel row, even
                // if their tops differ.
                const bool sameRow = ra.top <= rb.bottom && rb.top <= ra.bottom;
                // The drawn texts, centred in their windows.
                const int space = labels[a]->measureWidth(String("x x")) - labels[a]->measureWidth(String("xx"));
                const int wa = labels[a]->measureWidth(labels[a]->getText());
                const int wb = labels[b]->measureWidth(labels[b]->getText());
                const int ca = (ra.left + ra.right) / 2, cb = (rb.left + rb.right) / 2;
                // The gap is the distance between centres less half of both text widths. Doubling
                // both sides keeps one and a half spaces in whole numbers. With widths 40 and 44
                // and a 5 px space, centres 50 px apart leave 8 px, and 16 is not below 15, so
                // they pass; at 49 px apart, 14 is below 15 and they are reported.
                if (sameRow && 2 * (std::abs(ca - cb) - (wa + wb) / 2) < 3 * space)
                    cut.push_back(std::string("\"") + labels[a]->getText().c_str() + "\" runs into \""
                        + labels[b]->getText().c_str() + "\", " + std::to_string(std::abs(ca - cb) - (wa + wb) / 2)
                        + " px apart");
            }
        for (UI::Window* inner : window->getChildren())
            texts(inner);
    };
    for (UI::Window* window : frame().getTopWindows())
        texts(window);
    EXPECT_EQ(cut, std::vector<std::string>{});

    // A picture of the editor for whoever asks for one.
    if (const char* path = std::getenv("TESSALY_EDITOR_SCREENSHOT"))
        writePNG(*paintFrame(frame()), path);
}

TEST_F(Editor, AKnobsReadoutStaysInsideItsRingAtEveryValue)
{
    ASSERT_TRUE(open());
    UI::LCKnob* knob = nullptr;
    // The test on knob keeps the first match; without it a later top window that lacks the name
    // would set the pointer back to null.
    for (UI::Window* top : frame().getTopWindows())
        if (!knob)
            knob = dynamic_cast<UI::LCKnob*>(top->findChild(String("Filter Cutoff Knob")));
    ASSERT_NE(knob, nullptr);
    auto* cutoff = dynamic_cast<Controller::FloatParam*>(knob->getController());
    ASSERT_NE(cutoff, nullptr);
    struct Case {
        float hz;
        const char* shown;
    };
    // Only the first element names Case; that fixes the type of the list, and the shorter ones
    // follow it. The cases cover values shown in full, such as 2250, and one cut to whole
    // thousands, 11238 as 11k.
    for (const Case& c : {Case{2250.0f, "2250"}, {11238.0f, "11k"}, {18000.0f, "18k"}, {20.0f, "20"}}) {
        cutoff->Set(c.hz);
        // The value was set on the parameter and not through the knob, so the knob reads it again
        // before its readout is judged.
        knob->refreshFromParam();
        UI::Text* readout = knob->getReadout();
        EXPECT_EQ(std::string(readout->getText().c_str()), c.shown) << c.hz;
        EXPECT_LE(readout->measureWidth(readout->getText()), knob->readoutRoom()) << c.hz << " Hz";
    }
}

} // namespace EditorTest

#include "ui/browser/LCPresetWindow.h"
#include "ui/editor/DSPFrame.h"
#include "ui/editor/XYPadWindow.h"
#include "ui/meters/WaveMeter.h"
#include "ui/product/LCButton.h"
#include "ui/product/LCCheckbox.h"
#include "ui/product/LCCombobox.h"
#include "ui/widgets/Bitmap.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/controls/Knob.h"

#include <set>
#include <typeinfo>

namespace EditorTest {

TEST_F(Editor, EveryNameTheEditorLooksUpIsThereWithItsClass)
{
    ASSERT_TRUE(open());
    using Check = bool (*)(UI::Window*);
    // The argument is a null pointer that only carries the type T. The lambda returned captures
    // nothing, so it converts to the plain function pointer Check and fits in the table.
    auto is
        = []<class T>(T*) -> Check { return [](UI::Window* window) { return dynamic_cast<T*>(window) != nullptr; }; };
    // Entries with UI::Window ask only that the name exists, since any window passes that cast.
    // The others also pin the class.
    const std::pair<const char*, Check> topWindows[] = {
        {"Polyvoice Designer", is((UI::Window*)nullptr)},
        {"Vocoder Designer", is((UI::Window*)nullptr)},
        {"Talkbox Designer", is((UI::Window*)nullptr)},
        {"CompuSpeak Designer", is((UI::Window*)nullptr)},
        {"Delay Designer", is((UI::Window*)nullptr)},
        {"XYPad Window", is((UI::Window*)nullptr)},
        {"Pitch and Harmony Window", is((UI::Window*)nullptr)},
        {"Output Gain Panel", is((UI::Window*)nullptr)},
        {"Output Wet/Dry Window", is((UI::Window*)nullptr)},
        {"Spectrum", is((UI::WaveMeter*)nullptr)},
        {"FPS Text", is((UI::Text*)nullptr)},
        {"MainWindowBackground", is((UI::Window*)nullptr)},
        {"Preset Readout", is((UI::Text*)nullptr)},
        {"Product Logo", is((UI::Bitmap*)nullptr)},
        {"Presets Button", is((UI::Button*)nullptr)},
        {"Preset Readout Button", is((UI::Button*)nullptr)},
        {"Help Button", is((UI::Button*)nullptr)},
        {"Options Button", is((UI::LCButton*)nullptr)},
        {"Panic Button", is((UI::LCButton*)nullptr)},
        {"XY Toggle Button", is((UI::LCButton*)nullptr)},
        {"Wave Meter Toggle Button", is((UI::LCButton*)nullptr)},
        {"Mono Toggle Button", is((UI::LCButton*)nullptr)},
        {"Poly Toggle Button", is((UI::LCButton*)nullptr)},
        {"Mixer Window", is((UI::Window*)nullptr)},
    };
    for (const auto& [name, check] : topWindows) {
        UI::Window* window = frame().findTopWindow(String(name));
        // The null test comes first, so a missing name is reported by its text and the loop goes
        // on to the next one.
        EXPECT_TRUE(window && check(window)) << name;
    }
    // The mode's name forms both lookups: "Vocoder" leads to "Vocoder Window" and, inside it,
    // "Vocoder Synth Patch".
    for (const char* mode : {"Vocoder", "Talkbox", "CompuSpeak"}) {
        UI::Window* holder = frame().findTopWindow(String(mode) + " Window");
        ASSERT_NE(holder, nullptr) << mode;
        EXPECT_NE(dynamic_cast<UI::LCCombobox*>(holder->findChild(String(mode) + " Synth Patch")), nullptr) << mode;
    }
    auto* follow = frame().findTopWindow(String("Talkbox Window"))->findChild(String("Follow Synth"));
    ASSERT_NE(follow, nullptr);
    // A window without this value yields an empty string, which fails the comparison like a wrong
    // path.
    EXPECT_EQ(follow->GetValue<String>(String("Controller Key Path")).ValueOr(String()),
        String("dsp.Loomcraft.Talkbox Env Follows Synth"));
    EXPECT_FALSE(follow->isEnabled()) << "neither MIDI nor side chain: the envelope has no synth to follow";

    UI::Window* octaver = top<UI::Window>("Mixer Window")->findChild(String("Octaver Controls"));
    ASSERT_NE(octaver, nullptr);
    int knobs = 0, chromatic = 0, major = 0;
    for (UI::Window* inner : octaver->getChildren()) {
        // A bool adds 0 or 1, so each sum counts the children that pass its test. Comboboxes are
        // told apart by a word in their names.
        knobs += dynamic_cast<UI::Knob*>(inner) != nullptr;
        const bool combo = dynamic_cast<UI::LCCombobox*>(inner) != nullptr;
        chromatic += combo && inner->getName().View().find("Chromatic") != std::string_view::npos;
        major += combo && inner->getName().View().find("Major") != std::string_view::npos;
    }
    EXPECT_EQ(knobs, 4);
    EXPECT_EQ(chromatic, 4);
    EXPECT_EQ(major, 4);
    EXPECT_NE(window().getPresetWindow(), nullptr);
    EXPECT_NE(window().getOptionsWindow(), nullptr);
}

TEST_F(Editor, EveryBoundControlReachesItsParameterAndEveryElementHasControls)
{
    ASSERT_TRUE(open());
    std::vector<std::string> unresolved;
    std::set<std::string> elements;
    int bound = 0;
    std::function<void(UI::Window*)> visit = [&](UI::Window* window) {
        // Windows without a key path give an empty string and are passed over, but their children
        // are still visited.
        const String path = window->GetValue<String>(String("Controller Key Path")).ValueOr(String());
        if (!path.IsEmpty()) {
            ++bound;
            Controller::KeyValueCoding& root = *frame().getCanvas();
            // A path counts as unresolved only when all three typed lookups return null, since a
            // parameter answers to its own type alone.
            if (!UI::findParam<Controller::FloatParam>(root, path) && !UI::findParam<Controller::BoolParam>(root, path)
                && !UI::findParam<Controller::EnumParam>(root, path))
                unresolved.push_back(path.c_str());
            const std::string text = path.c_str();
            // Skips the four characters of "dsp." and takes the text up to the next dot:
            // "dsp.Loomcraft.Talkbox Env Follows Synth" gives "Loomcraft", nine characters from
            // position 4 to the dot at 13.
            elements.insert(text.substr(4, text.find('.', 4) - 4));
        }
        for (UI::Window* inner : window->getChildren())
            visit(inner);
    };
    for (UI::Window* window : frame().getTopWindows())
        visit(window);
    // The pad's 33 targets, which its boxes offer: each key path reaches a parameter.
    auto* pad = dynamic_cast<UI::XYPadWindow*>(window().getXYPadWindow());
    ASSERT_NE(pad, nullptr);
    // The count is pinned as well, because an empty target list would pass the loop below without
    // a single lookup.
    EXPECT_EQ(pad->getTargets().size(), 33u);
    Controller::KeyValueCoding& canvasRoot = *frame().getCanvas();
    for (const auto& target : pad->getTargets())
        if (!UI::findParam<Controller::FloatParam>(canvasRoot, target.keyPath)
            && !UI::findParam<Controller::BoolParam>(canvasRoot, target.keyPath)
            && !UI::findParam<Controller::EnumParam>(canvasRoot, target.keyPath))
            unresolved.push_back(target.keyPath.c_str());
    EXPECT_EQ(unresolved, std::vector<std::string>{});
    // A walk that met no bound window would also leave the list of unresolved paths empty; this
    // lower limit rules that out.
    EXPECT_GT(bound, 50);
    for (const char* element : {"Loomcraft", "Distort", "Filter", "Convolve", "Shred", "Delay", "Gain Output"})
        EXPECT_TRUE(elements.count(element)) << element;
}

} // namespace EditorTest

namespace EditorTest {

TEST_F(Editor, EachHarmonyControlNamesTheVoiceOfItsParameter)
{
    // A user who reads "Voice 4" in a host's automation list finds the knob that says so.
    ASSERT_TRUE(open());
    // The outer groups do not capture, so the digit is found[1]. The space after it allows one
    // digit only: "Auto-Harmony Voice Chromatic 3 " gives 3, while a voice written as 12 would not
    // match.
    const std::regex voiceParameter(R"(Auto-Harmony Voice (?:Chromatic |Major/Minor )?(\d) )");
    int knobs = 0;
    std::function<void(UI::Window*)> visit = [&](UI::Window* window) {
        const std::string path = window->GetValue<String>(String("Controller Key Path")).ValueOr(String()).c_str();
        // The match keeps iterators into path, so path has to be a named string that lives as long
        // as found.
        if (std::smatch found; std::regex_search(path, found, voiceParameter)) {
            const std::string voice = found[1];
            EXPECT_NE(std::string(window->getToolTip().c_str()).find("voice " + voice), std::string::npos)
                << path << ": " << window->getToolTip().c_str();
            if (auto* knob = dynamic_cast<UI::Knob*>(window)) {
                ++knobs;
                // Inside a lambda, ASSERT leaves just this call of visit; the walk then continues
                // with the next window.
                ASSERT_NE(knob->getLabel(), nullptr) << path;
                // Searching backwards from position 0 can match only at the start, so this asks
                // whether the label begins with "Vox" and the voice's digit.
                EXPECT_EQ(std::string(knob->getLabel()->getText().c_str()).rfind("Vox " + voice, 0), 0u)
                    << path << ": " << knob->getLabel()->getText().c_str();
            }
        }
        for (UI::Window* inner : window->getChildren())
            visit(inner);
    };
    for (UI::Window* window : frame().getTopWindows())
        visit(window);
    // Fails if the pattern stops matching, in which case the checks inside the walk would never
    // run.
    EXPECT_EQ(knobs, 4);
}

} // namespace EditorTest
