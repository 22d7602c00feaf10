#pragma once

#include "base/String.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/Geometry.h"

#include <memory>

// Screenshots of a frame for the developer tools, started from the design aid: what the frame's back
// buffer shows, saved as a PNG file or put on the clipboard. Main thread only.
namespace UI {

class Frame;
class ImageClipboard;

/// The platform's modal questions that saving asks, over the frame's view. The window system layer
/// supplies them (a headless one answers from a script).
class ScreenshotDialogs {
public:
    virtual ~ScreenshotDialogs() = default;
    /// The save panel showing `folder` and `fileName` first, offering one file type; the chosen path, or
    /// empty when cancelled.
    virtual String chooseSavePath(void* nativeView, const String& title, const String& folder, const String& fileName,
        const String& typeDescription, const String& typePattern)
        = 0;
    /// True only for yes.
    virtual bool askYesNo(void* nativeView, const String& title, const String& message) = 0;
};

/// The frame-coordinate rectangle of the frame's back buffer at the frame's scale, cut to the buffer and
/// opaque; null when the frame has no software draw context or the rectangle is empty.
std::shared_ptr<DIBits> captureFrameBitmap(Frame& frame, const Rect& rect);

/// Asks where to save and writes the design aid's capture rectangle as the last paint left it.
void saveFrameScreenshot(Frame& frame, ScreenshotDialogs& dialogs);

/// Repaints without the design overlay, puts the capture rectangle on the clipboard and repaints.
void copyFrameScreenshot(Frame& frame, ImageClipboard& clipboard);
void copyFrameScreenshot(Frame& frame);

} // namespace UI
