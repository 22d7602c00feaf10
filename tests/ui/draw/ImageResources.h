#pragma once

// Artwork served from a scratch resource folder for the length of a test, and PNG files made from a
// pixel function, so drawing code can be fed pictures whose every pixel is known.

#include "PNGTestFile.h"
#include "base/Resources.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ImageTestSupport {

/// An 8-bit RGBA PNG whose pixel (x, y) is the 0xAARRGGBB word `pixel(x, y)`.
inline std::string pngOf(
    std::uint32_t width, std::uint32_t height, const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& pixel)
{
    PNGTestFile::Image image{width, height, 8, 6, {}, {}, {}};
    for (std::uint32_t y = 0; y < height; ++y) {
        PNGTestFile::Bytes row;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, y);
            row.insert(row.end(),
                {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
                    static_cast<std::uint8_t>(c >> 24)});
        }
        image.rows.push_back(row);
    }
    const PNGTestFile::Bytes bytes = PNGTestFile::encode(image);
    return std::string(bytes.begin(), bytes.end());
}

/// Serves resources from a scratch folder.
class ImageResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = Util::Resources::Instance().GetOverrideFolder();
        folder = home.root() + "resources/";
        Util::Resources::Instance().SetOverrideFolder({String(folder.c_str()), true});
    }
    void TearDown() override { Util::Resources::Instance().SetOverrideFolder(previous); }
    void put(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(TestSupport::writeFile(folder + name, bytes));
    }

    TestSupport::TestHome home;
    std::string folder;
    Util::Resources::OverrideFolder previous;
};

} // namespace ImageTestSupport
