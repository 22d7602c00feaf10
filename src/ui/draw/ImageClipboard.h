#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class X11Clipboard;
}

namespace UI {

namespace Native {
class DIBSection;
}

/// The clipboard as the screenshot tools use it: a picture goes on it as a PNG file's bytes of type
/// "image/png". Over a display it is the X11 clipboard, served from the run loop for as long as we own it;
/// without one the picture stays in this process, where the headless window system and tests read it.
/// Main thread only.
class ImageClipboard {
public:
    static constexpr const char* kImageType = "image/png";

    /// The in-memory clipboard.
    ImageClipboard();
    /// The X11 clipboard when `x11` is given, else the in-memory one.
    explicit ImageClipboard(std::unique_ptr<Platform::X11Clipboard> x11);
    ~ImageClipboard();
    ImageClipboard(const ImageClipboard&) = delete;
    ImageClipboard& operator=(const ImageClipboard&) = delete;

    /// The process's clipboard: X11 when a display opens at first use (served by the shared run loop),
    /// else in memory.
    static ImageClipboard& system();

    /// Replaces the clipboard's contents by the picture (straight alpha; an opaque picture is written
    /// without an alpha channel). False when it could not be encoded or the clipboard was refused.
    bool putImage(const Native::DIBSection& image);
    /// The PNG bytes on the clipboard, ours or another program's.
    std::optional<std::vector<std::uint8_t>> getImagePNG();

    bool isSystemClipboard() const { return x11_ != nullptr; }

private:
    std::unique_ptr<Platform::X11Clipboard> x11_;
    std::optional<std::vector<std::uint8_t>> held_;
};

/// The picture as PNG bytes, alpha kept when some pixel is not opaque; empty on failure.
std::vector<std::uint8_t> encodeImagePNG(const Native::DIBSection& image);

} // namespace UI
