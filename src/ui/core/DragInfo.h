#pragma once

#include "base/String.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace UI::Native {

/// A drag in progress as drop handlers see it: what the source allows, which data types it offers, and
/// the data itself, fetched from the source when asked for (only while the drag lasts). Main thread.
struct DragInfo {
    enum Operation : std::uint32_t { Copy = 1u << 0, Move = 1u << 1, Link = 1u << 2 };
    using Fetcher = std::function<std::optional<std::vector<unsigned char>>(const String& type)>;

    std::uint32_t allowedOperations = 0; ///< set of `Operation` bits
    std::set<String> offeredTypes; ///< data type names offered by the source
    /// Asks the source for the data of a type; empty when there is no source to ask.
    Fetcher fetch;

    std::uint32_t getAllowedOperations() const { return allowedOperations; }
    const std::set<String>& getTypes() const { return offeredTypes; }

    /// The data of `type` as text (UTF-8); false when the source has none.
    bool getString(const String& type, String& text) const
    {
        const auto bytes = read(type);
        if (!bytes)
            return false;
        text = String::FromBytes(bytes->data(), bytes->size());
        return true;
    }
    bool getData(const String& type, std::vector<unsigned char>& bytes) const
    {
        auto read_ = read(type);
        if (!read_)
            return false;
        bytes = std::move(*read_);
        return true;
    }
    /// 0 when there is none.
    std::size_t getDataSize(const String& type) const
    {
        const auto bytes = read(type);
        return bytes ? bytes->size() : 0;
    }
    /// Copies the data to the start of `buffer`; false when there is none or it does not fit.
    bool copyData(const String& type, unsigned char* buffer, std::size_t size) const
    {
        const auto bytes = read(type);
        if (!bytes || bytes->size() > size)
            return false;
        std::copy(bytes->begin(), bytes->end(), buffer);
        return true;
    }

private:
    std::optional<std::vector<unsigned char>> read(const String& type) const
    {
        return fetch ? fetch(type) : std::nullopt;
    }
};

} // namespace UI::Native
