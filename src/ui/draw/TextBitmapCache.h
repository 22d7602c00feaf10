#pragma once

#include "base/String.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace UI {

class DIBits;

/// Texts rendered once and blitted afterwards, for the windows (usually dialogs) the canvas marks as
/// caching: per window, per font and scale key, per text and colour, one bitmap with the text's coverage in
/// its alpha. Windows are known by identity only. One per canvas; main thread only.
class TextBitmapCache {
public:
    /// On: the window gets an empty entry unless it has one (which keeps its bitmaps). Off: the window's
    /// entry goes with all its bitmaps.
    void setWindowEnabled(const void* window, bool enabled);
    bool isWindowEnabled(const void* window) const { return windows_.count(window) != 0; }

    /// Empty when any level is missing.
    std::shared_ptr<DIBits> find(const void* window, std::uint32_t key, const String& text, std::uint32_t colour) const;
    /// Nothing for a null bitmap or a window that is not enabled; replaces an older bitmap.
    void store(const void* window, std::uint32_t key, const String& text, std::uint32_t colour,
        std::shared_ptr<DIBits> bitmap);

    /// The key of a font at a scale: its spec hash mixed with twice the scale.
    static std::uint32_t keyFor(std::uint32_t specHash, float scale);

private:
    struct TextKey {
        String text;
        std::uint32_t colour = 0;
        bool operator<(const TextKey& other) const;
    };
    using TextMap = std::map<TextKey, std::shared_ptr<DIBits>>;
    std::map<const void*, std::map<std::uint32_t, TextMap>> windows_;
};

} // namespace UI
