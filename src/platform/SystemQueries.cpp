#include "platform/SystemQueries.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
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

int processId() { return int(::getpid()); }

std::string processName()
{
    // The C library's copy of the program's own name: unlike the kernel's, it is never cut to 15 bytes,
    // and a thread renaming itself does not change it.
    const char* name = program_invocation_short_name;
    return name ? std::string(name) : std::string();
}

bool kernelRelease(KernelRelease& out)
{
    struct utsname names { };
    if (::uname(&names) != 0)
        return false;
    out.name = names.sysname;
    out.release = names.release;
    return true;
}

std::string modulePathContaining(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    // The main program is named as it was started ("./x", or a bare name found along PATH), so the file is
    // resolved; a bare name can only be the running program itself.
    const std::string named = info.dli_fname;
    char resolved[PATH_MAX];
    if (named.find('/') != std::string::npos && ::realpath(named.c_str(), resolved))
        return resolved;
    if (named.find('/') == std::string::npos) {
        const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (length > 0)
            return std::string(resolved, std::size_t(length));
    }
    return named;
}

void pinModuleContaining(const void* address)
{
    const std::string path = modulePathContaining(address);
    if (path.empty())
        return;
    // The reference this takes is never given back: that is the point.
    ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void* openLibrary(const std::string& path) { return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL); }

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
