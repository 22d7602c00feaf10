#pragma once

// Internal to the base layer: include this only from .cpp files (it brings in the JSON library).

#include "base/String.h"

#include <json/value.h>

#include <string>

namespace Util::DictionaryJSONFormat {

constexpr const char* kTypeMember = "Type";
constexpr const char* kValueMember = "Value";

constexpr const char* kUInt = "UInt";
constexpr const char* kInt = "Int";
constexpr const char* kFloat = "Float";
constexpr const char* kBool = "Bool";
constexpr const char* kString = "String";
constexpr const char* kBase64 = "Base64";
constexpr const char* kDictionary = "Dictionary";

/// Sets target[name] to {"Type": type, "Value": content} and returns the "Value" member.
inline Json::Value& SetTyped(Json::Value& target, const String& name, const char* type, Json::Value content)
{
    Json::Value& member = target[name.c_str()];
    member = Json::Value(Json::objectValue);
    member[kTypeMember] = type;
    Json::Value& value = member[kValueMember];
    value.swap(content);
    return value;
}

/// True for an object that carries both a "Type" and a "Value".
inline bool IsTypedEntry(const Json::Value& entry)
{
    return entry.isObject() && entry.isMember(kTypeMember) && entry.isMember(kValueMember);
}

/// Text of a JSON string for a `String`: up to the first zero byte, as a `String` keeps it.
inline String TextOf(const Json::Value& value) { return String(value.asString().c_str()); }

/// A float widened to double: the stored form carries 17 significant digits of the double.
inline Json::Value FloatContent(float value) { return Json::Value(static_cast<double>(value)); }

} // namespace Util::DictionaryJSONFormat
