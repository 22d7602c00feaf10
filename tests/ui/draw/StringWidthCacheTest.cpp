/*
 * Exercises a cache of measured text widths, both in memory and through the file it saves. A cache
 * given a folder writes stringCache.dat when it is destroyed and reads it back when the next one
 * is constructed, so the tests put the writing cache in an inner scope that must end before the
 * file is read. Widths are looked up by text, font spec and scale factor. Both the file and the
 * memory have a budget, and damaged or outdated data is dropped on loading.
 */
#include "ui/draw/StringWidthCache.h"

#include "base/File.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The system renderer flag lets these specs go without a font file. With the flag at 0 and no
// path, a width is not stored, as the last test shows.
UI::FontSpec systemSpec(const char* family = "Arial", float size = 12.0f)
{
    UI::FontSpec spec;
    spec.family = String(family);
    spec.size = size;
    spec.useSystemRenderer = 1;
    return spec;
}

// Gives a distinct key for each index. For 0 to 9 the text is 6 characters long, which the record
// size in the damaged file test relies on.
String text(int i) { return String("text %1").Arg(i); }

// A file that can't be opened yields an empty vector and no error, so callers check the size
// before they use the bytes.
std::vector<unsigned char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test gets its own home folder, so no saved file carries over from one test to another.
class StringWidthCacheTest : public ::testing::Test {
protected:
    std::string folder() const { return home_.dataFolder() + "product/"; }
    std::string file() const { return folder() + "stringCache.dat"; }

    // Returns how many of the given entries are left after one save and one load. The inner scope
    // ends first, because the destructor does the saving.
    std::size_t savedAndReloaded(int entries)
    {
        {
            UI::StringWidthCache cache(nullptr, String(folder()));
            for (int i = 0; i < entries; ++i)
                cache.addWidth(text(i), systemSpec(), 10, 1.0f);
        }
        UI::StringWidthCache reloaded(nullptr, String(folder()));
        return reloaded.entryCount();
    }

    TestSupport::TestHome home_;
};

TEST_F(StringWidthCacheTest, WidthsSurviveTheFileAndItsHeaderIsFixed)
{
    {
        UI::StringWidthCache cache(nullptr, String(folder()));
        cache.addWidth(String("Gain"), systemSpec(), 27, 1.0f);
        // Same text and font at another scale factor is an entry of its own, so 27 and 55 must
        // both come back.
        cache.addWidth(String("Gain"), systemSpec(), 55, 2.0f);
        cache.addWidth(String("Mix"), systemSpec("Menlo", 10.0f), 19, 1.0f);
    }
    const std::vector<unsigned char> bytes = bytesOf(file());
    // Stops the test before begin() + 8 could run past the end of a short or absent file.
    ASSERT_GE(bytes.size(), 16u);
    // The magic comes first and the version, 4, follows in the next four bytes. Changing either
    // makes existing files unreadable, as the damaged file test shows.
    const std::vector<unsigned char> header{0x32, 0x41, 0x13, 0x34, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8), header);

    UI::StringWidthCache reloaded(nullptr, String(folder()));
    EXPECT_EQ(reloaded.getWidth(String("Gain"), systemSpec(), 1.0f), checked_value<std::uint32_t>(27u));
    EXPECT_EQ(reloaded.getWidth(String("Gain"), systemSpec(), 2.0f), checked_value<std::uint32_t>(55u));
    EXPECT_EQ(reloaded.getWidth(String("Mix"), systemSpec("Menlo", 10.0f), 1.0f), checked_value<std::uint32_t>(19u));
    // Size is part of the key: 10 was stored, so 11 misses.
    EXPECT_FALSE(reloaded.getWidth(String("Mix"), systemSpec("Menlo", 11.0f), 1.0f).IsValid());
}

TEST_F(StringWidthCacheTest, AChangedFontFileDiscardsTheWidths)
{
    const std::string fontCopy = home_.dataFolder() + "Font.ttf";
    TestSupport::writeFile(fontCopy, "not really a font, but it has a time");
    UI::FontSpec spec = systemSpec();
    // Turns the spec into one that depends on a font file, whose time is then kept along with the
    // widths.
    spec.useSystemRenderer = 0;
    spec.filePath = String(fontCopy);
    {
        UI::StringWidthCache cache(nullptr, String(folder()));
        cache.addWidth(String("Drive"), spec, 31, 1.0f);
        EXPECT_EQ(cache.fontFileCount(), 1u);
    }
    {
        UI::StringWidthCache same(nullptr, String(folder()));
        EXPECT_TRUE(same.getWidth(String("Drive"), spec, 1.0f).IsValid());
    }
    Util::File font{String(fontCopy)};
    Util::File::Times times = font.GetFileTime().Value();
    // Moves the time backwards, so an older file counts as changed too and not just a newer one.
    // The other times are written back as they were read.
    times.modificationTime -= 100;
    ASSERT_TRUE(font.SetFileTime(times));
    UI::StringWidthCache changed(nullptr, String(folder()));
    EXPECT_FALSE(changed.getWidth(String("Drive"), spec, 1.0f).IsValid());
    // The entry for the font file goes together with its widths.
    EXPECT_EQ(changed.fontFileCount(), 0u);
}

TEST_F(StringWidthCacheTest, SavingKeepsTheFileBudget)
{
    // 512 kB at 128 bytes an entry is 4096 entries; above that, one batch of 4096 goes.
    EXPECT_EQ(savedAndReloaded(5000), 904u);
    // Exactly at the budget nothing is dropped. At 5000 entries a whole batch goes, leaving 5000 -
    // 4096 = 904, fewer than the budget would allow.
    EXPECT_EQ(savedAndReloaded(4096), 4096u);
}

TEST_F(StringWidthCacheTest, TheMemoryBudgetEvictsTheLeastUsedHalf)
{
    UI::StringWidthCache cache(nullptr);
    for (int i = 0; i < 8192; ++i)
        cache.addWidth(text(i), systemSpec(), 10, 1.0f);
    // Each lookup counts as a use. These are also the entries added first, so they would be lost
    // if eviction went by age.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(cache.getWidth(text(i), systemSpec(), 1.0f).IsValid());
    EXPECT_EQ(cache.entryCount(), 8192u);
    cache.addWidth(String("one more"), systemSpec(), 10, 1.0f);
    // Filling up to 8192 evicts nothing; the next add does. 4096 entries go and the new one is
    // counted, which leaves 4097.
    EXPECT_EQ(cache.entryCount(), 8193u - 4096u);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(cache.getWidth(text(i), systemSpec(), 1.0f).IsValid()) << "used entries stay: " << i;
}

TEST_F(StringWidthCacheTest, DamagedFilesLoadWhatTheyCan)
{
    {
        UI::StringWidthCache cache(nullptr, String(folder()));
        for (int i = 0; i < 6; ++i)
            cache.addWidth(text(i), systemSpec(), 10 + i, 1.0f);
    }
    const std::vector<unsigned char> good = bytesOf(file());
    // Each record: text (4 + 6), scale 4, face flag 1, family (4 + 5), fallback 4, size 4, three integers,
    // five flags, width 4.
    const std::size_t record = 10 + 4 + 1 + 9 + 4 + 4 + 12 + 5 + 4;
    const std::size_t header = 8 + 4 + 4;
    // The sum is 53 bytes a record, so 16 + 6 * 53 = 334 in all. The offsets below depend on this
    // layout, and a change of format should stop the test here.
    ASSERT_EQ(good.size(), header + 6 * record);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::size_t entries;
    };
    // Cuts right after the text of the fifth record, before its scale. The four whole records in
    // front of it must still load.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + static_cast<long>(header + 4 * record + 10));
    std::vector<unsigned char> wrongMagic = good;
    wrongMagic[0] ^= 0xFF;
    std::vector<unsigned char> version3 = good, version5 = good;
    version3[4] = 3;
    version5[4] = 5;
    // A NaN scale in the third record and an infinite size in the fifth (little-endian floats).
    std::vector<unsigned char> notFinite = good;
    const unsigned char nan[] = {0x00, 0x00, 0xC0, 0x7F};
    const unsigned char infinity[] = {0x00, 0x00, 0x80, 0x7F};
    // The scale follows the 10 bytes of text, which puts it at 16 + 2 * 53 + 10 = 132.
    std::copy(std::begin(nan), std::end(nan), notFinite.begin() + static_cast<long>(header + 2 * record + 10));
    std::copy(std::begin(infinity), std::end(infinity),
        notFinite.begin() + static_cast<long>(header + 4 * record + 10 + 4 + 1 + 9 + 4));
    // A value that is not finite costs only its own record: reading goes on after the third and
    // the fifth, so 6 - 2 = 4 remain. A wrong magic or version rejects the whole file.
    const Case cases[] = {{"whole", good, 6}, {"cut in the fifth record", truncated, 4}, {"wrong magic", wrongMagic, 0},
        {"version 3", version3, 0}, {"version 5", version5, 0}, {"scale and size not finite", notFinite, 4}};
    for (const Case& c : cases) {
        // Written afresh for each case, so nothing saved by the previous cache can affect the
        // count.
        writeBytes(file(), c.bytes);
        UI::StringWidthCache cache(nullptr, String(folder()));
        EXPECT_EQ(cache.entryCount(), c.entries) << c.name;
    }
}

TEST_F(StringWidthCacheTest, KeysIgnoreWhatDoesNotChangeAWidth)
{
    UI::StringWidthCache cache(nullptr);
    UI::FontSpec spec = systemSpec();
    cache.addWidth(String("Pan"), spec, 21, 1.0f);
    UI::FontSpec other = spec;
    other.fallbackFamily = String("DejaVu Sans");
    other.kerning = false;
    other.tracking = 3.0f;
    // The fallback family, kerning and tracking are left out of the key, so this finds the entry
    // stored under the first spec.
    EXPECT_EQ(cache.getWidth(String("Pan"), other, 1.0f), checked_value<std::uint32_t>(21u));
    cache.addWidth(String("Pan"), other, 99, 1.0f);
    EXPECT_EQ(cache.getWidth(String("Pan"), spec, 1.0f), checked_value<std::uint32_t>(21u)) << "first width kept";
    other.bold = true;
    EXPECT_FALSE(cache.getWidth(String("Pan"), other, 1.0f).IsValid());

    cache.addWidth(String(""), spec, 5, 1.0f);
    UI::FontSpec fileless = spec;
    fileless.useSystemRenderer = 0;
    cache.addWidth(String("Lost"), fileless, 5, 1.0f);
    // Neither the empty text nor the font without renderer or file was stored, which leaves the
    // single entry for the first text.
    EXPECT_EQ(cache.entryCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

} // namespace
