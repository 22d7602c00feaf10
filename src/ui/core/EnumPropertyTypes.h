#pragma once

#include "base/ArrayRef.h"
#include "base/PropertySerializer.h"
#include "base/String.h"
#include "controller/SliderScale.h"

namespace UI {

// Enumerations that widget properties hold and layout files name. Every one is numbered from 0 in the
// order of its names below, since its text converters index the name table by the value.

/// How a border is drawn. Bordered windows reach it as `Borders::BorderStyle`.
enum class BorderStyle { None, Outline, ShadowFromTop, ShadowFromTopLeft, RoundedRect, RoundedRectShadowBottomRight };
/// How a button reacts to the mouse. Buttons reach it as `Button::Mode`.
enum class ButtonMode { Default, Sticky, EmitOnMousePress, ToggleOnMousePress, ToggleOnMouseRelease };
/// The justification of multi-line text.
enum class Justification { Left, Center, Right };
/// The horizontal alignment of single-line text.
enum class HAlignment { Left, Center, Right };
enum class Orientation { Horizontal, Vertical };
// How a slider maps its position to its value: `SliderScaleType`, declared beside the mappings themselves.
/// The canvas's default fonts, by role.
enum class DefaultFont {
    Normal,
    Small,
    Smaller,
    Tiny,
    Large,
    Larger,
    EvenLarger,
    Huge,
    SuperHuge,
    NormalItalic,
    NormalBold,
    LargerBold,
    NormalUnderline,
    Narrow,
    Unicode,
    UnicodeItalic,
    Monospace
};

/// The type name and value names of each enumeration above.
template <typename T> struct EnumPropertyType;

template <> struct EnumPropertyType<BorderStyle> {
    static inline const String typeName{"Border Style"};
    static constexpr const char* const names[] = {"None", "Outline", "Shadow From Top", "Shadow From Top Left",
        "Rounded Rect", "Rounded Rect Shadow Bottom Right"};
};

template <> struct EnumPropertyType<ButtonMode> {
    static inline const String typeName{"Button Mode"};
    static constexpr const char* const names[] = {
        "MODE_DEFAULT", "MODE_STICKY", "MODE_EMITONMOUSEPRESS", "MODE_TOGGLEONMOUSEPRESS", "MODE_TOGGLEONMOUSERELEASE"};
};

template <> struct EnumPropertyType<Justification> {
    static inline const String typeName{"MultiTextJustification"};
    static constexpr const char* const names[] = {"Left", "Center", "Right"};
};

template <> struct EnumPropertyType<HAlignment> {
    static inline const String typeName{"TextHAlignment"};
    static constexpr const char* const names[] = {"Left", "Center", "Right"};
};

template <> struct EnumPropertyType<Orientation> {
    static inline const String typeName{"Orientation"};
    static constexpr const char* const names[] = {"Horizontal", "Vertical"};
};

template <> struct EnumPropertyType<SliderScaleType> {
    static inline const String typeName{"Scale Type"};
    static constexpr const char* const names[] = {
        "Linear", "Log", "Ratio - Linear", "Ratio - Log", "Square Root", "Cube Root", "Quartic Root", "Mirrored Log"};
};

template <> struct EnumPropertyType<DefaultFont> {
    static inline const String typeName{"Font"};
    static constexpr const char* const names[] = {"DEFAULTFONT_NORMAL", "DEFAULTFONT_SMALL", "DEFAULTFONT_SMALLER",
        "DEFAULTFONT_TINY", "DEFAULTFONT_LARGE", "DEFAULTFONT_LARGER", "DEFAULTFONT_EVEN_LARGER", "DEFAULTFONT_HUGE",
        "DEFAULTFONT_SUPER_HUGE", "DEFAULTFONT_NORMAL_ITALIC", "DEFAULTFONT_NORMAL_BOLD", "DEFAULTFONT_LARGER_BOLD",
        "DEFAULTFONT_NORMAL_UNDERLINE", "DEFAULTFONT_NARROW", "DEFAULTFONT_UNICODE", "DEFAULTFONT_UNICODE_ITALIC",
        "DEFAULTFONT_MONOSPACE"};
};

/// The file explorer names its font under a type name of its own, with the same values.
inline const String kTextFontPropertyType("Text Font");

/// Registers an enumeration under `typeName` unless the registry already reads that type, as the first
/// widget of a kind does on each canvas. True when this call registered it. UI thread.
template <typename T>
bool ensureEnumPropertyType(
    Util::PropertySerializer& serializer, const String& typeName = EnumPropertyType<T>::typeName)
{
    if (serializer.IsRegistered(typeName))
        return false;
    return serializer.RegisterNamedEnumType<T>(typeName, array_ref<const char* const>(EnumPropertyType<T>::names));
}

} // namespace UI
