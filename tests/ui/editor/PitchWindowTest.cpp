/*
 * Loads the pitch window's layout over a live product instance and checks the rules that tie its
 * parameters to which controls are shown and enabled. Tests write parameters through key paths
 * under "dsp.Loomcraft." or click at a control's place in the frame, then look at the named child
 * windows or the parameter. Results are read right after each write without running the loop, so
 * the rules must act inside Set().
 */
#include "PanelFixture.h"

#include "ui/editor/PitchWindow.h"
#include "ui/product/LCButton.h"

namespace {

class Pitch : public PanelTest::PanelHost {
protected:
    Pitch()
    {
        window = new UI::PitchWindow(frame.get(), nullptr, String("Pitch and Harmony Window"));
        // The placement test checks the controls' rectangles against this size, so change both
        // together.
        window->setRect(0, 0, 300, 232);
        loadLayout(*window);
    }
    Controller::BoolParam& flag(const char* name)
    {
        return param<Controller::BoolParam>(std::string("dsp.Loomcraft.") + name);
    }
    Controller::EnumParam& choice(const char* name)
    {
        return param<Controller::EnumParam>(std::string("dsp.Loomcraft.") + name);
    }
    UI::Window& child(const char* name)
    {
        UI::Window* found = window->findChild(String(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    UI::PitchWindow* window = nullptr;
};

TEST_F(Pitch, TheRootCountsOnlyForAMajorOrMinorScaleUnderCorrection)
{
    struct Case {
        unsigned scale;
        bool correction;
        bool rootEnabled;
    };
    // Scales 1 and 2 use a root and 0 does not. Amount and time follow the correction switch
    // alone, so for {0, true} they are enabled while the root box is not.
    for (const Case& c :
        {Case{0, true, false}, {2, true, true}, {1, true, true}, {2, false, false}, {0, false, false}}) {
        choice("Scale Type").Set(c.scale);
        flag("Lead Voice Correction Enabled").Set(c.correction);
        EXPECT_EQ(child("Pitch Root").isEnabled(), c.rootEnabled) << c.scale << " " << c.correction;
        EXPECT_EQ(child("Pitch Lead Voice Correction Amount").isEnabled(), c.correction);
        EXPECT_EQ(child("Pitch Lead Voice Correction Time").isEnabled(), c.correction);
    }
}

TEST_F(Pitch, TheKeyboardTakesThePlaceOfKeyAndScaleForACustomScale)
{
    flag("Use Custom Scale").Set(true);
    EXPECT_TRUE(window->getKeyboard()->isVisible());
    EXPECT_FALSE(child("Pitch Root").isVisible());
    EXPECT_FALSE(child("Pitch Scale").isVisible());
    // The root rule still runs on the hidden box.
    choice("Scale Type").Set(1);
    flag("Lead Voice Correction Enabled").Set(true);
    EXPECT_TRUE(child("Pitch Root").isEnabled());
    picture(*window, "pitch-custom-scale");

    flag("Use Custom Scale").Set(false);
    EXPECT_FALSE(window->getKeyboard()->isVisible());
    EXPECT_TRUE(child("Pitch Root").isVisible());
    EXPECT_TRUE(child("Pitch Scale").isVisible());
    picture(*window, "pitch-key");
}

TEST_F(Pitch, EachNoteButtonSwitchesItsNoteOfTheCustomScale)
{
    flag("Use Custom Scale").Set(true);
    for (unsigned note : {0u, 4u, 11u}) {
        auto& noteFlag = flag(
            ("Custom Scale Note " + std::string(UI::CustomScaleKeyboard::noteName(note).c_str()) + " Enabled").c_str());
        auto* button = dynamic_cast<UI::LCButton*>(
            window->getKeyboard()->findChild(String(("Note Button " + std::to_string(note)).c_str())));
        ASSERT_NE(button, nullptr) << note;
        // Comparing addresses shows that the button drives this very note, not another one or a
        // controller of its own.
        EXPECT_EQ(button->getController(), &noteFlag);
        const bool before = noteFlag.Get();
        // Mouse events go to the frame, so the click needs the button's absolute rectangle, not
        // the one relative to its parent.
        const UI::Rect at = button->getAbsoluteRect();
        const UI::Point middle(at.left + at.width() / 2, at.top + at.height() / 2);
        frame->dispatchMouseEvent(UI::Frame::LeftDown, middle, 0, 0);
        frame->dispatchMouseEvent(UI::Frame::LeftUp, middle, 0, 0);
        EXPECT_EQ(noteFlag.Get(), !before) << note;
    }
}

TEST_F(Pitch, TheSelectorsAreBoundAndEveryNamedControlIsPlacedInside)
{
    for (const char* name :
        {"Custom Scale Selector False Button", "Custom Scale Selector True Button", "Vocal Range Selector 0 Button",
            "Vocal Range Selector 1 Button", "Vocal Range Selector 2 Button", "Pitch Root", "Pitch Scale",
            "Pitch Lead Voice Correction Amount", "Pitch Lead Voice Correction Time", "Pitch Custom Scale Keyboard"}) {
        const UI::Rect r = child(name).getRect();
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right < 300 && r.bottom < 232) << name;
        EXPECT_GT(r.width(), 1) << name << " was placed by the layout";
    }
    // Root, scale, amount, speed and the correction switch; the notes and selectors are bound by code.
    EXPECT_EQ(expectAllBound(*window), 5);
    const UI::Rect high = child("Vocal Range Selector 2 Button").getAbsoluteRect();
    frame->dispatchMouseEvent(UI::Frame::LeftDown, UI::Point(high.left + 4, high.top + 4), 0, 0);
    frame->dispatchMouseEvent(UI::Frame::LeftUp, UI::Point(high.left + 4, high.top + 4), 0, 0);
    EXPECT_EQ(choice("Vocal Range").Get(), 2u);
}

TEST_F(Pitch, WithoutTheScaleBoxTheKeyboardStaysHiddenAndAgainLaidOutTheRulesDoNotPileUp)
{
    // Loading the layout again must not connect the rules a second time; a leftover connection
    // would raise this count and run a rule twice per change.
    const std::size_t before = flag("Use Custom Scale").ValueChangedSignal().connectionCount();
    reapplyLayout(*window);
    EXPECT_EQ(flag("Use Custom Scale").ValueChangedSignal().connectionCount(), before);

    delete &child("Pitch Scale");
    // Called by hand so that the window sets up its rules again with the scale box gone. The
    // keyboard takes that box's place, so without the box the flag must not show it.
    window->layoutLoaded();
    flag("Use Custom Scale").Set(true);
    EXPECT_FALSE(window->getKeyboard()->isVisible());
}

TEST_F(Pitch, ControlsDeletedWhileTheRulesRunAreLeftAlone)
{
    // The window's pointer to the keyboard must clear on deletion, because the rules run below
    // with both controls gone. The flag runs the visibility rule in both directions; scale and
    // correction run the root rule.
    delete window->getKeyboard();
    delete &child("Pitch Root");
    EXPECT_EQ(window->getKeyboard(), nullptr);
    flag("Use Custom Scale").Set(true);
    flag("Use Custom Scale").Set(false);
    choice("Scale Type").Set(2);
    flag("Lead Voice Correction Enabled").Set(false);
    EXPECT_TRUE(child("Pitch Scale").isVisible());
}

} // namespace
