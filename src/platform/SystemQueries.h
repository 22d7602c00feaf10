#pragma once

#include <string>

/// Questions about the machine and the process we run in, and loading of shared libraries. Nothing here keeps
/// state; any thread.
namespace Platform::System {

/// Processors this process may run on; at least 1.
unsigned processorCount();

int processId();

/// The host process's short name from /proc/self/comm, without the line feed; empty when it cannot be read.
std::string processName();

/// The kernel's name and release from uname(2), for example "Linux" and "6.1.0-18-amd64".
struct KernelRelease {
    std::string name;
    std::string release;
};
bool kernelRelease(KernelRelease& out);

/// The file of the loaded module (shared library or executable) that contains `address`, with links and dot
/// segments resolved; empty when the dynamic loader does not know it.
std::string modulePathContaining(const void* address);

/// Opens the module that contains `address` once more with RTLD_NODELETE, so its code stays mapped even after
/// the host unloads it: callbacks that outlive the host's handle then still find their code.
void pinModuleContaining(const void* address);

/// dlopen with RTLD_LAZY | RTLD_LOCAL; null on failure.
void* openLibrary(const std::string& path);

/// dlsym; null when absent.
void* librarySymbol(void* library, const std::string& name);

/// dlclose; failures are not reported.
void closeLibrary(void* library);

} // namespace Platform::System
