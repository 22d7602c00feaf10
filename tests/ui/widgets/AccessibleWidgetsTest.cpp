/*
 * Drives widgets through their accessibility nodes and checks both directions: text and actions
 * sent to a node must change the widget as a user would, and changes in a widget must be
 * announced. The fixture registers the widget kinds first, because makeAccessibleNode picks the
 * node by kind. It then collects announcements in heard and the sliders' user moves in moves, and
 * the tests compare these records with the widget state. Tests that use a recording parameter also
 * check that a change arrives as one gesture, from Grab to Ungrab.
 */
#include "WidgetTestFixture.h"
#include "WidgetTestHost.h"

#include "ui/native/accessibility/AccessibilityServer.h"
#include "ui/native/accessibility/AccessibleButtons.h"
#include "ui/native/accessibility/AccessibleGroup.h"
#include "ui/native/accessibility/AccessibleSliders.h"
#include "ui/native/accessibility/AccessibleTexts.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"
#include "ui/widgets/AccessibleWidgets.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/SimpleSliderGroup.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/controls/XYPad.h"
#include "ui/widgets/display/Text.h"

#include <string>
#include <vector>

using namespace UI::Native;
namespace Attr = UI::Native::AccessibleAttribute;

namespace {

// A button with an empty draw, so that a test can build one in whichever mode it needs without a
// finished button class.
class PlainButton final : public UI::Button {
public:
    PlainButton(UI::Frame* frame, const char* name, Mode mode)
        : Button(frame, nullptr, String(name), mode)
    {
    }
    void draw(UI::DrawContext&) override { }
};

class AccessibleWidgets : public WidgetTest::HeadlessWidgetHost {
protected:
    AccessibleWidgets()
    {
        UI::registerAccessibleWidgets();
        // The notification signal is shared by the whole process, not owned by the fixture, so the
        // connection is made in the name of the listener member.
        AccessibilityServer::notifications().connect(
            &listener, [this](AccessibleNode* node, AccessibleNotification n) { heard.emplace_back(node, n); });
    }
    UI::Text* text(const char* name)
    {
        return new UI::Text(
            frame.get(), nullptr, String(name), String("x"), {}, UI::Window::DynamicLayout::Full, {}, {}, {}, false);
    }
    // The travel is the width less 15: a width of 115 gives positions up to 100, and 25 gives up
    // to 10. The tests rely on these two ranges.
    UI::Slider* slider(UI::Window* parent, int width)
    {
        auto* s = new UI::Slider(frame.get(), parent, String("Pitch Slider"), UI::Orientation::Horizontal);
        s->setRect(0, 0, width, 15);
        // Only the user position signal is recorded, so an entry in moves shows that a change was
        // treated as the user's own.
        s->userPositionSignal().connect(nullptr, [this](unsigned p) { moves.push_back(p); });
        return s;
    }

    struct Listener : Trackable {
    } listener;
    // The node pointers are borrowed. A test that destroys its node may still count the entries,
    // but must not follow the pointer.
    std::vector<std::pair<AccessibleNode*, AccessibleNotification>> heard;
    std::vector<unsigned> moves;
};

} // namespace

TEST_F(AccessibleWidgets, TitlesDropTheKindsSuffixWhateverItsCase)
{
    // The suffix depends on the kind of widget. A push button loses the whole word PushButton
    // rather than only Button, "Name Edit Text" loses just its last word, and a plain window keeps
    // "Panel Label" because Label is no suffix of its kind.
    const std::vector<std::pair<UI::Window*, const char*>> cases{
        {new UI::PushButton(frame.get(), nullptr, String("Reverb Mix PushButton")), "Reverb Mix"},
        {new UI::PushButton(frame.get(), nullptr, String("Play Button")), "Play"},
        {new PlainButton(frame.get(), "Bypass button", UI::ButtonMode::Default), "Bypass"},
        {text("Gain Label"), "Gain"},
        {new UI::Knob(frame.get(), nullptr, String("Cutoff knob"), String(), 1), "Cutoff"},
        {new UI::Edit(frame.get(), nullptr, String("Name Edit Text"), String(), false), "Name Edit"},
        {new UI::Window(frame.get(), nullptr, String("Panel Label")), "Panel Label"},
    };
    for (const auto& [window, title] : cases)
        EXPECT_EQ(getAccessibleTitle(window), std::string_view(title)) << window->getName().c_str();
}

TEST_F(AccessibleWidgets, EachWidgetKindGetsItsNode)
{
    auto* toggle = new PlainButton(frame.get(), "t", UI::ButtonMode::ToggleOnMousePress);
    auto* onRelease = new PlainButton(frame.get(), "r", UI::ButtonMode::ToggleOnMouseRelease);
    auto* plain = new UI::Window(frame.get(), nullptr, String("p"));
    auto* pad = new UI::XYPad(frame.get(), nullptr, String("XYPad"));
    // The node is a temporary that dies at the end of the statement, so the cast result may only
    // be compared with null here.
    EXPECT_NE(dynamic_cast<AccessibleToggleButton*>(makeAccessibleNode(toggle, nullptr).get()), nullptr);
    // This node is kept in a variable because two casts look at it: a button that toggles on
    // release is exposed as an ordinary button, not as a toggle.
    auto released = makeAccessibleNode(onRelease, nullptr);
    EXPECT_NE(dynamic_cast<AccessibleButton*>(released.get()), nullptr);
    EXPECT_EQ(dynamic_cast<AccessibleToggleButton*>(released.get()), nullptr);
    EXPECT_NE(dynamic_cast<AccessibleStaticText*>(makeAccessibleNode(text("l"), nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<AccessibleSlider*>(makeAccessibleNode(slider(nullptr, 115), nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<AccessibleGroup*>(makeAccessibleNode(plain, nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<AccessibleGroup*>(makeAccessibleNode(pad, nullptr).get()), nullptr)
        << "a pad has no node of its own kind";
}

TEST_F(AccessibleWidgets, TypedValuesMoveSlidersAsTheUserWould)
{
    auto* hundred = slider(nullptr, 115);
    auto* ten = slider(nullptr, 25);
    // The clamping checked below depends on these ranges, so the test stops here if the slider
    // geometry differs.
    ASSERT_EQ(hundred->getPositionRange(), 100u);
    ASSERT_EQ(ten->getPositionRange(), 10u);
    auto node = makeAccessibleNode(hundred, nullptr);
    node->setAttributeValue(String(Attr::Value), String("12"));
    // Sending the same value again still counts as a user move, which is why 12 appears twice in
    // moves. The word "twelve" is no number and adds nothing.
    node->setAttributeValue(String(Attr::Value), String("12"));
    node->setAttributeValue(String(Attr::Value), String("twelve"));
    EXPECT_EQ(hundred->getPosition(), 12u);
    // 12 lies beyond the range of 10, so the slider stops at 10 and reports the clamped position,
    // not the typed one.
    makeAccessibleNode(ten, nullptr)->setAttributeValue(String(Attr::Value), String("12"));
    EXPECT_EQ(ten->getPosition(), 10u);
    EXPECT_EQ(moves, (std::vector<unsigned>{12, 12, 10}));

    // An increment is one position, from 12 to 13, and is reported through the same user signal as
    // a typed value.
    node->performAction(String(AccessibleAction::Increment));
    EXPECT_EQ(hundred->getPosition(), 13u);
    EXPECT_EQ(moves.back(), 13u);
}

TEST_F(AccessibleWidgets, AnEditAnnouncesOnlyRealTextChangesAndTypedTextIsEntered)
{
    auto* edit = new UI::Edit(frame.get(), nullptr, String("Name Edit"), String("Lead"), false);
    int entered = 0;
    edit->textEnteredSignal().connect(nullptr, [&] { ++entered; });
    auto node = makeAccessibleNode(edit, nullptr);
    // Setting the text it already has must stay silent, or a screen reader would repeat an
    // unchanged value.
    edit->setText(String("Lead"));
    EXPECT_TRUE(heard.empty());
    edit->setText(String("Choir"));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, node.get());
    EXPECT_EQ(heard[0].second, AccessibleNotification::ValueChanged);
    EXPECT_EQ(std::get<String>(node->attributeValue(String(Attr::Value))), std::string_view("Choir"));

    // Text that arrives through the node counts as entered by the user, so the entered signal
    // fires, which the plain setText calls in this test do not cause.
    node->setAttributeValue(String(Attr::Value), String("Pad"));
    EXPECT_EQ(edit->getText(), std::string_view("Pad"));
    EXPECT_EQ(entered, 1);
    // Once its node is gone, the edit's changes reach nobody.
    node.reset();
    edit->setText(String("Bass"));
    // The two announcements are Choir and Pad. Bass was set after the node had gone and adds none.
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(AccessibleWidgets, FocusOnASliderInsideAGroupIsAnnouncedForTheGroup)
{
    auto* group = new UI::Window(frame.get(), nullptr, String("Pitch SliderGroup"));
    group->setRect(0, 0, 200, 40);
    auto* inner = slider(group, 115);
    new UI::PushButton(frame.get(), nullptr, String("Play Button"));
    auto* server = dynamic_cast<AccessibilityServer*>(frame->getAccessibilityRoot());
    ASSERT_NE(server, nullptr);
    // The focus goes to the slider, yet the announced node must belong to the group around it, and
    // exactly one announcement may be heard, not one for each of the two.
    inner->setFocus();
    ASSERT_EQ(frame->getFocusWindow(), inner);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first->uiwindow(), group);
    EXPECT_EQ(heard[0].second, AccessibleNotification::FocusedElementChanged);
}

TEST_F(AccessibleWidgets, CheckBoxesTakeTrueOrFalseInAnyCaseAndNothingElse)
{
    auto* box = new UI::CheckBox(frame.get(), nullptr, String("Bypass"), String("Bypass"), nullptr);
    auto node = makeAccessibleNode(box, nullptr);
    ASSERT_NE(dynamic_cast<AccessibleCheckBox*>(node.get()), nullptr);
    const std::vector<std::pair<const char*, bool>> steps
        = {{"TRUE", true}, {"yes", true}, {"False", false}, {"1", false}, {"true", true}};
    // All steps act on the same box, so an ignored word shows as the previous state carried over:
    // "1" after "False" must leave the box unchecked.
    for (const auto& [text, checked] : steps) {
        node->setAttributeValue(String(Attr::Value), String(text));
        EXPECT_EQ(box->isChecked(), checked) << text;
        // The value is written as a word but read back as a float, 1 for checked and 0 for
        // unchecked.
        EXPECT_EQ(std::get<float>(node->attributeValue(String(Attr::Value))), checked ? 1.0f : 0.0f) << text;
    }
}

TEST_F(AccessibleWidgets, SliderGroupsSpeakTheirLabelAndStepTheirParameterInOneGesture)
{
    WidgetTest::RecordingFloatParam param({-24.0f, 24.0f}, 0.0f);
    auto* group = new UI::SimpleSliderGroup(
        frame.get(), nullptr, String("Shift SliderGroup"), String("Pitch"), UI::Orientation::Horizontal, &param);
    // The spoken title is the label given to the group, not the window name, which would have led
    // to "Shift".
    EXPECT_EQ(getAccessibleTitle(group), std::string_view("Pitch"));
    auto node = makeAccessibleNode(group, nullptr);
    ASSERT_NE(dynamic_cast<AccessibleSliderGroup*>(node.get()), nullptr);
    EXPECT_EQ(std::get<float>(node->attributeValue(String(Attr::MaxValue))), 24.0f);

    // Entries left from building the group are dropped, so the count below covers the increment
    // alone.
    param.log.clear();
    node->performAction(String(AccessibleAction::Increment));
    ASSERT_EQ(param.log.size(), 3u);
    EXPECT_EQ(param.log[0], "Grab");
    // One step is a hundredth of the parameter's range: (24 - -24) / 100 = 0.48, added to the
    // starting 0.
    EXPECT_NEAR(param.Get(), 0.48f, 1e-6f);
    EXPECT_EQ(param.log[2], "Ungrab");

    param.log.clear();
    node->setAttributeValue(String(Attr::Value), String("-30"));
    node->setAttributeValue(String(Attr::Value), String("loud"));
    // Three entries are a single gesture. "-30" is clamped to -24 within it, while "loud" does not
    // even grab the parameter.
    EXPECT_EQ(param.log.size(), 3u);
    EXPECT_EQ(param.Get(), -24.0f);
}

TEST_F(AccessibleWidgets, KnobsTakeTypedPositionsInOneGestureAndReadAsTheirReadout)
{
    WidgetTest::RecordingFloatParam param({0.0f, 1.0f}, 0.0f);
    auto* knob = new UI::Knob(frame.get(), nullptr, String("Gain Knob"), String("Gain"), 2);
    knob->setRect(10, 10, 80, 60);
    knob->setController(&param);
    auto node = makeAccessibleNode(knob, nullptr);
    ASSERT_NE(dynamic_cast<AccessibleKnob*>(node.get()), nullptr);
    EXPECT_EQ(std::get<String>(node->attributeValue(String(Attr::ValueDescription))), knob->getReadout()->getText())
        << "the readout's own text, with no unit where the parameter has none";

    // A typed position moves the knob as a drag to it would: one whole gesture, clamped to the travel.
    const std::vector<std::pair<const char*, int>> steps = {{"10000.4", 10000}, {"99999", UI::Knob::kMaxPosition},
        {"-3", UI::Knob::kMinPosition}, {"soft", UI::Knob::kMinPosition}};
    // The order matters: "soft" follows "-3", so the expected minimum is simply the position the
    // knob already had. The fraction in "10000.4" is dropped, since positions are whole numbers.
    for (const auto& [text, position] : steps) {
        param.log.clear();
        node->setAttributeValue(String(Attr::Value), String(text));
        EXPECT_EQ(knob->getPosition(), position) << text;
        EXPECT_EQ(std::get<float>(node->attributeValue(String(Attr::Value))), static_cast<float>(position)) << text;
        // Wrapping the text in a string_view compares characters; comparing the plain pointers
        // would compare addresses.
        if (std::string_view(text) != "soft") {
            ASSERT_EQ(param.log.size(), 3u) << text;
            EXPECT_EQ(param.log.front(), "Grab") << text;
            EXPECT_EQ(param.log.back(), "Ungrab") << text;
        } else {
            EXPECT_TRUE(param.log.empty()) << "a value that is no number changes nothing";
        }
    }
    // The knob ends at its lowest position, which is the low end of the parameter's range.
    EXPECT_FLOAT_EQ(param.Get(), 0.0f);

    // A knob whose layout draws no unit beside the readout is read with its parameter's.
    WidgetTest::MinusInfinityParam level;
    level.Set(-6.0f);
    knob->setController(&level);
    const String readout = knob->getReadout()->getText();
    // With an empty readout the comparison below would say nothing about the number in front of
    // the unit.
    ASSERT_FALSE(readout.IsEmpty());
    EXPECT_EQ(std::get<String>(node->attributeValue(String(Attr::ValueDescription))), readout + " dB");
}
