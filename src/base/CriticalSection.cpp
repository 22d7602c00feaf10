#include "base/CriticalSection.h"

#include <system_error>
#include <utility>

namespace Atomic {

CriticalSection::CriticalSection(String name)
    : name_(std::move(name))
    , mutex_(std::make_unique<pthread_mutex_t>())
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int result = pthread_mutex_init(mutex_.get(), &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (result != 0)
        throw std::system_error(result, std::generic_category(), "critical section");
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(mutex_.get()); }

void CriticalSection::Lock() { pthread_mutex_lock(mutex_.get()); }

void CriticalSection::Unlock() { pthread_mutex_unlock(mutex_.get()); }

bool CriticalSection::TryLock() { return pthread_mutex_trylock(mutex_.get()) == 0; }

} // namespace Atomic
