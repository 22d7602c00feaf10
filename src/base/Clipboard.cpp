#include "base/Clipboard.h"

#include <mutex>

namespace Util {

namespace {

struct Store {
    std::mutex lock;
    ClipboardContents contents;
    ClipboardBackend* backend = nullptr;
};

Store& store()
{
    static Store instance;
    return instance;
}

// Brings the store up to date with the system clipboard before it is read. Caller holds the lock.
const ClipboardContents& current(Store& s)
{
    if (s.backend) {
        ClipboardContents fetched;
        if (s.backend->Fetch(fetched))
            s.contents = std::move(fetched);
    }
    return s.contents;
}

} // namespace

unsigned Clipboard::MakeTypeId(const String& typeName, unsigned code) { return code; }

String Clipboard::TypeName(unsigned type) { return String::Number(type); }

void Clipboard::SetData(checked_value<unsigned> type, const std::vector<std::uint8_t>& data, const String& text)
{
    const bool withData = type.m_bValid && !data.empty();
    const bool withText = !text.IsEmpty();
    if (!withData && !withText)
        return;

    ClipboardContents contents;
    if (withData)
        contents.data.emplace(TypeName(type.m_val), data);
    if (withText) {
        contents.hasText = true;
        contents.text = text;
    }

    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.contents = std::move(contents);
    if (s.backend)
        s.backend->Publish(s.contents);
}

bool Clipboard::HasData(unsigned type)
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const ClipboardContents& contents = current(s);
    const auto found = contents.data.find(TypeName(type));
    return found != contents.data.end() && !found->second.empty();
}

String Clipboard::GetText()
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const ClipboardContents& contents = current(s);
    return contents.hasText ? contents.text : String();
}

void Clipboard::GetData(unsigned type, std::vector<std::uint8_t>& out, unsigned maxBytes)
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const ClipboardContents& contents = current(s);
    const auto found = contents.data.find(TypeName(type));
    if (found == contents.data.end() || found->second.empty() || found->second.size() > maxBytes)
        return;
    out = found->second;
}

void Clipboard::SetBackend(ClipboardBackend* backend)
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.backend = backend;
}

void Clipboard::Clear()
{
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.contents = ClipboardContents();
}

} // namespace Util
