/*
 * Checks how a font request becomes a font: style flags are composed into a name and parsed back,
 * names are tried in a fixed order, and the installed fonts answer for real faces. The order is
 * tested with a finder that records its requests, so that part needs no fonts on the machine. The
 * tests on installed fonts go through the system's own finder and need the DejaVu and Liberation
 * packages.
 */
#include "ui/draw/SystemFont.h"

#include "ui/draw/Font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Leaves the file path empty, so makeSystemFont registers no file unless a test sets one. The size
// of 13 is checked again on the font that comes back.
UI::FontSpec spec(const char* family, bool bold = false, bool italic = false, const char* fallback = "")
{
    UI::FontSpec s;
    s.family = String(family);
    s.fallbackFamily = String(fallback);
    s.bold = bold;
    s.italic = italic;
    s.size = 13.0f;
    return s;
}

// Runs each row both ways, so composing and parsing must stay exact inverses for these names.
// Arial takes an MT ending and Helvetica and Courier say Oblique, while ArialUnicodeMS gets the
// plain ending although its name starts with Arial.
TEST(SystemFontNameTest, ComposedNamesAndBack)
{
    struct Case {
        const char* family;
        bool condensed, bold, italic;
        const char* name;
    };
    const Case cases[] = {
        {"Arial", false, true, false, "Arial-BoldMT"},
        {"Arial", false, true, true, "Arial-BoldItalicMT"},
        {"Arial", false, false, true, "Arial-ItalicMT"},
        {"Helvetica", false, false, true, "Helvetica-Oblique"},
        {"Courier", false, true, true, "Courier-BoldOblique"},
        {"DejaVuSans", true, true, false, "DejaVuSans-CondensedBold"},
        {"ArialUnicodeMS", false, true, false, "ArialUnicodeMS-Bold"},
    };
    for (const Case& c : cases) {
        UI::FontSpec s;
        s.condensed = c.condensed;
        s.bold = c.bold;
        s.italic = c.italic;
        // Condensed comes before the weight, as in DejaVuSans-CondensedBold, and the hyphen
        // appears once.
        EXPECT_EQ(UI::composeSystemFontName(String(c.family), s), std::string_view(c.name));

        const UI::SystemFontName parsed = UI::parseSystemFontName(String(c.name));
        EXPECT_EQ(parsed.family, std::string_view(c.family)) << c.name;
        EXPECT_EQ(parsed.condensed, c.condensed) << c.name;
        EXPECT_EQ(parsed.bold, c.bold) << c.name;
        EXPECT_EQ(parsed.italic, c.italic) << c.name;
    }
    // Names without a style we compose are families whole.
    for (const char* plain : {"DejaVuSans", "Foo-Regular", "-Bold", "Noto-Sans"}) {
        // A hyphen alone doesn't split a name: Regular and Sans are no composed styles, and in the
        // third name nothing stands before the hyphen to serve as the family.
        const UI::SystemFontName parsed = UI::parseSystemFontName(String(plain));
        EXPECT_EQ(parsed.family, std::string_view(plain));
        EXPECT_FALSE(parsed.bold || parsed.italic || parsed.condensed) << plain;
    }
}

/// Knows the names in `known` and records every request.
class RecordingFinder : public UI::SystemFontFinder {
public:
    std::vector<std::string> known;
    std::vector<std::string> asked;

    // Matches names exactly and logs the request before looking, so failed lookups appear in the
    // log as well.
    std::unique_ptr<UI::SystemFont> fontWithName(const String& name, float size) override
    {
        asked.push_back(name.ToStdString());
        for (const std::string& k : known)
            if (name == k) {
                auto font = std::make_unique<UI::SystemFont>();
                font->name = name;
                font->size = size;
                return font;
            }
        return nullptr;
    }
    std::unique_ptr<UI::SystemFont> standardFont(float size) override
    {
        // The brackets keep this entry apart from the font names in the same log.
        asked.push_back("<standard>");
        auto font = std::make_unique<UI::SystemFont>();
        // Sets no size, so tests that end up with the standard font can check its name only.
        font->name = String("standard");
        return font;
    }
    void registerFontFile(const String& path) override { asked.push_back("register " + path.ToStdString()); }
};

// No name is known in the table's cases, so the search runs through to the standard font and shows
// its full order.
TEST(MakeSystemFontTest, TriesComposedNamesThenPlainNamesThenTheStandardFont)
{
    struct Case {
        UI::FontSpec spec;
        std::vector<std::string> asked;
    };
    UI::FontSpec withFile = spec("My Face");
    // The path is tidied before registration: the double slash and the step through extra vanish.
    // Registration comes ahead of the first name lookup.
    withFile.filePath = String("/fonts//extra/../My Face.ttf");
    // Styled names of family and fallback come before either plain name, so a bold fallback is
    // preferred to a regular face of the family. Spaces are removed from the names. Without a
    // style both forms are equal and the name is asked for once, as with LucidaGrande.
    const Case cases[] = {
        {spec("Arial", true), {"Arial-BoldMT", "Arial", "<standard>"}},
        {spec("Arial", true, false, "Arial Unicode MS"),
            {"Arial-BoldMT", "ArialUnicodeMS-Bold", "Arial", "ArialUnicodeMS", "<standard>"}},
        {spec("Courier", false, true), {"Courier-Oblique", "Courier", "<standard>"}},
        {spec("Lucida Grande"), {"LucidaGrande", "<standard>"}},
        {withFile, {"register /fonts/My Face.ttf", "MyFace", "<standard>"}},
    };
    for (const Case& c : cases) {
        // A new finder for each case starts with an empty log.
        RecordingFinder finder;
        auto font = UI::makeSystemFont(c.spec, finder);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->name, std::string_view("standard"));
        EXPECT_EQ(finder.asked, c.asked) << c.spec.family.c_str();
    }

    RecordingFinder finder;
    finder.known = {"Arial"};
    auto font = UI::makeSystemFont(spec("Arial", true, false, "Arial Unicode MS"), finder);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name, std::string_view("Arial"));
    EXPECT_EQ(font->size, 13.0f);
    // The search ends at the first hit: neither the plain fallback name nor the standard font is
    // asked for.
    EXPECT_EQ(finder.asked, (std::vector<std::string>{"Arial-BoldMT", "ArialUnicodeMS-Bold", "Arial"}));
}

class InstalledFontsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a machine without the fonts
    // reports the file it lacks and not a row of failed lookups.
    void SetUp() override
    {
        for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                 "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"})
            if (!std::filesystem::exists(file))
                FAIL() << "packages.txt installs " << file;
    }
};

TEST_F(InstalledFontsTest, NamesFindTheirFaceOrTheirStandIn)
{
    struct Case {
        const char* name;
        const char* file;
        const char* postscriptName;
    };
    const Case cases[] = {
        {"Arial", "LiberationSans-Regular.ttf", "LiberationSans"},
        {"Arial-BoldMT", "LiberationSans-Bold.ttf", "LiberationSans-Bold"},
        {"Arial-BoldItalicMT", "LiberationSans-BoldItalic.ttf", "LiberationSans-BoldItalic"},
        {"Menlo", "DejaVuSansMono.ttf", "DejaVuSansMono"},
        {"ArialUnicodeMS", "DejaVuSans.ttf", "DejaVuSans"},
        {"DejaVuSans", "DejaVuSans.ttf", "DejaVuSans"},
        {"dejavusans-Bold", "DejaVuSans-Bold.ttf", "DejaVuSans-Bold"},
        {"DejaVuSansMono-Oblique", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-Oblique"},
    };
    for (const Case& c : cases) {
        auto font = UI::installedFonts().fontWithName(String(c.name), 11.0f);
        ASSERT_TRUE(font) << c.name;
        // Compares the file name only, as the fonts sit in different folders.
        EXPECT_EQ(std::filesystem::path(font->filePath.ToStdString()).filename(), c.file) << c.name;
        String postscript;
        EXPECT_EQ(UI::systemFontFilePath(*font, postscript), font->filePath) << c.name;
        // The name reported is that of the face really found, so a request for Arial-BoldMT gives
        // LiberationSans-Bold.
        EXPECT_EQ(postscript, std::string_view(c.postscriptName)) << c.name;
    }
}

TEST_F(InstalledFontsTest, MissingFamiliesAndStylesAreNotAnsweredWithSomeOtherFont)
{
    // The configuration would offer its default face for each of these.
    for (const char* name : {"NoSuchFamily", "NoSuchFamily-Bold", "DejaVuSansMono-CondensedBold", ""})
        EXPECT_FALSE(UI::installedFonts().fontWithName(String(name), 11.0f)) << name;

    // So the fallback family is reached, and past it the standard font.
    auto fallback = UI::makeSystemFont(spec("No Such Family", true, false, "DejaVu Sans Mono"));
    ASSERT_TRUE(fallback);
    // The bold form of the fallback is tried before its plain name, so the style survives the
    // change of family.
    EXPECT_EQ(std::filesystem::path(fallback->filePath.ToStdString()).filename(), "DejaVuSansMono-Bold.ttf");
    auto standard = UI::makeSystemFont(spec("No Such Family"));
    ASSERT_TRUE(standard);
    // Which font is the standard one depends on the machine, so only the existence of its file is
    // checked.
    EXPECT_TRUE(std::filesystem::exists(standard->filePath.ToStdString()));
}

TEST(SystemFontFilePathTest, AFileThatIsGoneGivesNoPath)
{
    UI::SystemFont font;
    font.filePath = String("/nowhere/Gone.ttf");
    font.postscriptName = String("Gone-Bold");
    String name;
    // A path that no longer exists comes back empty, yet the PostScript name is still filled in.
    // Callers must test the path and not the name.
    EXPECT_EQ(UI::systemFontFilePath(font, name), std::string_view(""));
    EXPECT_EQ(name, std::string_view("Gone-Bold"));
}

} // namespace
