#include "dsp/framework/ElementHost.h"

#include "base/PoolAllocator.h"

namespace DSP {

// The arena starts empty: no element of ours allocates from it, and anything that does falls back
// to the heap until an owner sizes it.
ElementHost::ElementHost()
    : poolAllocator_(std::make_unique<Util::PoolAllocator>(String("ElementHost PoolAllocator"), 0u))
{
}

ElementHost::~ElementHost() = default;

} // namespace DSP
