#include "base/Translator.h"

#include <gtest/gtest.h>

using Language::LanguageIndex;
using Language::Translator;

namespace {

Translator GermanTable()
{
    Translator translator;
    translator.addEntry("Voice %1 Level", {"Voice %1 Level", "", "Stimme %1 Pegel"});
    translator.addEntry("A\\nB", {"A\\nB", "", "X\\nY"});
    translator.addEntry("Band 2", {"Band 2", "", "Band %1 bleibt"});
    translator.addEntry("Only Japanese", {"Only Japanese", "Nihongo"});
    translator.addEntry("Mix|Knob", {"Mix", "", "Mischung"});
    translator.setLanguage(LanguageIndex::German);
    return translator;
}

} // namespace

TEST(Translator, LooksUpTextsByKeyWithOneNumberAndEscapedLineBreaks)
{
    const Translator translator = GermanTable();
    struct Case {
        const char* text;
        const char* context;
        const char* expected;
    };
    const Case cases[] = {
        {"Voice 12 Level", "", "Stimme 12 Pegel"},
        {"Voice 12 Level 3", "", "Voice 12 Level 3"}, // only the first run of digits is generalised
        {"A\nB", "", "X\nY"},
        {"Band 2", "", "Band %1 bleibt"}, // found as it is: no number captured
        {"Only Japanese", "", "Only Japanese"}, // the row has no German text
        {"Mix", "Knob", "Mischung"},
        {"Mix", "", "Mix"},
        {"Unknown", "", "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translator.translate(c.text, c.context), String(c.expected)) << c.text;
}

TEST(Translator, AnEmptyTableHandsBackTheLookUpKey)
{
    const Translator translator;
    EXPECT_EQ(translator.getLanguage(), LanguageIndex::English);
    EXPECT_EQ(translator.translate("Plain"), String("Plain"));
    EXPECT_EQ(translator.translate("A\nB"), String("A\\nB"));
    EXPECT_EQ(translator.translate("Mix", "Knob"), String("Mix|Knob"));
}

TEST(Translator, LanguageCodesFollowTheIndexAndDefaultToEnglish)
{
    EXPECT_STREQ(Language::LanguageCode(LanguageIndex::Korean), "ko");
    EXPECT_STREQ(Language::LanguageCode(LanguageIndex::Japanese), "ja");
    EXPECT_STREQ(Language::LanguageCode(static_cast<LanguageIndex>(9)), "en");
}
