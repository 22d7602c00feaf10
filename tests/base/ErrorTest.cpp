/*
 * Checks error values that carry a category, a code and a message template whose placeholders are
 * filled when the text is requested. File errors add a normalised path and an optional system
 * error. ErrorVariant forwards such questions to whichever error type it holds, and Result carries
 * either a value or an error.
 */
#include "base/File.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A minimal error type: BasicError takes the derived class as its parameter and gets the category
// from the static function here. The code is fixed at 0.
struct ParseError : Util::BasicError<ParseError> {
    static String Category() { return String("Preset::Parse"); }
    explicit ParseError(const char* message)
        : BasicError(0, message)
    {
    }
};

} // namespace

TEST(ErrorValue, WithoutArgumentsTheTextIsTheTemplate)
{
    ParseError error("Unexpected end of patch");
    // Without AddArg there is no argument array at all, hence the null data pointer.
    EXPECT_EQ(error.GetArgs().data(), nullptr);
    EXPECT_EQ(error.GetArgs().size(), 0u);
    EXPECT_EQ(error.GetText(), "Unexpected end of patch");
    EXPECT_EQ(error.GetCategory(), "Preset::Parse");
}

TEST(ErrorValue, ArgumentsFillPlaceholdersInTurnAndExtrasAreAppended)
{
    struct Case {
        const char* messageTemplate;
        long long first;
        unsigned long long second;
        const char* expected;
    };
    // Placeholders select arguments by number, so "%2 before %1" with 1 and 2 gives "2 before 1".
    // Arguments without a placeholder go on the end with no separator: 5 and 6 turn "Close failed"
    // into "Close failed56". The largest 64-bit unsigned value must not come out negative.
    const Case cases[] = {
        {"Attempt to read %1 bytes, only read %2 bytes", 4, 1, "Attempt to read 4 bytes, only read 1 bytes"},
        {"mkdir() failed with %1/%2", -1, 13, "mkdir() failed with -1/13"},
        {"%2 before %1", 1, 2, "2 before 1"},
        {"Seek to %1 failed", 7, 18446744073709551615ull, "Seek to 7 failed18446744073709551615"},
        {"Close failed", 5, 6, "Close failed56"},
    };
    for (const Case& c : cases) {
        Util::File::Error error(Util::File::Error::kCodeRead, c.messageTemplate, "/tmp/x");
        error.AddArg(c.first).AddArg(c.second);
        EXPECT_EQ(error.GetText(), c.expected) << c.messageTemplate;
        EXPECT_EQ(error.GetMessageTemplate(), c.messageTemplate);
        EXPECT_EQ(error.GetArgs().size(), 2u);
    }
}

TEST(ErrorValue, TemplateWithMorePlaceholdersKeepsTheUnfilledOnes)
{
    Util::File::Error error(Util::File::Error::kCodeWrite, "Attempt to write %1 bytes, only wrote %2 bytes", "/f");
    EXPECT_EQ(error.AddArg(8u).GetText(), "Attempt to write 8 bytes, only wrote %2 bytes");
}

TEST(FileError, StoresThePathNormalisedForItsForm)
{
    // The backslash counts as a separator, b/.. cancels out and the trailing slash is dropped,
    // leaving /a/c.
    Util::File::Error file(Util::File::Error::kCodeOpen, "Error opening file", "/a\\b/../c/", EACCES);
    EXPECT_EQ(file.GetPath(), "/a/c");
    EXPECT_EQ(file.GetCategory(), "File");
    EXPECT_EQ(file.GetCode(), 2);
    EXPECT_EQ(file.GetSystemError(), checked_value<int>(EACCES));

    Util::File::Error folder
        = Util::File::Error::ForFolder(Util::File::Error::kCodeWrite, "Create() called on invalid path", "/a//b");
    // The folder form collapses the double slash and ends in a slash.
    EXPECT_EQ(folder.GetPath(), "/a/b/");
    // No system error was passed, which is distinct from a system error of 0.
    EXPECT_FALSE(folder.GetSystemError().m_bValid);
}

TEST(ErrorVariant, AnswersAsTheErrorItHolds)
{
    using PresetError = Util::ErrorVariant<ParseError, Util::File::Error>;
    PresetError fromFile(Util::File::Error(Util::File::Error::kCodeRemove, "Remove failed", "/p"));
    PresetError copy = fromFile;
    // The index follows the order of the template parameters: ParseError is 0, File::Error is 1.
    EXPECT_EQ(copy.GetIndex(), 1u);
    EXPECT_TRUE(copy.Holds<Util::File::Error>());
    EXPECT_EQ(copy.GetCategory(), "File");
    EXPECT_EQ(copy.GetCode(), 6);
    EXPECT_EQ(copy.GetText(), "Remove failed");
    EXPECT_EQ(copy.Get<Util::File::Error>().GetPath(), "/p");

    PresetError fromParse(ParseError("bad %1"));
    EXPECT_EQ(fromParse.GetIndex(), 0u);
    EXPECT_EQ(fromParse.GetCategory(), "Preset::Parse");
}

TEST(FileResult, HoldsEitherAValueOrAnError)
{
    Util::File::Result<int> ok(5);
    ASSERT_TRUE(ok.IsOk());
    EXPECT_EQ(ok.Value(), 5);

    Util::File::Result<> failed(Util::File::Error(Util::File::Error::kCodeRename, "Rename failed", "/x"));
    Util::File::Result<> copy = failed;
    ASSERT_FALSE(copy.IsOk());
    EXPECT_EQ(copy.GetError().GetCode(), 7);
    // A default-constructed Result<> means success.
    EXPECT_TRUE(Util::File::Result<>().IsOk());
}
