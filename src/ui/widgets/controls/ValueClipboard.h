#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <cstdint>
#include <functional>

namespace UI {

/// How the value controls carry a number on the clipboard: the float's own four bytes under the control's
/// type, so that pasting into the same kind of control gives back exactly the value copied, and the number
/// as text beside them for every other program. Main thread only.
class ValueClipboard {
public:
    /// Decimals of the text that goes beside the bytes.
    static constexpr int kTextDecimals = 5;

    /// The value as the text beside its bytes.
    static String text(float value);
    /// Puts the value's bytes under `typeId`, with `text` as the clipboard's text.
    static void copy(std::uint32_t typeId, float value, const String& text);
    /// What a paste gives. While the clipboard holds data of `typeId`, its first four bytes, or nothing when
    /// the data is shorter or longer than `maxBytes`; otherwise the clipboard's text through `parseText`.
    /// NaN is never a value: it passes every clamp on its way to the sound.
    static checked_value<float> paste(
        std::uint32_t typeId, unsigned maxBytes, const std::function<checked_value<float>(const String&)>& parseText);
};

} // namespace UI
