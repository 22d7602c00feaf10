#pragma once

#include "ui/core/FrameScreenshot.h"

namespace UI::Native {

/// The questions that saving a screenshot asks, as this layer's save panel and message boxes. The
/// screenshot code asks about replacing a file itself, so the panel does not. Main thread.
class NativeScreenshotDialogs final : public ScreenshotDialogs {
public:
    String chooseSavePath(void* nativeView, const String& title, const String& folder, const String& fileName,
        const String& typeDescription, const String& typePattern) override;
    bool askYesNo(void* nativeView, const String& title, const String& message) override;
};

} // namespace UI::Native
