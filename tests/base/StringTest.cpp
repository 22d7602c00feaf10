/*
 * Pins down the behaviour of `String`: null against empty, buffer sharing and copy on write,
 * comparison and hashing, slicing, searching, editing, splitting, and conversion to and from wide
 * text. A null string equals an empty one, yet many methods return one or the other on purpose, so
 * the tests check `IsNull` beside the content. Equality also ignores trailing zero bytes, which is
 * why tests that cut or resize check the length separately.
 */
#include "base/String.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

TEST(String, NullAndEmptyAreEqualButDistinctKeys)
{
    // The cast selects the `char` constructor; a bare `nullptr` would fit the `wchar_t` pointer
    // constructor as well.
    String null(static_cast<const char*>(nullptr));
    String empty("");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_TRUE(null.IsEmpty() && empty.IsEmpty());
    EXPECT_TRUE(null == empty);

    // A map tells keys apart by ordering and not by `==`, and null sorts before empty, so two
    // strings that compare equal take two entries.
    std::map<String, int> keys{{null, 1}, {empty, 2}};
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys.begin()->first.IsNull());
}

TEST(String, CopiesShareOneBuffer)
{
    String a("shared text");
    String b = a;
    EXPECT_TRUE(a.SharesBufferWith(b));
    // The append has to give `b` a buffer of its own first, or the text of `a` would change with
    // it.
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
    // Equal strings must have equal hashes or unordered containers break, so the hash has to
    // ignore the trailing zero byte just as `==` does.
    EXPECT_EQ(std::hash<String>()(padded), std::hash<String>()(String("ab")));
    EXPECT_EQ(std::hash<String>()(String()), std::hash<String>()(String("")));

    std::unordered_set<String> set{String()};
    // An unordered set goes by hash and `==`, so here null and empty are one key, unlike in a
    // `std::map`.
    EXPECT_EQ(set.count(String("")), 1u);
}

TEST(StringArg, FillsTheLowestPlaceholderOrAppends)
{
    struct Case {
        const char* pattern;
        std::vector<const char*> args;
        const char* expected;
    };
    // Numbers matter, not positions: "%3 %1 %2" takes "a" at %1, then "b" at %2, then "c" at %3. A
    // placeholder has a single digit, so "%10" is %1 followed by '0'. A '%' without a digit is
    // plain text, and the argument goes to the end.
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

TEST(String, ConstructsFromCTextWithALimit)
{
    EXPECT_TRUE(String(static_cast<const char*>(nullptr), 3).IsNull());
    EXPECT_EQ(String("abcdef", 3), "abc");
    EXPECT_EQ(String("ab", 10), "ab");
    // A limit of zero on real text gives an empty string, not a null one.
    String none("abc", 0);
    EXPECT_TRUE(none.IsEmpty() && !none.IsNull());
    EXPECT_EQ(String::EndOfLine(), "\n");
}

TEST(String, OrdersNullFirstThenByBytes)
{
    const String null;
    const String empty("");
    EXPECT_TRUE(null < empty);
    EXPECT_FALSE(empty < null);
    EXPECT_FALSE(null < String());
    EXPECT_TRUE(empty < String("a"));
    EXPECT_TRUE(String("ab") < String("abc"));
    EXPECT_TRUE(String("abc") < String("abd"));
    // As signed characters 0x80 would be -128 and sort before 0x7F.
    EXPECT_TRUE(String("\x7F") < String("\x80")); // bytes compare unsigned
    EXPECT_TRUE(null <= String("a"));
    EXPECT_TRUE(null <= null);
    EXPECT_FALSE(String("a") <= null);
    EXPECT_TRUE(String("a") <= String("a"));
    EXPECT_FALSE(String("a") == static_cast<const char*>(nullptr));
    // A null `char` pointer equals no string, not even a null one, although null and empty strings
    // equal each other.
    EXPECT_FALSE(null == static_cast<const char*>(nullptr));
}

TEST(String, SlicesByPosition)
{
    const String abc("abc");
    String left0 = abc.Left(0);
    EXPECT_TRUE(left0.IsEmpty() && !left0.IsNull());
    EXPECT_EQ(abc.Left(9), "abc");
    EXPECT_EQ(abc.Right(2), "bc");
    // A start at the end of the text yields null, whereas a count of zero at a valid position
    // yields an empty string.
    EXPECT_TRUE(abc.Mid(3).IsNull());
    String mid0 = abc.Mid(1, 0);
    EXPECT_TRUE(mid0.IsEmpty() && !mid0.IsNull());
    EXPECT_EQ(abc.Mid(1), "bc");
    EXPECT_EQ(abc.Mid(1, 9), "bc");
    EXPECT_TRUE(String().Left(2).IsNull());
    EXPECT_TRUE(String().Right(2).IsNull());
    // Returns what lies between the first two separators. With only one separator there is no such
    // section, and the result is null.
    EXPECT_EQ(String("a;b;c").SectionBetween(';'), "b");
    EXPECT_TRUE(String("a;b").SectionBetween(';').IsNull());
}

TEST(String, SearchesForwardAndBackward)
{
    const String text("abcabc");
    EXPECT_EQ(text.FindChar('c'), checked_value<unsigned>(2));
    EXPECT_EQ(text.FindChar('c', 3), checked_value<unsigned>(5));
    // The start position is included in the search, and 6 equals the length, so nothing is left to
    // look at.
    EXPECT_FALSE(text.FindChar('c', 6).m_bValid);
    EXPECT_FALSE(text.FindChar('x').m_bValid);
    EXPECT_EQ(String("abc").FindChar('B', 0, false), checked_value<unsigned>(1));
    EXPECT_FALSE(String("abc").FindChar('B').m_bValid);

    // Searches backward, by default from the last byte, so it finds the 'a' at 3. Starting at 2 it
    // reaches the one at 0, and a start past the last byte finds nothing.
    EXPECT_EQ(text.FindCharFrom('a'), checked_value<unsigned>(3));
    EXPECT_EQ(text.FindCharFrom('a', 2), checked_value<unsigned>(0));
    EXPECT_FALSE(text.FindCharFrom('a', 6).m_bValid);
    EXPECT_FALSE(String("").FindCharFrom('a').m_bValid);

    // Empty text is found right at the start position, but a null string reports no match even for
    // that. `StartsWith("")` is still true for null.
    EXPECT_EQ(String("abcd").FindString("", 2), checked_value<unsigned>(2));
    EXPECT_EQ(text.FindString("ca"), checked_value<unsigned>(2));
    // Starting at 2 passes over the "bc" at 1, so the match is the one at 4.
    EXPECT_EQ(text.FindString("BC", 2, false), checked_value<unsigned>(4));
    EXPECT_FALSE(text.FindString("x").m_bValid);
    EXPECT_FALSE(String().FindString("").m_bValid);

    EXPECT_TRUE(String("Hello").StartsWith("He"));
    EXPECT_TRUE(String("Hello").StartsWith("he", false));
    EXPECT_FALSE(String("Hello").StartsWith("he"));
    EXPECT_TRUE(String("Hello").EndsWith("LO", false));
    EXPECT_FALSE(String("lo").EndsWith("Hello"));
    EXPECT_TRUE(String().StartsWith(""));
}

TEST(String, EditsInPlaceWithoutTouchingCopies)
{
    String text("hello");
    const String copy = text;
    // Both calls edit `text` itself: the insert makes ">> hello", then one byte goes at position
    // 3, the 'h'.
    text.Insert(0, ">> ").Remove(3, 1);
    EXPECT_EQ(text, ">> ello");
    EXPECT_EQ(copy, "hello");

    // An absent count removes everything from the position on, and a count that is too large stops
    // at the end of the text. A position equal to the length removes nothing.
    const std::tuple<const char*, unsigned, checked_value<int>, const char*> removals[] = {
        {"abcdef", 2, 2, "abef"},
        {"abcdef", 2, {}, "ab"},
        {"abcdef", 4, 9, "abcd"},
        {"abcdef", 6, 1, "abcdef"},
        {"abcdef", 1, 0, "abcdef"},
    };
    for (auto [before, position, count, after] : removals) {
        String s(before);
        EXPECT_EQ(s.Remove(position, count), after) << before << " " << position;
    }

    String appended;
    const String tail("tail");
    appended += tail;
    // Appending to a null string can take over the other string's buffer, since there is nothing
    // to put in front of it.
    EXPECT_TRUE(appended.SharesBufferWith(tail));
    EXPECT_EQ("x" + tail + "y", "xtaily");
}

TEST(String, ResizeKeepsWholeCharacters)
{
    String resized("ab");
    resized.Resize(4);
    EXPECT_EQ(resized.Length(), 4u);
    EXPECT_EQ(resized, "ab");
    EXPECT_EQ(String().Resize(2).Length(), 2u);

    // "a" followed by the two bytes of U+00E9.
    String cut("a\xC3\xA9");
    cut.Truncate(2);
    ASSERT_EQ(cut.Length(), 2u);
    EXPECT_EQ(cut[1], '\0');
    EXPECT_EQ(cut, "a");

    // A three-byte character cut after two bytes leaves nothing of it; a whole one stays.
    String euro("x\xE2\x82\xAC");
    // Works on a temporary copy because `Truncate` edits in place and `euro` is needed again.
    // Position 3 falls inside the character that fills bytes 1 to 3.
    EXPECT_EQ(String(euro).Truncate(3), "x");
    EXPECT_EQ(String(euro).Resize(4, true), "x\xE2\x82\xAC");
    EXPECT_EQ(String(euro).Truncate(9), euro);
}

TEST(String, ReplacesLeftToRightWithoutOverlap)
{
    // After a match the search goes on behind it: in "aaa" the first two bytes become "b" and the
    // lone third 'a' stays. An empty search text changes nothing.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"abc", "", "x", "abc"},
        {"abab", "ab", "", ""},
    };
    for (auto [text, from, to, expected] : cases)
        EXPECT_EQ(String(text).ReplaceString(from, to), expected) << text;

    // Removing all of the text gives null, while an empty source, where nothing matched, stays
    // empty.
    EXPECT_TRUE(String("aaa").ReplaceString("a", "").IsNull());
    String empty = String("").ReplaceString("a", "");
    EXPECT_TRUE(empty.IsEmpty() && !empty.IsNull());
    EXPECT_TRUE(String().ReplaceString("a", "b").IsNull());
    EXPECT_EQ(String("a-b-c").ReplaceChar('-', '+'), "a+b+c");
    // Only ASCII letters are lowered; the two bytes of U+00C9 pass through unchanged.
    EXPECT_EQ(String("MiXeD \xC3\x89").ToLower(), "mixed \xC3\x89");
}

TEST(String, TrimsAndSimplifiesBlanks)
{
    String blanks = String(" \t").Trimmed();
    EXPECT_TRUE(blanks.IsEmpty() && !blanks.IsNull());
    const String x("x");
    // With nothing to trim, the result shares the source's buffer instead of copying it.
    EXPECT_TRUE(x.Trimmed().SharesBufferWith(x));
    EXPECT_EQ(String("\n a b \r").Trimmed(), "a b");
    // Inner runs of blanks, tabs and line ends shrink to one space, and those at the ends vanish.
    EXPECT_EQ(String("  a \t b  ").Simplified(), "a b");
    EXPECT_EQ(String("a\n\nb").Simplified(), "a b");
    EXPECT_TRUE(String().Simplified().IsNull());
}

TEST(String, SplitsKeepingEmptyPiecesAndJoins)
{
    std::vector<String> parts = String("a,b,").Split(',');
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "a");
    EXPECT_EQ(parts[1], "b");
    // The piece after a trailing separator is null, while empty pieces at the start or in the
    // middle are empty but not null.
    EXPECT_TRUE(parts[2].IsNull());

    parts = String(",a").Split(',');
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].IsEmpty() && !parts[0].IsNull());
    EXPECT_EQ(parts[1], "a");

    parts = String("a,,b").Split(',');
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_TRUE(parts[1].IsEmpty() && !parts[1].IsNull());

    EXPECT_EQ(String("abc").Split(','), std::vector<String>{String("abc")});
    // Splitting never yields an empty list here: a null string gives a single null piece.
    parts = String().Split(',');
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].IsNull());

    EXPECT_EQ(String::Join(", ", {String("a"), String("b"), String("c")}), "a, b, c");
    EXPECT_TRUE(String::Join(",", {}).IsNull());
    EXPECT_EQ(String::Join("/", String("x/y/z").Split('/')), "x/y/z");
}

TEST(String, DetachCopiesASharedBufferBeforeWriting)
{
    String original("abc");
    String copy = original;
    // The argument is the index about to be written. `Detach` gives `copy` its own buffer before
    // handing out the pointer, so `original` keeps its text.
    copy.Detach(1)[1] = 'X';
    EXPECT_EQ(original, "abc");
    EXPECT_EQ(copy, "aXc");

    String grown("ab");
    // Index 4 lies beyond the two bytes of "ab", so the string grows to 5 bytes and the gap is
    // filled with zeros.
    char* bytes = grown.Detach(4);
    bytes[4] = 'z';
    EXPECT_EQ(grown.Length(), 5u);
    // The view is given its length because the zeros inside would end an ordinary C string after
    // "ab".
    EXPECT_EQ(grown.View(), std::string_view("ab\0\0z", 5));
}

TEST(StringUnicode, ConvertsBetweenUTF8AndWideText)
{
    // "Grüße €" in UTF-8, UTF-16 and UTF-32.
    const char* utf8 = "Gr\xC3\xBC\xC3\x9F"
                       "e \xE2\x82\xAC";
    const unsigned short utf16[] = {'G', 'r', 0xFC, 0xDF, 'e', ' ', 0x20AC, 0};
    const wchar_t utf32[] = {L'G', L'r', 0xFC, 0xDF, L'e', L' ', 0x20AC, 0};
    EXPECT_EQ(String(utf16, String::kEncodingUTF8), utf8);
    EXPECT_EQ(String(utf32), utf8);

    String::UnicodeBuffer exported = String(utf8).Unicode();
    ASSERT_TRUE(exported);
    // Both buffers hold `unsigned short` units; seen as `char16_t` they are read up to their zero
    // terminator and compared as strings.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(exported.get())),
        std::u16string(reinterpret_cast<const char16_t*>(utf16)));

    // Plain ASCII, control characters and the last ASCII unit included, widens unit by unit.
    String::UnicodeBuffer ascii = String("\x01Gain 50\x7F").Unicode();
    ASSERT_TRUE(ascii);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ascii.get())), u"\x01Gain 50\x7F");

    // Mac OS Roman: 0x8A is a-umlaut, 0xDB the euro sign.
    EXPECT_EQ(String(utf16, String::kEncodingMacRoman),
        "Gr\x9F\xA7"
        "e \xDB");
    String::UnicodeBuffer fromRoman = String("\x8A").Unicode(String::kEncodingMacRoman);
    ASSERT_TRUE(fromRoman);
    EXPECT_EQ(fromRoman[0], 0xE4);

    // A null string still exports a buffer holding just the terminator. An empty pointer is kept
    // for failure, such as the malformed UTF-8 below.
    String::UnicodeBuffer empty = String().Unicode();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty[0], 0);
    EXPECT_FALSE(String("\xFF\xFE bad").Unicode());
    EXPECT_TRUE(String(static_cast<const wchar_t*>(nullptr)).IsNull());
    const unsigned short none[] = {0};
    String emptyWide(none, String::kEncodingUTF8);
    EXPECT_TRUE(emptyWide.IsEmpty() && !emptyWide.IsNull());
    // A lone surrogate cannot become UTF-8.
    const unsigned short lone[] = {'a', 0xD800, 0};
    EXPECT_TRUE(String(lone, String::kEncodingUTF8).IsNull());
}

TEST(StringUnicode, LengthLimitsOfTheWideConversions)
{
    // One zero moves through the array to set the text length: at index 99999 it gives 99999
    // units, which convert, and at 100000 it gives 100000 units, which yield null.
    std::vector<unsigned short> units(100001, 'a');
    units[99999] = 0;
    EXPECT_EQ(String(units.data(), String::kEncodingUTF8).Length(), 99999u);
    units[99999] = 'a';
    units[100000] = 0;
    EXPECT_TRUE(String(units.data(), String::kEncodingUTF8).IsNull());

    // The same limit holds for `wchar_t` text, and again the string one unit longer comes back
    // null instead of shortened.
    std::wstring wide(99999, L'w');
    EXPECT_EQ(String(wide.c_str()).Length(), 99999u);
    wide.push_back(L'w');
    EXPECT_TRUE(String(wide.c_str()).IsNull());

    // In this direction 100000 bytes still convert and 100001 do not, so the limit is one higher
    // than for the constructors above.
    EXPECT_TRUE(String(std::string(100000, 'a')).Unicode());
    EXPECT_FALSE(String(std::string(100001, 'a')).Unicode());
}

TEST(String, JoinAndReplaceBuildOneBufferWhateverTheSize)
{
    // Growing the result by appends would allocate once per piece and copy quadratically.
    const std::vector<String> parts(2000, String("part"));
    const String comma(","), spaced(" ; ");
    const String text = String::Join(comma, parts);
    // 2000 pieces of 4 bytes and 1999 commas make 9999 bytes.
    ASSERT_EQ(text.Length(), 2000u * 5 - 1);
    {
        TestSupport::AllocationCounter counter;
        String joined = String::Join(comma, parts);
        EXPECT_LE(counter.allocations(), 2u);
    }
    {
        TestSupport::AllocationCounter counter;
        String replaced = text.ReplaceString(comma, spaced);
        // Each of the 1999 commas becomes three bytes, which adds two bytes per comma.
        EXPECT_EQ(replaced.Length(), text.Length() + 2u * 1999);
        EXPECT_LE(counter.allocations(), 16u); // the result's growth, logarithmic in its length
    }
}
