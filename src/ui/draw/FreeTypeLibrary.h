#pragma once

#include "ui/draw/LockOnAccessInstance.h"

// The font library's own types stay out of headers; its handles are pointers to these.
struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace UI {

/// Owns the process's one font-library handle and closes it when the module unloads. A handle that failed
/// to open is null; every face opened through it then fails.
class FTLibraryWrapper {
public:
    FTLibraryWrapper();
    virtual ~FTLibraryWrapper();
    FTLibraryWrapper(const FTLibraryWrapper&) = delete;
    FTLibraryWrapper& operator=(const FTLibraryWrapper&) = delete;

    FT_LibraryRec_* handle() const { return library_; }

private:
    FT_LibraryRec_* library_ = nullptr;
};

/// The lock over the font library and every open face ("FreeType Critical Section"). Recursive, so code
/// holding one face may reach into another.
Atomic::CriticalSection& freeTypeLock();

/// The library, guarded by `freeTypeLock`. Both exist from module load to unload.
Atomic::LockOnAccessInstance<FTLibraryWrapper*>& freeTypeLibrary();

} // namespace UI
