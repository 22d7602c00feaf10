#include "platform/SystemQueries.h"

#include <dlfcn.h>
#include <fstream>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Platform::System {

unsigned processorCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return unsigned(count);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? unsigned(online) : 1u;
}

int processId()
{
    return int(::getpid());
}

std::string processName()
{
    std::ifstream file("/proc/self/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

bool kernelRelease(KernelRelease& out)
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return false;
    out.name = names.sysname;
    out.release = names.release;
    return true;
}

std::string modulePathContaining(const void* address)
{
    Dl_info info {};
    if (::dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    return info.dli_fname;
}

void pinModuleContaining(const void* address)
{
    const std::string path = modulePathContaining(address);
    if (path.empty())
        return;
    // The reference this takes is never given back: that is the point.
    ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void* openLibrary(const std::string& path)
{
    return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

void* librarySymbol(void* library, const std::string& name)
{
    return library ? ::dlsym(library, name.c_str()) : nullptr;
}

void closeLibrary(void* library)
{
    if (library)
        ::dlclose(library);
}

} // namespace Platform::System
