/*
 * Passes requests straight to malloc and free, so failure returns null.
 */
#include "base/DefaultAllocator.h"

#include <cstdlib>

namespace Util {

void* DefaultAllocator::Allocate(std::uint32_t bytes) { return std::malloc(bytes); }

void DefaultAllocator::Free(void* block) { std::free(block); }

} // namespace Util
