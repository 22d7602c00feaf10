// Saved text-width caches: read from a folder when the cache is made, written back when it goes.

#include "FuzzInput.h"
#include "ui/draw/StringWidthCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::WriteFile("stringCache.dat", data, size);
    UI::StringWidthCache cache(nullptr, String((FuzzInput::Folder() + "/").c_str()));
    UI::FontSpec spec;
    spec.family = String("Sans");
    (void)cache.getWidth(String("A"), spec, 1.0f);
    return cache.entryCount() == size_t(-1) ? 1 : 0;
}
