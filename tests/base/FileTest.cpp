/*
 * Checks the file class on real files in a temporary folder: opening, reading, writing, seeking,
 * renaming, replacing, removing and trashing. Operations return a Result, so failures are examined
 * through its error: code, text, system error and sometimes path. A File object keeps its path
 * while closed, and can therefore be opened again or asked for its size. Most tests prepare a file
 * with the fixture's helpers, act through File, and then read the bytes back independently.
 */
#include "base/File.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

using Util::File;
using Bytes = std::vector<std::uint8_t>;

// Helpers take names relative to the test's own temporary folder and go through TestSupport rather
// than File, so a fault in File cannot hide itself in the preparation or the check.
class FileTest : public ::testing::Test {
protected:
    String path(const char* name) const { return String(home.tempFolder() + name); }
    void write(const char* name, const std::string& bytes) const
    {
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(TestSupport::writeFile(home.tempFolder() + name, bytes));
    }
    std::string read(const char* name) const { return TestSupport::readFile(home.tempFolder() + name); }

    TestSupport::TestHome home;
};

// An empty systemError means that none was recorded, which differs from a recorded 0. A refusal
// because the file is not open has none; a read cut short by the end of the file has 0.
void expectError(const File::Error& error, int code, const char* text, checked_value<int> systemError)
{
    EXPECT_EQ(error.GetCategory(), "File");
    EXPECT_EQ(error.GetCode(), code);
    EXPECT_EQ(error.GetText(), text);
    EXPECT_EQ(error.GetSystemError(), systemError);
}

} // namespace

TEST_F(FileTest, OpenFlagsChooseAccessCreationAndPlacement)
{
    struct Case {
        std::uint32_t flags;
        std::string before;
        std::string write;
        std::string after;
    };
    // Writing alone replaces the content, while adding read access without truncation keeps it:
    // "XY" over "abcdef" gives "XYcdef". OpenAppend keeps the content and writes at the end.
    // OpenReadWrite does truncate, unlike OpenRead combined with OpenWrite.
    const Case cases[] = {
        {File::OpenWrite, "old data", "new", "new"},
        {File::OpenWrite | File::OpenAppend, "old", "+", "old+"},
        {File::OpenRead | File::OpenWrite, "abcdef", "XY", "XYcdef"},
        {File::OpenRead | File::OpenWrite | File::OpenTruncate, "abcdef", "XY", "XY"},
        {File::OpenRead | File::OpenWrite | File::OpenAppend, "ab", "c", "abc"},
        {File::OpenReadWrite, "abcdef", "XY", "XY"},
        {File::OpenWrite | File::OpenTruncate | File::OpenText, "abcdef", "t", "t"},
    };
    for (const Case& c : cases) {
        write("flags", c.before);
        File file(path("flags"));
        ASSERT_TRUE(file.Open(c.flags)) << c.flags;
        EXPECT_TRUE(file.Write(c.write.data(), std::uint32_t(c.write.size()))) << c.flags;
        // Closing comes before the comparison so that the written bytes have reached the file.
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(read("flags"), c.after) << "flags " << c.flags;
    }

    // Writing creates a missing file; reading one does not.
    File created(path("created"));
    EXPECT_TRUE(created.Open(File::OpenWrite));
    EXPECT_TRUE(File::Exists(path("created")));

    File missing(path("missing"));
    const File::Result<> opened = missing.Open(File::OpenRead);
    ASSERT_FALSE(opened);
    expectError(opened.GetError(), 2, "Error opening file", ENOENT);
    EXPECT_EQ(opened.GetError().GetPath(), path("missing"));
    EXPECT_FALSE(missing.IsOpen());

    // The file made a few lines above is still there, so exclusive creation must fail with EEXIST.
    File exclusive(path("created"));
    const File::Result<> again = exclusive.Open(File::OpenWrite | File::OpenExclusive);
    ASSERT_FALSE(again);
    expectError(again.GetError(), 2, "Error opening file", EEXIST);
}

TEST_F(FileTest, ReadsReportShortCountsAndClosedFiles)
{
    write("four", "abcd");
    File file(path("four"));
    char buffer[8] = {};
    // Transfers of zero bytes succeed even though the file has not been opened yet.
    EXPECT_TRUE(file.Read(buffer, 0));
    EXPECT_TRUE(file.Write(buffer, 0));
    expectError(file.Read(buffer, 4).GetError(), 3, "Attempt to read 4 bytes when not open", {});
    expectError(file.Write(buffer, 2).GetError(), 4, "Attempt to write 2 bytes when not open", {});
    expectError(file.Seek(9).GetError(), 0, "Attempt to seek to 9 when not open", {});
    EXPECT_FALSE(file.Tell().m_bValid);
    EXPECT_FALSE(file.Remaining().m_bValid);
    // The size is available while the file is closed, unlike the position and the remaining count.
    EXPECT_EQ(file.Size(), checked_value<std::uint64_t>(4));
    EXPECT_TRUE(file.Close());

    for (std::uint32_t flags : {std::uint32_t(File::OpenRead), File::OpenRead | File::OpenText}) {
        ASSERT_TRUE(file.Open(flags));
        // Position 3 of 4 leaves one byte, so a read of four fails yet still delivers "d" into the
        // buffer.
        ASSERT_TRUE(file.Seek(3));
        EXPECT_FALSE(file.AtEnd());
        const File::Result<> shortRead = file.Read(buffer, 4);
        ASSERT_FALSE(shortRead);
        expectError(shortRead.GetError(), 3, "Attempt to read 4 bytes, only read 1 bytes", 0);
        EXPECT_EQ(buffer[0], 'd');
        EXPECT_TRUE(file.AtEnd());
        EXPECT_TRUE(file.Close());
        // Closing a closed file counts as success.
        EXPECT_TRUE(file.Close());
    }

    ASSERT_TRUE(file.Open(File::OpenRead));
    // The position lies six bytes beyond the end. The remaining count stops at 0 instead of
    // wrapping round to a huge unsigned number, and ReadAll returns no bytes without failing.
    ASSERT_TRUE(file.Seek(10));
    EXPECT_EQ(file.Remaining(), checked_value<std::uint64_t>(0));
    const auto rest = file.ReadAll();
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest.Value().empty());
    ASSERT_TRUE(file.Seek(1));
    EXPECT_EQ(file.ReadAll().Value(), (Bytes{'b', 'c', 'd'}));

    EXPECT_FALSE(File(String()).Size().m_bValid);
    EXPECT_EQ(File::ReadFile(path("four")).Value(), (Bytes{'a', 'b', 'c', 'd'}));
    expectError(File::ReadFile(path("nothing")).GetError(), 2, "Error opening file", ENOENT);
}

TEST_F(FileTest, TypedValuesFollowTheFilesByteOrder)
{
    File file(path("values"));
    // Order 2 puts the most significant byte first, so 0x01020304 is stored as 01 02 03 04. The
    // setting survives closing and reopening, as the read below relies on it.
    file.SetByteOrder(2);
    ASSERT_TRUE(file.Open(File::OpenWrite));
    EXPECT_TRUE(file.WriteValue<std::uint32_t>(0x01020304));
    EXPECT_TRUE(file.WriteValue<std::uint8_t>(9));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(read("values"), std::string("\x01\x02\x03\x04\x09", 5));

    ASSERT_TRUE(file.Open(File::OpenRead));
    EXPECT_EQ(file.ReadValue<std::uint32_t>().Value(), 0x01020304u);
    // The order can change while the file is open. Only the single byte 9 is left, too little for
    // a 16-bit value.
    file.SetByteOrder(0);
    const auto tooShort = file.ReadValue<std::uint16_t>();
    ASSERT_FALSE(tooShort);
    EXPECT_EQ(tooShort.GetError().GetText(), "Attempt to read 2 bytes, only read 1 bytes");
}

TEST_F(FileTest, RenameReplacesTheDestinationInOneStep)
{
    write("new", "new data");
    write("old", "old data");
    ASSERT_TRUE(File::Rename(path("new"), path("old")));
    EXPECT_EQ(read("old"), "new data");
    EXPECT_FALSE(File::Exists(path("new")));

    ASSERT_TRUE(File::Rename(path("old"), path("moved")));
    EXPECT_EQ(read("moved"), "new data");

    // Renaming a file onto itself must leave it whole.
    ASSERT_TRUE(File::Rename(path("moved"), path("./moved")));
    EXPECT_EQ(read("moved"), "new data");

    const File::Result<> failed = File::Rename(path("absent"), path("x"));
    ASSERT_FALSE(failed);
    expectError(failed.GetError(), 7, "Rename failed", ENOENT);
    // The error names the source path, not the destination.
    EXPECT_EQ(failed.GetError().GetPath(), path("absent"));
}

TEST_F(FileTest, WriteReplacingKeepsThePreviousFileWholeWhenAStepFails)
{
    write("doc", "old data");
    // The new content is first written to a hidden neighbour, ".doc.saving", and then renamed over
    // the document. After success that name is gone again.
    ASSERT_TRUE(File::WriteReplacing(path("doc"), "new", 3));
    EXPECT_EQ(read("doc"), "new");
    EXPECT_FALSE(File::Exists(path(".doc.saving")));

    // The new file cannot be made: its name beside the old one is taken by a folder.
    std::filesystem::create_directory(home.tempFolder() + ".doc.saving");
    // The failure comes at the opening step, before the document has been touched, so it still
    // reads "new".
    File::Result<> failed = File::WriteReplacing(path("doc"), "lost", 4);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.GetError().GetCode(), File::Error::kCodeOpen);
    EXPECT_EQ(read("doc"), "new");
    std::filesystem::remove(home.tempFolder() + ".doc.saving");

    // Written, but the rename cannot replace a folder that holds something: nothing is left beside it.
    std::filesystem::create_directories(home.tempFolder() + "folder/inside");
    // Here the neighbour can be written and the rename is what fails, so the leftover file has to
    // be deleted as well.
    failed = File::WriteReplacing(path("folder"), "lost", 4);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.GetError().GetCode(), File::Error::kCodeRename);
    EXPECT_FALSE(File::Exists(path(".folder.saving")));
    EXPECT_TRUE(std::filesystem::is_directory(home.tempFolder() + "folder/inside"));
}

TEST_F(FileTest, RemoveTimesAndPermissions)
{
    write("item", "x");
    File file(path("item"));
    ASSERT_TRUE(file.Open(File::OpenRead));
    // The access time comes first, then the modification time. They differ so that a swap would
    // show.
    ASSERT_TRUE(file.SetFileTime({1000000000, 1200000000}));
    const auto times = file.GetFileTime();
    ASSERT_TRUE(times);
    EXPECT_EQ(times.Value().accessTime, 1000000000);
    EXPECT_EQ(times.Value().modificationTime, 1200000000);
    ASSERT_TRUE(file.SetPermissions(0600));
    struct stat info { };
    ASSERT_EQ(::stat((home.tempFolder() + "item").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(File::IsReadable(path("item")));
    EXPECT_TRUE(File::IsWritable(path("item")));

    // Removing an open file also closes it. The object keeps its path, so a second removal fails
    // with ENOENT.
    EXPECT_TRUE(file.Remove());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(File::Exists(path("item")));
    EXPECT_FALSE(File::IsReadable(path("item")));
    EXPECT_FALSE(File::IsWritable(path("item")));
    expectError(file.Remove().GetError(), 6, "Remove failed", ENOENT);
    // With the file closed by the removal, these calls fail without a system error.
    expectError(file.GetFileTime().GetError(), 0, "Error getting file time", {});
    expectError(file.SetFileTime({}).GetError(), 0, "Error setting file time", {});
    expectError(file.SetPermissions(0644).GetError(), 0, "Error modifying file permissions", {});
}

TEST_F(FileTest, MoveToTrashReportsAFailedMoveButNotAMissingPath)
{
    // A path that does not exist is treated as already gone and gives success.
    EXPECT_TRUE(File::MoveToTrash(path("never there")));

    write("doomed.txt", "bye");
    ASSERT_TRUE(File::MoveToTrash(path("doomed.txt")));
    EXPECT_FALSE(File::Exists(path("doomed.txt")));
    EXPECT_EQ(TestSupport::readFile(home.dataFolder() + "Trash/files/doomed.txt"), "bye");

    // A Trash that cannot be made: the data folder is a regular file.
    write("not a folder", "");
    // The variable holds for the whole process from here on, so the successful move had to come
    // first. No folder can be created beneath a regular file, which makes the Trash impossible to
    // set up.
    setenv("XDG_DATA_HOME", (home.tempFolder() + "not a folder").c_str(), 1);
    write("kept.txt", "still here");
    const File::Result<> failed = File::MoveToTrash(path("kept.txt"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.GetError().GetCode(), 6);
    // The cause reported by the system is kept, and the file stays where it was with its content
    // intact.
    EXPECT_TRUE(failed.GetError().GetSystemError().m_bValid);
    EXPECT_EQ(read("kept.txt"), "still here");
}
