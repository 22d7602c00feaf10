#include "base/String.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

TEST(String, NullAndEmptyAreEqualButDistinctKeys)
{
    String null(static_cast<const char*>(nullptr));
    String empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(null.IsEmpty() && empty.IsEmpty());
    EXPECT_TRUE(null == empty);

    std::map<String, int> keys{{null, 1}, {empty, 2}};
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys.begin()->first.IsNull());
}

TEST(String, CopiesShareOneBuffer)
{
    String a("shared text");
    String b = a;
    EXPECT_TRUE(a.SharesBufferWith(b));
    b += "!";
    EXPECT_EQ(a, "shared text");
    EXPECT_EQ(b, "shared text!");
}

TEST(String, EqualStringsHashAlike)
{
    String padded("ab\xC3\xA9");
    padded.Truncate(3); // cuts through the two-byte character: "ab" and a zero byte
    ASSERT_EQ(padded.Length(), 3u);
    EXPECT_EQ(padded, "ab");
    EXPECT_EQ(std::hash<String>()(padded), std::hash<String>()(String("ab")));
    EXPECT_EQ(std::hash<String>()(String()), std::hash<String>()(String("")));

    std::unordered_set<String> set{String()};
    EXPECT_EQ(set.count(String("")), 1u);
}

TEST(StringArg, FillsTheLowestPlaceholderOrAppends)
{
    struct Case {
        const char* pattern;
        std::vector<const char*> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%2 of %1", {"a", "b"}, "b of a"},
        {"%1-%1", {"x"}, "x-%1"},
        {"abc", {"d"}, "abcd"},
        {"%3 %1 %2", {"a", "b", "c"}, "c a b"},
        {"n=%", {"x"}, "n=%x"},
        {"%10", {"y"}, "y0"},
        {"", {"x"}, "x"},
    };
    for (const Case& c : cases) {
        String s(c.pattern);
        for (const char* a : c.args)
            s = s.Arg(a);
        EXPECT_EQ(s, c.expected) << c.pattern;
    }
    EXPECT_EQ(String().Arg("x"), "x");
}
