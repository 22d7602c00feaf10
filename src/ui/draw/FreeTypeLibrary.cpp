#include "ui/draw/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace UI {

FTLibraryWrapper::FTLibraryWrapper()
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        library = nullptr;
    library_ = library;
}

FTLibraryWrapper::~FTLibraryWrapper()
{
    if (library_)
        FT_Done_FreeType(library_);
}

Atomic::CriticalSection& freeTypeLock()
{
    // Never destroyed before the library holder: the holder is made after it and so goes first.
    static Atomic::CriticalSection lock(String("FreeType Critical Section"));
    return lock;
}

namespace {

struct LibraryHolder {
    FTLibraryWrapper wrapper;
    Atomic::LockOnAccessInstance<FTLibraryWrapper*> guarded{&wrapper, &freeTypeLock()};
};

LibraryHolder& libraryHolder()
{
    static LibraryHolder holder;
    return holder;
}

// Opened when the module loads, so that the first font does not pay for it and no two threads race to it.
[[maybe_unused]] const bool openedAtLoad = (libraryHolder(), true);

} // namespace

Atomic::LockOnAccessInstance<FTLibraryWrapper*>& freeTypeLibrary() { return libraryHolder().guarded; }

} // namespace UI
