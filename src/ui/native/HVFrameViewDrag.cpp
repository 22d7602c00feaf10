// The frame view as a drop target: drags go to the frame's windows first, and files that none of them
// takes go to the host window's file signals.

#include "platform/WindowSystem.h"
#include "ui/core/Frame.h"
#include "ui/native/DragAndDrop.h"
#include "ui/native/HVFrameView.h"
#include "ui/native/HostWindowBase.h"

namespace UI::Native {

using Platform::WindowEvent;

void HVFrameView::dragEvent(const WindowEvent& event)
{
    HeldFrame held = getFrame();
    Frame* frame = held.frame;
    HostWindowBase* host = delegate_ ? delegate_->getHostWindow() : nullptr;
    const Point point = canvasPointForMouseEvent(event);
    // The view may go from inside a handler; the window it answers through goes with it.
    const std::shared_ptr<HVFrameView> keep = shared_from_this();

    switch (event.type) {
    case WindowEvent::Type::DragEnter:
    case WindowEvent::Type::DragMotion: {
        const DragInfo drag = dragInfoFor(*window_, event);
        std::uint32_t operation = 0;
        const bool taken = frame
            && (event.type == WindowEvent::Type::DragEnter ? frame->dragEnter(point, drag, operation)
                                                           : frame->dragOver(point, drag, operation));
        if (!taken) {
            const bool files = drag.offeredTypes.count(String(kFileListType)) != 0;
            operation = files && (drag.allowedOperations & DragInfo::Copy) ? std::uint32_t(DragInfo::Copy) : 0u;
            if (host)
                host->filesDraggedOver.emit(point);
        }
        // The answer is one operation the source allows.
        operation &= drag.allowedOperations;
        for (std::uint32_t bit : {DragInfo::Copy, DragInfo::Move, DragInfo::Link})
            if (operation & bit) {
                operation = bit;
                break;
            }
        if (window_)
            window_->answerDrag(platformDragOperations(operation));
        break;
    }
    case WindowEvent::Type::DragLeave: {
        const bool hadTarget = frame && frame->dragLeave();
        if (!hadTarget && host)
            host->fileDragLeft.emit();
        break;
    }
    case WindowEvent::Type::Drop: {
        const DragInfo drag = dragInfoFor(*window_, event);
        std::uint32_t performed = 0;
        if (frame && frame->drop(point, drag)) {
            performed = DragInfo::Copy;
        } else if ((drag.allowedOperations & DragInfo::Copy) && drag.offeredTypes.count(String(kFileListType))) {
            std::vector<String> paths;
            if (window_)
                if (auto list = window_->getDropData(kFileListType))
                    paths = pathsFromUriList(std::string(list->begin(), list->end()));
            // A frame under a modal block takes no files, as it takes no clicks.
            if (!paths.empty() && host && frame && frame->isInputEnabled()) {
                host->filesDropped.emit(paths);
                performed = DragInfo::Copy;
            }
        }
        if (window_)
            window_->answerDrag(platformDragOperations(performed));
        break;
    }
    default:
        break;
    }
}

} // namespace UI::Native
