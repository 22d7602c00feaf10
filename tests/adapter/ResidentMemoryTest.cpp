#include "ResidentMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

using Adapter::ResidentMemory;

// The sanitizers' runtimes answer mlockall themselves, with success, and lock nothing: there only the
// answer can be checked, not the pages.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSALY_LOCKING_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSALY_LOCKING_REPLACED 1
#endif
#endif
#ifdef TESSALY_LOCKING_REPLACED
constexpr bool kPagesCanBeChecked = false;
#else
constexpr bool kPagesCanBeChecked = true;
#endif

namespace {

/// The pages of `area` that are in memory.
std::size_t residentPages(void* area, std::size_t bytes)
{
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    std::size_t count = 0;
    if (::mincore(area, bytes, resident.data()) == 0)
        for (unsigned char flags : resident)
            count += flags & 1u;
    return count;
}

/// How many of the pages of a fresh anonymous mapping of `bytes` are in memory before anything writes them.
std::size_t residentPagesOfAFreshMapping(std::size_t bytes)
{
    void* area = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return 0;
    const std::size_t count = residentPages(area, bytes);
    ::munmap(area, bytes);
    return count;
}

} // namespace

// A buffer the instance allocates and first writes on the audio thread would take a page fault there for
// each of its pages; with the session's memory locked its pages are in memory as soon as it is mapped.
TEST(ResidentMemory, BringsInEveryPageAsItIsMappedAndLetsGoAfterwards)
{
    constexpr std::size_t kBytes = 8u << 20;
    const std::size_t pages = kBytes / std::size_t(::sysconf(_SC_PAGESIZE));
    {
        const ResidentMemory resident;
        if (!resident.locked())
            GTEST_SKIP() << "the system refused to lock memory: " << resident.whyNot();
        EXPECT_TRUE(resident.whyNot().empty());
        if (kPagesCanBeChecked) {
            EXPECT_EQ(residentPagesOfAFreshMapping(kBytes), pages);
        }
    }
    if (kPagesCanBeChecked) {
        EXPECT_LT(residentPagesOfAFreshMapping(kBytes), pages / 2);
    }
}

// An editor opened while the blocks run maps far more than it touches (renderer threads' stacks, graphics
// libraries); from then on only what is touched comes in, while what the blocks had stays in.
TEST(ResidentMemory, LaterMappingsCanComeInPageByPageAsTheyAreTouched)
{
    constexpr std::size_t kBytes = 8u << 20;
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = kBytes / page;
    ResidentMemory resident;
    if (!resident.locked())
        GTEST_SKIP() << "the system refused to lock memory: " << resident.whyNot();
    void* earlier = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(earlier, MAP_FAILED);

    resident.bringInLaterMappingsWhole(false);
    if (kPagesCanBeChecked) {
        EXPECT_EQ(residentPagesOfAFreshMapping(kBytes), 0u);
    }
    void* later = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(later, MAP_FAILED);
    for (std::size_t touched : {std::size_t(0), pages / 2, pages - 1})
        static_cast<volatile char*>(later)[touched * page] = 1;
    if (kPagesCanBeChecked) {
        EXPECT_EQ(residentPages(later, kBytes), 3u);
        EXPECT_EQ(residentPages(earlier, kBytes), pages);
    }

    // Once the editor is up, later mappings are brought in whole again.
    resident.bringInLaterMappingsWhole(true);
    if (kPagesCanBeChecked) {
        EXPECT_EQ(residentPagesOfAFreshMapping(kBytes), pages);
    }
    ::munmap(later, kBytes);
    ::munmap(earlier, kBytes);
}
