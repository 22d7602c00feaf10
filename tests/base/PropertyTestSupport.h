/*
 * Registers pairs of conversion functions on a serializer, one from a std::any to text and one
 * back. A failed conversion is reported through the result: the writing side returns a default
 * checked_value when the any holds another type, and the parsing side returns an empty any when
 * the text is not valid.
 */
#pragma once

#include "base/PropertySerializer.h"
#include "base/String.h"

#include <any>

namespace TestSupport {

/// Converters for a few plain types, standing in for the editor's own: "Int", "Float", "String" and
/// "Hex" (an unsigned written in hexadecimal).
inline void registerPlainConverters(Util::PropertySerializer& serializer)
{
    serializer.RegisterType(
        "Int",
        [](const std::any& value) -> checked_value<String> {
            // The pointer form of any_cast gives null on a type mismatch instead of throwing. It
            // matches the exact type: an any holding 5u is not an int, so it ends in the failure
            // result.
            const int* held = std::any_cast<int>(&value);
            return held ? checked_value<String>(String::Number(*held), true) : checked_value<String>();
        },
        [](const String& text) -> std::any {
            const checked_value<int> parsed = text.ToInt();
            return parsed.m_bValid ? std::any(parsed.m_val) : std::any();
        });
    serializer.RegisterType(
        "Float",
        [](const std::any& value) -> checked_value<String> {
            const float* held = std::any_cast<float>(&value);
            return held ? checked_value<String>(String::Number(*held), true) : checked_value<String>();
        },
        [](const String& text) -> std::any {
            const checked_value<float> parsed = text.ToFloat();
            return parsed.m_bValid ? std::any(parsed.m_val) : std::any();
        });
    serializer.RegisterType(
        "String",
        [](const std::any& value) -> checked_value<String> {
            const String* held = std::any_cast<String>(&value);
            return held ? checked_value<String>(*held, true) : checked_value<String>();
        },
        [](const String& text) -> std::any { return std::any(text); });
    serializer.RegisterType(
        "Hex",
        [](const std::any& value) -> checked_value<String> {
            const unsigned* held = std::any_cast<unsigned>(&value);
            return held ? checked_value<String>(String::Number(*held, 16u), true) : checked_value<String>();
        },
        [](const String& text) -> std::any {
            // Both directions must use base 16: 16u is written as "10", and reading that back in
            // base 10 would give 10.
            const checked_value<unsigned> parsed = text.ToUInt(16);
            return parsed.m_bValid ? std::any(parsed.m_val) : std::any();
        });
}

} // namespace TestSupport
