#pragma once

#include "base/DictionaryIO.h"

#include <memory>

namespace Util {

/// Builds a stored JSON document from writer calls: every entry becomes {"Type", "Value"} under its
/// name, in the styled layout of `DictionaryToJSON`. The document only grows until the writer is
/// destroyed. One thread at a time.
class JSONDictionaryWriter final : public DictionaryWriter {
public:
    JSONDictionaryWriter();
    ~JSONDictionaryWriter() override;
    JSONDictionaryWriter(const JSONDictionaryWriter&) = delete;
    JSONDictionaryWriter& operator=(const JSONDictionaryWriter&) = delete;

    void WriteBool(const String& name, bool value) override;
    void WriteFloat(const String& name, float value) override;
    void WriteUInt(const String& name, uint32_t value) override;
    void WriteInt(const String& name, int32_t value) override;
    void WriteString(const String& name, const String& value) override;
    void WriteBase64(const String& name, array_ref<uint8_t> bytes) override;
    void BeginDictionary(const String& name) override;
    /// A name other than the innermost open dictionary's still closes that one; with nothing open at
    /// all, the call changes nothing.
    void EndDictionary(const String& name) override;
    /// The document in the styled layout; "null" and a line feed while nothing was written.
    std::string Finish() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Util
