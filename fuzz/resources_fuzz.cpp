// Resource archives: loaded from a program folder, then every name in the index looked up.

#include "FuzzInput.h"
#include "base/Resources.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool madeFolder = [] {
        std::filesystem::create_directories(FuzzInput::Folder() + "/Resources");
        return true;
    }();
    (void)madeFolder;
    FuzzInput::WriteFile("Resources/resources.resembed", data, size);
    Util::Resources resources;
    if (!resources.SetBaseLocation(String((FuzzInput::Folder() + "/").c_str())))
        return 0;
    unsigned sum = 0;
    for (const String& name : resources.GetNames()) {
        const uint8_t* bytes = nullptr;
        uint32_t length = 0;
        resources.Lookup(name, bytes, length);
        // Touch the first and last byte so that a bad offset shows.
        if (length > 0)
            sum += bytes[0] + bytes[length - 1];
    }
    return sum == 0xFFFFFFFFu ? 1 : 0;
}
