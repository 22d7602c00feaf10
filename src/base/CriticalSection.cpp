#include "base/CriticalSection.h"

#include <system_error>
#include <utility>

namespace Atomic {

CriticalSection::CriticalSection(String name)
    : name_(std::move(name))
    , mutex_(std::make_unique<pthread_mutex_t>())
{
    // Re-entry is counted here, in front of the mutex, so the mutex itself need not be recursive.
    const int result = pthread_mutex_init(mutex_.get(), nullptr);
    if (result != 0)
        throw std::system_error(result, std::generic_category(), "critical section");
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(mutex_.get()); }

void CriticalSection::Acquire(const void* self)
{
    pthread_mutex_lock(mutex_.get());
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void CriticalSection::Release()
{
    owner_.store(nullptr, std::memory_order_relaxed);
    pthread_mutex_unlock(mutex_.get());
}

bool CriticalSection::TryLock()
{
    const void* self = CurrentThread();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++depth_;
        return true;
    }
    if (pthread_mutex_trylock(mutex_.get()) != 0)
        return false;
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
    return true;
}

} // namespace Atomic
