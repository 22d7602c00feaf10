#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Util {

/// Everything on the clipboard at one time: private binary forms keyed by the decimal text of their type id,
/// and optionally a readable text.
struct ClipboardContents {
    std::map<String, std::vector<std::uint8_t>> data;
    bool hasText = false;
    String text;
};

/// Connects the clipboard to the window system's. The platform layer of the editor installs one; without it
/// the clipboard is shared by everything in this process only. Called on the thread that uses the clipboard.
class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    /// We took the clipboard over; `contents` is all that is on it now.
    virtual void Publish(const ClipboardContents& contents) = 0;
    /// Asked before every read: replaces `contents` with what another program put on the system clipboard and
    /// returns true, or returns false when ours is still current.
    virtual bool Fetch(ClipboardContents& contents) = 0;
};

/// Copy and paste of control values: a private binary form and a readable text can travel together. The store
/// is process-wide and locked, but the controls use it from the UI thread.
class Clipboard {
public:
    /// The controls name their types with four-character codes; the code itself is the id.
    static unsigned MakeTypeId(const String& typeName, unsigned code);

    /// Puts `data` under `type` (when both are given) and `text` (when not empty) on the clipboard together,
    /// replacing what was there. With neither, the clipboard stays as it was.
    static void SetData(checked_value<unsigned> type, const std::vector<std::uint8_t>& data, const String& text);

    /// Data of that type with at least one byte is on the clipboard.
    static bool HasData(unsigned type);

    /// The clipboard's text, or the null String when it holds none.
    static String GetText();

    /// Copies data of that type into `out` when its length is 1 to `maxBytes`; otherwise `out` is untouched.
    static void GetData(unsigned type, std::vector<std::uint8_t>& out, unsigned maxBytes);

    /// Installs the window system's connection; null leaves the in-process store alone. Not owned.
    static void SetBackend(ClipboardBackend* backend);

    /// Empties the in-process store (tests and shutdown).
    static void Clear();

    /// The name under which a type id travels on the system clipboard.
    static String TypeName(unsigned type);
};

} // namespace Util
