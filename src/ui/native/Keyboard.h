#pragma once

#include "base/CheckedValue.h"
#include "ui/core/HostWindow.h"
#include "ui/draw/Geometry.h"

#include <cstdint>

/// Keys in the editor's one numbering: Windows-style virtual keys (65 the A key, 112 F1, 37 Left), with
/// 4096 for the keypad's Enter, apart from Return (13). Key events carry the character that the key types
/// without modifiers; these tables turn one into the other. The modifier questions read the state of the
/// input event being handled. Main thread.
namespace UI::Keyboard {

constexpr unsigned kEnterKey = 4096;

// isControlDown, isShiftDown, isAltDown, isCommandDown, isPrimaryModifierDown and isCapsLockOn are in
// HostWindow.h; this layer answers them.
/// The state of Caps Lock independent of any event; unset without a window system.
checked_value<bool> queryCapsLock();

/// 0 for a key that has no character.
std::uint16_t virtualKeyToCharacter(unsigned virtualKey);
/// 0 for a character that no key of the table produces.
unsigned characterToVirtualKey(std::uint16_t character);

} // namespace UI::Keyboard

namespace UI::Native {

/// The work area of the monitor that overlaps `rect` most (the first listed wins ties; the primary
/// monitor when none overlaps). `rect` itself when there is no window system.
Rect getScreenRectContaining(const Rect& rect);
/// `rect` moved, and cut when larger, onto that work area.
Rect constrainRectToScreen(const Rect& rect);

} // namespace UI::Native
