#pragma once

#include "base/ArrayRef.h"
#include "base/Dictionary.h"
#include "base/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Util {

/// Receives a stored document entry by entry. The instance core saves its state through one of these
/// (see `WriteDictionary`) without knowing the text form. One thread at a time.
class DictionaryWriter {
public:
    virtual ~DictionaryWriter() = default;
    // Each write puts one typed entry into the innermost open dictionary; writing a name again in the
    // same dictionary replaces the entry.
    virtual void WriteBool(const String& name, bool value) = 0;
    virtual void WriteFloat(const String& name, float value) = 0;
    virtual void WriteUInt(const String& name, uint32_t value) = 0;
    virtual void WriteInt(const String& name, int32_t value) = 0;
    virtual void WriteString(const String& name, const String& value) = 0;
    /// The pointer may be null when the count is 0.
    virtual void WriteBase64(const String& name, array_ref<uint8_t> bytes) = 0;
    virtual void BeginDictionary(const String& name) = 0;
    /// Closes the innermost open dictionary, whatever name is given.
    virtual void EndDictionary(const String& name) = 0;
    /// The document so far. Does not close or clear anything: later writes add to the same document.
    virtual std::string Finish() = 0;
};

/// Receives the entries of one dictionary while a reader replays a document. Nested dictionaries go to
/// the receiver that `BeginDictionary` returns, which is handed back to its parent through
/// `AttachDictionary` once complete. One thread at a time.
class DictionaryActions {
public:
    virtual void SetFloat(const String& key, float value) = 0;
    virtual void SetBool(const String& key, bool value) = 0;
    virtual void SetUInt(const String& key, uint32_t value) = 0;
    virtual void SetInt(const String& key, int32_t value) = 0;
    virtual void SetString(const String& key, const String& value) = 0;
    virtual void SetBytes(const String& key, DictionaryBytes bytes) = 0;
    /// The receiver of the nested dictionary; none makes its entries land among this one's own.
    virtual std::shared_ptr<DictionaryActions> BeginDictionary(const String& key) = 0;
    virtual void EndDictionary(const String& key) = 0;
    /// Called on the parent with a child receiver that `BeginDictionary` returned, once it is complete.
    virtual void AttachDictionary(const std::shared_ptr<DictionaryActions>& child) = 0;
    virtual ~DictionaryActions() = default;
};

/// Replays a stored document onto a `DictionaryActions` receiver. A reader can be reused; its receiver
/// stack is empty between calls. One thread at a time.
class DictionaryReader {
public:
    /// Parses [begin, end) and replays it onto `actions`. Text that does not parse replays nothing.
    virtual void Read(const std::shared_ptr<DictionaryActions>& actions, const char* begin, const char* end) = 0;
    /// Replays the last parsed document onto `actions`.
    virtual void Walk(const std::shared_ptr<DictionaryActions>& actions) = 0;
    virtual ~DictionaryReader() = default;
    virtual void PushActions(const std::shared_ptr<DictionaryActions>& actions) = 0;
    virtual void PopActions() = 0;
    /// The receiver of the innermost open dictionary, or none.
    virtual std::shared_ptr<DictionaryActions> CurrentActions() const = 0;
    /// The receiver just below the innermost, or none when fewer than two are open.
    virtual std::shared_ptr<DictionaryActions> ParentActions() const = 0;
};

/// Walks the dictionary in key order and hands every entry to the writer, nested dictionaries as
/// begin, their entries, end.
void WriteDictionary(const Dictionary& dictionary, DictionaryWriter& writer);

/// Reads a document back into a tree with `reader`; text that does not parse gives an empty dictionary.
/// A value of the wrong JSON kind for its type (a string under "Int", say) throws a `std::exception`.
Dictionary ReadDictionary(DictionaryReader& reader, const char* begin, const char* end);
inline Dictionary ReadDictionary(DictionaryReader& reader, std::string_view text)
{
    return ReadDictionary(reader, text.data(), text.data() + text.size());
}

} // namespace Util
