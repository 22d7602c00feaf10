#pragma once

#include "base/String.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Geometry.h"
#include "ui/draw/PNGEncoder.h"

#include <cstdint>
#include <memory>

// Screenshots of the editor for its developer tools: a rectangle of a frame's back buffer as an opaque
// bitmap, saved as a PNG file the user picks or put on the clipboard, and the colour of one screen pixel
// for the palette editor's picker. Main thread only.
namespace UI {

class MemoryDrawContext;

namespace Native {
class DIBSection;
}

/// The logical rectangle `rect` of the context's back buffer, taken at `scale` (the frame's) and cut to
/// the buffer, as a new bitmap of that scale whose every pixel is opaque. Null without a context or for an
/// empty rectangle.
std::shared_ptr<DIBits> captureContextBitmap(const MemoryDrawContext* context, float scale, const Rect& rect);

/// Writes an opaque copy of the bitmap as a PNG file and returns a `PNGEncodeResult` (write failure for a
/// null or empty bitmap). The path's separators are normalised first.
int writeBitmapPNG(const std::shared_ptr<DIBits>& bitmap, const String& path, PNGProgressFunction progress,
    void* progressData, bool optimize);

/// 0xFFRRGGBB of the screen pixel at `screenPoint`; opaque black when no screen can be read.
std::uint32_t getScreenPixelColor(Point screenPoint);

/// What the screenshot flows need of the frame they shoot and of the window system around it: the
/// frame's context and scale, the capture rectangle the design aid set, repainting, the save panel, the
/// overwrite question and the clipboard. The frame's owner implements it.
class ScreenshotHost {
public:
    virtual ~ScreenshotHost() = default;

    /// The frame's context; null when it has none yet.
    virtual MemoryDrawContext* getDrawContext() = 0;
    virtual float getScaleFactor() const = 0;
    /// The rectangle set in design mode, else the whole frame, in the frame's logical units.
    virtual Rect getCaptureRect() = 0;
    virtual bool isRuntimeDesignDisabled() const = 0;
    virtual void setRuntimeDesignDisabled(bool disabled) = 0;
    /// Invalidates the whole frame without an immediate update, then paints it on screen.
    virtual void repaintWholeFrame() = 0;
    /// The platform's save panel over the frame's view, showing `folder` and `fileName` first and offering
    /// one file type; the chosen path, or empty when cancelled.
    virtual String chooseSavePath(const String& title, const String& folder, const String& fileName,
        const String& typeDescription, const String& typePattern)
        = 0;
    /// A yes-or-no question over the frame's view; true only for yes.
    virtual bool askYesNo(const String& title, const String& message) = 0;
    /// Replaces the system clipboard's contents by the image (straight alpha); `ImageClipboard::system`
    /// does this for a frame that has nothing else to do.
    virtual void putImageOnClipboard(const Native::DIBSection& image) = 0;
};

/// The preferences domain and keys that remember the last screenshot's place.
inline constexpr const char* kScreenshotPreferencesDomain = "com.halvorn";
inline constexpr const char* kLastScreenshotFolderKey = "LastScreenShotFolder";
inline constexpr const char* kLastScreenshotFilenameKey = "LastScreenShotFilename";

/// Asks for a file (".png" is added unless the name already ends so, in any letter case), confirms an
/// overwrite, remembers the place for next time and writes the capture rectangle as the last paint left
/// it. A cancelled panel, a refused overwrite or an empty capture end the flow quietly.
void saveScreenshot(ScreenshotHost& host);

/// Repaints the frame without the design overlay, captures the capture rectangle onto the clipboard and
/// repaints it as it was.
void copyScreenshot(ScreenshotHost& host);

} // namespace UI
