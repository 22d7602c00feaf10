/*
 * Looks rendered texts up through three nested maps, by window, then font key, then text and
 * colour. Storing creates the two inner levels on demand but never the window's, so a window has
 * to be enabled first.
 */
#include "ui/draw/TextBitmapCache.h"

#include "ui/draw/DIBits.h"

#include <cstring>

namespace UI {

bool TextBitmapCache::TextKey::operator<(const TextKey& other) const
{
    // Text decides first and colour breaks ties, so one text in two colours makes two entries.
    const int order = std::strcmp(text.c_str(), other.text.c_str());
    if (order != 0)
        return order < 0;
    return colour < other.colour;
}

void TextBitmapCache::setWindowEnabled(const void* window, bool enabled)
{
    if (enabled)
        windows_.try_emplace(window);
    else
        windows_.erase(window);
}

std::shared_ptr<DIBits> TextBitmapCache::find(
    const void* window, std::uint32_t key, const String& text, std::uint32_t colour) const
{
    const auto byWindow = windows_.find(window);
    if (byWindow == windows_.end())
        return {};
    const auto byKey = byWindow->second.find(key);
    if (byKey == byWindow->second.end())
        return {};
    const auto byText = byKey->second.find(TextKey{text, colour});
    return byText == byKey->second.end() ? std::shared_ptr<DIBits>() : byText->second;
}

void TextBitmapCache::store(
    const void* window, std::uint32_t key, const String& text, std::uint32_t colour, std::shared_ptr<DIBits> bitmap)
{
    if (!bitmap)
        return;
    const auto byWindow = windows_.find(window);
    if (byWindow == windows_.end())
        return;
    byWindow->second[key][TextKey{text, colour}] = std::move(bitmap);
}

std::uint32_t TextBitmapCache::keyFor(std::uint32_t specHash, float scale)
{
    // Twice the scale is cut to a whole number, so keys change in half steps: 1.5 gives 3, while
    // 1.25 gives 2 just as 1.0 does.
    return specHash ^ static_cast<std::uint32_t>(static_cast<int>(2.0f * scale));
}

} // namespace UI
