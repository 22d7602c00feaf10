/*
 * Loads parameter lists from tab-separated text and checks what they turn into. Rows name the
 * elements Amp and Tone of a TestDSPSet; after loading, a test reads the resulting entries,
 * diagnostics, parameter kinds or preset metadata. A three-column layout just names entries, while
 * a seven-column one also orders them and assigns kinds and categories. The dump goes the other
 * way and is read back through the three-column loader.
 */
#include "plugin/ParamSetImpl.h"
#include "preset/PresetMetadataBase.h"
#include "support/TestElementHost.h"
#include "support/TestTransform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The span only borrows the text. A temporary string made from a literal lives until the end of
// the full expression, which covers the load call it is passed to.
std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Fixture {
    // Declared before the set, which receives its address, so the host is built first and
    // destroyed last.
    TestSupport::TestElementHost host;
    TestSupport::TestDSPSet set{&host};
    DSP::ParamSetImpl params;
    Fixture() { set.SetAudioConfiguration(48000.0f, 1); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& entry : params.GetAutomatableParams())
            out.push_back(entry.name.ToStdString());
        return out;
    }
};

} // namespace

TEST(ParamSet, AThreeColumnListSkipsWhatItCannotFindAndHintsAtTrailingSpaces)
{
    Fixture f;
    f.params.loadParamList(
        f.set, Bytes("A\tAmp\tGain\nB\tAmp\tDepth\nC\tAmp \tMute\nD\tTone\tMute \nE\tTone\tShape\n"));
    // B names a parameter Amp does not have, and C and D fail on a trailing space, so E moves up
    // to index 1.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A", "E"}));
    // One diagnostic per skipped row, in file order: 0 is for B, 1 for C's element name, 2 for D's
    // parameter name.
    ASSERT_EQ(f.params.getDiagnostics().size(), 3u);
    EXPECT_NE(f.params.getDiagnostics()[1].ToStdString().find("(Hint - trailing space after element name)"),
        std::string::npos);
    EXPECT_NE(
        f.params.getDiagnostics()[2].ToStdString().find("(Hint - trailing space after param name)"), std::string::npos);
    EXPECT_EQ(f.params.GetAutomatableParams()[1].kind, 2u);

    EXPECT_EQ(f.params.findParam(f.set.tone(), String("Shape")), checked_value<unsigned>(1u));
    // Tone has a Gain, but no row lists it. The result is invalid and its raw value is 0, which is
    // also a real index, so callers have to check validity first.
    const checked_value<unsigned> missing = f.params.findParam(f.set.tone(), String("Gain"));
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.m_val, 0u);
}

TEST(ParamSet, TheSevenColumnLayoutOrdersByItsNumberAndSetsSerializationKinds)
{
    Fixture f;
    const std::string full = "Amp\tGain\tFloat\t0\t3\tThird\t\n"
                             "Amp\tMute\tBool\t0\t1\tFirst\t\n"
                             "Tone\tGain\tFloat\t0\t1\tReplacesFirst\t\n"
                             "Tone\tShape\tEnum\t2\t\t\t\n"
                             "Tone\tMute\tBool\t1\tx\tNever\t\n"
                             "Amp\t\tExtraBytes\t0\t\t\tCat\n";
    // Loaded first to show that the full layout replaces the list: Old is absent afterwards.
    f.params.loadParamList(f.set, Bytes("Old\tAmp\tGain\n"));
    f.params.loadFullParamInfo(f.set, Bytes(full));
    // The fifth column is the order. First and ReplacesFirst both claim 1 and the later row wins;
    // Third asks for 3, and the gap at 2 leaves no empty entry. Shape has no order and stays out
    // of the list.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"ReplacesFirst", "Third"}));
    EXPECT_EQ(f.set.tone()->GetParamInfo(String("Shape")).GetKind(), 2) << "not listed, kind still set";
    EXPECT_EQ(f.set.tone()->GetParamInfo(String("Mute")).GetKind(), 0) << "an unreadable order skips the row";
}

TEST(ParamSet, TheCategoryColumnFillsTheSetsPresetMetadata)
{
    Fixture f;
    Preset::PresetMetadataBase metadata;
    // Attached before loading, because the load writes the categories into whatever metadata the
    // set holds at that moment.
    f.set.setPresetMetadata(&metadata);
    f.params.loadFullParamInfo(f.set,
        Bytes("Amp\tGain\tFloat\t0\t1\tGain\tLevels\n"
              "Amp\tMute\tBool\t0\t\t\t\n"
              "Tone\tNone\tFloat\t0\t\t\tLost\n"
              "Gone\tGain\tFloat\t0\t\t\tLost\n"
              "Tone\t\tExtraBytes\t0\t\t\tShapes\n"
              "Amp\t\tExtraBytes\t0\t\t\t\n"));
    EXPECT_EQ(metadata.getParamEntry(String("Amp"), String("Gain")), checked_value<String>(String("Levels")));
    EXPECT_TRUE(metadata.hasParamEntry(String("Amp"), String("Mute")));
    EXPECT_FALSE(metadata.getParamEntry(String("Amp"), String("Mute")).IsValid()) << "an empty column files under none";
    EXPECT_FALSE(metadata.hasParamEntry(String("Tone"), String("None"))) << "no such parameter";
    EXPECT_FALSE(metadata.hasParamEntry(String("Gone"), String("Gain"))) << "no such element";
    // A row with an empty parameter column describes the element itself, so its category is found
    // under the element alone.
    EXPECT_EQ(metadata.getElementEntry(String("Tone")), checked_value<String>(String("Shapes")));
    // Having an entry and having a category are separate: Amp's row creates the entry, its empty
    // column leaves the value invalid.
    EXPECT_TRUE(metadata.hasElementEntry(String("Amp")));
    EXPECT_FALSE(metadata.getElementEntry(String("Amp")).IsValid());
}

TEST(ParamSet, MalformedFilesGiveNoEntries)
{
    // In turn: four columns, which fit neither layout; a last row cut off after two columns; a
    // last row with an empty third column; and no bytes. The good first row of the middle two is
    // dropped as well, so a bad row rejects the whole list.
    for (const char* text : {"a\tb\tc\td\n", "A\tAmp\tGain\nB\tAmp", "A\tAmp\tGain\nB\tAmp\t", ""}) {
        Fixture f;
        f.params.loadParamList(f.set, Bytes(text));
        EXPECT_TRUE(f.params.GetAutomatableParams().empty()) << text;
    }
}

TEST(ParamSet, TheDumpListsOnlyParametersSavedWithTheState)
{
    Fixture f;
    const std::vector<std::uint8_t> bytes = DSP::DumpParamList(f.set);
    const std::string text(bytes.begin(), bytes.end());
    // A dumped row holds a display name, the element and the parameter, which is exactly the
    // three-column layout.
    EXPECT_NE(text.find("Amp: Gain\tAmp\tGain\n"), std::string::npos);
    EXPECT_EQ(text.find("Remembered"), std::string::npos) << "a settings parameter";
    DSP::ParamSetImpl reread;
    reread.loadParamList(f.set, Bytes(text));
    // Two elements of five parameters make ten; leaving out Remembered in each gives eight.
    // Latency is included although it is not automatable in an instance.
    EXPECT_EQ(reread.GetAutomatableParams().size(), 8u);
}
