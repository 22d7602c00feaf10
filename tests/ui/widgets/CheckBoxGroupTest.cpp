/*
 * Clicks and toggles check boxes and button groups inside a test frame and checks what reaches
 * their parameters, signals and pictures. The fixtures build real widgets under a panel and send
 * mouse events at fixed coordinates. The results are then read from the parameter's call log, from
 * counters or lists filled by the signals, and from the widgets themselves. A control both writes
 * its parameter and follows it, so the tests keep user clicks, which write and emit, apart from
 * outside changes, which update the display without emitting. State carries over from step to step
 * within a test, so the order of clicks matters.
 */
#include "ButtonTestSupport.h"

#include "ui/draw/Font.h"
#include "ui/widgets/buttons/ButtonGroup.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/display/MultiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using UI::CheckBox;

namespace {

// One check box bound to a logging parameter. The counters tell two signals apart: userChanges
// follows clicks, while checkedChanges also follows setChecked() calls from code.
class CheckBoxTest : public WidgetTest::WidgetHost {
protected:
    CheckBoxTest()
    {
        useTextFont();
        panel = new UI::Window(frame.get(), nullptr, String("panel"));
        panel->setRect(0, 0, 256, 256);
        box = new CheckBox(frame.get(), panel, String("mute"), String("Mute"), &param);
        box->setRect(20, 20, 12, 12);
        box->userChangedSignal().connect(box, [this] { ++userChanges; });
        box->checkedChangedSignal().connect(box, [this] { ++checkedChanges; });
    }
    // Gives a point two pixels inside the label's corner in frame coordinates, which is what
    // click() takes. It is computed on each call because the label is placed by the box.
    UI::Point labelPoint() const
    {
        const UI::Rect r = box->getLabel()->getAbsoluteRect();
        return {r.left + 2, r.top + 2};
    }

    WidgetTest::RecordingBoolParam param;
    UI::Window* panel = nullptr;
    CheckBox* box = nullptr;
    int userChanges = 0;
    int checkedChanges = 0;
};

} // namespace

TEST_F(CheckBoxTest, AClickOnBoxOrLabelFlipsOnceInOneGesture)
{
    click({25, 25});
    EXPECT_TRUE(param.Get());
    EXPECT_EQ(param.log, (std::vector<std::string>{"Grab", "Set 1", "Ungrab"}));
    EXPECT_EQ(userChanges, 1);
    EXPECT_EQ(checkedChanges, 1);
    // A completed click would turn the value back to false, so true here shows that leaving the
    // box cancels the gesture.
    press({25, 25});
    release({200, 200});
    EXPECT_TRUE(param.Get()) << "released outside";

    click(labelPoint());
    EXPECT_FALSE(param.Get());
    EXPECT_EQ(userChanges, 2);

    // Changes from elsewhere only redraw.
    param.setFromOutside(true);
    // The two clicks account for all four: two user changes and two checked changes. The outside
    // change adds to neither counter.
    EXPECT_EQ(userChanges + checkedChanges, 4);
    // The box has already followed the parameter to true, so this call changes nothing and emits
    // nothing.
    box->setChecked(true);
    EXPECT_EQ(checkedChanges, 2);
    // This also writes the parameter, which was true until now. The last check needs it false,
    // because a click that got through would make it true.
    box->setChecked(false);
    EXPECT_EQ(checkedChanges, 3);
    EXPECT_EQ(userChanges, 2);

    box->setEnabled(false);
    click(labelPoint());
    EXPECT_FALSE(param.Get()) << "a disabled check box ignores its label";
}

TEST_F(CheckBoxTest, OptionClickResetsAndEditsAreDescribed)
{
    std::vector<std::string> edits;
    box->undoSignal().connect(box, [&](String text) { edits.push_back(text.c_str()); });
    // Turns the value on before a prefix is set, so the next two clicks go off and then on. The
    // edit text names the new state, not the old one.
    click({25, 25});
    EXPECT_TRUE(edits.empty()) << "no prefix";
    ASSERT_TRUE(box->SetValue<String>(String("UndoPrefix"), String("Mute")));
    click({25, 25});
    click({25, 25});
    EXPECT_EQ(edits, (std::vector<std::string>{"Mute: Off", "Mute: On"}));

    screen.optionDown = true;
    param.log.clear();
    // The value is true, so this click could be a flip or a reset to the default, false. The
    // second option click decides it: a flip would turn the value on again and log a Set.
    click(labelPoint());
    EXPECT_FALSE(param.Get());
    EXPECT_EQ(edits.back(), "Mute: Off");
    const int before = userChanges;
    param.log.clear();
    click({25, 25});
    EXPECT_TRUE(param.log.empty()) << "already at its default";
    EXPECT_EQ(userChanges, before);
}

TEST_F(CheckBoxTest, SizesToItsLabelAndDimsWhenDisabled)
{
    box->SetValue<String>(CheckBox::kLabelProperty, String("Mute all"));
    const int labelWidth = box->getLabel()->getWidth();
    ASSERT_GT(labelWidth, 0);
    // The widget grows by a 4 pixel gap plus the label width. The label's left edge, 20 + 12 + 4 =
    // 36, is measured in the panel, not from the box.
    EXPECT_EQ(box->getWidth(), 12 + 4 + labelWidth);
    EXPECT_EQ(box->getLabel()->getRect().left, 20 + 12 + 4);
    box->SetValue<String>(CheckBox::kLabelProperty, String());
    EXPECT_EQ(box->getWidth(), 12);

    box->SetValue<unsigned>(String("Color"), 0xFFDDDDDDu);
    // The value must be true for the mark to be drawn; it is the second call, the fill.
    param.setFromOutside(true);
    box->setEnabled(false);
    drawWindow(*box);
    const auto& calls = host->context.calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "rect");
    EXPECT_EQ(calls[1].what, "fill");
    // The box covers 20 to 31 in both directions, and the mark is inset by 2 on each side, giving
    // 22 to 29 inclusive.
    EXPECT_EQ(calls[1].rect, UI::Rect(22, 29, 22, 29));
    for (const auto& call : calls)
        EXPECT_EQ(call.alpha, 68u);
}

namespace {

/// A parameter view over push buttons, as a skin would make it.
class PushGroup final : public UI::ButtonGroupParamView {
public:
    // Forwards whatever it is given, so one class serves both the bool view with its two texts and
    // the enum view.
    template <typename... Args>
    explicit PushGroup(Args&&... args)
        : ButtonGroupParamView(std::forward<Args>(args)...)
    {
        // Must run here and not in the base constructor: while the base is being built, a virtual
        // call would not reach the createButton() below.
        createButtons();
    }
    UI::Button* createButton(UI::Frame* frame, UI::Window* parent, const String& name, const String& text) override
    {
        auto* button = new UI::PushButton(frame, parent, name, checked_value<String>(text));
        // Stacks the buttons 25 pixels apart in order of creation, at tops 10, 35, 60. The clicks
        // in the tests rely on these positions.
        button->setRect(10, 10 + 25 * made++, 100, 20);
        return button;
    }
    int made = 0;
};

class ButtonGroupTest : public WidgetTest::WidgetHost {
protected:
    UI::PushButton* push(int top)
    {
        auto* button = new UI::PushButton(frame.get(), panel, String("b"));
        button->setRect(10, top, 100, 20);
        return button;
    }

    // The base class is constructed before this initializer runs, so frame already exists.
    UI::Window* panel = new UI::Window(frame.get(), nullptr, String("panel"));
};

} // namespace

TEST_F(ButtonGroupTest, NumbersButtonsAndKeepsOneChosenWhenExclusive)
{
    panel->setRect(0, 0, 256, 256);
    auto* group = new UI::ButtonGroup(frame.get(), panel, String("group"), true);
    std::vector<UI::PushButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        buttons.push_back(push(10 + 25 * i));
        group->addButton(buttons.back());
    }
    // An explicit number moves the automatic count on: after 0, 1, 2 and 7, the next button added
    // without a number becomes 8.
    group->addButton(push(100), 7u);
    group->addButton(push(125));
    EXPECT_NE(group->findButton(8), nullptr);
    auto* extra = push(150);
    group->addButton(extra, 1u);
    EXPECT_EQ(group->findButton(1), buttons[1]);
    EXPECT_EQ(extra->getMode(), UI::Button::Mode::Default) << "refused, and left alone";

    std::vector<unsigned> chosen;
    group->selectedSignal().connect(group, [&](unsigned id) { chosen.push_back(id); });
    // The buttons start at 10, 35 and 60 and are 20 high, so y = 65 hits number 2 and y = 15 hits
    // number 0.
    click({20, 65});
    EXPECT_TRUE(buttons[2]->isPressed());
    click({20, 15});
    EXPECT_TRUE(buttons[0]->isPressed());
    EXPECT_FALSE(buttons[2]->isPressed());
    // Clicking the chosen button again neither releases it nor emits, so the list stays at two
    // entries.
    click({20, 15});
    EXPECT_EQ(chosen, (std::vector<unsigned>{2, 0}));

    // No button has this number. The selection is cleared, and no signal is sent.
    group->selectID(42);
    for (auto* button : buttons)
        EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(chosen.size(), 2u);

    auto* loose = new UI::ButtonGroup(frame.get(), panel, String("loose"), false);
    auto* a = push(200);
    auto* b = push(225);
    loose->addButton(a);
    loose->addButton(b);
    loose->selectedSignal().connect(loose, [&](unsigned id) { chosen.push_back(id); });
    click({20, 205});
    click({20, 230});
    EXPECT_TRUE(a->isPressed());
    EXPECT_TRUE(b->isPressed());
    // Numbering starts afresh in each group, so b is number 1 here.
    EXPECT_EQ(chosen.back(), 1u);
}

TEST_F(ButtonGroupTest, ParameterViewsWriteChoicesAndFollowTheParameter)
{
    panel->setRect(0, 0, 256, 256);
    WidgetTest::RecordingBoolParam flag;
    auto* onOff = new PushGroup(frame.get(), panel, String("Range"), &flag, String("Wide"), String("Narrow"));
    ASSERT_NE(onOff->findButton(0), nullptr);
    EXPECT_EQ(onOff->findButton(0)->getName(), String("Range False Button"));
    EXPECT_EQ(onOff->findButton(1)->getName(), String("Range True Button"));
    EXPECT_EQ(static_cast<UI::PushButton*>(onOff->findButton(1))->getCaptionText(), String("Wide"));
    EXPECT_TRUE(onOff->findButton(0)->isPressed());
    // Hits the second button made, at 35 to 54, which stands for true.
    click({20, 40});
    EXPECT_EQ(flag.log, (std::vector<std::string>{"Grab", "Set 1", "Ungrab"}));
    int emitted = 0;
    onOff->selectedSignal().connect(onOff, [&](unsigned) { ++emitted; });
    flag.setFromOutside(false);
    EXPECT_TRUE(onOff->findButton(0)->isPressed());
    EXPECT_FALSE(onOff->findButton(1)->isPressed());
    EXPECT_EQ(emitted, 0);

    // Inside a gesture already open, the choice is a plain Set.
    flag.log.clear();
    // Sets the grabbed state without calling Grab(), so the log stays empty until the click.
    flag.SetGrabbed(true);
    click({20, 40});
    EXPECT_EQ(flag.log, (std::vector<std::string>{"Set 1"}));
    flag.SetGrabbed(false);

    WidgetTest::RecordingEnumParam scale({"a", "b", "Major", "Minor", "Blues"}, 3);
    // Only the values 2 to 4 are offered.
    struct Narrow final : WidgetTest::RecordingParam<Controller::EnumParam, unsigned> {
        Narrow()
            : RecordingParam(3u, {2u, 4u})
        {
        }
        String GetValueName(unsigned i) const override { return String(std::to_string(i * 10).c_str()); }
    } narrow;
    auto* choice = new PushGroup(frame.get(), panel, String("Scale"), static_cast<Controller::EnumParam*>(&narrow));
    for (unsigned id : {2u, 3u, 4u}) {
        ASSERT_NE(choice->findButton(id), nullptr) << id;
        // Buttons are found by parameter value but named by position from the range's minimum:
        // value 2 is "Scale 0 Button" with caption "20".
        EXPECT_EQ(choice->findButton(id)->getName(), String(("Scale " + std::to_string(id - 2) + " Button").c_str()));
        EXPECT_EQ(static_cast<UI::PushButton*>(choice->findButton(id))->getCaptionText(),
            String(std::to_string(id * 10).c_str()));
    }
    EXPECT_EQ(choice->findButton(0), nullptr);
    EXPECT_TRUE(choice->findButton(3)->isPressed());
}

#include "ui/widgets/buttons/RadioButton.h"

TEST_F(CheckBoxTest, LabelsBesideTheirButtonsGoExactlyOnceInEitherOrder)
{
    // Deletes the buttons before their parent in the first round and leaves them to the parent in
    // the second. Labels are separate windows beside their buttons, so both paths could free one
    // twice.
    for (const bool buttonsFirst : {true, false}) {
        auto* parent = new UI::Window(frame.get(), nullptr, String("holder"));
        auto* check = new CheckBox(frame.get(), parent, String("c"), String("Check"), nullptr);
        auto* pushed = new UI::PushButton(frame.get(), parent, String("p"), {}, checked_value<String>(String("Above")));
        auto* radio = new UI::RadioButton(frame.get(), parent, String("r"), String("Beside"));
        ASSERT_NE(pushed->getLabel(), nullptr);
        // Mid-gesture: the check box is pressed when it goes.
        check->setRect(0, 0, 12, 12);
        parent->setRect(0, 0, 200, 200);
        frame->dispatchMouseEvent(UI::Frame::LeftDown, {2, 2}, 0, 0);
        if (buttonsFirst) {
            delete check;
            delete pushed;
            delete radio;
        }
        delete parent;
        // The release arrives after the pressed check box is gone, so the frame must not still
        // send it there.
        frame->dispatchMouseEvent(UI::Frame::LeftUp, {2, 2}, 0, 0);
    }
}
