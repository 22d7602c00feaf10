/*
 * Checks the writer of factory presets in both directions. A good definition must become
 * well-formed XML that the ordinary preset reader loads with the same values, while a definition
 * that does not fit the rig's parameters must make the write fail. The product's own list is then
 * checked for its size and the element it addresses.
 */
#include "PresetRig.h"

#include "preset/FactoryPresetWriter.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

using namespace PresetTest;

TEST(FactoryPresets, WrittenPresetsCarryTheirSettingsAndEveryCategory)
{
    Rig rig;
    Preset::FactoryPresetWriter writer(rig.binding, rig.factory);
    // Values are given as text and converted by the kind of parameter: "0.5" becomes a float, "1"
    // a bool and "3" an unsigned number.
    const Preset::FactoryPresetDefinition definitions[]
        = {{"Quiet Amp", "softer", {{"Amp", "Gain", "0.5"}, {"Tone", "Mute", "1"}, {"Tone", "Shape", "3"}}}};
    const std::string folder = TestSupport::tempPath("factory");
    ASSERT_TRUE(writer.write(String(folder.c_str()), definitions));

    const std::string path = folder + "/Quiet Amp.xml";
    const std::string text = ReadText(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" standalone=\"yes\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Level Enabled=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Tone Enabled=\"1\">"), std::string::npos) << text;
    // Error output is merged in and the exit code appended, so the exact text "status=0\n" means
    // the checker had no complaint. The quoting is needed for the space in "Quiet Amp".
    const std::string lint
        = TestSupport::commandOutput("xmllint --noout " + TestSupport::shellQuoted(path) + " 2>&1; echo status=$?");
    EXPECT_EQ(lint, "status=0\n") << lint;

    auto file = rig.newFile();
    ASSERT_TRUE(file->read(String(path.c_str())));
    EXPECT_EQ(std::get<0>(*file->getValues().findParam(String("Amp"), String("Gain"))).value, 0.5f);
    EXPECT_EQ(std::get<1>(*file->getValues().findParam(String("Tone"), String("Mute"))).value, true);
    EXPECT_EQ(std::get<2>(*file->getValues().findParam(String("Tone"), String("Shape"))).value, 3u);
    EXPECT_EQ(file->getMetadata(String("Comments")), String("softer"));
}

TEST(FactoryPresets, UnknownParametersAndWrongValuesStopTheWriter)
{
    Rig rig;
    Preset::FactoryPresetWriter writer(rig.binding, rig.factory);
    const Preset::FactoryPresetDefinition unknown[] = {{"Bad", "", {{"Amp", "Gian", "0.5"}}}};
    const Preset::FactoryPresetDefinition wrongKind[] = {{"Bad", "", {{"Amp", "Mute", "yes"}}}};
    // Unlike "Gian", this parameter exists, but configuration parameters have no preset entry, so
    // it is refused as well.
    const Preset::FactoryPresetDefinition configuration[] = {{"Bad", "", {{"Amp", "Remembered", "3"}}}};
    EXPECT_EQ(writer.write(String(TestSupport::tempPath("bad").c_str()), unknown).GetText(),
        String("Bad: no stored parameter Gian of Amp"));
    EXPECT_EQ(writer.write(String(TestSupport::tempPath("bad").c_str()), wrongKind).GetText(),
        String("Bad: Mute cannot be yes"));
    EXPECT_FALSE(writer.write(String(TestSupport::tempPath("bad").c_str()), configuration));
    // The product's own list names only parameters of the vocal element, and five presets.
    const auto product = Preset::FactoryPresetWriter::productPresets();
    EXPECT_EQ(product.size(), 5u);
    for (const auto& preset : product)
        for (const auto& setting : preset.settings)
            EXPECT_STREQ(setting.element, "Loomcraft") << preset.name;
}
