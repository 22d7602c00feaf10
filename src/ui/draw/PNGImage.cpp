#include "ui/draw/PNGImage.h"

#include "base/Resources.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace UI {

namespace {

// Artwork is at most a few thousand pixels on a side; a header claiming more is damaged or hostile, and
// refusing it keeps a forged file from making us reserve gigabytes before the data runs out.
constexpr png_uint_32 kMaxSidePixels = 16384;
constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

struct MemorySource {
    const std::uint8_t* data = nullptr;
    std::uint32_t lengthBytes = 0;
    std::uint32_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (count > source->lengthBytes - source->offset)
        png_error(png, "pngReadFunction: Too many bytes requested");
    std::memcpy(out, source->data + source->offset, count);
    source->offset += static_cast<std::uint32_t>(count);
}

void ignoreWarning(png_structp, png_const_charp) { }

// Damaged artwork is expected input, not a fault of ours: the caller sees null and nothing is printed.
void abortRead(png_structp png, png_const_charp) { png_longjmp(png, 1); }

/// Owns the library's read structures for one decode, so every way out releases them.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

std::uint32_t packRGB(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return a << 24 | r << 16 | g << 8 | b;
}

/// Everything that may be skipped by the library's long jump lives in the caller; this function only
/// reads, so no destructor is ever jumped over.
bool readImage(ReadStructs& structs, MemorySource& source, std::vector<png_bytep>& rows,
    std::vector<std::uint8_t>& storage, png_uint_32& width, png_uint_32& height, int& colourType)
{
    png_structp png = structs.png;
    png_infop info = structs.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &source, readFromMemory);
    png_set_user_limits(png, kMaxSidePixels, kMaxSidePixels);
    png_read_info(png, info);

    int bitDepth = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (static_cast<std::uint64_t>(width) * height > kMaxPixels)
        return false;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Without this the conversion below would meet 16-bit samples it has no rule for.
    if (bitDepth == 16)
        png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    colourType = png_get_color_type(png, info);
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    storage.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = storage.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

} // namespace

std::shared_ptr<DIBits> decodePNG(int lengthBytes, const void* data)
{
    if (data == nullptr || lengthBytes <= 0)
        return nullptr;
    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, abortRead, ignoreWarning);
    if (structs.png == nullptr)
        return nullptr;
    structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr)
        return nullptr;

    MemorySource source{static_cast<const std::uint8_t*>(data), static_cast<std::uint32_t>(lengthBytes), 0};
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> storage;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colourType = 0;
    if (!readImage(structs, source, rows, storage, width, height, colourType))
        return nullptr;

    auto bits = DIBits::create({static_cast<int>(width), static_cast<int>(height)}, {});
    if (!bits || bits->pixels == nullptr)
        return nullptr;
    bool hasAlpha = false;
    for (png_uint_32 y = 0; y < height; ++y) {
        const std::uint8_t* in = rows[y];
        std::uint32_t* out = bits->row(static_cast<int>(y));
        switch (colourType) {
        case PNG_COLOR_TYPE_RGB:
            for (png_uint_32 x = 0; x < width; ++x, in += 3)
                out[x] = packRGB(in[0], in[1], in[2], 0xFF);
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            for (png_uint_32 x = 0; x < width; ++x, in += 4) {
                out[x] = packRGB(in[0], in[1], in[2], in[3]);
                hasAlpha |= in[3] != 0xFF;
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            for (png_uint_32 x = 0; x < width; ++x, in += 2) {
                out[x] = static_cast<std::uint32_t>(in[1]) << 24 | in[0] * 0x010101u;
                hasAlpha |= in[1] != 0xFF;
            }
            break;
        default: // grey
            for (png_uint_32 x = 0; x < width; ++x, ++in)
                out[x] = 0xFF000000u | in[0] * 0x010101u;
            break;
        }
    }
    bits->hasAlpha = hasAlpha;
    return bits;
}

namespace {

// Lives until the program unloads; entries of freed bitmaps are dropped when asked for again.
std::map<String, std::weak_ptr<DIBits>>& embeddedImageCache()
{
    static std::map<String, std::weak_ptr<DIBits>> cache;
    return cache;
}

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

} // namespace

std::shared_ptr<DIBits> loadEmbeddedImage(const String& name)
{
    auto& cache = embeddedImageCache();
    auto found = cache.find(name);
    if (found != cache.end()) {
        if (auto alive = found->second.lock())
            return alive;
        cache.erase(found);
    }
    const std::uint8_t* data = nullptr;
    std::uint32_t sizeBytes = 0;
    Util::Resources::Instance().Lookup(name, data, sizeBytes);
    if (data == nullptr || sizeBytes == 0 || sizeBytes > static_cast<std::uint32_t>(INT32_MAX))
        return nullptr;
    auto bits = decodePNG(static_cast<int>(sizeBytes), data);
    cache[name] = bits;
    return bits;
}

bool embeddedImageSize(const String& name, int& width, int& height)
{
    if (auto found = embeddedImageCache().find(name); found != embeddedImageCache().end()) {
        if (auto alive = found->second.lock()) {
            width = alive->width;
            height = alive->height;
            return true;
        }
    }
    const std::uint8_t* data = nullptr;
    std::uint32_t sizeBytes = 0;
    Util::Resources::Instance().Lookup(name, data, sizeBytes);
    // The signature, then the header chunk, which must come first: its length, its type, the two sides.
    constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::uint32_t kHeaderEnd = 24;
    if (data == nullptr || sizeBytes < kHeaderEnd || std::memcmp(data, kSignature, sizeof kSignature) != 0
        || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    const std::uint32_t sideX = bigEndian32(data + 16);
    const std::uint32_t sideY = bigEndian32(data + 20);
    if (sideX == 0 || sideY == 0 || sideX > kMaxSidePixels || sideY > kMaxSidePixels
        || static_cast<std::uint64_t>(sideX) * sideY > kMaxPixels)
        return false;
    width = static_cast<int>(sideX);
    height = static_cast<int>(sideY);
    return true;
}

} // namespace UI
