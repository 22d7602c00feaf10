/*
 * Lays out strip knobs, a snap knob, vector knobs and an XY pad on one 256 x 256 sheet and paints
 * it at scales 1 and 2. The fixture points the resource lookup at the source tree's artwork, makes
 * the sheet and keeps the strip knobs' parameters alive; the test adds the other controls with
 * parameters of its own. One pixel is checked in three of the strip knobs, and the rest of the
 * sheet is saved as a picture to be looked at.
 */
#include "base/Resources.h"
#include "controller/EnumParamMemory.h"
#include "support/SourceTree.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Frame.h"
#include "ui/product/LCKnob.h"
#include "ui/product/LCSnapKnob.h"
#include "ui/product/LCXYPad.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/product/LoomcraftPalette.h"
#include "ui/product/PixmapKnob.h"
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/WidgetTestFixture.h"
#include "ui/widgets/WidgetTestHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

using WidgetTest::RecordingFloatParam;

/// Every knob and the pad of the product skin in its states, with the skin's own artwork, on one sheet.
class KnobSheetTest : public WidgetTest::HeadlessWidgetHost {
protected:
    // The resource object is reached through Instance() and outlives the fixture, so the old
    // override folder is kept here and put back in the destructor. The override is set before the
    // fonts and any knob image are asked for.
    KnobSheetTest()
    {
        previous = Util::Resources::Instance().GetOverrideFolder();
        const std::filesystem::path resources = TestSupport::sourceTree() / "resources";
        Util::Resources::Instance().SetOverrideFolder({String((resources.string() + "/").c_str()), true});
        UI::setupLoomcraftFonts(*canvas);
        sheet = new UI::Window(frame.get(), nullptr, String("sheet"));
        sheet->setRect(0, 0, 256, 256);
    }
    ~KnobSheetTest() override { Util::Resources::Instance().SetOverrideFolder(previous); }

    // Makes a strip knob on the sheet with a parameter from 20 to 20000 and returns it so that the
    // test can alter its state. The sheet is its parent, while the fixture owns the parameter.
    UI::PixmapKnob* stripKnob(int x, int y, const char* image, float value, const char* label)
    {
        params.push_back(std::make_unique<RecordingFloatParam>(value_range<float>{20.0f, 20000.0f}, value));
        auto* knob = new UI::PixmapKnob(frame.get(), sheet, String("strip"));
        knob->SetValue<String>(UI::PixmapKnob::kKnobImageProperty, String(image));
        knob->SetValue<UI::DefaultFont>(String("Font"), UI::DefaultFont::Small);
        knob->SetValue<String>(UI::PixmapKnob::kLabelTextProperty, String(label));
        knob->SetValue<String>(String("Readout Units"), String("Hz"));
        knob->SetValue<unsigned>(String("Readout Unit Spacing"), 2u);
        // Only the position is new: width and height are read back from the knob itself.
        knob->setRect(x, y, knob->getWidth(), knob->getHeight());
        knob->setController(params.back().get());
        return knob;
    }

    UI::Window* sheet = nullptr;
    // Each parameter has its own allocation, so the raw pointers given to the knobs stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<RecordingFloatParam>> params;
    Util::Resources::OverrideFolder previous;
};

TEST_F(KnobSheetTest, EveryKnobStateOnOneSheet)
{
    // Holds the three plain knobs whose pixels are checked below; the readout and disabled knobs
    // are only painted.
    std::vector<UI::PixmapKnob*> strips;
    strips.push_back(stripKnob(4, 4, "UI/png/Knob/Knob Lead.png", 20.0f, "Cutoff"));
    strips.push_back(stripKnob(54, 4, "UI/png/Knob/Knob Vocoder.png", 10000.0f, "Formant"));
    strips.push_back(stripKnob(104, 4, "UI/png/Knob/Knob Talkbox.png", 20000.0f, "Drive"));
    UI::PixmapKnob* readout = stripKnob(154, 4, "UI/png/Knob/Knob Computer Voice.png", 632.0f, "Pitch");
    UI::PixmapKnob* disabled = stripKnob(204, 4, "UI/png/Knob/Knob Lead.png", 5000.0f, "Off");
    disabled->SetValue<String>(String("KnobImage Disabled"), String("UI/png/Knob/Knob Disabled.png"));
    disabled->setEnabled(false);
    // The knob is given the capture first and then switched to its readout, so the sheet shows it
    // as it looks in use.
    frame->setCaptureWindow(readout);
    readout->showReadoutMode();

    std::vector<String> rateNames;
    for (const char* name : {"1/1", "1/2", "1/2T", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16.", "1/16",
             "1/16T", "1/32.", "1/32", "1/32T", "1/64.", "1/64", "1/64T"})
        rateNames.push_back(String(name));
    // The default is index 4, which is "1/4" in the list of 18 names.
    Controller::EnumParamMemory rates(4u, rateNames);
    auto* snap = new UI::LCSnapKnob(frame.get(), sheet, String("snap"), String());
    snap->setRect(4, 70, 46, 55);
    // The block of frames starts at the centre less half the number of values: 9 - 18 / 2 = 0.
    // With the inversion below, index k shows frame k, so the default shows frame 4.
    snap->SetValue<unsigned>(UI::LCSnapKnob::kCenterFrameProperty, 9u);
    snap->SetValue<String>(UI::LCSnapKnob::kImageProperty, String("UI/png/Knob/Snap Knob 18 Steps.png"));
    snap->SetValue<bool>(UI::LCSnapKnob::kInvertParamsProperty, true);
    snap->setController(&rates);

    RecordingFloatParam gain{{-24.0f, 24.0f}, 6.0f};
    auto* vector = new UI::LCKnob(frame.get(), sheet, String("vector"), String("Gain"), 1, 2);
    vector->setRect(60, 70, 60, 70);
    vector->setController(&gain);
    RecordingFloatParam mix{{0.0f, 100.0f}, 0.0f};
    auto* vectorMin = new UI::LCKnob(frame.get(), sheet, String("vectorMin"), String("Mix"), 0, 2);
    vectorMin->setRect(124, 70, 60, 70);
    vectorMin->setController(&mix);
    auto* vectorOff = new UI::LCKnob(frame.get(), sheet, String("vectorOff"), String("Off"), 0, 2);
    vectorOff->setRect(188, 70, 60, 70);
    // Bound to the same parameter as the first vector knob, so the two differ in being enabled,
    // not in value.
    vectorOff->setController(&gain);
    vectorOff->setEnabled(false);

    RecordingFloatParam px{{0.0f, 1.0f}, 0.3f};
    RecordingFloatParam py{{0.0f, 1.0f}, 0.6f};
    auto* pad = new UI::LCXYPad(frame.get(), sheet, String("pad"));
    pad->SetValue<unsigned>(String("Color"), UI::LoomcraftPalette::kSurface);
    pad->SetValue<unsigned>(String("Node Color"), UI::LoomcraftPalette::kAccentLead);
    pad->setRect(4, 150, 248, 100);
    pad->SetAxisController(0, &px);
    pad->SetAxisController(1, &py);

    for (float scale : {1.0f, 2.0f}) {
        UI::MemoryDrawContext context(String("sheet"));
        context.resize(UI::Size(256, 256), scale);
        // The drawing starts from the panel colour, which the pixel check below compares against.
        context.drawRect(UI::Rect(0, 255, 0, 255), 1, UI::LoomcraftPalette::kBackground, 255);
        UI::Window::paintWindow(context, sheet);
        const auto bits = context.copyToBitmap();
        ASSERT_TRUE(bits);
        const int s = static_cast<int>(scale);
        // Each strip knob shows a frame: its body differs from the panel in the middle of the strip.
        for (UI::PixmapKnob* knob : strips) {
            const UI::Point at = knob->getAbsolutePosition();
            // The sample lies 23 pixels right and 20 down from the knob's corner, times the scale:
            // for the knob at (4, 4) that is (27, 24), or (54, 48) at scale 2. The mask drops the
            // top byte, so only colour is compared.
            EXPECT_NE(
                bits->row((at.y + 20) * s)[(at.x + 23) * s] & 0xFFFFFFu, UI::LoomcraftPalette::kBackground & 0xFFFFFFu);
        }
        WidgetTest::savePicture(*bits, "knob-sheet@" + std::to_string(s) + "x");
    }
}

} // namespace
