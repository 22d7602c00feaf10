#include "base/JSONDictionaryWriter.h"

#include "base/Base64.h"
#include "base/DictionaryJSONFormat.h"
#include "base/JSONText.h"

#include <vector>

namespace Util {

namespace Format = DictionaryJSONFormat;

struct JSONDictionaryWriter::Impl {
    struct OpenDictionary {
        String name;
        Json::Value* members = nullptr;
    };

    Json::Value root; // null until the first write
    // Pointers into `root` stay valid: members are only ever added or replaced, and a replaced
    // member is never one that is still open, because writes go to the innermost open dictionary.
    std::vector<OpenDictionary> open;

    Impl() { open.push_back({String(), &root}); }

    Json::Value& Target() { return open.empty() ? root : *open.back().members; }

    void Write(const String& name, const char* type, Json::Value content)
    {
        Format::SetTyped(Target(), name, type, std::move(content));
    }
};

JSONDictionaryWriter::JSONDictionaryWriter()
    : m_impl(std::make_unique<Impl>())
{
}
JSONDictionaryWriter::~JSONDictionaryWriter() = default;

void JSONDictionaryWriter::WriteBool(const String& name, bool value)
{
    m_impl->Write(name, Format::kBool, Json::Value(value));
}

void JSONDictionaryWriter::WriteFloat(const String& name, float value)
{
    m_impl->Write(name, Format::kFloat, Format::FloatContent(value));
}

void JSONDictionaryWriter::WriteUInt(const String& name, uint32_t value)
{
    m_impl->Write(name, Format::kUInt, Json::Value(static_cast<Json::UInt>(value)));
}

void JSONDictionaryWriter::WriteInt(const String& name, int32_t value)
{
    m_impl->Write(name, Format::kInt, Json::Value(static_cast<Json::Int>(value)));
}

void JSONDictionaryWriter::WriteString(const String& name, const String& value)
{
    m_impl->Write(name, Format::kString, Json::Value(value.c_str()));
}

void JSONDictionaryWriter::WriteBase64(const String& name, array_ref<uint8_t> bytes)
{
    const String text = bytes.empty() ? String("") : Base64::Encode(bytes.data(), static_cast<unsigned>(bytes.size()));
    m_impl->Write(name, Format::kBase64, Json::Value(text.c_str()));
}

void JSONDictionaryWriter::BeginDictionary(const String& name)
{
    Json::Value& members
        = Format::SetTyped(m_impl->Target(), name, Format::kDictionary, Json::Value(Json::objectValue));
    m_impl->open.push_back({name, &members});
}

void JSONDictionaryWriter::EndDictionary(const String& name)
{
    // A mismatched name is a caller's slip; closing the innermost dictionary keeps the document's shape.
    if (!m_impl->open.empty())
        m_impl->open.pop_back();
}

std::string JSONDictionaryWriter::Finish() { return JSONText::FormatStyled(m_impl->root); }

} // namespace Util
