/*
 * Checks font lookup and registration against the DejaVu fonts installed on the machine. A missing
 * font file fails the tests instead of skipping them, so a broken setup cannot pass unnoticed.
 */
#include "platform/FontLookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using Platform::FontLookup::Slant;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontLookupTest, FamiliesAreFoundByTheirBlankFreeNameOnly)
{
    if (!std::filesystem::exists(kDejaVuSans))
        FAIL() << "packages.txt installs " << kDejaVuSans;
    // Blanks and case do not matter, but the whole family name must match: "DejaVu" alone finds
    // nothing, although longer names begin with it.
    EXPECT_EQ(Platform::FontLookup::findFamily("DejaVuSans"), "DejaVu Sans");
    EXPECT_EQ(Platform::FontLookup::findFamily("dejavu sans"), "DejaVu Sans");
    EXPECT_FALSE(Platform::FontLookup::findFamily("DejaVu"));
    EXPECT_FALSE(Platform::FontLookup::findFace("DejaVu", false, Slant::Upright, false));

    // The family has an oblique face, and that one answers a request for italic.
    const auto bold = Platform::FontLookup::findFace("DejaVu Sans", true, Slant::Italic, false);
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->path, "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf");
    EXPECT_EQ(bold->faceIndex, 0);
    EXPECT_EQ(bold->family, "DejaVu Sans");
}

TEST(FontLookupTest, RegisteringTakesFontFilesOnly)
{
    if (!std::filesystem::exists(kDejaVuSans))
        FAIL() << "packages.txt installs " << kDejaVuSans;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("font-lookup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string copy = (folder / "Copy.ttf").string();
    std::filesystem::copy_file(kDejaVuSans, copy, std::filesystem::copy_options::overwrite_existing);
    const std::string text = (folder / "text.ttf").string();
    // The extension is right but the content is not, so refusal must come from reading the file.
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // registration.
    std::ofstream(text) << "no font";

    EXPECT_TRUE(Platform::FontLookup::registerFontFile(copy));
    // Registering the same file again still counts as success.
    EXPECT_TRUE(Platform::FontLookup::registerFontFile(copy));
    EXPECT_FALSE(Platform::FontLookup::registerFontFile(text));
    EXPECT_FALSE(Platform::FontLookup::registerFontFile((folder / "missing.ttf").string()));
    // Answers given before the registration are asked again, and still right.
    EXPECT_EQ(Platform::FontLookup::findFamily("DejaVuSans"), "DejaVu Sans");
    std::filesystem::remove_all(folder);
}

} // namespace
