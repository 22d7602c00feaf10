#include "ResidentMemory.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace Adapter {

ResidentMemory::ResidentMemory()
{
    if (::mlockall(MCL_CURRENT | MCL_FUTURE) == 0) {
        locked_ = true;
        return;
    }
    const int error = errno;
    rlimit limit{};
    ::getrlimit(RLIMIT_MEMLOCK, &limit);
    if ((error == ENOMEM || error == EPERM) && limit.rlim_cur != RLIM_INFINITY)
        whyNot_ = "the limit of locked memory is " + std::to_string(limit.rlim_cur / 1024)
            + " kB (ulimit -l; the audio group's limits usually raise it)";
    else
        whyNot_ = std::strerror(error);
    // A refusal may leave part of the memory locked.
    ::munlockall();
}

void ResidentMemory::bringInLaterMappingsWhole(bool whole)
{
    if (!locked_)
        return;
    // Without MCL_CURRENT the call changes only what happens to later mappings: those made so far stay
    // locked and in. A kernel without MCL_ONFAULT refuses, and later mappings keep being brought in whole.
    ::mlockall(whole ? MCL_FUTURE : MCL_FUTURE | MCL_ONFAULT);
}

ResidentMemory::~ResidentMemory()
{
    if (locked_)
        ::munlockall();
}

} // namespace Adapter
