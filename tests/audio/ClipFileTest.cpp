/*
 * Exercises the file class against real files in a temporary folder: opening in its various modes,
 * positioned and appending writes, resizing, and exclusive creation. Results are checked twice
 * where it matters, through the open object and then on disk by separate reads or `stat`. Tests
 * that compare contents on disk first close the file or let it go out of scope, so that buffered
 * bytes have been written.
 */
#include "audio/clip/File.h"

#include "support/TestHome.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using Kestrel::File;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

struct ClipFileTest : ::testing::Test {
    TestSupport::TestHome home;
    // Adds no separator between the folder and the name.
    std::string path(const char* name) const { return home.tempFolder() + name; }
};

} // namespace

TEST_F(ClipFileTest, ReadWriteCreatesAMissingFileAndKeepsAnExistingOne)
{
    bool opened = false;
    {
        File fresh(String(path("new.bin").c_str()), opened, File::ModeReadWrite, nullptr);
        ASSERT_TRUE(opened);
        EXPECT_EQ(fresh.GetSize(), 0u);
    }
    ASSERT_TRUE(writeFile(path("old.bin"), "keep me"));
    File existing(String(path("old.bin").c_str()), opened, File::ModeReadWrite, nullptr);
    ASSERT_TRUE(opened);
    EXPECT_EQ(existing.GetSize(), 7u);
    char text[7];
    ASSERT_TRUE(existing.Read(7, text, uint64_t(0), nullptr));
    EXPECT_EQ(std::string(text, 7), "keep me");
}

TEST_F(ClipFileTest, OpeningAMissingFileForReadingGivesItsErrno)
{
    // Set to true beforehand, so the failed open has to clear it.
    bool opened = true;
    int error = 0;
    File missing(String(path("absent.bin").c_str()), opened, File::ModeRead, &error);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, ENOENT);
    char byte;
    // The object stays usable after a failed open: reading 0 bytes succeeds, and reading 1 reports
    // failure.
    EXPECT_TRUE(missing.Read(0, &byte, {}, nullptr)) << "an empty read needs no stream";
    EXPECT_FALSE(missing.Read(1, &byte, {}, nullptr));
}

TEST_F(ClipFileTest, AppendGoesToTheEndAndAFollowingReadSeesTheFlushedBytes)
{
    ASSERT_TRUE(writeFile(path("fifty.bin"), std::string(50, 'a')));
    bool opened = false;
    File file(String(path("fifty.bin").c_str()), opened, File::ModeReadWrite, nullptr);
    ASSERT_TRUE(opened);
    char first[10];
    ASSERT_TRUE(file.Read(10, first, uint64_t(0), nullptr)); // leaves the stream in the middle

    const std::string hundred(100, 'b');
    uint64_t offset = 0;
    // The stream stands at byte 10 after the read, yet the bytes must go to offset 50, the old
    // end. The reads that follow have no explicit flush in between, so the class itself must make
    // the appended bytes visible. Offset 148 is the last two of 150 bytes.
    ASSERT_TRUE(file.Append(100, hundred.data(), offset, nullptr));
    EXPECT_EQ(offset, 50u);
    EXPECT_EQ(file.GetSize(), 150u);
    char back[10];
    ASSERT_TRUE(file.Read(10, back, uint64_t(0), nullptr));
    EXPECT_EQ(std::string(back, 10), std::string(10, 'a'));
    char tail[2];
    ASSERT_TRUE(file.Read(2, tail, uint64_t(148), nullptr));
    EXPECT_EQ(std::string(tail, 2), "bb");
    file.Close();
    EXPECT_EQ(readFile(path("fifty.bin")), std::string(50, 'a') + hundred);
}

TEST_F(ClipFileTest, AppendModeKeepsTheContentsForEveryModeThatNamesIt)
{
    // The cast gives all three list entries the type int, which the loop's braced list needs; the
    // combined flags are int already.
    for (int mode : {int(File::ModeAppend), File::ModeAppend | File::ModeWrite, File::ModeAppend | File::ModeRead}) {
        // Rewritten on each pass, because the pass before leaves "headtail" behind.
        ASSERT_TRUE(writeFile(path("log.bin"), "head"));
        bool opened = false;
        {
            File file(String(path("log.bin").c_str()), opened, mode, nullptr);
            ASSERT_TRUE(opened) << mode;
            EXPECT_EQ(file.GetSize(), 4u) << mode;
            uint64_t offset = 0;
            ASSERT_TRUE(file.Append(4, "tail", offset, nullptr)) << mode;
            EXPECT_EQ(offset, 4u) << mode;
            EXPECT_FALSE(file.WriteAt({"xx", 2}, 0, nullptr)) << "positioned writes are refused in append mode";
        }
        EXPECT_EQ(readFile(path("log.bin")), "headtail") << mode;
    }
    // Only an explicit request empties an appended file.
    bool opened = false;
    {
        // Opening alone must empty the file, which still holds "headtail" from the last pass;
        // nothing is written here.
        File file(String(path("log.bin").c_str()), opened, File::ModeAppend | File::ModeTruncate, nullptr);
    }
    EXPECT_EQ(readFile(path("log.bin")), "");
}

TEST_F(ClipFileTest, WriteAfterAPositionedWriteStillGoesToTheEnd)
{
    bool opened = false;
    File file(String(path("mixed.bin").c_str()), opened, File::ModeReadWrite, nullptr);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(file.Write(8, "01234567", nullptr));
    ASSERT_TRUE(file.WriteAt({"AB", 2}, 2, nullptr));
    // Must land at offset 8, the end, and not at 4, where the positioned write stopped; otherwise
    // "45" would be overwritten and the size would stay 8.
    ASSERT_TRUE(file.Write(2, "yz", nullptr));
    EXPECT_EQ(file.GetSize(), 10u);
    file.Close();
    EXPECT_EQ(readFile(path("mixed.bin")), "01AB4567yz");
}

TEST_F(ClipFileTest, GrowAndSetSizeChangeTheLengthOnDisk)
{
    bool opened = false;
    File file(String(path("grow.bin").c_str()), opened, File::ModeReadWrite, nullptr);
    ASSERT_TRUE(opened);
    // A value the call cannot report for an empty file, so the 0 below must have been stored by
    // `Grow`.
    uint64_t oldSize = 99;
    ASSERT_TRUE(file.Grow(4096, oldSize));
    EXPECT_EQ(oldSize, 0u);
    EXPECT_EQ(file.GetSize(), 4096u);
    ASSERT_TRUE(file.SetSize(10));
    struct stat status { };
    // Asks the system while the file is still open, so the new length has to be on disk without
    // waiting for a close.
    ASSERT_EQ(::stat(path("grow.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 10);
}

TEST_F(ClipFileTest, CreatingNewIsPrivateAndNeverTakesAnExistingNameOrLink)
{
    bool opened = false;
    int error = 0;
    {
        File file(String(path("private.tmp").c_str()), opened, File::ModeCreateNew, &error);
        ASSERT_TRUE(opened);
    }
    struct stat status { };
    ASSERT_EQ(::stat(path("private.tmp").c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    File again(String(path("private.tmp").c_str()), opened, File::ModeCreateNew, &error);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, EEXIST);

    // A link planted at the name must not lead the write elsewhere, even when its target is missing.
    ASSERT_EQ(::symlink(path("victim.bin").c_str(), path("planted.tmp").c_str()), 0);
    // Still holds EEXIST from the attempt above, which would let the check below pass without a
    // new error being stored.
    error = 0;
    File planted(String(path("planted.tmp").c_str()), opened, File::ModeCreateNew, &error);
    EXPECT_FALSE(opened);
    EXPECT_EQ(error, EEXIST);
    // `access` follows links and looks for the target itself, so a failure here shows that nothing
    // was created through the link.
    EXPECT_NE(::access(path("victim.bin").c_str(), F_OK), 0);
}
