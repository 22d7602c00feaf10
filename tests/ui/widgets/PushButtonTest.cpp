/*
 * Tests a push button by what it paints into a recording context, and a pulse timer by the steps
 * its clients hear. The button tests share one button inside a parent panel and read back draw
 * calls, label position, the pre-rendered caption and edit texts. The pulse tests move a manual
 * clock in frame-sized ticks while their clients log phase and alpha: phase 0 is a stopped pulse,
 * 1 full, 2 fading out, 3 off and 4 fading in.
 */
#include "ButtonTestSupport.h"

#include "base/Time.h"
#include "support/ManualClock.h"
#include "ui/core/AnimationHandler.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Font.h"
#include "ui/widgets/buttons/PulseOverlayTimer.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/display/MultiText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using UI::PushButton;
using UI::Rect;

namespace {

class PushButtonTest : public WidgetTest::WidgetHost {
protected:
    PushButtonTest()
    {
        useTextFont();
        parent = new UI::Window(frame.get(), nullptr, String("panel"));
        parent->setRect(0, 0, 256, 256);
        button = new PushButton(frame.get(), parent, String("OK"));
        // Only the position changes; the button keeps the size it was made with, 100 x 20, and so
        // covers x 40 to 139 and y 60 to 79.
        button->setRect(40, 60, button->getWidth(), button->getHeight());
    }

    UI::Window* parent = nullptr;
    PushButton* button = nullptr;
};

} // namespace

TEST_F(PushButtonTest, StartsAsAWhiteCaptionOnBlackInAWhiteOutline)
{
    EXPECT_EQ(button->getWidth(), 100);
    EXPECT_EQ(button->getHeight(), 20);
    EXPECT_EQ(button->getLabel(), nullptr);
    button->setCaptionText(String("Apply"));
    drawWindow(*button);
    const auto& calls = host->context.calls;
    // Stops the test on any other count, since the indexed reads below could run past the end. The
    // order matters too: a later fill would cover the outline and caption.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "fill");
    EXPECT_EQ(calls[0].colour, 0xFF000000u);
    EXPECT_EQ(calls[0].rect, Rect(40, 139, 60, 79));
    EXPECT_EQ(calls[1].what, "rect");
    EXPECT_EQ(calls[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(calls[2].what, "text");
    EXPECT_EQ(calls[2].colour, 0xFFFFFFFFu);
    EXPECT_EQ(calls[2].alpha, 255u);
    // Centred by the caption's own width, whatever the font measures.
    UI::Font& font = *canvas->getFont(0u);
    EXPECT_EQ(calls[2].rect.left, 40 + (100 - font.getTextWidth(String("Apply"), 1.0f)) / 2);
    EXPECT_EQ(calls[2].rect.top, 60 + (20 - font.getHeight()) / 2);

    // The caption colour's alpha scales with the window's.
    button->SetValue<unsigned>(PushButton::kCaptionColorProperty, 0x80FF0000u);
    button->setAlpha(128);
    drawWindow(*button);
    EXPECT_EQ(host->context.of("text").at(0).alpha, 64u) << "128 x 128 / 255, rounded";
}

TEST_F(PushButtonTest, KeepsItsLabelAboveItInTheParent)
{
    button->SetValue<String>(PushButton::kLabelTextProperty, String("Output"));
    UI::MultiText* label = button->getLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getName(), String("OK Label Text"));
    // The label is the button's sibling and not its child, so the button itself has to pass on the
    // moves, hiding, showing and dimming checked below.
    EXPECT_EQ(label->getParent(), parent);
    const auto expectAbove = [&] {
        EXPECT_EQ(label->getRect().left, button->getRect().left + 1);
        EXPECT_EQ(label->getRect().bottom, button->getRect().top - 4);
    };
    expectAbove();
    EXPECT_GT(label->getWidth(), 0);
    button->setRect(10, 120, 100, 20);
    expectAbove();
    button->SetValue<UI::Point>(PushButton::kLabelOffsetProperty, UI::Point(5, -2));
    // 10 + 1 + 5 = 16 across, and the usual gap of 4 grows by 2 upwards: 120 - 4 - 2 = 114.
    EXPECT_EQ(label->getRect().left, 16);
    EXPECT_EQ(label->getRect().bottom, 120 - 6);

    button->hide();
    EXPECT_FALSE(label->isVisible());
    button->show();
    EXPECT_TRUE(label->isVisible());
    button->setEnabled(false);
    EXPECT_EQ(label->getLocalAlpha(), 150);
    EXPECT_EQ(button->getAlpha(), 135);
    button->SetValue<String>(PushButton::kLabelTextProperty, String());
    EXPECT_EQ(button->getLabel(), label) << "an emptied label stays";
    EXPECT_EQ(label->getText(), String());
}

TEST_F(PushButtonTest, APreRenderedCaptionIsTheGlyphCoverageInTheCaptionColour)
{
    button->setCaptionText(String("Go"));
    button->SetValue<bool>(PushButton::kPreRenderProperty, true);
    button->SetValue<unsigned>(PushButton::kCaptionColorProperty, 0xFF20C040u);
    button->preRenderCaption();
    auto bits = button->getPreRenderedCaption();
    ASSERT_NE(bits, nullptr);
    EXPECT_TRUE(bits->hasAlpha);
    std::set<unsigned> alphas;
    for (int y = 0; y < bits->height; ++y)
        for (int x = 0; x < bits->width; ++x) {
            // Clear pixels carry the caption colour too; the glyph coverage lives in the alpha
            // byte alone.
            EXPECT_EQ(bits->row(y)[x] & 0xFFFFFFu, 0x20C040u);
            alphas.insert(bits->row(y)[x] >> 24);
        }
    EXPECT_TRUE(alphas.count(0) && alphas.count(255)) << "background clear, glyph cores solid";

    // A new caption colour is drawn at the next paint, not only after some other change.
    button->SetValue<unsigned>(PushButton::kCaptionColorProperty, 0xFFFF0000u);
    // Dropping the bitmap at once keeps the old colour from being painted again.
    EXPECT_EQ(button->getPreRenderedCaption(), nullptr);
    button->preRenderCaption();
    EXPECT_EQ(button->getPreRenderedCaption()->row(0)[0] & 0xFFFFFFu, 0xFF0000u);

    // The bitmap is centred; the caption offset does not move it.
    button->SetValue<UI::Point>(PushButton::kCaptionOffsetProperty, UI::Point(7, 7));
    drawWindow(*button);
    EXPECT_TRUE(host->context.of("text").empty());

    // A font the canvas lacks is refused and keeps the bitmap.
    bits = button->getPreRenderedCaption();
    // The handle was taken again just before, because the first one still holds the bitmap in the
    // old colour.
    button->setFont(9);
    EXPECT_EQ(button->getFontId(), 0u);
    EXPECT_EQ(button->getPreRenderedCaption(), bits);
}

TEST_F(PushButtonTest, DescribesItsEditOnReleaseOnlyWithAPrefix)
{
    std::vector<std::string> edits;
    button->undoSignal().connect(button, [&](String text) { edits.push_back(text.c_str()); });
    click({50, 70});
    EXPECT_TRUE(edits.empty());
    ASSERT_TRUE(button->SetValue<String>(String("UndoPrefix"), String("Reset")));
    ASSERT_TRUE(button->SetValue<String>(String("UndoUnits"), String(" all")));
    press({50, 70});
    // Let go outside the button, which ends at x 139 and y 79, and the edit is still described.
    release({200, 200});
    // Prefix, colon and space, then the units as given; these start with a space of their own,
    // hence two.
    EXPECT_EQ(edits, (std::vector<std::string>{"Reset:  all"}));
}

namespace {

/// Writes down every pulse step it hears.
struct PulseLog : UI::PulseOverlayTimerClient {
    void pulseOverlayChanged(unsigned phase, std::uint8_t alpha) override { heard.push_back({phase, alpha}); }
    // 99 is no phase the tests expect, so a client that heard nothing cannot pass for one that
    // did.
    std::pair<unsigned, unsigned> last() const { return heard.empty() ? std::pair{99u, 99u} : heard.back(); }
    std::vector<std::pair<unsigned, unsigned>> heard;
};

class PulseTest : public WidgetTest::WidgetHost {
protected:
    PulseTest() { Util::Time::OverrideClock(&clock); }
    ~PulseTest() override { Util::Time::OverrideClock(nullptr); }
    /// In frame ticks of 50 ms, as a display would run them.
    void advance(long long ms)
    {
        // The last tick is cut to fit, so the clock moves by exactly ms: 120 would run as 50, 50
        // and 20.
        for (long long done = 0; done < ms; done += 50) {
            clock.advanceMilliseconds(std::min(50LL, ms - done));
            frame->getAnimationHandler()->tick();
        }
    }

    TestSupport::ManualClock clock;
    UI::PulseOverlayTimer* pulse = new UI::PulseOverlayTimer(frame.get(), nullptr, String("pulse"));
    PulseLog first;
    PulseLog second;
};

} // namespace

TEST_F(PulseTest, CyclesFullFadeOffFadeEveryTwoSeconds)
{
    pulse->addClient(&first, false);
    EXPECT_EQ(first.last(), (std::pair{1u, 255u}));
    // (time into the cycle, phase, alpha); the fades are linear over their 500 ms.
    struct Step {
        long long ms;
        unsigned phase, alpha;
    };
    long long now = 0;
    // Times are absolute, and advance() gets the difference. At 750 the fade-out is halfway, 255 x
    // 250 / 500 = 127.5, so 128 fits within the tolerance of 1; at 2000 the cycle wraps to phase
    // 1.
    for (const Step& s : {Step{250, 1, 255}, Step{500, 2, 255}, Step{750, 2, 128}, Step{1000, 3, 0}, Step{1250, 3, 0},
             Step{1500, 4, 0}, Step{1750, 4, 128}, Step{2000, 1, 255}, Step{2250, 1, 255}}) {
        advance(s.ms - now);
        now = s.ms;
        EXPECT_EQ(first.last().first, s.phase) << s.ms << " ms";
        EXPECT_NEAR(first.last().second, s.alpha, 1.0) << s.ms << " ms";
    }
}

TEST_F(PulseTest, ALateClientHoldsFullUntilTheNextFadeAndTheLastOneStopsIt)
{
    pulse->addClient(&second, true);
    EXPECT_EQ(second.last(), (std::pair{3u, 0u})) << "a lone client may start dark";
    // Removing the only client stops the pulse, so the next one added starts a cycle from zero.
    pulse->removeClient(&second);
    second.heard.clear();

    pulse->addClient(&first, false);
    advance(600); // fading out
    pulse->addClient(&second, false);
    // Added twice, yet the single removal further down must be enough to stop the pulse.
    pulse->addClient(&second, false);
    EXPECT_EQ(pulse->getPhaseFor(&second), 1u);
    EXPECT_EQ(pulse->getAlphaFor(&second), 255u);
    // The late client joined 600 ms into the cycle, so at 1200 it still holds full while the first
    // is dark.
    advance(600); // off
    EXPECT_EQ(second.last(), (std::pair{1u, 255u}));
    EXPECT_EQ(first.last(), (std::pair{3u, 0u}));
    // 600 + 600 + 1400 = 2600 ms, which is 600 into the second cycle and so 100 ms into its
    // fade-out.
    advance(1400); // the next fade-out has begun: in step from now on
    EXPECT_EQ(second.last(), first.last());
    EXPECT_EQ(first.last().first, 2u);

    pulse->removeClient(&first);
    pulse->removeClient(&first);
    pulse->removeClient(&second);
    // Counted after the last removal, so a step sent to either client during the next 3 s, longer
    // than a whole cycle, would show. The empty handler then proves that no animation is left
    // running.
    const std::size_t heardBefore = first.heard.size() + second.heard.size();
    EXPECT_EQ(pulse->getPhase(), 0u);
    EXPECT_EQ(pulse->getPhaseFor(&first), 0u);
    advance(3000);
    EXPECT_EQ(first.heard.size() + second.heard.size(), heardBefore);
    EXPECT_TRUE(frame->getAnimationHandler()->empty());
}
