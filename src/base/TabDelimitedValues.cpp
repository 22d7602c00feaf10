#include "base/TabDelimitedValues.h"

#include "base/Exception.h"

#include <algorithm>

namespace Util {

namespace {

constexpr char kTab = '\t';

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

/// A cell's text stops at a zero byte, as every `String` read through its C-string view does.
String cellText(const char* begin, const char* end)
{
    return String::FromBytes(begin, static_cast<size_t>(std::find(begin, end, '\0') - begin));
}

} // namespace

TabDelimitedValues::TabDelimitedValues(const void* bytes, size_t length)
{
    if (length == 0)
        return;
    const char* const begin = static_cast<const char*>(bytes);
    const char* const end = begin + length;

    const char* const firstLineEnd = std::find_if(begin, end, isLineEnd);
    m_fieldCount = 1 + static_cast<uint32_t>(std::count(begin, firstLineEnd, kTab));

    const char* position = begin;
    for (;;) {
        for (uint32_t field = 1; field <= m_fieldCount; ++field) {
            if (field < m_fieldCount) {
                // Line ends are not special inside a record: a line with too few tabs runs on into
                // the next line, up to the next tab.
                const char* const tab = std::find(position, end, kTab);
                if (tab == end)
                    TESSALY_THROW(Exception::TabDelimitedValuesParse, "Expected tab, hit end of data");
                m_cells.push_back(cellText(position, tab));
                position = tab + 1;
                if (position == end)
                    TESSALY_THROW(
                        Exception::TabDelimitedValuesParse, "Last record did not contain the right amount of fields");
            } else {
                // The last field keeps any further tabs of its line.
                const char* const lineEnd = std::find_if(position, end, isLineEnd);
                m_cells.push_back(cellText(position, lineEnd));
                position = lineEnd;
            }
        }
        ++m_recordCount;
        position = std::find_if_not(position, end, isLineEnd);
        if (position == end)
            break;
    }
}

} // namespace Util
