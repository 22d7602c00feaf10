#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TESSALY_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSALY_LEAK_CHECKS 1
#endif
#endif

#ifdef TESSALY_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace TestSupport {

/// While one lives, the leak checker ignores what this thread allocates. For tests that load a system
/// library which keeps memory until the process ends and cannot be told to free it (the OpenGL driver),
/// so that its allocations are not reported as ours. Keep the scope to the test that needs it.
class IgnoredLibraryAllocations {
public:
    IgnoredLibraryAllocations()
    {
#ifdef TESSALY_LEAK_CHECKS
        __lsan_disable();
#endif
    }
    ~IgnoredLibraryAllocations()
    {
#ifdef TESSALY_LEAK_CHECKS
        __lsan_enable();
#endif
    }
    IgnoredLibraryAllocations(const IgnoredLibraryAllocations&) = delete;
    IgnoredLibraryAllocations& operator=(const IgnoredLibraryAllocations&) = delete;
};

} // namespace TestSupport
