/*
 * Checks that a canvas's named colours, alphas, bools and ints survive a trip through a config
 * file. The tests fill one canvas, let PaletteEditor write its palette under the Palette section,
 * then load it into a newly made canvas, so a value can arrive only by way of the settings. An
 * enable key in that same section decides whether loading happens at all: saving turns it on and
 * clearing turns it off. The last test needs no settings and compares the source text generated
 * from a palette.
 */
#include "base/ConfigFile.h"
#include "ui/core/Canvas.h"
#include "ui/core/Palette.h"
#include "ui/design/PaletteEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using UI::Canvas;
using UI::PaletteEditor;

namespace {

std::unique_ptr<Canvas> makeCanvas()
{
    auto canvas = std::make_unique<Canvas>(
        String("Palette Test"), 1000, 0, String(), String("UI/Layout"), Canvas::WidthCacheOption{});
    canvas->setPalette(std::make_unique<UI::Palette>());
    return canvas;
}

const String kEnable{"Palette/CustomPaletteEnable"};
const String kSection{"Palette"};

class PaletteStorageTest : public ::testing::Test {
protected:
    // A domain of its own, so what one test stores cannot leak into the next.
    Util::ConfigFile settings{String("palette.storage.test")};
    void TearDown() override
    {
        // Clearing goes first because it stores the enable key as false; with the order reversed,
        // that key would be left behind. Palette/Other carries no palette prefix, so clearing
        // passes it over and it needs its own removal.
        PaletteEditor::clearPaletteSettings(&settings, kEnable, kSection);
        settings.RemoveKey(kEnable);
        settings.RemoveKey(String("Palette/Other"));
    }
};

} // namespace

TEST_F(PaletteStorageTest, SavedValuesComeBackBitForBit)
{
    auto source = makeCanvas();
    source->setPaletteColor("Opaque", 0xFF1A2B3Cu);
    source->setPaletteColor("Glass", 0x80FFFFFFu);
    source->setPaletteAlpha("Fade", 200);
    source->setPaletteBool("Flat", true);
    source->setPaletteInt("Inset", -5);
    PaletteEditor::savePaletteSettings(source.get(), &settings, kEnable, kSection);

    EXPECT_TRUE(settings.GetBool(kEnable, false));
    // Full alpha is left out of the text, while 0x80 follows the colour after a dot, as hex
    // digits.
    EXPECT_EQ(settings.GetString("Palette/Color.Opaque", String()), "#1A2B3C");
    EXPECT_EQ(settings.GetString("Palette/Color.Glass", String()), "#FFFFFF.80");
    // -5 goes through the unsigned writer as its two's complement bits.
    EXPECT_EQ(settings.GetUInt("Palette/Int.Inset", 0), 0xFFFFFFFBu);

    auto target = makeCanvas();
    EXPECT_TRUE(PaletteEditor::loadPaletteSettings(target.get(), &settings, kEnable, kSection));
    EXPECT_EQ(target->getPaletteColor("Opaque"), checked_value<unsigned>(0xFF1A2B3Cu));
    EXPECT_EQ(target->getPaletteColor("Glass"), checked_value<unsigned>(0x80FFFFFFu));
    EXPECT_EQ(target->getPaletteAlpha("Fade"), checked_value<unsigned char>(200));
    EXPECT_EQ(target->getPaletteBool("Flat"), checked_value<bool>(true));
    EXPECT_EQ(target->getPaletteInt("Inset"), checked_value<int>(-5));
}

TEST_F(PaletteStorageTest, LoadingReadsLooseTextsAndSkipsWhatIsNotAColour)
{
    settings.SetBool(kEnable, true);
    // An empty wanted value means the colour must stay unset. Six digits give an opaque colour
    // even without the hash, and white space around the text is ignored; seven or eight digits in
    // a row are refused, not cut short.
    const struct {
        const char* key;
        const char* text;
        checked_value<unsigned> wanted;
    } cases[] = {
        {"Palette/Color.NoHash", "102030", 0xFF102030u},
        {"Palette/Color.Padded", " \t#405060.7F\n", 0x7F405060u},
        {"Palette/Color.Seven", "#1020304", {}},
        {"Palette/Color.Eight", "#10203040", {}},
    };
    for (const auto& c : cases)
        settings.SetString(c.key, c.text);
    settings.SetInt("Palette/Alpha.Wide", 300);
    settings.SetString("Palette/Other", "kept");

    auto canvas = makeCanvas();
    EXPECT_TRUE(PaletteEditor::loadPaletteSettings(canvas.get(), &settings, kEnable, kSection));
    // Mid(14) drops the 14 characters of "Palette/Color." and leaves the bare name, such as
    // NoHash.
    for (const auto& c : cases)
        EXPECT_EQ(canvas->getPaletteColor(String(c.key).Mid(14)), c.wanted) << c.key;
    // Only the low eight bits of a stored alpha count: 300 - 256.
    EXPECT_EQ(canvas->getPaletteAlpha("Wide"), checked_value<unsigned char>(44));
    std::vector<String> names;
    canvas->listPaletteColorNames(names);
    EXPECT_EQ(names.size(), 2u) << "an unprefixed key or unreadable colour adds nothing";
}

TEST_F(PaletteStorageTest, NothingLoadsWhileTheEnableKeyIsOff)
{
    settings.SetString("Palette/Color.Ink", "#010203");
    auto canvas = makeCanvas();
    canvas->setPaletteColor("Ink", 0xFF000000u);
    // The first load meets a missing enable key, the second one stored as false. Both must refuse
    // and leave the colour already on the canvas alone.
    EXPECT_FALSE(PaletteEditor::loadPaletteSettings(canvas.get(), &settings, kEnable, kSection));
    settings.SetBool(kEnable, false);
    EXPECT_FALSE(PaletteEditor::loadPaletteSettings(canvas.get(), &settings, kEnable, kSection));
    EXPECT_EQ(canvas->getPaletteColor("Ink"), checked_value<unsigned>(0xFF000000u));
}

TEST_F(PaletteStorageTest, ResetRemovesOnlyPaletteKeys)
{
    auto canvas = makeCanvas();
    canvas->setPaletteColor("Ink", 0xFF010203u);
    canvas->setPaletteInt("Gap", 3);
    PaletteEditor::savePaletteSettings(canvas.get(), &settings, kEnable, kSection);
    settings.SetString("Palette/Other", "kept");

    PaletteEditor::clearPaletteSettings(&settings, kEnable, kSection);
    // The default passed in is true, so a false answer proves that the key was stored as false and
    // not just removed.
    EXPECT_FALSE(settings.GetBool(kEnable, true));
    std::vector<String> keys;
    settings.GetKeys(keys, kSection);
    // The enable key shares the group but carries no prefix, so it stays too.
    EXPECT_EQ(keys, (std::vector<String>{String("CustomPaletteEnable"), String("Other")}));
}

TEST_F(PaletteStorageTest, EditorOpeningLoadsWhatTheEditorSaved)
{
    // The palette editor saves through the canvas's own settings; opening must read those same settings.
    auto editing = makeCanvas();
    editing->setPaletteColor("Accent", 0xFF00AA55u);
    PaletteEditor::savePaletteSettings(editing.get(), editing->configFile.get(), kEnable, kSection);

    auto reopened = makeCanvas();
    // This call names neither the enable key nor the section, so it succeeds only if the keys it
    // uses itself match those the save was given.
    EXPECT_TRUE(PaletteEditor::loadCustomPalette(reopened.get(), reopened->configFile.get()));
    EXPECT_EQ(reopened->getPaletteColor("Accent"), checked_value<unsigned>(0xFF00AA55u));

    // TearDown clears only the fixture's own settings, so what was stored through the canvas is
    // cleared here; the third canvas then shows that nothing comes back.
    PaletteEditor::clearPaletteSettings(editing->configFile.get(), kEnable, kSection);
    auto afterReset = makeCanvas();
    EXPECT_FALSE(PaletteEditor::loadCustomPalette(afterReset.get(), afterReset->configFile.get()));
    EXPECT_FALSE(afterReset->getPaletteColor("Accent").IsValid());
}

TEST(PaletteSourceText, ListsEveryMapWithItsRulesAndKeepsPercentSignsInNames)
{
    auto canvas = makeCanvas();
    // The %2 looks like an argument placeholder, so filling in the name before other arguments
    // could damage it. Channels are written in hex but alpha in decimal: 0x7F becomes 127.
    canvas->setPaletteColor("Back %2", 0x7F0A0B0Cu);
    canvas->setPaletteAlpha("Shade", 7);
    canvas->setPaletteBool("Flat", false);

    const std::string rule = "\t//- " + std::string(73, '-') + ";\n";
    const std::string wanted = rule + "\t//\tBegin pasted code from palette editor\n" + rule
        + "\t// Colors\n\tSetColor( \"Back %2\", MakePixel(0x0A,0x0B,0x0C,127) );\n\t\n"
          "\t// Alphas\n\tSetAlpha( \"Shade\", 7 );\n\t\n"
          "\t// Bools\n\tSetBool( \"Flat\", false );\n\t\n"
          "\t// Ints\n\t\n"
        + rule + "\t//\tEnd pasted code from palette editor\n" + rule;
    EXPECT_EQ(PaletteEditor::paletteSourceText(*canvas).ToStdString(), wanted);
}
