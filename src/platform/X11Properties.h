#pragma once

// For the platform's X11 sources only: never include it from a header that others see.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {

// Reading window properties, which every part of the X11 back end does: its windows' states and frame
// extents, the window manager's answers, and the data of clipboard and drag transfers. Main thread, with
// the caller's error trap around reads of windows that may have gone.

/// The items of a format-32 property of `type`, at most `maxItems` of them: longs, as Xlib hands them
/// over, whatever their width on the wire. Empty when the window has no such property.
std::vector<unsigned long> readX11Longs(Display* display, Window window, Atom property, Atom type, long maxItems);

/// The atoms of a property of type ATOM, at most `maxItems` of them.
std::vector<Atom> readX11Atoms(Display* display, Window window, Atom property, long maxItems);

/// Reads and deletes a transfer's answer: the bytes of a format-8 property of any type but `refusedType`.
/// Unset when the read fails, when the property is missing or has another format, or when it is of
/// `refusedType` (a transfer announced in pieces, which we do not take).
std::optional<std::vector<std::uint8_t>> takeX11Bytes(
    Display* display, Window window, Atom property, Atom refusedType = None);

} // namespace Platform
