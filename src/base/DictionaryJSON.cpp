#include "base/DictionaryJSON.h"

#include "base/Base64.h"
#include "base/DictionaryIO.h"
#include "base/DictionaryJSONFormat.h"
#include "base/JSONText.h"

namespace Util {

namespace Format = DictionaryJSONFormat;

namespace {

String encodeBytes(const DictionaryBytes& bytes)
{
    return bytes.empty() ? String("") : Base64::Encode(bytes.data(), static_cast<unsigned>(bytes.size()));
}

void toJSON(const Dictionary& dictionary, Json::Value& object)
{
    object = Json::Value(Json::objectValue);
    for (const auto& [key, value] : dictionary) {
        switch (value.GetType()) {
        case DictionaryValue::Type::UInt:
            Format::SetTyped(object, key, Format::kUInt, Json::Value(static_cast<Json::UInt>(*value.AsUInt())));
            break;
        case DictionaryValue::Type::Int:
            Format::SetTyped(object, key, Format::kInt, Json::Value(static_cast<Json::Int>(*value.AsInt())));
            break;
        case DictionaryValue::Type::Float:
            Format::SetTyped(object, key, Format::kFloat, Format::FloatContent(*value.AsFloat()));
            break;
        case DictionaryValue::Type::Bool:
            Format::SetTyped(object, key, Format::kBool, Json::Value(*value.AsBool()));
            break;
        case DictionaryValue::Type::String:
            Format::SetTyped(object, key, Format::kString, Json::Value(value.AsString()->c_str()));
            break;
        case DictionaryValue::Type::Bytes:
            Format::SetTyped(object, key, Format::kBase64, Json::Value(encodeBytes(*value.AsBytes()).c_str()));
            break;
        case DictionaryValue::Type::Dictionary: {
            Json::Value& nested = Format::SetTyped(object, key, Format::kDictionary, Json::Value());
            toJSON(*value.AsDictionary(), nested);
            break;
        }
        }
    }
}

/// Strict conversion of one JSON object; false when the object, or any entry of it, is not of the
/// stored form. A nested dictionary that fails alone is kept as an empty one.
bool fromJSON(const Json::Value& object, Dictionary& dictionary)
{
    if (!object.isObject())
        return false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const Json::Value& entry = *it;
        if (!Format::IsTypedEntry(entry))
            return false;
        const std::string type = entry[Format::kTypeMember].asString();
        const Json::Value& content = entry[Format::kValueMember];
        const String key(it.name().c_str());
        if (type == Format::kFloat) {
            dictionary.SetFloat(key, content.asFloat());
        } else if (type == Format::kUInt) {
            dictionary.SetUInt(key, content.asUInt());
        } else if (type == Format::kInt) {
            dictionary.SetInt(key, content.asInt());
        } else if (type == Format::kBool) {
            dictionary.SetBool(key, content.asBool());
        } else if (type == Format::kString) {
            dictionary.SetString(key, Format::TextOf(content));
        } else if (type == Format::kBase64) {
            DictionaryBytes bytes;
            Base64::Decode(Format::TextOf(content), bytes);
            dictionary.SetBytes(key, std::move(bytes));
        } else if (type == Format::kDictionary) {
            Dictionary nested;
            if (!fromJSON(content, nested))
                nested.Clear();
            dictionary.SetDictionary(key, std::move(nested));
        } else {
            return false;
        }
    }
    return true;
}

/// The receiver that rebuilds a tree while a reader replays a document.
class ReadDictionaryActions final : public DictionaryActions {
public:
    explicit ReadDictionaryActions(const String& key)
        : m_key(key)
    {
    }

    void SetFloat(const String& key, float value) override { m_dictionary.SetFloat(key, value); }
    void SetBool(const String& key, bool value) override { m_dictionary.SetBool(key, value); }
    void SetUInt(const String& key, uint32_t value) override { m_dictionary.SetUInt(key, value); }
    void SetInt(const String& key, int32_t value) override { m_dictionary.SetInt(key, value); }
    void SetString(const String& key, const String& value) override { m_dictionary.SetString(key, value); }
    void SetBytes(const String& key, DictionaryBytes bytes) override { m_dictionary.SetBytes(key, std::move(bytes)); }
    std::shared_ptr<DictionaryActions> BeginDictionary(const String& key) override
    {
        return std::make_shared<ReadDictionaryActions>(key);
    }
    void EndDictionary(const String&) override { }
    void AttachDictionary(const std::shared_ptr<DictionaryActions>& child) override
    {
        if (auto* built = dynamic_cast<ReadDictionaryActions*>(child.get()))
            m_dictionary.SetDictionary(built->m_key, std::move(built->m_dictionary));
    }

    Dictionary TakeDictionary() { return std::move(m_dictionary); }

private:
    String m_key;
    Dictionary m_dictionary;
};

} // namespace

std::string DictionaryToJSON(Dictionary dictionary)
{
    Json::Value root;
    toJSON(dictionary, root);
    return JSONText::FormatStyled(root);
}

checked_value<Dictionary> JSONToDictionary(const char* bytes, size_t length)
{
    checked_value<Dictionary> result;
    if (length == 0) {
        result.m_bValid = true;
        return result;
    }
    Json::Value root;
    if (!JSONText::Parse(bytes, JSONText::DocumentEnd(bytes, bytes + length), root))
        return result;
    Dictionary dictionary;
    if (!fromJSON(root, dictionary))
        return result;
    result.m_val = std::move(dictionary);
    result.m_bValid = true;
    return result;
}

void WriteDictionary(const Dictionary& dictionary, DictionaryWriter& writer)
{
    for (const auto& [key, value] : dictionary) {
        switch (value.GetType()) {
        case DictionaryValue::Type::UInt:
            writer.WriteUInt(key, *value.AsUInt());
            break;
        case DictionaryValue::Type::Int:
            writer.WriteInt(key, *value.AsInt());
            break;
        case DictionaryValue::Type::Float:
            writer.WriteFloat(key, *value.AsFloat());
            break;
        case DictionaryValue::Type::Bool:
            writer.WriteBool(key, *value.AsBool());
            break;
        case DictionaryValue::Type::String:
            writer.WriteString(key, *value.AsString());
            break;
        case DictionaryValue::Type::Bytes: {
            const DictionaryBytes& bytes = *value.AsBytes();
            writer.WriteBase64(key, array_ref<uint8_t>(bytes.empty() ? nullptr : bytes.data(), bytes.size()));
            break;
        }
        case DictionaryValue::Type::Dictionary:
            writer.BeginDictionary(key);
            WriteDictionary(*value.AsDictionary(), writer);
            writer.EndDictionary(key);
            break;
        }
    }
}

Dictionary ReadDictionary(DictionaryReader& reader, const char* begin, const char* end)
{
    const auto root = std::make_shared<ReadDictionaryActions>(String());
    reader.Read(root, begin, end);
    return root->TakeDictionary();
}

} // namespace Util
