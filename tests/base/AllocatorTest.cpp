#include "base/DefaultAllocator.h"
#include "base/PoolAllocator.h"
#include "base/RandUniform.h"
#include "base/ScratchAllocator.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

std::byte* bytes(void* p) { return static_cast<std::byte*>(p); }

} // namespace

TEST(ScratchAllocator, ServesFromTheBufferAndFallsBackToTheHeap)
{
    Util::ScratchAllocator scratch("Scratch", 100);
    void* inBuffer = scratch.Allocate(60); // takes 64: blocks are whole multiples of 16 bytes
    EXPECT_EQ(scratch.GetBytesInUse(), 64u);
    TestSupport::AllocationCounter counter;
    void* onHeap = scratch.Allocate(60);
    EXPECT_EQ(counter.allocations(), 1u);
    EXPECT_EQ(scratch.GetBytesInUse(), 64u);

    scratch.Release(onHeap, 60);
    EXPECT_EQ(counter.releases(), 1u);
    EXPECT_EQ(scratch.GetBytesInUse(), 64u);
    scratch.Release(inBuffer, 60);
    EXPECT_EQ(scratch.GetBytesInUse(), 0u);

    void* late = scratch.Allocate(200);
    scratch.Release(late, 200); // the top is 0: the heap block is freed all the same
    EXPECT_EQ(counter.releases(), 2u);
    EXPECT_EQ(scratch.GetBytesInUse(), 0u);
}

TEST(ScratchAllocator, FittingRequestsDoNotTouchTheHeap)
{
    Util::ScratchAllocator scratch("PluginMemoryPool", 0);
    scratch.Reserve(4096);
    scratch.Reserve(16); // never shrinks
    EXPECT_EQ(scratch.GetCapacity(), 4096u);
    TestSupport::AllocationCounter counter;
    void* a = scratch.Allocate(1024);
    void* b = scratch.Allocate(3072);
    void* empty = scratch.Allocate(0); // at the very end of the buffer
    EXPECT_EQ(bytes(b), bytes(a) + 1024);
    scratch.Release(empty, 0);
    scratch.Release(b, 3072);
    scratch.Release(a, 1024);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.releases(), 0u);
    EXPECT_EQ(scratch.GetBytesInUse(), 0u);
}

TEST(ScratchAllocator, OddSizedBlocksLeaveTheNextOneAligned)
{
    Util::ScratchAllocator scratch("Scratch", 1024);
    std::vector<void*> blocks;
    for (unsigned floats : {1u, 3u, 5u, 7u, 33u})
        blocks.push_back(scratch.Allocate(floats * sizeof(float)));
    for (void* block : blocks)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    unsigned floats[] = {1u, 3u, 5u, 7u, 33u};
    for (int i = 4; i >= 0; --i)
        scratch.Release(blocks[i], floats[i] * sizeof(float));
    EXPECT_EQ(scratch.GetBytesInUse(), 0u);
}

namespace {

// The audio thread holds an allocator's section across a block, and its calls then take a shorter path;
// a trace of what a sequence of calls returns must not tell the two apart.
struct AllocatorTrace {
    // Room taken before the heap is counted, so that the trace's own growth is not.
    AllocatorTrace()
    {
        offsets.reserve(32);
        inUse.reserve(32);
    }
    /// A block handed out, by its offset from the buffer's first block (-1 for one from the heap).
    void Record(void* block, std::byte* first, std::uint32_t capacity, std::uint32_t used)
    {
        const bool inBuffer = bytes(block) >= first && bytes(block) <= first + capacity;
        offsets.push_back(inBuffer ? bytes(block) - first : -1);
        inUse.push_back(used);
    }
    void Finish(const TestSupport::AllocationCounter& counter)
    {
        heapAllocations = counter.allocations();
        heapReleases = counter.releases();
    }
    bool operator==(const AllocatorTrace&) const = default;

    std::vector<long long> offsets;
    std::vector<std::uint32_t> inUse;
    std::size_t heapAllocations = 0;
    std::size_t heapReleases = 0;
};

AllocatorTrace TraceScratch(bool holdSection)
{
    Util::ScratchAllocator scratch("Scratch", 256);
    std::optional<Atomic::ScopedLock> hold;
    if (holdSection)
        hold.emplace(scratch.GetSection());
    AllocatorTrace trace;
    std::vector<void*> blocks;
    blocks.reserve(16);
    TestSupport::AllocationCounter counter;
    // Spills, an exact fill of the buffer, an empty block at the full top and a spill after it.
    const std::uint32_t sizes[] = {20, 1, 0, 300, 100, 64, 200, 32, 0, 1};
    std::byte* first = nullptr;
    for (std::uint32_t size : sizes) {
        void* block = scratch.Allocate(size);
        first = first != nullptr ? first : bytes(block);
        trace.Record(block, first, scratch.GetCapacity(), scratch.GetBytesInUse());
        blocks.push_back(block);
    }
    for (std::size_t i = blocks.size(); i-- > 0;) {
        scratch.Release(blocks[i], sizes[i]);
        trace.inUse.push_back(scratch.GetBytesInUse());
    }
    trace.Finish(counter);
    return trace;
}

// Runs `steps` on an arena of `capacity` bytes, its section held throughout or not, and traces the blocks
// that they record.
template <typename Steps> AllocatorTrace TracePoolCalls(bool holdSection, std::uint32_t capacity, Steps steps)
{
    Util::PoolAllocator pool("Pool", capacity);
    std::optional<Atomic::ScopedLock> hold;
    if (holdSection)
        hold.emplace(pool.GetSection());
    AllocatorTrace trace;
    TestSupport::AllocationCounter counter;
    auto* first = bytes(pool.Allocate(8));
    steps(pool, [&](void* block) { trace.Record(block, first, pool.GetCapacity(), pool.GetPosition()); });
    trace.Finish(counter);
    return trace;
}

AllocatorTrace TracePool(bool holdSection)
{
    return TracePoolCalls(holdSection, 96, [](Util::PoolAllocator& pool, const auto& record) {
        const auto outer = pool.GetPosition();
        record(pool.Allocate(40));
        const auto inner = pool.GetPosition();
        record(pool.Allocate(64)); // spills
        record(pool.Allocate(16));
        pool.SetPosition(inner);
        record(pool.Allocate(24));
        pool.SetPosition(outer);
        record(pool.Allocate(100)); // spills at the outer mark's top
        pool.SetPosition(outer);
        pool.SetPosition(1000);
        record(pool.Allocate(4));
    });
}

// A scoped mark around a few blocks, one of them spilled, and a block after it.
AllocatorTrace TraceScopedMark(bool holdSection)
{
    return TracePoolCalls(holdSection, 64, [](Util::PoolAllocator& pool, const auto& record) {
        {
            Util::PoolAllocator::ScopedMark scope(pool);
            record(pool.Allocate(30));
            record(pool.Allocate(90)); // spills
        }
        record(pool.Allocate(30));
    });
}

} // namespace

TEST(ScratchAllocator, AHolderOfTheSectionGetsWhatAnyCallerGets)
{
    const AllocatorTrace plain = TraceScratch(false);
    EXPECT_EQ(plain.heapAllocations, 3u) << "the 300 and 200 byte requests spill, and the last 1";
    EXPECT_EQ(plain.heapReleases, 3u);
    EXPECT_EQ(plain.offsets[7], 224) << "the 32 bytes fill the buffer exactly";
    EXPECT_EQ(plain.offsets[8], 256) << "an empty block at the full top lies at the end";
    EXPECT_TRUE(TraceScratch(true) == plain);
}

TEST(PoolAllocator, AHolderOfTheSectionGetsWhatAnyCallerGets)
{
    const AllocatorTrace plain = TracePool(false);
    EXPECT_EQ(plain.heapAllocations, 2u) << "the 64 and 100 byte requests spill";
    EXPECT_EQ(plain.heapReleases, 1u) << "the spill at a mark that is not the last one handed out stays";
    EXPECT_TRUE(TracePool(true) == plain);
}

TEST(PoolAllocator, AScopedMarkGivesBackWhatWasTakenInsideItToAnyCaller)
{
    const AllocatorTrace plain = TraceScopedMark(false);
    EXPECT_EQ(plain.heapAllocations, 1u);
    EXPECT_EQ(plain.heapReleases, 1u) << "the spill inside the scope goes when it ends";
    EXPECT_EQ(plain.offsets.back(), plain.offsets.front()) << "the block after the scope lies where its first did";
    EXPECT_TRUE(TraceScopedMark(true) == plain);
}

TEST(PoolAllocator, RewindingToAMarkReusesTheSameMemory)
{
    Util::PoolAllocator pool("ElementHost PoolAllocator", 64);
    void* first = pool.Allocate(16);
    EXPECT_EQ(pool.GetPosition(), 16u);
    const auto mark = pool.GetPosition();
    void* second = pool.Allocate(32);
    EXPECT_EQ(bytes(second), bytes(first) + 16);
    EXPECT_EQ(pool.GetPosition(), 48u);
    pool.Free(second); // gives nothing back
    EXPECT_EQ(pool.GetPosition(), 48u);
    pool.SetPosition(mark);
    EXPECT_EQ(pool.Allocate(32), second);
}

TEST(PoolAllocator, AMarkBeyondTheBufferStartsAgainAtZero)
{
    Util::PoolAllocator pool("Pool", 64);
    void* start = pool.Allocate(8);
    pool.SetPosition(1000);
    EXPECT_EQ(pool.Allocate(8), start);
    EXPECT_EQ(pool.GetPosition(), 8u);
}

TEST(PoolAllocator, HeapBlocksAreFreedWhenRewoundPast)
{
    Util::PoolAllocator pool("ScaleHolder Allocator", 32);
    const auto mark = pool.GetPosition();
    TestSupport::AllocationCounter counter;
    void* fits = pool.Allocate(24);
    void* spills = pool.Allocate(24);
    EXPECT_NE(fits, nullptr);
    EXPECT_NE(spills, nullptr);
    const auto taken = counter.allocations();
    EXPECT_GE(taken, 1u);
    pool.SetPosition(mark);
    EXPECT_EQ(counter.releases(), taken) << "everything since the mark is given back";
    EXPECT_EQ(pool.Allocate(24), fits);
}

TEST(PoolAllocator, KeepsHeapBlocksTakenBeforeTheMark)
{
    Util::PoolAllocator pool("Pool", 16);
    auto* older = static_cast<int*>(pool.Allocate(64)); // spills while the top is 0
    *older = 7;
    const auto mark = pool.GetPosition();
    pool.Allocate(64);
    pool.SetPosition(mark);
    EXPECT_EQ(*older, 7) << "a block from before the mark must survive the rewind";
}

TEST(DefaultAllocator, IsThePlainHeap)
{
    std::unique_ptr<Util::Allocator> allocator = std::make_unique<Util::DefaultAllocator>();
    EXPECT_EQ(allocator->MaxSize(), 0xFFFFFFFFu);
    EXPECT_TRUE(allocator->IsValid());
    EXPECT_FALSE(allocator->IsInvalid());
    void* block = allocator->Allocate(128);
    ASSERT_NE(block, nullptr);
    allocator->Free(block);
}

TEST(RandUniform, FollowsTheLinearCongruentialSequence)
{
    // With 32767 as the top of the range every level is one unit apart, so the outputs are the raw levels.
    IPP::RandUniformState* state = nullptr;
    IPP::RandUniformInit(&state, 0, 0.0f, 32767.0f);
    float out[4] = {-1, -1, -1, -1};
    IPP::RandUniform(state, 3, out);
    EXPECT_EQ(out[0], 38.0f);
    EXPECT_EQ(out[1], 7719.0f);
    EXPECT_EQ(out[2], 21238.0f);
    EXPECT_EQ(out[3], -1.0f);

    const auto kept = state->state;
    IPP::RandUniform(state, 0, out);
    EXPECT_EQ(state->state, kept);
    EXPECT_EQ(out[0], 38.0f);
    IPP::RandUniformFree(state);
}

TEST(RandUniform, ReachesBothEndsOfTheRangeExactly)
{
    // Seeds whose first step gives the lowest and the highest level (found by running the recurrence).
    struct Case {
        int seed;
        float expected;
    };
    for (const Case& c : {Case{20057, 0.0f}, Case{30091, 1.0f}}) {
        IPP::RandUniformState* state = nullptr;
        IPP::RandUniformInit(&state, c.seed, 0.0f, 1.0f);
        float value = -1.0f;
        IPP::RandUniform(state, 1, &value);
        EXPECT_EQ(value, c.expected) << c.seed;
        IPP::RandUniformFree(state);
    }

    IPP::RandUniformState* state = nullptr;
    IPP::RandUniformInit(&state, 12345, 0.0f, 1.0f);
    std::vector<float> many(100000);
    IPP::RandUniform(state, static_cast<std::uint32_t>(many.size()), many.data());
    for (float v : many)
        ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    IPP::RandUniformFree(state);
}
