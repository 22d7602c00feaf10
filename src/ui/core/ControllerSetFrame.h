#pragma once

#include "controller/ControllerSet.h"
#include "ui/core/Frame.h"

namespace UI {

/// A frame that also hands out controller parameters, so that the controls inside it can ask their frame
/// for the parameter they bind to. The editor's main frame derives from it and answers the look-ups; every
/// frame operation behaves as in `Frame`. Main thread.
class ControllerSetFrame : public Frame, public Controller::ControllerSet {
public:
    ControllerSetFrame(Canvas* canvas, void* nativeView, DrawContext* drawContext, Point viewOffset, const String& name,
        const Rect& frameRect)
        : Frame(canvas, nativeView, drawContext, viewOffset, name, frameRect)
    {
    }
};

} // namespace UI
