/*
 * Measures how much of a block went by without a sample from the kernel's CPU-clock timer. Open()
 * starts the sampling and maps the ring the kernel writes to; unseenSecondsBetween() then drains
 * that ring, feeds the sample times to a Gaps and turns its sum into seconds. UnseenNanoseconds()
 * runs the same sum over times the caller gives. Block ends and samples must be on one clock,
 * CLOCK_MONOTONIC, or the gaps between them mean nothing.
 */
#include "StallWatch.h"

#include <linux/perf_event.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Adapter {

namespace {

// The samples a block leaves are a few dozen at most and are read after every block; this leaves room
// for the blocks before the first reading.
constexpr std::size_t kDataPages = 16;

std::uint64_t nanosecondsOf(const timespec& at)
{
    return std::uint64_t(at.tv_sec) * 1'000'000'000ull + std::uint64_t(at.tv_nsec);
}

/// The gaps of one block as its samples come in, in order.
class Gaps {
public:
    Gaps(std::uint64_t from, std::uint64_t to)
        : to_(to)
        , last_(from)
    {
    }

    void sample(std::uint64_t at) noexcept
    {
        // Samples left from before the block are dropped here, as is a time that runs backwards;
        // this also keeps the unsigned subtraction below from wrapping.
        if (at < last_ || at > to_)
            return;
        add(at - last_);
        last_ = at;
    }
    std::uint64_t unseen() noexcept
    {
        // The stretch from the last sample to the block's end is a gap too. Moving last_ to the
        // end makes a second call add nothing.
        if (to_ > last_)
            add(to_ - last_);
        last_ = to_;
        return unseen_;
    }

private:
    void add(std::uint64_t gap) noexcept
    {
        // For a block from 0 to 1,000,000 ns with samples at 200,000 and 900,000, the gaps are
        // 200,000, 700,000 and 100,000; only the middle one passes 400,000, and it adds 300,000.
        if (gap > StallWatch::kAllowedGapNanoseconds)
            unseen_ += gap - StallWatch::kAllowedGapNanoseconds;
    }

    std::uint64_t to_;
    std::uint64_t last_;
    std::uint64_t unseen_ = 0;
};

/// `bytes` bytes of the ring's data from `at` on, which may run past its end and on from its start.
void copyOut(const char* data, std::uint64_t size, std::uint64_t at, void* into, std::size_t bytes) noexcept
{
    auto* to = static_cast<char*>(into);
    for (std::size_t i = 0; i < bytes; ++i)
        to[i] = data[(at + i) % size];
}

int openSampling(pid_t tid, bool kernelToo)
{
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_CPU_CLOCK;
    attr.sample_period = StallWatch::kSamplePeriodNanoseconds;
    attr.sample_type = PERF_SAMPLE_TIME;
    attr.use_clockid = 1;
    attr.clockid = CLOCK_MONOTONIC;
    attr.exclude_hv = 1;
    attr.exclude_kernel = kernelToo ? 0 : 1;
    return int(::syscall(SYS_perf_event_open, &attr, tid, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

} // namespace

std::unique_ptr<StallWatch> StallWatch::Open(pid_t tid, std::string& whyNot)
{
    bool kernelToo = true;
    int descriptor = openSampling(tid, kernelToo);
    // Where only a thread's own code may be sampled, that still shows the host's stalls.
    if (descriptor < 0 && (errno == EACCES || errno == EPERM)) {
        kernelToo = false;
        descriptor = openSampling(tid, kernelToo);
    }
    if (descriptor < 0) {
        whyNot = std::string("the kernel does not sample the thread (") + std::strerror(errno) + ")";
        return nullptr;
    }
    const std::size_t pageBytes = std::size_t(::sysconf(_SC_PAGESIZE));
    // One control page comes first, then the data pages, whose number the kernel requires to be a
    // power of two. The mapping is writable because the reader stores data_tail in the control
    // page.
    const std::size_t mappingBytes = (1 + kDataPages) * pageBytes;
    void* mapping = ::mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapping == MAP_FAILED) {
        whyNot = std::string("the kernel's samples of the thread cannot be mapped (") + std::strerror(errno) + ")";
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<StallWatch>(new StallWatch(descriptor, mapping, mappingBytes, kernelToo));
}

StallWatch::StallWatch(int descriptor, void* mapping, std::size_t mappingBytes, bool samplesTheKernel)
    : descriptor_(descriptor)
    , mapping_(mapping)
    , mappingBytes_(mappingBytes)
    , samplesTheKernel_(samplesTheKernel)
{
}

StallWatch::~StallWatch()
{
    ::munmap(mapping_, mappingBytes_);
    ::close(descriptor_);
}

double StallWatch::unseenSecondsBetween(const timespec& from, const timespec& to) noexcept
{
    auto* page = static_cast<perf_event_mmap_page*>(mapping_);
    const std::uint64_t pageBytes = mappingBytes_ / (1 + kDataPages);
    const std::uint64_t offset = page->data_offset != 0 ? page->data_offset : pageBytes;
    const std::uint64_t size = page->data_size != 0 ? page->data_size : kDataPages * pageBytes;
    const char* data = static_cast<const char*>(mapping_) + offset;

    Gaps gaps(nanosecondsOf(from), nanosecondsOf(to));
    bool unsure = false;
    // The acquire load makes the records before data_head complete by the time they are copied.
    // Head and tail are running byte counts, which copyOut wraps into the ring.
    const std::uint64_t head = __atomic_load_n(&page->data_head, __ATOMIC_ACQUIRE);
    std::uint64_t tail = page->data_tail;
    while (head - tail >= sizeof(perf_event_header)) {
        perf_event_header header;
        copyOut(data, size, tail, &header, sizeof header);
        // A size of 0 would otherwise hold the loop on the same record for good.
        if (header.size < sizeof header || header.size > head - tail) {
            // Not a record the kernel would write: everything up to the head is passed over.
            unsure = true;
            tail = head;
            break;
        }
        if (header.type == PERF_RECORD_SAMPLE && header.size >= sizeof header + sizeof(std::uint64_t)) {
            std::uint64_t at = 0;
            // The time is the only field asked for in sample_type, so it comes right after the
            // header.
            copyOut(data, size, tail + sizeof header, &at, sizeof at);
            gaps.sample(at);
        } else if (header.type == PERF_RECORD_LOST || header.type == PERF_RECORD_THROTTLE
            || header.type == PERF_RECORD_UNTHROTTLE) {
            unsure = true;
        }
        tail += header.size;
    }
    // The release store gives the space back to the kernel, so it has to follow the copying. It is
    // done even when the answer is unsure, so that the next block starts from a drained ring.
    __atomic_store_n(&page->data_tail, tail, __ATOMIC_RELEASE);
    const std::uint64_t unseen = gaps.unseen();
    return unsure ? -1.0 : 1e-9 * double(unseen);
}

std::uint64_t StallWatch::UnseenNanoseconds(
    std::uint64_t from, std::uint64_t to, const std::uint64_t* samples, std::size_t count) noexcept
{
    Gaps gaps(from, to);
    for (std::size_t i = 0; i < count; ++i)
        gaps.sample(samples[i]);
    return gaps.unseen();
}

} // namespace Adapter
