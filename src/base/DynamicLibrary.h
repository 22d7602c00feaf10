#pragma once

#include "base/String.h"

namespace Util {

/// A shared library loaded on request, with its symbols looked up by name. Unloaded on destruction. One thread
/// at a time.
class DynamicLibrary {
public:
    explicit DynamicLibrary(const String& path)
        : path_(path)
    {
    }
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool IsLoaded() const noexcept { return handle_ != nullptr; }
    /// True at once when loaded; false for an empty path or a library that cannot be loaded.
    bool Load();
    /// Null when not loaded or not found.
    void* GetSymbol(const String& name) const;
    void Unload();
    const String& GetPath() const noexcept { return path_; }

private:
    String path_;
    void* handle_ = nullptr;
};

} // namespace Util
