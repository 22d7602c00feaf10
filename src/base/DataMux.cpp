/*
 * Asks the bound entry point for an array of ids and copies it into a vector. The array is
 * allocated through malloc, so it can be released with free.
 */
#include "base/DataMux.h"

#include <atomic>
#include <cstdlib>

namespace Util::DataMux {

namespace {

std::atomic<EntryPoint> boundEntryPoint{nullptr};

void* allocateForLibrary(std::size_t bytes) { return std::malloc(bytes); }

} // namespace

void SetEntryPoint(EntryPoint entryPoint) { boundEntryPoint.store(entryPoint); }

std::vector<std::uint32_t> GetIds(const Connection& connection, double first, double second)
{
    std::vector<std::uint32_t> ids;
    // One load serves both the null test and the call, so rebinding in between cannot slip in a
    // null.
    const EntryPoint entry = boundEntryPoint.load();
    if (!connection.handle || !entry)
        return ids;
    std::uint32_t count = 0;
    std::uint32_t* array = entry(connection.handle, &allocateForLibrary, &count, first, second);
    if (array) {
        ids.assign(array, array + count);
        std::free(array);
    }
    return ids;
}

} // namespace Util::DataMux
