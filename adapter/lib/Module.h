#pragma once

#include "TessalyPlugin.h"

#include <string>

namespace Adapter {

/// The loaded module and its five exported functions. Loading fails with an AdapterError that names the
/// file; the module stays loaded until this object is destroyed. Any thread for the entry; the run-loop
/// functions belong to the thread that created the first instance.
class Module {
public:
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    std::int32_t call(std::int32_t operation, std::uint32_t context, void* instance, void* argument) const
    {
        return entry_(TESSALY_INTERFACE_VERSION, operation, context, instance, argument);
    }
    /// A call with any version, for checking how the module refuses requests.
    std::int32_t callWithVersion(
        std::int32_t version, std::int32_t operation, std::uint32_t context, void* instance, void* argument) const
    {
        return entry_(version, operation, context, instance, argument);
    }
    int runLoopDescriptor() const { return descriptor_(); }
    void pumpRunLoop(std::uint32_t skipMilliseconds) const { pump_(skipMilliseconds); }
    /// The function that ends the module's nested loops: any thread, and a signal handler, may call it.
    TessalyRunLoopEndNestedLoopsFunction nestedLoopsEnder() const { return endNestedLoops_; }

    const std::string& path() const { return path_; }
    /// The folder that holds the module, ending in '/'.
    std::string folder() const;

    /// The module of this program, unless TESSALY_MODULE names one: see ModuleBeside.
    static std::string defaultPath();
    /// The module of a program in `programFolder`: "Tessaly/tessaly-core.so" inside it, as the build lays it
    /// out, else "../lib/tessaly/tessaly-core.so", as an installation does; the first when neither exists.
    static std::string ModuleBeside(const std::string& programFolder);

    static constexpr const char* kModuleFileName = "tessaly-core.so";

private:
    std::string path_;
    void* handle_ = nullptr;
    TessalyEntryFunction entry_ = nullptr;
    TessalyRunLoopDescriptorFunction descriptor_ = nullptr;
    TessalyRunLoopPumpFunction pump_ = nullptr;
    TessalyRunLoopEndNestedLoopsFunction endNestedLoops_ = nullptr;
};

} // namespace Adapter
