#include "base/DictionaryReaderJSON.h"

#include "base/Base64.h"
#include "base/DictionaryJSONFormat.h"
#include "base/JSONText.h"
#include "platform/TextEncoding.h"

#include <vector>

namespace Util {

namespace Format = DictionaryJSONFormat;

struct DictionaryReaderJSON::Impl {
    Json::Value root;
    std::vector<std::shared_ptr<DictionaryActions>> stack;
};

namespace {

/// Restores the receiver stack to its depth at construction, also when a conversion throws.
class StackDepthGuard {
public:
    explicit StackDepthGuard(std::vector<std::shared_ptr<DictionaryActions>>& stack)
        : m_stack(stack)
        , m_depth(stack.size())
    {
    }
    ~StackDepthGuard()
    {
        if (m_stack.size() > m_depth)
            m_stack.resize(m_depth);
    }
    StackDepthGuard(const StackDepthGuard&) = delete;
    StackDepthGuard& operator=(const StackDepthGuard&) = delete;

private:
    std::vector<std::shared_ptr<DictionaryActions>>& m_stack;
    size_t m_depth;
};

bool HasWholeKeys(const Json::Value& value)
{
    if (value.isArray()) {
        for (const Json::Value& item : value)
            if (!HasWholeKeys(item))
                return false;
        return true;
    }
    if (!value.isObject())
        return true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string name = it.name();
        if (name.find('\0') != std::string::npos || !Platform::IsValidUTF8(name) || !HasWholeKeys(*it))
            return false;
    }
    return true;
}

} // namespace

DictionaryReaderJSON::DictionaryReaderJSON()
    : m_impl(std::make_unique<Impl>())
{
}
DictionaryReaderJSON::~DictionaryReaderJSON() = default;

void DictionaryReaderJSON::Read(const std::shared_ptr<DictionaryActions>& actions, const char* begin, const char* end)
{
    m_impl->root = Json::Value();
    if (begin != nullptr && end > begin)
        JSONText::Parse(begin, JSONText::DocumentEnd(begin, end), m_impl->root);
    // A key that a String cannot hold as it is would be read as another key (cut at a zero) or as text
    // nobody wrote: such a document is damaged, and reads as nothing at all.
    if (!HasWholeKeys(m_impl->root))
        m_impl->root = Json::Value();
    Walk(actions);
}

namespace {

void replayMembers(DictionaryReaderJSON& reader, const Json::Value& object)
{
    // getMemberNames throws for a value that is neither an object nor null, which is what a stored
    // "Dictionary" whose "Value" is a list or a number should do.
    for (const std::string& name : object.getMemberNames()) {
        const Json::Value& entry = object[name];
        if (!Format::IsTypedEntry(entry))
            continue;
        const String key(name.c_str());
        const std::string type = entry[Format::kTypeMember].asString();
        const Json::Value& content = entry[Format::kValueMember];
        const std::shared_ptr<DictionaryActions> current = reader.CurrentActions();
        if (type == Format::kFloat) {
            current->SetFloat(key, content.asFloat());
        } else if (type == Format::kUInt) {
            current->SetUInt(key, content.asUInt());
        } else if (type == Format::kInt) {
            current->SetInt(key, content.asInt());
        } else if (type == Format::kBool) {
            current->SetBool(key, content.asBool());
        } else if (type == Format::kString) {
            current->SetString(key, Format::TextOf(content));
        } else if (type == Format::kBase64) {
            if (!content.isString())
                continue;
            DictionaryBytes bytes;
            Base64::Decode(Format::TextOf(content), bytes);
            current->SetBytes(key, std::move(bytes));
        } else if (type == Format::kDictionary) {
            const std::shared_ptr<DictionaryActions> child = current->BeginDictionary(key);
            if (child) {
                reader.PushActions(child);
                replayMembers(reader, content);
                child->EndDictionary(key);
                if (const auto parent = reader.ParentActions())
                    parent->AttachDictionary(child);
                reader.PopActions();
            } else {
                // Without a receiver of its own, the nested entries land flat in the current one.
                replayMembers(reader, content);
                current->EndDictionary(key);
            }
        }
    }
}

} // namespace

void DictionaryReaderJSON::Walk(const std::shared_ptr<DictionaryActions>& actions)
{
    if (!m_impl->root.isObject() || !actions)
        return;
    StackDepthGuard guard(m_impl->stack);
    PushActions(actions);
    replayMembers(*this, m_impl->root);
    PopActions();
}

void DictionaryReaderJSON::PushActions(const std::shared_ptr<DictionaryActions>& actions)
{
    m_impl->stack.push_back(actions);
}

void DictionaryReaderJSON::PopActions()
{
    if (!m_impl->stack.empty())
        m_impl->stack.pop_back();
}

std::shared_ptr<DictionaryActions> DictionaryReaderJSON::CurrentActions() const
{
    return m_impl->stack.empty() ? nullptr : m_impl->stack.back();
}

std::shared_ptr<DictionaryActions> DictionaryReaderJSON::ParentActions() const
{
    const auto& stack = m_impl->stack;
    return stack.size() < 2 ? nullptr : stack[stack.size() - 2];
}

} // namespace Util
