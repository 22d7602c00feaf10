#include "ui/draw/PNGEncoder.h"

#include "base/File.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace UI {

namespace {

constexpr int kAllFilters = PNG_ALL_FILTERS; // 248
constexpr std::uint64_t kUnreadableSizeBytes = 1000000000;
constexpr std::size_t kMaxPaletteEntries = 256;
constexpr float kOptimiserSteps = 37.0f;

int filterFlags(std::int32_t filter)
{
    if (filter >= 0 && filter <= 4)
        return PNG_FILTER_NONE << filter;
    if (filter == 5)
        return kAllFilters;
    return filter;
}

// A value on the 0-255 scale (or 0-65535 for 16 bits) to the nearest integer; NaN reads as 0.
unsigned toSample(float value, float maxValue)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= maxValue)
        return static_cast<unsigned>(maxValue);
    return static_cast<unsigned>(std::lround(value));
}

using Colour = std::array<std::uint8_t, 3>;

/// The image as the library will be given it, built before any library call so that an error jump
/// leaves nothing behind but these vectors, which the caller owns.
struct EncodedImage {
    std::vector<std::uint8_t> samples;
    std::vector<png_bytep> rows;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    std::vector<png_color> palette;
    bool transparentKey = false;
};

Colour colourAt(const std::vector<std::uint8_t>& rgb, std::size_t pixel)
{
    return {rgb[pixel * 3], rgb[pixel * 3 + 1], rgb[pixel * 3 + 2]};
}

/// Indexes every pixel by its colour, trying the previous pixel's entry first since artwork is mostly
/// runs of one colour. Appends missing colours while `grow` holds; false when the palette would overflow.
bool indexPixels(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
    std::vector<Colour>& palette, std::vector<std::uint8_t>& indices)
{
    for (std::uint32_t y = 0; y < height; ++y) {
        std::size_t previous = 0;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(y) * width + x;
            const Colour colour = colourAt(rgb, pixel);
            std::size_t index = previous;
            if (index >= palette.size() || palette[index] != colour) {
                index = static_cast<std::size_t>(std::find(palette.begin(), palette.end(), colour) - palette.begin());
                if (index == palette.size()) {
                    if (palette.size() == kMaxPaletteEntries)
                        return false;
                    palette.push_back(colour);
                }
            }
            indices[pixel] = static_cast<std::uint8_t>(index);
            previous = index;
        }
    }
    return true;
}

/// Turns the RGB image into a palette image when it has at most 256 colours and all-or-nothing
/// transparency. Fully transparent pixels take one colour so they share one entry.
bool reduceToPalette(
    Bmp::Bitmap& bitmap, std::vector<std::uint8_t>& rgb, bool hasAlpha, bool sortPalette, EncodedImage& out)
{
    const std::uint32_t width = bitmap.width;
    const std::uint32_t height = bitmap.height;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (hasAlpha
        && std::any_of(bitmap.alpha.begin(), bitmap.alpha.end(), [](float a) { return a != 0.0f && a != 255.0f; }))
        return false;

    if (hasAlpha) {
        std::size_t first = 0;
        while (first < count && bitmap.alpha[first] == 0.0f)
            ++first;
        const bool allClear = first == count;
        const float fill[3] = {allClear ? 255.0f : bitmap.red[first], allClear ? 255.0f : bitmap.green[first],
            allClear ? 255.0f : bitmap.blue[first]};
        const Colour fillBytes = allClear ? Colour{255, 255, 255} : colourAt(rgb, first);
        for (std::size_t i = 0; i < count; ++i) {
            if (bitmap.alpha[i] != 0.0f)
                continue;
            bitmap.red[i] = fill[0];
            bitmap.green[i] = fill[1];
            bitmap.blue[i] = fill[2];
            std::copy(fillBytes.begin(), fillBytes.end(), rgb.begin() + static_cast<long>(i * 3));
        }
    }

    std::vector<Colour> palette;
    std::vector<std::uint8_t> indices(count);
    if (!indexPixels(rgb, width, height, palette, indices))
        return false;

    if (hasAlpha) {
        // The transparent entry needs a colour no opaque pixel uses; (r, 0, 0) with the smallest r.
        int keyRed = 0;
        while (keyRed < 256
            && std::find(palette.begin(), palette.end(), Colour{static_cast<std::uint8_t>(keyRed), 0, 0})
                != palette.end())
            ++keyRed;
        if (keyRed == 256 || palette.size() + 1 > kMaxPaletteEntries)
            return false;
        const Colour key{static_cast<std::uint8_t>(keyRed), 0, 0};
        palette.insert(palette.begin(), key);
        for (std::size_t i = 0; i < count; ++i) {
            if (bitmap.alpha[i] == 0.0f) {
                indices[i] = 0;
                std::copy(key.begin(), key.end(), rgb.begin() + static_cast<long>(i * 3));
            } else {
                ++indices[i];
            }
        }
    }

    if (sortPalette) {
        const auto brightness = [](const Colour& c) {
            return 0.299f * static_cast<float>(c[0]) + 0.587f * static_cast<float>(c[1])
                + 0.114f * static_cast<float>(c[2]);
        };
        std::stable_sort(palette.begin() + (hasAlpha ? 1 : 0), palette.end(),
            [&](const Colour& a, const Colour& b) { return brightness(a) < brightness(b); });
        // Every colour is already present, so this only renumbers.
        indexPixels(rgb, width, height, palette, indices);
    }

    const std::size_t n = palette.size();
    out.bitDepth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
    out.colourType = PNG_COLOR_TYPE_PALETTE;
    out.palette.clear();
    for (const Colour& c : palette)
        out.palette.push_back({c[0], c[1], c[2]});
    out.transparentKey = hasAlpha;
    out.samples = std::move(indices);
    return true;
}

void pointRows(EncodedImage& image, std::size_t rowBytes, std::uint32_t height)
{
    image.rows.resize(height);
    for (std::uint32_t y = 0; y < height; ++y)
        image.rows[y] = image.samples.data() + rowBytes * y;
}

void buildImage(Bmp::Bitmap& bitmap, bool sixteenBit, const PNGEncodeOptions& options, EncodedImage& image)
{
    const std::uint32_t width = bitmap.width;
    const std::uint32_t height = bitmap.height;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (sixteenBit) {
        image.samples.resize(count * 6);
        for (std::size_t i = 0; i < count; ++i) {
            const float planes[3] = {bitmap.red[i], bitmap.green[i], bitmap.blue[i]};
            for (int c = 0; c < 3; ++c) {
                const unsigned sample = toSample(planes[c] * 256.0f, 65535.0f);
                image.samples[i * 6 + c * 2] = static_cast<std::uint8_t>(sample >> 8);
                image.samples[i * 6 + c * 2 + 1] = static_cast<std::uint8_t>(sample);
            }
        }
        image.bitDepth = 16;
        image.colourType = PNG_COLOR_TYPE_RGB;
        pointRows(image, static_cast<std::size_t>(width) * 6, height);
        return;
    }

    std::vector<std::uint8_t> rgb(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        rgb[i * 3] = static_cast<std::uint8_t>(toSample(bitmap.red[i], 255.0f));
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(toSample(bitmap.green[i], 255.0f));
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(toSample(bitmap.blue[i], 255.0f));
    }
    const bool hasAlpha = bitmap.hasAlpha()
        && std::any_of(bitmap.alpha.begin(), bitmap.alpha.end(), [](float a) { return a != 255.0f; });

    if (options.reduceColors && reduceToPalette(bitmap, rgb, hasAlpha, options.sortPalette, image)) {
        pointRows(image, width, height);
        return;
    }
    image.bitDepth = 8;
    if (hasAlpha) {
        image.samples.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            std::copy_n(rgb.begin() + static_cast<long>(i * 3), 3, image.samples.begin() + static_cast<long>(i * 4));
            image.samples[i * 4 + 3] = static_cast<std::uint8_t>(toSample(bitmap.alpha[i], 255.0f));
        }
        image.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        pointRows(image, static_cast<std::size_t>(width) * 4, height);
    } else {
        image.samples = std::move(rgb);
        image.colourType = PNG_COLOR_TYPE_RGB;
        pointRows(image, static_cast<std::size_t>(width) * 3, height);
    }
}

void abortWrite(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) { }

/// Owns the library's write structures for one encoding, so every way out releases them.
struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

/// Only library calls happen here, and nothing with a destructor lives in this frame, so the error jump
/// back to the setjmp skips no clean-up.
bool writeImage(WriteStructs& structs, std::FILE* file, EncodedImage& image, std::uint32_t width, std::uint32_t height,
    const PNGEncodeOptions& options, int zlibStrategy)
{
    png_structp png = structs.png;
    png_infop info = structs.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, image.bitDepth, image.colourType, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
        if (image.transparentKey) {
            png_byte transparent = 0;
            png_set_tRNS(png, info, &transparent, 1, nullptr);
        }
    }
    png_set_rows(png, info, image.rows.data());
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filterFlags(options.filter));
    png_set_compression_strategy(png, zlibStrategy);
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    png_set_compression_mem_level(png, options.memLevel);
    png_write_png(png, info, PNG_TRANSFORM_PACKING, nullptr);
    return true;
}

/// One encoding into an open stream; true when the library finished it.
bool encodeToStream(std::FILE* file, Bmp::Bitmap& bitmap, bool sixteenBit, const PNGEncodeOptions& options)
{
    static constexpr int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE};
    const std::size_t count = static_cast<std::size_t>(bitmap.width) * bitmap.height;
    // Planes that do not cover the stated size would be read past their end.
    const bool consistent = bitmap.red.size() >= count && bitmap.green.size() >= count && bitmap.blue.size() >= count
        && (!bitmap.hasAlpha() || bitmap.alpha.size() >= count);
    if (!consistent || options.strategy < 0 || options.strategy > 2 || options.memLevel < 1 || options.memLevel > 9)
        return false;
    EncodedImage image;
    buildImage(bitmap, sixteenBit, options, image);
    WriteStructs structs;
    structs.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, abortWrite, ignoreWarning);
    if (structs.png != nullptr)
        structs.info = png_create_info_struct(structs.png);
    return structs.info != nullptr
        && writeImage(structs, file, image, bitmap.width, bitmap.height, options, kStrategies[options.strategy]);
}

/// One encoding into memory; false when the options, the bitmap or the library refuse.
bool encodeToMemory(
    Bmp::Bitmap& bitmap, bool sixteenBit, const PNGEncodeOptions& options, std::vector<std::uint8_t>& out)
{
    out.clear();
    char* buffer = nullptr;
    std::size_t sizeBytes = 0;
    std::FILE* stream = open_memstream(&buffer, &sizeBytes);
    if (stream == nullptr)
        return false;
    bool written = encodeToStream(stream, bitmap, sixteenBit, options);
    written = written && std::fflush(stream) == 0 && !std::ferror(stream);
    // The buffer and its size are final only once the stream is closed.
    written = std::fclose(stream) == 0 && written;
    if (written)
        out.assign(buffer, buffer + sizeBytes);
    std::free(buffer);
    return written;
}

/// Writes encoded bytes at `path`. A file (or nothing yet) there is replaced by a whole new file written beside
/// it, so a full disk or a crash keeps the earlier picture; anything else there (a device, a pipe) is written
/// into directly.
int writeEncoded(const String& path, const std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    const auto status = std::filesystem::status(path.ToStdString(), error);
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
        if (bytes.size() > UINT32_MAX)
            return kPNGWriteFailed;
        const Util::File::Result<> saved
            = Util::File::WriteReplacing(path, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        if (saved)
            return kPNGWritten;
        return saved.GetError().GetCode() == Util::File::Error::kCodeOpen ? kPNGCannotOpen : kPNGWriteFailed;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return kPNGCannotOpen;
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes reach the device only here: a full one shows up as a failed flush or close.
    written = written && std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    return written && closed ? kPNGWritten : kPNGWriteFailed;
}

int encodeOnce(const String& path, Bmp::Bitmap& bitmap, bool sixteenBit, const PNGEncodeOptions& options)
{
    std::vector<std::uint8_t> bytes;
    if (!encodeToMemory(bitmap, sixteenBit, options, bytes))
        return kPNGWriteFailed;
    return writeEncoded(path, bytes);
}

/// Encodes one trial in memory and measures it; a failed trial measures as unreadable, so it never wins.
std::uint64_t trialSize(Bmp::Bitmap& bitmap, bool sixteenBit, const PNGEncodeOptions& options)
{
    std::vector<std::uint8_t> bytes;
    return encodeToMemory(bitmap, sixteenBit, options, bytes) ? bytes.size() : kUnreadableSizeBytes;
}

int optimise(const String& path, Bmp::Bitmap& bitmap, bool sixteenBit, PNGProgressFunction progress, void* progressData,
    const PNGEncodeOptions& given)
{
    const auto report = [&](int step) {
        return progress == nullptr || progress(progressData, static_cast<float>(step) * 100.0f / kOptimiserSteps);
    };
    PNGEncodeOptions best = given;
    best.filter = 5;
    best.strategy = 0;
    std::uint64_t bestSize = kUnreadableSizeBytes;
    // A run stopped after some trial still leaves a picture: the best encoding found so far.
    const auto cancelled = [&]() -> int {
        if (bestSize != kUnreadableSizeBytes)
            (void)encodeOnce(path, bitmap, sixteenBit, best);
        return kPNGCancelled;
    };
    const auto keepIfSmaller = [&](const PNGEncodeOptions& trial) {
        const std::uint64_t size = trialSize(bitmap, sixteenBit, trial);
        if (size >= bestSize)
            return false;
        bestSize = size;
        best = trial;
        return true;
    };

    // Every single filter and all five, under each deflate strategy.
    std::array<std::uint64_t, 18> filterTrialSize{};
    for (int k = 0; k < 18; ++k) {
        if (!report(k))
            return cancelled();
        PNGEncodeOptions trial = given;
        trial.filter = k % 6;
        trial.strategy = k / 6;
        filterTrialSize[static_cast<std::size_t>(k)] = trialSize(bitmap, sixteenBit, trial);
        if (filterTrialSize[static_cast<std::size_t>(k)] < bestSize) {
            bestSize = filterTrialSize[static_cast<std::size_t>(k)];
            best.filter = trial.filter;
            best.strategy = trial.strategy;
        }
    }

    if (!report(18))
        return cancelled();
    PNGEncodeOptions plain = best;
    plain.reduceColors = false;
    if (!keepIfSmaller(plain))
        best.reduceColors = true;

    if (!report(19))
        return cancelled();
    if (best.filter >= 1 && best.filter <= 4) {
        int second = -1;
        std::uint64_t secondSize = kUnreadableSizeBytes;
        for (int f = 1; f <= 4; ++f) {
            const std::uint64_t size = filterTrialSize[static_cast<std::size_t>(best.strategy * 6 + f)];
            if (f != best.filter && size < secondSize) {
                secondSize = size;
                second = f;
            }
        }
        PNGEncodeOptions combined = best;
        combined.filter = filterFlags(best.filter) | (second < 0 ? kAllFilters : filterFlags(second));
        keepIfSmaller(combined);
    }

    PNGEncodeOptions sorted = best;
    sorted.sortPalette = !best.sortPalette;
    keepIfSmaller(sorted);

    static constexpr std::int32_t kMatchDistances[] = {4096, 5783, 8192, 11585, 16384, 23170, 32767};
    const std::int32_t distanceStrategy = best.strategy == 1 ? 0 : best.strategy;
    for (int k = 20; k <= 26; ++k) {
        if (!report(k))
            return cancelled();
        PNGEncodeOptions trial = best;
        trial.matchDistance = kMatchDistances[k - 20];
        trial.strategy = distanceStrategy;
        trial.memLevel = given.memLevel;
        trial.tuneGoodLength = given.tuneGoodLength;
        trial.tuneMaxLazy = given.tuneMaxLazy;
        trial.tuneNiceLength = given.tuneNiceLength;
        trial.tuneMaxChain = given.tuneMaxChain;
        keepIfSmaller(trial);
    }

    for (int k = 27; k <= 35; ++k) {
        if (!report(k))
            return cancelled();
        const std::int32_t level = k - 26;
        if (level == given.memLevel)
            continue;
        PNGEncodeOptions trial = best;
        trial.memLevel = level;
        keepIfSmaller(trial);
    }

    if (!report(35))
        return cancelled();
    PNGEncodeOptions tuned = best;
    tuned.tuneGoodLength = 1032;
    tuned.tuneMaxLazy = 458;
    tuned.tuneNiceLength = 458;
    tuned.tuneMaxChain = 8596;
    if (!keepIfSmaller(tuned)) {
        best.tuneGoodLength = best.tuneMaxLazy = best.tuneNiceLength = best.tuneMaxChain = -1;
    }

    if (!report(35))
        return cancelled();
    return encodeOnce(path, bitmap, sixteenBit, best);
}

} // namespace

int encodePNG(const String& path, Bmp::Bitmap& bitmap, bool sixteenBit, bool optimize, PNGProgressFunction progress,
    void* progressData, PNGEncodeOptions options)
{
    if (!optimize)
        return encodeOnce(path, bitmap, sixteenBit, options);
    // A file is made up front when none is there, so even a cancelled run leaves one, as callers expect; an
    // earlier picture stays whole until the chosen encoding replaces it.
    if (!Util::File::Exists(path)) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return kPNGCannotOpen;
        std::fclose(file);
    }
    return optimise(path, bitmap, sixteenBit, progress, progressData, options);
}

int encodePNGBytes(Bmp::Bitmap& bitmap, PNGEncodeOptions options, std::vector<std::uint8_t>& out)
{
    return encodeToMemory(bitmap, false, options, out) ? kPNGWritten : kPNGWriteFailed;
}

} // namespace UI
