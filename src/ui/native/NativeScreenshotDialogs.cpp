/*
 * Answers the screenshot code's questions by passing them to the native save panel and message
 * box, with the given view as parent.
 */
#include "ui/native/NativeScreenshotDialogs.h"

#include "ui/native/Alerts.h"
#include "ui/native/FilePanels.h"

namespace UI::Native {

namespace {
constexpr unsigned kQuestionStyle = 2;
}

String NativeScreenshotDialogs::chooseSavePath(void* nativeView, const String& title, const String& folder,
    const String& fileName, const String& typeDescription, const String& typePattern)
{
    SavePanelOptions options;
    options.folder = folder;
    options.fileName = fileName;
    options.filterDescription = typeDescription;
    options.filter = typePattern;
    options.title = title;
    options.parent = nativeView;
    options.askBeforeReplacing = false;
    return runSavePanel(options);
}

bool NativeScreenshotDialogs::askYesNo(void* nativeView, const String& title, const String& message)
{
    // The qualified name is needed: inside this method a plain `askYesNo` would find the member
    // itself, not the free function.
    return UI::Native::askYesNo(nativeView, title, message, false, 0, kQuestionStyle);
}

} // namespace UI::Native
