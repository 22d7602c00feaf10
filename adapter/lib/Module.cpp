/*
 * Loads the module's shared library, looks up its exported functions once in the constructor and
 * keeps them as typed pointers, which the header's inline calls go through. Those pointers hold
 * good only while the library stays open, so nothing obtained from a Module may be called after it
 * is destroyed. The static functions only work out which path to load.
 */
#include "Module.h"

#include "AdapterError.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace Adapter {

namespace {

// Throws instead of returning null, so the constructor can cast each address without a check.
void* symbol(void* handle, const char* name, const std::string& path)
{
    void* address = ::dlsym(handle, name);
    if (!address)
        throw AdapterError(path + " is not a Tessaly module (it lacks " + name + "); rebuild it with ./run build");
    return address;
}

} // namespace

Module::Module(const std::string& path)
    : path_(path)
{
    // RTLD_LOCAL keeps the module's own symbols out of the way of anything else the process loads.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror clears its text as it is read, so one call is made and its result kept.
        const char* reason = ::dlerror();
        throw AdapterError("cannot load the module " + path + " (" + (reason ? reason : "unknown reason")
            + "); build it with ./run build, install tessaly with cmake --install build --prefix PREFIX (a copied "
              "tessaly finds no module), or point TESSALY_MODULE at it");
    }
    entry_ = reinterpret_cast<TessalyEntryFunction>(symbol(handle_, "PluginCoreCallback", path));
    descriptor_ = reinterpret_cast<TessalyRunLoopDescriptorFunction>(symbol(handle_, "TessalyRunLoopDescriptor", path));
    pump_ = reinterpret_cast<TessalyRunLoopPumpFunction>(symbol(handle_, "TessalyRunLoopPump", path));
    endNestedLoops_
        = reinterpret_cast<TessalyRunLoopEndNestedLoopsFunction>(symbol(handle_, "TessalyRunLoopEndNestedLoops", path));
}

Module::~Module()
{
    if (handle_)
        ::dlclose(handle_);
}

std::string Module::folder() const
{
    // A relative path is resolved against the current directory at the time of this call, not of
    // the load.
    std::filesystem::path folder = std::filesystem::absolute(path_).parent_path();
    std::string text = folder.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::string Module::defaultPath()
{
    if (const char* path = std::getenv("TESSALY_MODULE"); path && *path)
        return path;
    std::error_code error;
    // The link names the program's own file, so a command started through PATH or a symbolic link
    // still finds its folder.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::current_path() : program.parent_path();
    return ModuleBeside(folder.string());
}

std::string Module::ModuleBeside(const std::string& programFolder)
{
    const std::filesystem::path folder(programFolder);
    const std::filesystem::path built = folder / "Tessaly" / kModuleFileName;
    // An installed command lies in PREFIX/bin and its module in PREFIX/lib/tessaly.
    const std::filesystem::path installed = folder.parent_path() / TESSALY_INSTALLED_MODULE_FOLDER / kModuleFileName;
    // With an error code, a folder that cannot be examined counts as absent and nothing is thrown.
    std::error_code error;
    if (!std::filesystem::exists(built, error) && std::filesystem::exists(installed, error))
        return installed.string();
    return built.string();
}

} // namespace Adapter
