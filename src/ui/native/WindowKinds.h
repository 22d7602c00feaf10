#pragma once

#include "platform/WindowSystem.h"
#include "ui/native/HostWindowStyle.h"

namespace UI::Native {

/// The native window a style asks for: borderless windows are popups outside the window manager's
/// control, panels are utility windows, everything else is titled.
inline Platform::NativeWindow::Kind windowKindFor(const HostWindowStyle& style)
{
    if (style.borderless)
        return Platform::NativeWindow::Kind::Popup;
    return style.panel ? Platform::NativeWindow::Kind::Panel : Platform::NativeWindow::Kind::Titled;
}

} // namespace UI::Native
