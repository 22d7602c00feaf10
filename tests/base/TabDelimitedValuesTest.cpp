#include "base/TabDelimitedValues.h"
#include "base/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Records = std::vector<std::vector<std::string>>;

Records parse(const std::string& text, uint32_t* fieldCount = nullptr)
{
    const Util::TabDelimitedValues values(text.data(), text.size());
    if (fieldCount)
        *fieldCount = values.GetFieldCount();
    Records records;
    for (uint32_t i = 0; i < values.GetRecordCount(); ++i) {
        std::vector<std::string> cells;
        for (const String& cell : values.GetRecord(i))
            cells.emplace_back(cell.c_str());
        EXPECT_EQ(cells.size(), values.GetFieldCount());
        records.push_back(cells);
    }
    return records;
}

} // namespace

TEST(TabDelimitedValues, SplitsRecordsAndFieldsByTheFirstLine)
{
    struct Case {
        const char* what;
        std::string text;
        uint32_t fields;
        Records records;
    };
    const Case cases[] = {
        {"plain", "a\tb\nc\td\n", 2, {{"a", "b"}, {"c", "d"}}},
        {"CR LF and a blank line", "a\tb\r\n\r\nc\td\r\n", 2, {{"a", "b"}, {"c", "d"}}},
        {"last record without a line end", "a\tb\nc\td", 2, {{"a", "b"}, {"c", "d"}}},
        {"short line runs on to the next tab", "a\tb\nc\nd\te\n", 2, {{"a", "b"}, {"c\nd", "e"}}},
        {"extra tabs stay in the last cell", "a\tb\nc\td\te\n", 2, {{"a", "b"}, {"c", "d\te"}}},
        {"leading line feed makes one-cell records", "\na\tb\nc\n", 1, {{""}, {"a\tb"}, {"c"}}},
        {"empty cells", "\t\n\tx\n", 2, {{"", ""}, {"", "x"}}},
        {"a zero byte ends the cell's text", std::string("a\0z\tb\n", 6), 2, {{"a", "b"}}},
        {"empty input", "", 0, {}},
    };
    for (const Case& c : cases) {
        uint32_t fields = 99;
        EXPECT_EQ(parse(c.text, &fields), c.records) << c.what;
        EXPECT_EQ(fields, c.fields) << c.what;
    }
}

TEST(TabDelimitedValues, ThrowsWhenARecordIsCutShort)
{
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"a\tb\nc", "Expected tab, hit end of data"},
        {"a\tb\nc\n", "Expected tab, hit end of data"},
        {"a\tb\nc\t", "Last record did not contain the right amount of fields"},
        {"a\tb\tc\nd\te\t", "Last record did not contain the right amount of fields"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const Util::Exception::TabDelimitedValuesParse& error) {
            EXPECT_EQ(error.GetMessage(), c.message) << c.text;
            EXPECT_GT(error.GetLine(), 0);
            EXPECT_TRUE(error.Describe().EndsWith("\nTabDelimitedValuesParse\n"));
        }
    }
}
