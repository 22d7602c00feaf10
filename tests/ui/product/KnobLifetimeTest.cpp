/*
 * Builds four kinds of control in turn, destroys each one in the middle of a drag with a key held
 * down, and keeps sending mouse and key events to the frame. A table of factories supplies the
 * controls, and one loop runs the same script on each. The verdict comes from the frame's capture
 * window and from the log of the bound parameter, where the calls that open and close a gesture
 * must balance.
 */
#include "StripFixture.h"

#include "ui/product/LCKnob.h"
#include "ui/product/LCSnapKnob.h"
#include "ui/product/LCXYPad.h"
#include "ui/product/PixmapKnob.h"
#include "ui/widgets/WidgetTestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using WidgetTest::RecordingFloatParam;

class KnobLifetimeTest : public WidgetTest::StripHost { };

// Each control is deleted in the middle of a drag, with its timers running, and the frame goes on
// delivering events: the gesture ends with the control and nothing reaches it afterwards.
TEST_F(KnobLifetimeTest, DeletingAControlMidGestureEndsTheGestureAndLeavesNothingBehind)
{
    struct Maker {
        const char* kind;
        std::function<UI::Window*(UI::Frame*, RecordingFloatParam&)> make;
    };
    const String strip = writeStrip("Strip", 4);
    const std::vector<Maker> makers = {
        {"PixmapKnob",
            [&strip](UI::Frame* f, RecordingFloatParam& p) {
                auto* knob = new UI::PixmapKnob(f, nullptr, String("knob"));
                knob->SetValue<String>(UI::PixmapKnob::kKnobImageProperty, strip);
                knob->setController(&p);
                return knob;
            }},
        {"LCKnob",
            [](UI::Frame* f, RecordingFloatParam& p) {
                auto* knob = new UI::LCKnob(f, nullptr, String("knob"), String("Drive"), 2, 2);
                knob->setController(&p);
                return knob;
            }},
        {"LCSnapKnob",
            [](UI::Frame* f, RecordingFloatParam&) {
                // No parameter is bound here, so the log stays empty and this kind is judged by
                // the capture window alone.
                return new UI::LCSnapKnob(f, nullptr, String("snap"), String());
            }},
        {"LCXYPad",
            [](UI::Frame* f, RecordingFloatParam& p) {
                auto* pad = new UI::LCXYPad(f, nullptr, String("pad"));
                pad->SetAxisController(0, &p);
                return pad;
            }},
    };
    for (const Maker& maker : makers) {
        // Declared before the control is made and still alive after it is deleted, so the log can
        // be read once the control is gone.
        RecordingFloatParam param;
        UI::Window* control = maker.make(frame.get(), param);
        control->setRect(20, 20, 60, 60);
        frame->setFocusWindow(control);
        frame->mouseEntered();
        frame->dispatchMouseEvent(UI::Frame::MouseMove, UI::Point(40, 40), 0, 0);
        pump();
        press(UI::Point(40, 40));
        move(UI::Point(45, 30));
        // Code 38 goes down before the deletion and comes up after it, so a key gesture is open as
        // well as the drag.
        frame->dispatchKeyEvent(UI::Frame::KeyDown, 38, 0, 0, false);
        delete control;
        move(UI::Point(45, 20));
        release(UI::Point(45, 20));
        frame->dispatchKeyEvent(UI::Frame::KeyUp, 38, 0, 0, false);
        wait(2000);
        EXPECT_EQ(frame->getCaptureWindow(), nullptr) << maker.kind;
        // back() needs a non-empty log, and a control that wrote nothing has no gesture to
        // balance.
        if (!param.log.empty()) {
            EXPECT_EQ(param.log.back(), "Ungrab") << maker.kind;
            EXPECT_EQ(std::count(param.log.begin(), param.log.end(), "Grab"),
                std::count(param.log.begin(), param.log.end(), "Ungrab"))
                << maker.kind;
        }
    }
}

} // namespace
