#pragma once

#include "base/ArrayRef.h"
#include "base/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Util {

/// A block of text parsed into records (separated by line ends) of fields (separated by tabs), as the
/// parameter list resource is written. The first line fixes the number of fields of every record; a
/// record cut short throws `Util::Exception::TabDelimitedValuesParse`, the only exception that leaves the
/// constructor. The input may be released after construction. Immutable once built; any thread.
class TabDelimitedValues {
public:
    TabDelimitedValues(const void* bytes, size_t length);

    uint32_t GetRecordCount() const noexcept { return m_recordCount; }
    uint32_t GetFieldCount() const noexcept { return m_fieldCount; }
    /// The cells of record `index`, which must be below the record count.
    array_ref<String> GetRecord(uint32_t index) const noexcept
    {
        return array_ref<String>(m_cells.data() + static_cast<size_t>(index) * m_fieldCount, m_fieldCount);
    }

private:
    uint32_t m_recordCount = 0;
    uint32_t m_fieldCount = 0;
    std::vector<String> m_cells; // record after record, m_fieldCount cells each
};

} // namespace Util
