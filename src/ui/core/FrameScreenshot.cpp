/*
 * Adapts a frame to the screenshot flows: they run the steps, and FrameShot answers their
 * questions from the frame. Saving supplies dialogs and no clipboard, copying a clipboard and no
 * dialogs, so the callbacks check for the one that is absent. The frame, dialogs and clipboard are
 * borrowed, and each host object lives on the stack for one call.
 */
#include "ui/core/FrameScreenshot.h"

#include "ui/core/Design.h"
#include "ui/core/Frame.h"
#include "ui/draw/ImageClipboard.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/draw/Screenshot.h"

namespace UI {

namespace {

/// The screenshot flows' view of one frame.
class FrameShot final : public ScreenshotHost {
public:
    FrameShot(Frame& frame, ScreenshotDialogs* dialogs, ImageClipboard* clipboard)
        : frame_(frame)
        , dialogs_(dialogs)
        , clipboard_(clipboard)
    {
    }

    // Null when the frame has no context or draws through another kind, because the pointer form
    // of dynamic_cast gives null for both.
    MemoryDrawContext* getDrawContext() override { return dynamic_cast<MemoryDrawContext*>(frame_.getDrawContext()); }
    float getScaleFactor() const override { return frame_.getScaleFactor(); }
    Rect getCaptureRect() override
    {
        if (const Design* design = frame_.getDesign())
            return design->getCaptureRect();
        return whole();
    }
    bool isRuntimeDesignDisabled() const override { return frame_.isRuntimeDesignDisabled(); }
    void setRuntimeDesignDisabled(bool disabled) override { frame_.setRuntimeDesignDisabled(disabled); }
    void repaintWholeFrame() override
    {
        frame_.invalidate(whole(), false);
        frame_.paint(true);
    }
    String chooseSavePath(const String& title, const String& folder, const String& fileName,
        const String& typeDescription, const String& typePattern) override
    {
        return dialogs_
            ? dialogs_->chooseSavePath(frame_.getNativeView(), title, folder, fileName, typeDescription, typePattern)
            : String();
    }
    bool askYesNo(const String& title, const String& message) override
    {
        // Without dialogs the answer is no, so a flow never takes silence for consent.
        return dialogs_ && dialogs_->askYesNo(frame_.getNativeView(), title, message);
    }
    void putImageOnClipboard(const Native::DIBSection& image) override
    {
        if (clipboard_)
            clipboard_->putImage(image);
    }

private:
    // The edges go in as left, right, top, bottom, and the far ones are inclusive: an 800 by 600
    // frame gives (0, 799, 0, 599).
    Rect whole() const { return Rect(0, frame_.getSize().width - 1, 0, frame_.getSize().height - 1); }

    Frame& frame_;
    ScreenshotDialogs* dialogs_;
    ImageClipboard* clipboard_;
};

} // namespace

std::shared_ptr<DIBits> captureFrameBitmap(Frame& frame, const Rect& rect)
{
    return captureContextBitmap(dynamic_cast<MemoryDrawContext*>(frame.getDrawContext()), frame.getScaleFactor(), rect);
}

void saveFrameScreenshot(Frame& frame, ScreenshotDialogs& dialogs)
{
    FrameShot shot(frame, &dialogs, nullptr);
    saveScreenshot(shot);
}

void copyFrameScreenshot(Frame& frame, ImageClipboard& clipboard)
{
    FrameShot shot(frame, nullptr, &clipboard);
    copyScreenshot(shot);
}

void copyFrameScreenshot(Frame& frame) { copyFrameScreenshot(frame, ImageClipboard::system()); }

} // namespace UI
