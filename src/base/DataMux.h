#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Util {

/// The link to the maker's separate data-sharing library. Nothing in this system loads or binds it, so
/// `GetIds` stays empty unless an entry point is bound. UI thread.
namespace DataMux {

/// The library's name.
constexpr const char* kLibraryName = "HalvornDataMux";

/// A connection to the library; its handle is null until connected.
struct Connection {
    void* owner = nullptr;
    void* handle = nullptr;
};

/// The library's entry point: fills an array it allocates with `allocate` and reports its length in `count`.
using EntryPoint = std::uint32_t* (*)(void* handle, void* (*allocate)(std::size_t), std::uint32_t* count, double first,
    double second);

/// Binds (or, with null, unbinds) the entry point.
void SetEntryPoint(EntryPoint entryPoint);

/// The ids the library reports for the connection; empty without a handle or a bound entry point.
std::vector<std::uint32_t> GetIds(const Connection& connection, double first, double second);

} // namespace DataMux
} // namespace Util
