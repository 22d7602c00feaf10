/*
 * Pins down the text rules of Util::Path: folding of dots and separators, absolute paths,
 * splitting into parts, and comparison. Most cases pass a literal and compare the returned text,
 * and no file has to exist. Results that depend on the process are built from the current working
 * folder and HOME, so the tests hold wherever they run.
 */
#include "base/Path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string workingFolder() { return std::filesystem::current_path().string() + "/"; }

// HOME must be set, because a std::string cannot be built from a null pointer.
std::string homeFolder() { return std::string(std::getenv("HOME")) + "/"; }

} // namespace

TEST(PathFoldDots, DotDotCancelsOnlyARealName)
{
    // Folder form ends in one slash. A ".." removes the last real name and looks past a "." to
    // find it, so "/a/./../b" gives "/b/". At the root it is dropped, while a relative path keeps
    // what it cannot cancel: "a/../../b" becomes "../b/". Exactly two leading slashes survive,
    // three shrink to one.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/../c", "/a/c/"},
        {"a\\b//c/", "a/b/c/"},
        {"a/./b", "a/./b/"},
        {"/..", "/"},
        {"/../a", "/a/"},
        {"/a/./../b", "/b/"},
        {"../../x", "../../x/"},
        {"../..", "../../"},
        {"a/..", "./"},
        {"a/b/../..", "./"},
        {"a/../../b", "../b/"},
        {"//server/share/..", "//server/"},
        {"///a", "/a/"},
        {"/", "/"},
        {"", "/"},
    };
    for (auto [path, folded] : cases)
        EXPECT_EQ(Util::Path::FoldDots(path), folded) << path;
}

TEST(PathFoldDots, FoldingIsStable)
{
    for (const char* path : {"../a/./../b", "/x/../../y", "a/.././..", "//h/a/../.."}) {
        String once = Util::Path::FoldDots(path);
        EXPECT_EQ(Util::Path::FoldDots(once), once) << path;
    }
}

TEST(PathNormalize, FileFormDropsTheTrailingSlash)
{
    EXPECT_EQ(Util::Path::Normalize("/a//b"), "/a/b/");
    EXPECT_EQ(Util::Path::NormalizeFile("/a//b/"), "/a/b");
    String root = Util::Path::NormalizeFile("/");
    // The root has no name left once its slash is dropped, and the result is empty rather than
    // null.
    EXPECT_TRUE(root.IsEmpty());
    EXPECT_FALSE(root.IsNull());
    EXPECT_EQ(Util::Path::StripFolderSlash("/a\\b\\"), "/a/b");
}

TEST(PathAbsolute, ExpandsHomeAndWorkingFolder)
{
    EXPECT_TRUE(Util::Path::MakeAbsolute("   ").IsNull());
    EXPECT_EQ(Util::Path::MakeAbsolute("~"), homeFolder());
    EXPECT_EQ(Util::Path::MakeAbsolute("~/x"), homeFolder() + "x");
    EXPECT_EQ(Util::Path::MakeAbsolute("x"), workingFolder() + "x");
    EXPECT_EQ(Util::Path::MakeAbsolute("/abs/x"), "/abs/x");
    EXPECT_EQ(Util::Path::MakeFolder("/tmp"), "/tmp/");
    EXPECT_EQ(Util::Path::MakeFolder("/tmp/"), "/tmp/");
    // A drive letter does not make a path absolute here, and a closing backslash already counts as
    // the folder's separator.
    EXPECT_EQ(Util::Path::MakeFolder("C:\\x\\"), workingFolder() + "C:\\x\\");
    EXPECT_EQ(Util::Path::Join("/a/", "b.txt"), "/a/b.txt");
    EXPECT_EQ(Util::Path::JoinFolder("/a/", "b"), "/a/b/");
}

TEST(PathAbsolute, MissingHomeGivesTheRoot)
{
    // The value is copied before unsetenv(), which may invalidate the pointer from getenv(), and
    // HOME is restored before the check.
    std::string saved = std::getenv("HOME");
    ::unsetenv("HOME");
    String expanded = Util::Path::ExpandHome("~/x");
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(expanded, "/x");
}

TEST(PathParts, SplitsNameExtensionAndFolder)
{
    EXPECT_EQ(Util::Path::FileName("/a/b/"), "b");
    EXPECT_EQ(Util::Path::FileName("C:x"), "x");
    EXPECT_EQ(Util::Path::FileName("file"), "file");
    EXPECT_EQ(Util::Path::Extension("/a/b.tar.gz"), "gz");
    String none = Util::Path::Extension("/a/b");
    EXPECT_TRUE(none.IsEmpty() && !none.IsNull());
    EXPECT_EQ(Util::Path::FileNameWithoutExtension("/a/b.c"), "b");
    EXPECT_EQ(Util::Path::FileNameWithoutExtension("/a.d/b"), "b");

    EXPECT_EQ(Util::Path::Directory("/a/b"), "/a/");
    EXPECT_EQ(Util::Path::Directory("/a"), "/");
    EXPECT_EQ(Util::Path::Directory("C:/x"), workingFolder() + "C:/");
    // A bare name has "./" as its folder, which is then made absolute without being folded.
    EXPECT_EQ(Util::Path::Directory("name"), workingFolder() + "./");
    EXPECT_TRUE(Util::Path::Directory("").IsNull());
    EXPECT_EQ(Util::Path::ParentFolder("/a/b/"), "/a/");
    EXPECT_TRUE(Util::Path::ParentFolder("/").IsNull());
}

TEST(PathCompare, FoldsButKeepsLetterCase)
{
    EXPECT_TRUE(Util::Path::Equals("/a/b/../c", "/a/c/"));
    EXPECT_TRUE(Util::Path::Equals("/a\\c", "/a//c"));
    // Names differing in case are different files here.
    EXPECT_FALSE(Util::Path::Equals("/A/c", "/a/c"));
    EXPECT_FALSE(Util::Path::Equals("../x", "x"));
    EXPECT_TRUE(Util::Path::Less("/a/b", "/a/c"));
    // Neither spelling is less than the other, so an ordered container treats them as the same
    // folder.
    EXPECT_FALSE(Util::Path::Less("/a/b/", "/a/b"));
    EXPECT_FALSE(Util::Path::Less("/a/b", "/a/b/"));

    for (const char* root : {"/", "./", "", "/.."})
        EXPECT_TRUE(Util::Path::IsRoot(root)) << root;
    EXPECT_FALSE(Util::Path::IsRoot("/a"));
    EXPECT_EQ(Util::Path::DisplayName("/a/song.wav"), "song.wav");
    EXPECT_TRUE(Util::Path::DisplayName("/").IsNull());
}
