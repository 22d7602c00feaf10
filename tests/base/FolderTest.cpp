/*
 * Runs the static calls of Folder against real folders below a temporary home, which the fixture
 * holds afresh for each test. The tests lay down a small tree, call Folder, and compare the result
 * with what is then on disk. Calls that can fail return a result that is checked as a boolean
 * first and read through Value() or GetError() afterwards. Pattern matching needs no disk, so its
 * test runs without the fixture.
 */
#include "base/Folder.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using Util::Folder;

class FolderTest : public ::testing::Test {
protected:
    std::string root() const { return home.tempFolder(); }
    String at(const std::string& relative) const { return String(root() + relative); }
    // A failed ASSERT_TRUE leaves only touch(), not the test that called it. Missing parent
    // folders must come with the file: "sub/inner" is what makes "sub" exist.
    void touch(const std::string& relative) const { ASSERT_TRUE(TestSupport::writeFile(root() + relative, "x")); }

    TestSupport::TestHome home;
};

} // namespace

TEST_F(FolderTest, ExistsOnlyForFolders)
{
    touch("file");
    touch("sub/inner");
    EXPECT_TRUE(Folder::Exists("/"));
    EXPECT_TRUE(Folder::Exists(at("sub")));
    EXPECT_TRUE(Folder::Exists(String(root() + "/sub//")));
    EXPECT_FALSE(Folder::Exists(at("file")));
    EXPECT_FALSE(Folder::Exists(at("missing")));
    EXPECT_FALSE(Folder::Exists(String()));
}

TEST_F(FolderTest, CreateMakesEveryLevelOrFails)
{
    // With or without the trailing separator, every level is made.
    for (const char* path : {"a/b/c/", "d/e"}) {
        const auto made = Folder::Create(at(path), true);
        ASSERT_TRUE(made) << path << ": " << made.GetError().GetText().c_str();
        EXPECT_TRUE(made.Value()) << path;
        EXPECT_TRUE(Folder::Exists(at(path))) << path;
    }
    // A recursive call reports true even when the whole path is already there, unlike the
    // single-level call further down, which succeeds with the value false.
    const auto again = Folder::Create(at("a/b/c/"), true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again.Value());

    // "~/" is the home folder.
    ASSERT_TRUE(Folder::Create("~/made/here/", true));
    EXPECT_TRUE(Folder::Exists(String(home.root() + "home/made/here")));

    const auto relative = Folder::Create("relative/x/", true);
    ASSERT_FALSE(relative);
    EXPECT_EQ(relative.GetError().GetText(), "Create() called on invalid path");
    EXPECT_EQ(relative.GetError().GetCode(), 4);

    // A file in the way fails, whether it holds the last level or one above it.
    touch("occupied");
    for (const char* path : {"occupied", "occupied/below/"}) {
        for (bool recursive : {false, true}) {
            const auto blocked = Folder::Create(at(path), recursive);
            ASSERT_FALSE(blocked) << path << " recursive " << recursive;
            EXPECT_EQ(blocked.GetError().GetCode(), 4);
            // rfind() with position 0 checks the start of the text only, so the errno after the
            // slash is left open.
            EXPECT_EQ(blocked.GetError().GetText().ToStdString().rfind("mkdir() failed with -1/", 0), 0u);
            // "occupied" has eight characters, so path[8] is its terminating null, while in
            // "occupied/below/" it is the slash. The error names the full requested path with a
            // trailing separator, not the level that failed.
            EXPECT_EQ(blocked.GetError().GetPath(), at("occupied/") + (path[8] == '/' ? "below/" : ""));
        }
    }

    const auto single = Folder::Create(at("single"), false);
    ASSERT_TRUE(single);
    EXPECT_TRUE(single.Value());
    const auto existing = Folder::Create(at("single"), false);
    ASSERT_TRUE(existing);
    EXPECT_FALSE(existing.Value());
    const auto noParent = Folder::Create(at("none/single"), false);
    ASSERT_FALSE(noParent);
    EXPECT_EQ(noParent.GetError().GetText().ToStdString(), "mkdir() failed with -1/" + std::to_string(ENOENT));
}

TEST_F(FolderTest, FolderTimesRoundTrip)
{
    ASSERT_TRUE(Folder::Create(at("timed/"), false));
    // The two times differ so that swapped fields would show. They are set without a trailing
    // separator and read with one, and both forms must reach the same folder.
    ASSERT_TRUE(Folder::SetFolderTime(at("timed"), {1100000000, 1300000000}));
    const auto times = Folder::GetFolderTime(at("timed/"));
    ASSERT_TRUE(times);
    EXPECT_EQ(times.Value().accessTime, 1100000000);
    EXPECT_EQ(times.Value().modificationTime, 1300000000);
    const auto missing = Folder::GetFolderTime(at("gone"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.GetError().GetText(), "Error getting folder time");
    EXPECT_EQ(missing.GetError().GetPath(), at("gone/"));
    EXPECT_EQ(Folder::SetFolderTime(at("gone"), {}).GetError().GetText(), "Error setting folder time");
}

TEST(FolderPattern, MatchesPrefixAndSuffixIgnoringAsciiCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The pattern splits at its first star into a prefix and a literal suffix. "a*b*c" therefore
    // needs a name ending in "b*c", which "abc" does not. Without a star the pattern is a prefix,
    // and in "a*a" one letter may serve as both ends.
    for (const Case c : {Case{"*.WAV", "take.wav", true}, {"*.wav", "Take.WAV", true}, {"*.wav", "take.aif", false},
             {"take", "take 2.wav", true}, {"take", "mistake", false}, {"", "anything", true}, {"a*a", "a", true},
             {"a*b*c", "a-b*c", true}, {"a*b*c", "abc", false}, {"*", ".hidden", true}}) {
        EXPECT_EQ(Folder::MatchesPattern(c.name, c.pattern), c.matches) << c.pattern << " / " << c.name;
    }
}

TEST_F(FolderTest, ListingsFilterByKindAndSortByBytes)
{
    for (const char* name : {"b.wav", "A.WAV", "c.txt", "a.wav"})
        touch(std::string("list/") + name);
    ASSERT_TRUE(Folder::Create(at("list/Folder.wav/"), false));
    ASSERT_TRUE(Folder::Create(at("list/zeta/"), false));

    std::vector<String> names;
    // The first flag appends to the names already held, the second lets folders in. Byte order
    // puts capitals first, and the list needs a file system that keeps "A.WAV" and "a.wav" apart.
    Folder::ListFiles(at("list/"), names, "*.wav", false, false);
    EXPECT_EQ(names, (std::vector<String>{"A.WAV", "a.wav", "b.wav"}));

    Folder::ListFiles(at("list"), names, "*.wav", false, true);
    EXPECT_EQ(names, (std::vector<String>{"A.WAV", "Folder.wav", "a.wav", "b.wav"}));

    // Appending sorts the earlier names in with the new ones.
    names = {"m", "0"};
    Folder::ListFiles(at("list/"), names, "c", true, false);
    EXPECT_EQ(names, (std::vector<String>{"0", "c.txt", "m"}));

    Folder::ListFolders(at("list"), names, String(), false);
    EXPECT_EQ(names, (std::vector<String>{"Folder.wav", "zeta"}));

    // Four is the number of files: neither the two folders nor the two names from the previous
    // call are in the result.
    Folder::ListEntries(at("list"), names, "*", false, false);
    EXPECT_EQ(names.size(), 4u);

    // An absent folder adds nothing, but the append flag still decides whether the earlier names
    // stay or are cleared.
    names = {"kept"};
    Folder::ListFiles(at("absent/"), names, String(), true, true);
    EXPECT_EQ(names, std::vector<String>{"kept"});
    Folder::ListFolders(at("absent/"), names, String(), false);
    EXPECT_TRUE(names.empty());
}
