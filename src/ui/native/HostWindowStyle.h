#pragma once

#include "ui/core/HostWindow.h"

namespace UI::Native {

/// How a host window is decorated. Eleven flags in a fixed order, which is also the order of the option
/// bytes that callers of `HostWindow::createPopup` pass. Plain value.
struct HostWindowStyle {
    bool borderless = false;
    bool panel = false;
    bool resizable = true;
    bool minimizable = true;
    bool zoomable = true;
    bool closable = true;
    bool reserved = false; ///< kept for the byte order; nothing reads it
    bool hideButtonBar = false;
    bool fullScreenPrimary = false;
    bool hud = false; ///< no look of its own here
    bool hideDisabledButtons = false;

    static HostWindowStyle fromOptions(const HostWindow::PopupOptions& options)
    {
        HostWindowStyle style;
        bool* fields[] = {&style.borderless, &style.panel, &style.resizable, &style.minimizable, &style.zoomable,
            &style.closable, &style.reserved, &style.hideButtonBar, &style.fullScreenPrimary, &style.hud,
            &style.hideDisabledButtons};
        for (std::size_t index = 0; index < options.size(); ++index)
            *fields[index] = options[index] != 0;
        return style;
    }
    friend bool operator==(const HostWindowStyle&, const HostWindowStyle&) = default;
};

} // namespace UI::Native
