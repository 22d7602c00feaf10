#include "ui/draw/Image.h"

#include "ui/draw/PNGImage.h"

#include <charconv>
#include <cmath>
#include <string>

namespace UI {

std::shared_ptr<Image> Image::create(const String& name) { return std::make_shared<Image>(name); }

Image::Image(const String& imageName)
    : name(imageName)
{
    // Only the size is wanted here, and the header gives it; the picture is decoded once something draws it.
    int width = 0;
    int height = 0;
    if (embeddedImageSize(name, width, height))
        size = {width, height};
}

Image::Image(std::shared_ptr<DIBits> bitmap)
{
    if (!bitmap)
        return;
    size = {bitmap->width, bitmap->height};
    const float scale = bitmap->getScaleFactor();
    variants[scale] = std::move(bitmap);
}

String Image::variantName(const String& name, float scale)
{
    if (scale == 1.0f)
        return name;
    const std::string_view text = name.View();
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    // Shortest "%g"-style text, always with '.': resource names must not depend on the user's locale.
    char factor[32];
    const auto written = std::to_chars(factor, factor + sizeof factor, scale, std::chars_format::general, 6);
    std::string variant(text.substr(0, dot));
    variant += '@';
    variant.append(factor, written.ptr);
    variant += 'x';
    variant += text.substr(dot);
    return String(std::move(variant));
}

std::shared_ptr<DIBits> Image::getBitsForScale(float scale)
{
    // A NaN would never find its own entry and would add one per call.
    if (std::isnan(scale))
        return nullptr;
    if (const auto found = variants.find(scale); found != variants.end())
        return found->second;
    if (name.IsEmpty())
        return nullptr;
    const String variant = variantName(name, scale);
    std::shared_ptr<DIBits> bits = variant.IsEmpty() ? nullptr : loadEmbeddedImage(variant);
    if (bits) {
        if (tinted) {
            bits = bits->clone();
            bits->tint(tintColour, false);
        }
        bits->setScaleFactor(scale);
    }
    variants[scale] = bits;
    return bits;
}

void Image::setTintColor(std::uint32_t colour)
{
    if (!tinted) {
        for (auto& [scale, bits] : variants)
            if (bits)
                bits = bits->clone();
    }
    tintColour = colour;
    tinted = true;
    for (auto& [scale, bits] : variants)
        if (bits)
            bits->tint(colour, false);
}

} // namespace UI
