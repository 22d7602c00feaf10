/*
 * Checks how mode numbers, saved title text and patch files on disk lead to the patch a mode
 * shows. A mode gives a name and a default title, and the three titles make a round trip through
 * JSON text handled as raw bytes. Damaged text must cost only titles, without an exception. The
 * lookup tests then tie these together, since an empty title falls back to the mode's default
 * before the folder is searched.
 */
#include "dsp/product/PatchTitles.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SynthPatch;

namespace {

// The span borrows the string's bytes, so the string must outlive it; the terminating zero is not
// counted.
std::span<const uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(PatchTitles, ModesOutsideTheRangeMeanTheVocoder)
{
    for (auto [mode, name, title] : {std::tuple{1u, "Vocoder", "classic bahns"}, {2u, "Talkbox", "bass grater"},
             {3u, "CompuSpeak", "basic syntax"}, {0u, "Vocoder", "classic bahns"}, {4u, "Vocoder", "classic bahns"}}) {
        EXPECT_EQ(ModeName(mode), String(name)) << mode;
        EXPECT_EQ(DefaultPatchTitle(mode), String(title)) << mode;
    }
}

TEST(PatchTitles, SavedTitlesReadBack)
{
    // The empty third title must survive the round trip like the other two.
    const ModeTitles titles{String("glass choir"), String("funk lead"), String("")};
    const std::string text = BuildExtraStateText(titles);
    ASSERT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\"Talkbox Patch\""), std::string::npos);
    EXPECT_EQ(ReadExtraStateTitles(bytesOf(text)), titles);

    const auto fresh = DefaultExtraState();
    // The explicit length 3 keeps the zero byte after the braces, which a plain literal would
    // lose.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fresh.data()), fresh.size()), std::string("{}\0", 3));
    EXPECT_EQ(ReadExtraStateTitles(fresh), ModeTitles{});
}

TEST(PatchTitles, DamagedStateGivesEmptyTitlesWithoutThrowing)
{
    // An absent entry blanks its own title only, so the first and third are still read.
    const std::string missingTalkbox
        = R"({"Vocoder Patch": {"Type": "String", "Value": "a"}, "CompuSpeak Patch": {"Type": "String", "Value": "c"}})"
          "\n";
    EXPECT_EQ(ReadExtraStateTitles(bytesOf(missingTalkbox)), (ModeTitles{String("a"), String(), String("c")}));
    for (const std::string& bad :
        {std::string("garbage"), std::string(R"({"Vocoder Patch": {"Type": "UInt", "Value": "x"}})") + "\n",
            std::string(R"({"Vocoder Patch": {"Type": "Float", "Value": 1}})") + "\n", std::string()}) {
        // Filled with "x" beforehand, so empty titles afterwards can only come from the reader's
        // result.
        ModeTitles titles{String("x"), String("x"), String("x")};
        EXPECT_NO_THROW(titles = ReadExtraStateTitles(bytesOf(bad))) << bad;
        EXPECT_EQ(titles, ModeTitles{}) << bad;
    }
}

TEST(PatchTitles, AMissingPatchShowsMissingButKeepsTheTitleToSave)
{
    TestSupport::TestHome home;
    const std::string folderPath = home.dataFolder() + "Patches/Talkbox/";
    Patch patch;
    patch.title = String("bass grater");
    patch.parameters[String("Osc 1 Gain")] = -3.0f;
    ASSERT_TRUE(TestSupport::writeFile(folderPath + "bass.lcpatch", Patch::Write(patch).ToStdString()));
    PatchFolder folder{String(folderPath)};

    // An empty title in mode 2 means "bass grater". The file is called bass.lcpatch, so the match
    // rests on the title stored inside it.
    const auto byDefault = FindTitledPatch(&folder, 2, String());
    EXPECT_TRUE(byDefault.found);
    EXPECT_EQ(byDefault.patch, patch);
    EXPECT_EQ(byDefault.savedTitle, String("bass grater"));

    // The shown title becomes "Missing" while savedTitle keeps the request, so saving again does
    // not lose the user's choice.
    const auto gone = FindTitledPatch(&folder, 2, String("deleted lead"));
    EXPECT_FALSE(gone.found);
    EXPECT_EQ(gone.patch.title, String("Missing"));
    EXPECT_TRUE(gone.patch.parameters.empty());
    EXPECT_EQ(gone.savedTitle, String("deleted lead"));

    const auto noFolder = FindTitledPatch(nullptr, 3, String());
    EXPECT_EQ(noFolder.patch.title, String("Missing"));
    EXPECT_EQ(noFolder.savedTitle, String("basic syntax"));
}
