/*
 * Checks that the colour picker keeps its views in step: text edits, HSV buttons, gradient field
 * and strip, channel sliders and swatch list. Each test builds a picker, changes the colour
 * through one view or by code, and reads the result from the others and from the two recorded
 * signals. Colours are packed as 0xAARRGGBB. The channels hold the exact colour, while hue,
 * saturation and value sit on grids as fine as the gradients' pixels, so several tests guard
 * against losing precision between them. The field's pixels are compared with Python's colorsys,
 * and the last test covers the picker in a window of its own.
 */
#include "PictureFile.h"
#include "WidgetTestHost.h"

#include "controller/FloatParamMemory.h"
#include "platform/HeadlessWindow.h"
#include "support/CommandOutput.h"
#include "ui/draw/DIBits.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/RadioButton.h"
#include "ui/widgets/color/ColorPicker.h"
#include "ui/widgets/color/ColorPickerGradients.h"
#include "ui/widgets/controls/RGBASlider.h"
#include "ui/widgets/display/MultiText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using UI::ColorPicker;
using UI::Point;
using UI::Rect;

namespace {

// Holds one picker and the colours its two signals report. Call make() first, since the helpers
// use picker without checking it.
class ColorPickerTest : public WidgetTest::HeadlessWidgetHost {
protected:
    ColorPicker& make(std::vector<ColorPicker::Swatch> swatches = {})
    {
        picker = new ColorPicker(frame.get(), nullptr, String("picker"), swatches);
        picker->setRect(0, 0, 400, 300);
        // Connected after construction and the first layout, so the lists start empty and hold
        // just what a test causes.
        picker->colorUpdatedSignal().connect(nullptr, [this](unsigned c) { updated.push_back(c); });
        picker->colorChangedSignal().connect(nullptr, [this](unsigned c) { changed.push_back(c); });
        return *picker;
    }
    std::string colourEdit() { return picker->getColorEdit()->getText().ToStdString(); }
    std::string alphaEdit() { return picker->getAlphaEdit()->getText().ToStdString(); }
    // Fills both edits but emits from the colour edit alone, so that one signal must make the
    // picker read both texts.
    void commit(const char* colour, const char* alpha)
    {
        picker->getColorEdit()->setText(String(colour));
        picker->getAlphaEdit()->setText(String(alpha));
        picker->getColorEdit()->textEnteredSignal().emit();
    }

    /// The whole picker as it draws, saved for a person to look at.
    void savePicker(const std::string& name)
    {
        UI::MemoryDrawContext context(String("picker"));
        context.resize(UI::Size(picker->getWidth(), picker->getHeight()), 1.0f);
        // Lays down an opaque background first, so translucent parts of the picker have something
        // to blend with.
        context.drawRect(Rect(0, picker->getWidth() - 1, 0, picker->getHeight() - 1), 1, 0xFF2A2A2Au, 255);
        UI::Window::paintWindow(context, picker);
        WidgetTest::savePicture(*context.copyToBitmap(), name);
    }

    ColorPicker* picker = nullptr;
    std::vector<unsigned> updated;
    std::vector<unsigned> changed;
};

TEST_F(ColorPickerTest, SettingAColourFillsEveryViewAndSettingTheSameOneNothing)
{
    ColorPicker& p = make();
    // Opaque black is the starting colour, so this takes the path for an unchanged colour and does
    // not even fill the edits.
    p.setColor(0xFF000000u);
    EXPECT_TRUE(updated.empty() && changed.empty()) << "already the colour of the channels";
    EXPECT_EQ(colourEdit(), "") << "nothing shown before the first refresh";

    p.setColor(0x80FF0000u);
    EXPECT_EQ(p.getColor(), 0x80FF0000u);
    // The colour edit shows six digits without alpha, and the alpha edit shows the top byte as two
    // hex digits.
    EXPECT_EQ(colourEdit(), "FF0000");
    EXPECT_EQ(alphaEdit(), "80");
    EXPECT_EQ(p.getHSVButton(0)->getLabelText().ToStdString(), "H: 0\xC2\xB0");
    EXPECT_EQ(p.getHSVButton(1)->getLabelText().ToStdString(), "S: 100%");
    EXPECT_EQ(p.getHSVButton(2)->getLabelText().ToStdString(), "V: 100%");
    EXPECT_EQ(p.getSwatch()->getLocalAlpha(), 0x80);
    EXPECT_EQ(p.getSwatch()->getColorProperty(), 0x80FF0000u);
    EXPECT_EQ(p.getSliderGroup(2)->getRGBASlider()->baseColor, 0x80FF0000u);
    // The channel writes report through both signals, even for a colour set by code.
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back(), 0x80FF0000u);
    EXPECT_EQ(updated.back(), 0x80FF0000u);

    p.setColor(0xFF00FF80u);
    // Hue 150.1 degrees, as the strip's 290 rows hold it: row 120 of 289 reads 149.
    EXPECT_EQ(p.getHSVButton(0)->getLabelText().ToStdString(), "H: 149\xC2\xB0");
    // The channels still hold the exact green and blue, so the hue's rounding has not fed back
    // into the colour.
    EXPECT_FLOAT_EQ(p.getChannelParam(1).Get(), 255.0f);
    EXPECT_FLOAT_EQ(p.getChannelParam(2).Get(), 128.0f);
}

TEST_F(ColorPickerTest, CommittedTextsSetTheColourAndBadTextsOnlyRestoreTheEdits)
{
    ColorPicker& p = make();
    struct Case {
        const char* colour;
        const char* alpha;
        unsigned wanted;
    };
    // An alpha after the dot beats the alpha edit, so 40 wins over C0. An empty or unreadable
    // alpha gives FF, not the C0 left by the case before, and 1FF ends up as FF too.
    for (const Case c : {Case{"00FF00.40", "C0", 0x4000FF00u}, Case{"00FF00", "C0", 0xC000FF00u},
             Case{"#1234AB", "", 0xFF1234ABu}, Case{"1234AB", "zz", 0xFF1234ABu}, Case{"102030", "1FF", 0xFF102030u}}) {
        commit(c.colour, c.alpha);
        EXPECT_EQ(p.getColor(), c.wanted) << c.colour << " / " << c.alpha;
    }
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.back(), 0xFF102030u);

    // A colour that the HSV grids cannot hold exactly survives a text that is no colour.
    p.setColor(0xFF123456u);
    changed.clear();
    // The bad colour text rejects the whole entry: the valid alpha 7 is dropped as well, and both
    // edits return to the current colour.
    commit("no colour", "7");
    EXPECT_EQ(p.getColor(), 0xFF123456u);
    EXPECT_EQ(colourEdit(), "123456");
    EXPECT_EQ(alphaEdit(), "FF");
    EXPECT_TRUE(changed.empty());
}

TEST_F(ColorPickerTest, TheHueStripDoesNotJumpBetweenItsEqualEnds)
{
    ColorPicker& p = make();
    p.setRect(0, 0, 250, 250); // inside the frame
    UI::ColorPickerGradient1D& strip = *p.getStrip();
    const int h = strip.getHeight();
    // The strip is 10 pixels shorter than the picker, so it has 240 rows with markers 0 to 239,
    // counted from the bottom.
    ASSERT_EQ(h, 240);
    const Rect r = strip.getAbsoluteRect();
    // Starts a drag at marker 0. The moves that follow count only while this press holds the
    // capture.
    press(Point(r.left + 7, r.bottom)); // bottom row
    EXPECT_EQ(strip.getMarker(), 0);
    // The top row would be marker 239, hue 1.0, which is the same colour as hue 0. Without the
    // guard, the marker would leap the full height with no change of hue.
    move(Point(r.left + 7, r.top)); // straight to the top row
    EXPECT_EQ(strip.getMarker(), 0) << "the same hue at both ends";
    move(Point(r.left + 7, r.top + 10));
    // Ten rows below the top is marker 239 - 10 = 229, a different hue, so the marker follows. The
    // hue becomes 229 / 239.
    EXPECT_EQ(strip.getMarker(), h - 11);
    release(Point(r.left + 7, r.top + 10));
    EXPECT_NEAR(p.getHSV()[0], (h - 11.0) / (h - 1.0), 1e-12);
    // The colour was black before the drag and stays black, so the signal reports the gesture even
    // though the packed value is the same.
    ASSERT_FALSE(changed.empty()) << "a drag is a user change";
    // Hue at saturation and value 0 is black whatever the hue.
    EXPECT_EQ(changed.back(), 0xFF000000u);

    // Channel 2 is value, where 0 and 1 are different colours, so the marker may go from one end
    // straight to the other.
    p.setHSVChannel(2);
    strip.setMarkerPosition(0, true);
    move(Point(r.left + 7, r.top));
    EXPECT_EQ(strip.getMarker(), 0) << "no capture held: moves do nothing";
    strip.setMarkerPosition(h - 1, true);
    EXPECT_EQ(strip.getMarker(), h - 1) << "other channels have distinct ends";
}

TEST_F(ColorPickerTest, TheWarningShowsFromHeight326AndTheSlidersReplaceTheField)
{
    ColorPicker& p = make();
    // One pixel below the threshold: the warning is hidden and the swatch list sits 25 pixels
    // under the last HSV button. At 326 the list moves down to the same distance under the
    // warning.
    p.setRect(0, 0, 400, 325);
    EXPECT_FALSE(p.getHSVWarning()->isVisible());
    const int listTopWithout = p.getSwatchList()->getRect().top;
    EXPECT_EQ(listTopWithout, p.getHSVButton(2)->getRect().bottom + 25);
    p.setRect(0, 0, 400, 326);
    EXPECT_TRUE(p.getHSVWarning()->isVisible());
    EXPECT_EQ(p.getSwatchList()->getRect().top, p.getHSVWarning()->getRect().bottom + 25);
    p.setColor(0xC04080C0u);
    savePicker("color-picker-gradient");
    EXPECT_GT(p.getSwatchList()->getRect().top, listTopWithout);

    EXPECT_TRUE(p.getField()->isVisible());
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_FALSE(p.getSliderGroup(i)->isVisible());
    // The sliders take the place of the field, while the strip stays visible beside them.
    p.getControlModeBox()->selectAndNotify(ColorPicker::Sliders);
    EXPECT_FALSE(p.getField()->isVisible());
    EXPECT_TRUE(p.getStrip()->isVisible());
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_TRUE(p.getSliderGroup(i)->isVisible()) << i;
        EXPECT_TRUE(p.getSliderGroup(i)->getSlider()->isReadoutVisible()) << i;
        // Rect takes left, right, top, bottom. The right edge is 249, worked out from the picker's
        // width of 400, and rows start 40 apart: 72, 112, 152, 192.
        EXPECT_EQ(p.getSliderGroup(i)->getRect(), Rect(30, 400 - 180 + 29, 72 + 40 * i, 72 + 40 * i + 24)) << i;
    }

    savePicker("color-picker-sliders");

    // A slider drag changes the colour and tells both signals.
    p.getChannelParam(0).Set(200.0f);
    EXPECT_EQ(p.getColor(), 0xC0C880C0u);
    EXPECT_EQ(changed.back(), 0xC0C880C0u);
    EXPECT_EQ(colourEdit(), "C880C0");
}

TEST_F(ColorPickerTest, ASwatchChoiceAppliesItsColourAndOtherColoursClearTheChoice)
{
    ColorPicker& p = make({{0xFF336699u, 0}, {0x80FFFFFFu, 0}});
    // An opaque swatch is listed by its six digits, and a translucent one adds its alpha after a
    // dot, the form the colour edit also accepts.
    EXPECT_EQ(p.getSwatchList()->getItems()[0].ToStdString(), "336699");
    EXPECT_EQ(p.getSwatchList()->getItems()[1].ToStdString(), "FFFFFF.80");
    p.getSwatchList()->selectAndNotify(1);
    EXPECT_EQ(p.getColor(), 0x80FFFFFFu);
    EXPECT_EQ(changed.back(), 0x80FFFFFFu);
    // Applying the swatch's own colour must not clear the choice that caused it; a different
    // colour set later does.
    ASSERT_TRUE(p.getSwatchList()->getSelectedIndex().m_bValid);
    p.setColor(0xFF000001u);
    EXPECT_FALSE(p.getSwatchList()->getSelectedIndex().m_bValid);
}

// The field's plane against Python's colorsys, per device pixel, whole, clipped and at scale 2.
TEST_F(ColorPickerTest, TheFieldMatchesColorsysInsideTheClipAtAnyScale)
{
    ColorPicker& p = make();
    UI::ColorPickerGradient2D& field = *p.getField();
    struct Case {
        unsigned channel;
        double fixed;
        float scale;
        Rect clip; // logical, frame coordinates
    };
    // A marker colour for pixels the field must leave alone.
    constexpr std::uint32_t kUntouched = 0xFF010203u;
    for (const Case c : {Case{0, 0.3, 1.0f, Rect(0, 399, 0, 299)}, Case{1, 0.75, 1.0f, Rect(40, 90, 100, 130)},
             Case{2, 0.6, 2.0f, Rect(0, 399, 0, 299)}, Case{0, 0.9, 2.0f, Rect(200, 320, 250, 310)}}) {
        field.setChannel(c.channel);
        field.setFixedValue(c.fixed, false);
        // A buffer smaller than the field: the plane must stop at its edges.
        UI::MemoryDrawContext context(String("field"));
        context.resize(UI::Size(260, 280), c.scale);
        // Painted before the clip is set, so the marker colour also covers the area outside the
        // clip.
        context.drawRect(Rect(0, 259, 0, 279), 1, kUntouched, 255);
        context.setClip(c.clip);
        context.setOrigin(field.getAbsolutePosition());
        field.draw(context);
        const auto bits = context.copyToBitmap();

        const Rect device = Rect::scaled(field.getAbsoluteRect(), c.scale);
        // A pixel may be painted where the clip, the buffer and the field overlap, all in device
        // pixels with inclusive edges.
        const Rect allowed = Rect::intersect(
            Rect::intersect(Rect::scaled(context.getClip(), c.scale), Rect(0, bits->width - 1, 0, bits->height - 1)),
            device);
        std::ostringstream script;
        script << "import colorsys\n";
        std::vector<Point> samples;
        // Samples every 9th row and 13th column, which at scale 1 gives a grid of 32 by 20 points
        // over the buffer.
        for (int y = 0; y < bits->height; y += 9)
            for (int x = 0; x < bits->width; x += 13) {
                // Keep clear of the crosshair in the bottom-left corner.
                if (x < device.left + 12 * c.scale && y > device.bottom - 12 * c.scale)
                    continue;
                const bool inside = x >= allowed.left && x <= allowed.right && y >= allowed.top && y <= allowed.bottom;
                if (!inside) {
                    EXPECT_EQ(bits->row(y)[x], kUntouched) << x << "," << y << " lies outside the clip";
                    continue;
                }
                // Dividing by the size minus one puts exactly 0 on the first column and 1 on the
                // last. The vertical fraction runs upwards, so the bottom row is 0.
                const double xf = double(x - device.left) / (device.width() - 1);
                const double yf = double(device.bottom - y) / (device.height() - 1);
                double hsv[3] = {xf, yf, c.fixed};
                // The fixed channel takes its own place and the other two go on the axes:
                // saturation across and value up for hue, hue across and value up for saturation.
                // Channel 2 keeps the default, hue across and saturation up.
                if (c.channel == 0)
                    hsv[0] = c.fixed, hsv[1] = xf, hsv[2] = yf;
                else if (c.channel == 1)
                    hsv[0] = xf, hsv[1] = c.fixed, hsv[2] = yf;
                // 17 significant digits carry a double through text unchanged, so Python computes
                // from the same inputs.
                script.precision(17);
                script << "print(*[round(v * 255) for v in colorsys.hsv_to_rgb(" << hsv[0] << "," << hsv[1] << ","
                       << hsv[2] << ")])\n";
                samples.push_back(Point(x, y));
            }
        // The smallest clip, 40 to 90 by 100 to 130, leaves columns 52, 65, 78 and rows 108, 117,
        // 126: nine samples at most. The limit stops a case from passing with almost nothing
        // compared.
        ASSERT_GE(samples.size(), 8u);
        const std::string scriptPath = home.root() + "field.py";
        std::ofstream(scriptPath) << script.str();
        // One Python run answers a whole case, one line per sample, so the loop below must read in
        // the order the samples were stored.
        std::istringstream answer(TestSupport::commandOutput("python3 " + TestSupport::shellQuoted(scriptPath)));
        for (const Point& at : samples) {
            int r = -1, g = -1, b = -1;
            ASSERT_TRUE(answer >> r >> g >> b) << "python3 answered too little";
            const std::uint32_t pixel = bits->row(at.y)[at.x];
            // One level of tolerance allows for different rounding on the two sides.
            EXPECT_NEAR(int((pixel >> 16) & 0xFF), r, 1) << at.x << "," << at.y << " channel " << c.channel;
            EXPECT_NEAR(int((pixel >> 8) & 0xFF), g, 1) << at.x << "," << at.y;
            EXPECT_NEAR(int(pixel & 0xFF), b, 1) << at.x << "," << at.y;
        }
    }
}

TEST_F(ColorPickerTest, ItsOwnWindowOnlyHidesOnAcceptCancelAndClose)
{
    UI::Native::HostWindowBase* window = nullptr;
    ColorPicker* made = nullptr;
    // Hands back the window and its picker through the last two arguments. The window is created
    // hidden.
    ColorPicker::open(canvas.get(), {{0xFF00FF00u, 0}}, window, made);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(window->getFrame()->getRootWindow(), made);
    EXPECT_FALSE(window->isShowing());
    EXPECT_EQ(window->getTitle().ToStdString(), "Choose Color");
    // Its smallest size, set once the window is open, reaches the window itself.
    auto* native = dynamic_cast<UI::Native::SystemHostWindow*>(window);
    ASSERT_TRUE(native && native->getNativeWindow());
    auto* headless = dynamic_cast<Platform::HeadlessWindow*>(native->getNativeWindow());
    ASSERT_NE(headless, nullptr);
    EXPECT_EQ(headless->getMinWidth(), 300);
    EXPECT_EQ(headless->getMinHeight(), 300);

    // Shows the same window again each round, so an accept, cancel or close that destroyed it
    // would break the next round or the calls after the loop.
    for (int round = 0; round < 3; ++round) {
        window->show(true);
        ASSERT_TRUE(window->isShowing());
        if (round == 0)
            made->acceptedSignal().emit();
        else if (round == 1)
            made->rejectedSignal().emit();
        else
            window->closeRequested.emit();
        EXPECT_FALSE(window->isShowing()) << "round " << round;
    }
    // The close request was refused, which is how the window survives being closed.
    EXPECT_TRUE(window->closeVetoed);
    made->setColor(0xFF00FF00u);
    EXPECT_EQ(made->getColor(), 0xFF00FF00u);
    // The test has to end the window itself, since closing merely hides it: destroy() comes first,
    // then the object is deleted.
    window->destroy(true);
    delete window;
}

} // namespace
