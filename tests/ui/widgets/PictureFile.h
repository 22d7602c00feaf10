#pragma once

// Saves what a test drew, for a person to look at: into $TESSALY_SAMPLE_FOLDER when it is set, else into
// the test's temporary folder.

#include "ui/draw/Bitmap.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/PNGEncoder.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace WidgetTest {

inline void savePicture(const UI::DIBits& bits, const std::string& name)
{
    UI::Bmp::Bitmap planes(static_cast<unsigned>(bits.width), static_cast<unsigned>(bits.height));
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x) {
            const std::uint32_t p = bits.row(y)[x];
            planes.redRows[y][x] = static_cast<float>((p >> 16) & 0xFF);
            planes.greenRows[y][x] = static_cast<float>((p >> 8) & 0xFF);
            planes.blueRows[y][x] = static_cast<float>(p & 0xFF);
        }
    const char* keep = std::getenv("TESSALY_SAMPLE_FOLDER");
    const std::string folder = keep ? std::string(keep) + "/" : ::testing::TempDir();
    const std::string path = folder + name + ".png";
    EXPECT_EQ(UI::encodePNG(String(path.c_str()), planes, false, false, nullptr, nullptr, {}), UI::kPNGWritten) << path;
}

} // namespace WidgetTest
