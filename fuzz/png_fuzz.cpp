// PNG bytes decoded into a bitmap.

#include "ui/draw/PNGImage.h"

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT_MAX))
        return 0;
    (void)UI::decodePNG(int(size), data);
    return 0;
}
