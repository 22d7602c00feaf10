#pragma once

#include "base/CheckedValue.h"
#include "base/PropertySerializer.h"
#include "base/String.h"

#include <functional>
#include <utility>

namespace UI {

/// The type names under which window properties keep their text form. Names are exact byte strings.
namespace PropertyType {
inline const String kString("String");
/// Declared for file lists, which have no text form: nothing is registered under it.
inline const String kFilePaths("FilePaths");
inline const String kInt("Int");
inline const String kUInt("UInt");
inline const String kCheckedUInt("Checked UInt");
inline const String kPoint("Point");
inline const String kCheckedPoint("Checked Point");
inline const String kSize("Size");
inline const String kRect("Rect");
/// The same text as `kString`, so both share one registration.
inline const String kText("String");
inline const String kKeyPath("KeyPath");
inline const String kFloat("Float");
inline const String kCheckedFloat("Checked Float");
inline const String kImage("Image");
inline const String kBool("Bool");
inline const String kFloatRange("Float Range");
inline const String kColor("Color");
inline const String kCommandID("CommandID");
inline const String kCheckedColor("Checked Color");
} // namespace PropertyType

/// The text an unset optional value is written as.
inline const String kInvalidPropertyText("invalid");

/// Writes an unset optional value as "invalid" and a set one exactly as the plain type would.
template <typename T>
std::function<String(const checked_value<T>&)> serializeChecked(std::function<String(const T&)> inner)
{
    return [inner = std::move(inner)](const checked_value<T>& value) -> String {
        return value.m_bValid ? inner(value.m_val) : kInvalidPropertyText;
    };
}

/// Reads an optional value. Reading never fails: "invalid" (exactly) and any text the plain reader
/// refuses both give an unset value.
template <typename T>
std::function<checked_value<checked_value<T>>(const String&)> deserializeChecked(
    std::function<checked_value<T>(const String&)> inner)
{
    return [inner = std::move(inner)](const String& text) -> checked_value<checked_value<T>> {
        if (text == kInvalidPropertyText)
            return checked_value<checked_value<T>>(checked_value<T>(), true);
        return checked_value<checked_value<T>>(inner(text), true);
    };
}

/// Registers the converters of every standard property type with a new canvas's registry, before its
/// style sheet is read. Names already taken keep their converters. UI thread.
void registerStandardPropertyTypes(Util::PropertySerializer& serializer);

} // namespace UI
