#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/draw/Font.h"

#include <cstdint>
#include <map>
#include <memory>

namespace UI {

/// Widths of texts already measured, per text, font description and scale, so that a text is laid out
/// once. A cache given a folder starts from the "stringCache.dat" there and writes itself back when it goes;
/// the file also records the font files its widths came from, and a changed font file discards it. The
/// cache keeps itself within a budget by evicting its least used entries in batches. One per canvas, which
/// owns it; main thread only.
class StringWidthCache {
public:
    static constexpr std::uint32_t kFileMagic = 0x34134132;
    static constexpr std::uint32_t kFileVersion = 4;
    /// Bytes every entry is accounted as, against the budgets below.
    static constexpr std::uint32_t kEntryBytes = 128;
    static constexpr std::uint32_t kMemoryBudgetKB = 1024;
    static constexpr std::uint32_t kFileBudgetKB = 512;

    /// Memory only: never reads or writes a file.
    explicit StringWidthCache(FontHost* owner);
    /// Reads "stringCache.dat" from the folder (which ends in a separator) now, and writes it there when
    /// destroyed.
    StringWidthCache(FontHost* owner, const String& folder);
    ~StringWidthCache();
    StringWidthCache(const StringWidthCache&) = delete;
    StringWidthCache& operator=(const StringWidthCache&) = delete;

    /// The stored width, counting the use; invalid when the text was not measured with this font and scale.
    checked_value<std::uint32_t> getWidth(const String& text, const FontSpec& spec, float scale);
    /// Records a measured width. A text measured before keeps its width. Empty texts are not kept, nor those
    /// of a font that has neither a file nor the system renderer.
    void addWidth(const String& text, const FontSpec& spec, std::uint32_t width, float scale);

    std::size_t entryCount() const;
    std::size_t fontFileCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace UI
