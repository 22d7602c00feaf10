/*
 * Checks how font faces are shared and closed by a cache that is asked for a file path and face
 * index. The tests hold the returned pointers for as long as they need a face, and use entryCount
 * to see what the cache still lists. They run on an installed font file, on copies of it, and on
 * input that cannot be opened.
 */
#include "ui/draw/FreeTypeFontFaceCache.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FaceCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing font is reported
        // by its path and not as a string of failed lookups.
        if (!std::filesystem::exists(kDejaVuSans))
            FAIL() << "packages.txt installs " << kDejaVuSans;
    }
    // GoogleTest builds a new fixture for each test, so the entry counts start from an empty
    // cache.
    UI::FreeTypeFontFaceCache cache;
};

TEST(FreeTypeLibraryTest, IsOpenFromTheStart)
{
    EXPECT_NE(UI::freeTypeLibrary().with([](UI::FTLibraryWrapper* library) { return library->handle(); }), nullptr);
    EXPECT_EQ(UI::freeTypeLibrary().lock(), &UI::freeTypeLock());
}

TEST_F(FaceCacheTest, OneFileAndIndexShareOneFaceAlsoWhenSpelledDifferently)
{
    auto first = cache.getFace(String(kDejaVuSans), 0);
    ASSERT_TRUE(first);
    EXPECT_NE(UI::FaceHolder::Access(*first).operator*(), nullptr);
    EXPECT_EQ(cache.getFace(String(kDejaVuSans), 0), first);
    EXPECT_EQ(cache.getFace(String("/usr/share/fonts//truetype/dejavu/../dejavu/DejaVuSans.ttf"), 0), first);
    EXPECT_EQ(cache.entryCount(), 1u);
}

TEST_F(FaceCacheTest, PathsDifferingInLetterCaseAreDifferentFiles)
{
    TestSupport::TestHome home;
    const std::string upper = home.tempFolder() + "Face.ttf";
    const std::string lower = home.tempFolder() + "face.ttf";
    std::filesystem::create_directories(home.tempFolder());
    std::filesystem::copy_file(kDejaVuSans, upper);
    std::filesystem::copy_file(kDejaVuSans, lower);

    auto a = cache.getFace(String(upper), 0);
    auto b = cache.getFace(String(lower), 0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(cache.entryCount(), 2u);
}

TEST_F(FaceCacheTest, LastReleaseClosesTheFaceAndTheNextRequestOpensItAnew)
{
    // A weak pointer watches the face without keeping it open; a shared one would prevent the
    // release being tested.
    std::weak_ptr<UI::FaceHolder> watched;
    {
        auto face = cache.getFace(String(kDejaVuSans), 0);
        ASSERT_TRUE(face);
        watched = face;
    }
    EXPECT_TRUE(watched.expired());
    auto reopened = cache.getFace(String(kDejaVuSans), 0);
    ASSERT_TRUE(reopened);
    EXPECT_NE(UI::FaceHolder::Access(*reopened).operator*(), nullptr);
    EXPECT_EQ(cache.entryCount(), 1u);
}

TEST_F(FaceCacheTest, WhatCannotBeOpenedGivesNothingAndLeavesNoEntry)
{
    TestSupport::TestHome home;
    const std::string text = home.tempFolder() + "notes.ttf";
    ASSERT_TRUE(TestSupport::writeFile(text, "not a font at all"));
    // Four ways to fail: a file that is no font, a file that does not exist, a face index the font
    // does not have, and an empty path.
    const struct {
        std::string path;
        unsigned index;
    } cases[] = {{text, 0}, {home.tempFolder() + "missing.ttf", 0}, {kDejaVuSans, 3}, {"", 0}};
    for (const auto& c : cases) {
        EXPECT_FALSE(cache.getFace(String(c.path), c.index)) << c.path << " " << c.index;
    }
    EXPECT_EQ(cache.entryCount(), 0u);
}

} // namespace
