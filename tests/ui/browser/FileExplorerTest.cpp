/*
 * Exercises the explorer's row model directly, with no window: the static ordering and stripping
 * helpers on plain strings, and scanning, naming and expansion on a real folder tree. Fixture
 * tests write their files first and then call setRootFolder, since that call reads the disk; a
 * later change shows up after reloadTree. Results are read back as flattened rows, as the node
 * tree or as a list of expanded folders.
 */
#include "ui/browser/FileExplorer.h"
#include "base/Path.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using UI::FileExplorer;

/// A folder tree in the redirected home, removed afterwards.
class ExplorerTree : public ::testing::Test {
protected:
    ExplorerTree() { std::filesystem::create_directories(root); }
    ~ExplorerTree() override { TestSupport::removeTree(root); }

    // A failing ASSERT returns from this helper only, so the calling test runs on without the
    // file.
    void file(const std::string& relative) { ASSERT_TRUE(TestSupport::writeFile(root + "/" + relative, "x")); }
    void folder(const std::string& relative) { std::filesystem::create_directories(root + "/" + relative); }
    std::vector<std::string> rowNames()
    {
        // Turns each row's depth into leading '>' signs. Top-level rows have depth 1, and the root
        // itself has no row.
        std::vector<UI::FileExplorerRow> rows;
        model.buildRows(rows);
        std::vector<std::string> names;
        for (const UI::FileExplorerRow& row : rows)
            names.push_back(std::string(row.depth, '>') + row.name.ToStdString());
        return names;
    }

    std::string root = std::filesystem::temp_directory_path().string() + "/explorer";
    FileExplorer model;
};

TEST(FileExplorerOrder, RunsOfDigitsCompareByValueAndTextByBytes)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Equal values put the shorter run of digits first, so x1 comes before x01. A number ranks by
    // its value even when letters follow: 9abc precedes 10. Bytes from 0x80 up come before ASCII,
    // as 0xC3 before z and 0xB2 before 3.
    const Case cases[] = {
        {"file2", "file10", true},
        {"file10", "file2", false},
        {"a", "a1", true},
        {"x1", "x01", true},
        {"x01", "x1", false},
        {"a0", "a00", true},
        {"9abc", "10", true},
        {"123", "abc", true},
        {"abc", "123", false},
        {"B", "a", true},
        {"\xC3\xA9t\xC3\xA9", "z", true},
        {"", "a", true},
        {"a", "", false},
        {"", "", false},
        {"a", "a", false},
        {"x\xB2", "x3", true},
        {"take 9", "take 10", true},
        {"a9", "a10", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExplorer::naturalLess(String(c.a), String(c.b)), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
}

TEST(FileExplorerOrder, ExtensionsAndTrailingSlashesAreStrippedOnce)
{
    EXPECT_EQ(FileExplorer::stripExtension(String("Take 1.2.xml")), String("Take 1.2"));
    EXPECT_EQ(FileExplorer::stripExtension(String("Preset")), String("Preset"));
    EXPECT_EQ(FileExplorer::stripExtension(String(".xml")), String(""));
    EXPECT_EQ(FileExplorer::stripTrailingSlash(String("/a/b//")), String("/a/b/"));
    EXPECT_EQ(FileExplorer::stripTrailingSlash(String()), String(""));
}

TEST_F(ExplorerTree, ListsFoldersByNameAsTheyAreAndFilesByLowerCasedName)
{
    for (const char* name : {"B.xml", "a.xml", "file10.xml", "file2.xml", "Preset.XML", "notes.txt", "Take 1.2.xml"})
        file(name);
    folder("b");
    folder("A");
    file("A/inside.xml");
    model.setRootFolder(String(root + "/"));
    // Preset.XML and notes.txt get no row, since the extension test is case-sensitive.
    // Lower-casing puts a ahead of B, which plain bytes would reverse, and file2 precedes file10
    // by value.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{">A", ">b", ">a", ">B", ">file2", ">file10", ">Take 1.2"}));
    model.setExpanded(String(root + "/A"), true);
    EXPECT_EQ(rowNames()[1], ">>inside") << "an expanded folder lists its files under it";
}

TEST_F(ExplorerTree, NamesTheSameFolderAgainWithoutRescanning)
{
    model.setRootFolder(String(root));
    // Written after the first scan, so a row for it would prove a second one.
    file("late.xml");
    model.setRootFolder(String(root + "/"));
    EXPECT_TRUE(rowNames().empty()) << "the same folder is not read again";
    model.reloadTree();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{">late"}));
}

TEST_F(ExplorerTree, NewNamesAreNumberedFromTwo)
{
    folder("New Folder");
    folder("New Folder 2");
    file("New Preset.xml");
    EXPECT_EQ(model.makeUniqueFolderName(String(root), String("New Folder")), String(root + "/New Folder 3/"));
    EXPECT_EQ(model.makeUniqueName(String(root), String("New Preset")), String(root + "/New Preset 2.xml"));
    // Neither call above created anything, so 3 is still free. An empty name falls back to New
    // Folder, and the returned path has no trailing slash, unlike the one from
    // makeUniqueFolderName.
    const checked_value<String> made = model.createFolder(String(root), {});
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(made.Value(), String(root + "/New Folder 3"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/New Folder 3"));
}

TEST_F(ExplorerTree, NeverHandsOutTheNameOfAnExistingFile)
{
    file("Take.xml");
    for (int n = 2; n <= 999; ++n)
        file("Take " + std::to_string(n) + ".xml");
    // With Take and the suffixes 2 to 999 all taken the result is empty, so a caller must test for
    // that before writing.
    EXPECT_TRUE(model.makeUniqueName(String(root), String("Take")).IsEmpty());
}

TEST_F(ExplorerTree, AScanStopsAfterItsLimitOfEntries)
{
    // The listing is in byte order, so the last name is the one left out.
    for (int n = 0; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "p%05d.xml", n);
        std::FILE* out = std::fopen((root + "/" + name).c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fclose(out);
    }
    model.setRootFolder(String(root));
    ASSERT_EQ(model.getRootNode().files.size(), 9999u);
    EXPECT_EQ(model.getRootNode().files.back().second, String("p09998.xml"));
}

TEST_F(ExplorerTree, ALoopOfSymbolicLinksEndsAtTheDepthLimit)
{
    folder("loop");
    std::filesystem::create_directory_symlink(root + "/loop", root + "/loop/again");
    model.setRootFolder(String(root));
    int depth = 0;
    // Follows the first child down and counts the steps. The link leads back to its own parent, so
    // the scan's limit has to end this chain.
    for (const UI::FileExplorerNode* node = &model.getRootNode(); !node->children.empty();
         node = &node->children.front())
        ++depth;
    EXPECT_EQ(depth, FileExplorer::kMaxDepth + 1);
}

TEST_F(ExplorerTree, ExpandingTowardsFilesOpensTheirFoldersOnly)
{
    folder("one/two");
    folder("three");
    file("one/two/deep.xml");
    file("three/flat.xml");
    model.setRootFolder(String(root));
    EXPECT_TRUE(model.setExpandedPaths({String(root + "/one/two/deep.xml")}));
    std::vector<String> expanded;
    model.collectExpandedList(expanded);
    EXPECT_EQ(expanded, (std::vector<String>{String(root), String(root + "/one"), String(root + "/one/two")}));

    // An empty list matches nothing and restores the default: root and one have subfolders and
    // open, while two and three have none and close.
    EXPECT_FALSE(model.setExpandedPaths({}));
    expanded.clear();
    model.collectExpandedList(expanded);
    EXPECT_EQ(expanded, (std::vector<String>{String(root), String(root + "/one")}))
        << "without a match a folder is expanded exactly when it has subfolders";

    std::vector<String> paths;
    // The visited folders are reported parent first, including one/two, which was collapsed
    // already.
    model.setExpandedRecursive(String(root + "/one"), false, paths);
    EXPECT_EQ(paths, (std::vector<String>{String(root + "/one"), String(root + "/one/two")}));
}

} // namespace
