/*
 * Keeps measured text widths in an ordered map. Lookups and repeated additions count uses; a new
 * width also records its font file's time and may push the map over its budget, which evicts a
 * batch of low-value entries. A cache with a folder loads its file in the constructor and writes
 * it in the destructor, first the font files with their times, then the entries. load() and save()
 * must list the same fields in the same order, and a change to that layout needs a new version
 * number.
 */
#include "ui/draw/StringWidthCache.h"

#include "base/Exception.h"
#include "base/File.h"
#include "base/FileStream.h"
#include "base/Folder.h"
#include "base/Path.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace UI {

namespace {

const char* const kFileName = "stringCache.dat";

struct WidthKey {
    String text;
    FontSpec spec;
    float scale = 1.0f;
};

// Orders the fields that decide a width. The file path, the fallback family, the outline parameters and
// kerning ride along but are not compared: entries that differ only there are one entry.
struct WidthKeyLess {
    // The first field that differs decides, and the directions are mixed: text, face index and
    // scale run downwards, the rest upwards, so "b" comes before "a". This is also the order of
    // entries in the file and of ties in trim().
    bool operator()(const WidthKey& a, const WidthKey& b) const
    {
        if (const int order = std::strcmp(a.text.c_str(), b.text.c_str()); order != 0)
            return order > 0;
        const bool aFace = a.spec.faceIndex.IsValid();
        const bool bFace = b.spec.faceIndex.IsValid();
        // A key with a face index sorts before one without. Past this test both have one or
        // neither has, so Value() is not read from an invalid index.
        if (aFace != bFace)
            return aFace;
        if (aFace && a.spec.faceIndex.Value() != b.spec.faceIndex.Value())
            return a.spec.faceIndex.Value() > b.spec.faceIndex.Value();
        if (a.scale != b.scale)
            return a.scale > b.scale;
        if (a.spec.family != b.spec.family)
            return a.spec.family < b.spec.family;
        if (a.spec.size != b.spec.size)
            return a.spec.size < b.spec.size;
        // Values with the top bit set sort as negative numbers, so 0xFFFFFFFF comes before 0.
        const auto asSigned = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
        if (a.spec.useSystemRenderer != b.spec.useSystemRenderer)
            return asSigned(a.spec.useSystemRenderer) < asSigned(b.spec.useSystemRenderer);
        if (a.spec.antialiasMode != b.spec.antialiasMode)
            return asSigned(a.spec.antialiasMode) < asSigned(b.spec.antialiasMode);
        if (a.spec.rendererKind != b.spec.rendererKind)
            return asSigned(a.spec.rendererKind) < asSigned(b.spec.rendererKind);
        // Both arrays must name the flags in the same order, and the loop bound must match their
        // length. A cleared flag sorts before a set one.
        const bool aFlags[] = {a.spec.forceAutohint, a.spec.condensed, a.spec.bold, a.spec.italic, a.spec.underline};
        const bool bFlags[] = {b.spec.forceAutohint, b.spec.condensed, b.spec.bold, b.spec.italic, b.spec.underline};
        for (int i = 0; i < 5; ++i)
            if (aFlags[i] != bFlags[i])
                return bFlags[i];
        return false;
    }
};

struct WidthValue {
    std::uint32_t width = 0;
    std::uint32_t hits = 0;
};

// The file time as the cache records it; 0 when the file cannot be examined.
std::uint32_t modificationTime(const String& path)
{
    const Util::File file(path);
    const auto times = file.GetFileTime();
    // load() applies the same cast to 32 bits before comparing. A file recorded as 0 because it
    // could not be examined makes load() discard the cache while that remains so.
    return times ? static_cast<std::uint32_t>(times.Value().modificationTime) : 0u;
}

} // namespace

struct StringWidthCache::State {
    FontHost* owner = nullptr; // kept for the canvas; the cache itself does not call it
    String folder;
    bool hasFolder = false;
    std::map<WidthKey, WidthValue, WidthKeyLess> entries;
    std::map<String, std::uint32_t> fontFiles;
    std::uint32_t memoryBudgetKB = kMemoryBudgetKB;
    std::uint32_t fileBudgetKB = kFileBudgetKB;

    String filePath() const
    {
        return Util::Path::Join(Util::Path::MakeFolder(Util::Path::MakeAbsolute(folder)), String(kFileName));
    }

    // The time is read once, when the path is first seen. If the font file changes later in the
    // run, the old time is saved and the next load() discards the cache. Fonts without a file
    // leave no record.
    void registerFontFile(const FontSpec& spec)
    {
        const String path = Util::Path::NormalizeFile(spec.filePath);
        if (path.IsEmpty() || fontFiles.count(path) != 0)
            return;
        fontFiles.emplace(path, modificationTime(path));
    }

    // Evicts a whole batch, not just the excess, so the sort is not repeated on each addition. At
    // 128 bytes an entry, the memory limit is 8192 entries and the batch 4096, so the 8193rd entry
    // leaves 4097. For the file both are 4096: 5000 entries shrink to 904, while 4096 stay whole.
    void trim(std::uint32_t limitBytes, std::uint32_t batchBytes)
    {
        if (batchBytes > limitBytes)
            return;
        if (static_cast<std::uint32_t>(entries.size()) * kEntryBytes <= limitBytes)
            return;
        const std::size_t evicted = std::min<std::size_t>(batchBytes / kEntryBytes, entries.size());
        using Entry = decltype(entries)::iterator;
        // Erasing from a std::map leaves iterators to other entries valid, so the ranked ones can
        // be erased one after another.
        std::vector<Entry> ranking;
        ranking.reserve(entries.size());
        for (auto it = entries.begin(); it != entries.end(); ++it)
            ranking.push_back(it);
        // The map is walked in key order, so a stable sort by value leaves equal values in key order.
        const auto value = [](Entry entry) { return entry->second.hits * (entry->second.width + 1u); };
        // An entry is worth its hits times its width plus 1: 10 hits at width 9 give 100 and go
        // before 3 hits at width 50, which give 153. Entries with no hits are worth 0 and go
        // first.
        std::stable_sort(ranking.begin(), ranking.end(), [&](Entry a, Entry b) { return value(a) < value(b); });
        for (std::size_t i = 0; i < evicted; ++i)
            entries.erase(ranking[i]);
    }

    void load()
    {
        if (!hasFolder)
            return;
        const String absoluteFolder = Util::Path::MakeFolder(Util::Path::MakeAbsolute(folder));
        if (!Util::Folder::Exists(absoluteFolder) || !Util::File::Exists(filePath()))
            return;
        try {
            Util::FileStream in(filePath(), Util::File::OpenRead);
            const std::uint32_t magic = in.ExtractUnsignedInt();
            const std::uint32_t version = in.ExtractUnsignedInt();
            if (magic != kFileMagic || version != kFileVersion)
                return;
            fontFiles.clear();
            const std::uint32_t fileCount = in.ExtractUnsignedInt();
            for (std::uint32_t i = 0; i < fileCount; ++i) {
                String path;
                in.ExtractString(path);
                const std::uint32_t time = in.ExtractUnsignedInt();
                fontFiles.emplace(path, time);
            }
            // Entries do not record which font file they came from, so one missing or changed file
            // rejects them all, before any is read. Clearing the list lets addWidth() register the
            // files again with their current times.
            for (const auto& [path, time] : fontFiles) {
                const String absolute = Util::Path::MakeAbsolute(path);
                const Util::File file(absolute);
                const auto times = file.GetFileTime();
                if (!Util::File::Exists(absolute) || !times
                    || static_cast<std::uint32_t>(times.Value().modificationTime) != time) {
                    fontFiles.clear();
                    return;
                }
            }
            const std::uint32_t entryCount = in.ExtractUnsignedInt();
            for (std::uint32_t i = 0; i < entryCount; ++i) {
                // The file path is not stored and stays at its default; as WidthKeyLess ignores
                // it, a lookup with the real path still finds the entry.
                WidthKey key;
                in.ExtractString(key.text);
                key.scale = in.ExtractFloat();
                if (in.ExtractBool())
                    key.spec.faceIndex = in.ExtractUnsignedInt();
                in.ExtractString(key.spec.family);
                in.ExtractString(key.spec.fallbackFamily);
                key.spec.size = in.ExtractFloat();
                key.spec.useSystemRenderer = static_cast<std::uint32_t>(in.ExtractInt());
                key.spec.antialiasMode = static_cast<std::uint32_t>(in.ExtractInt());
                key.spec.rendererKind = static_cast<std::uint32_t>(in.ExtractInt());
                key.spec.forceAutohint = in.ExtractBool();
                key.spec.condensed = in.ExtractBool();
                key.spec.bold = in.ExtractBool();
                key.spec.italic = in.ExtractBool();
                key.spec.underline = in.ExtractBool();
                const std::uint32_t width = in.ExtractUnsignedInt();
                // Keys are ordered by scale and size: a NaN among them would break the map's order, and
                // no measured width has an infinite one. Such a record is damage, skipped like a short one.
                if (!std::isfinite(key.scale) || !std::isfinite(key.spec.size))
                    continue;
                // Use counts start again at 0, so loaded widths that go unused are among the first
                // to be evicted. Of two equal keys the first one read stays.
                entries.emplace(std::move(key), WidthValue{width, 0});
            }
        } catch (const Util::Exception::DataStreamIO&) {
            // A short or damaged file: what was read before the damage stays.
        }
    }

    void save()
    {
        if (!hasFolder)
            return;
        // This shrinks the live map itself; the destructor is the one caller, so nothing looks
        // entries up afterwards.
        trim(fileBudgetKB * 1024u, fileBudgetKB * 1024u);
        const String absoluteFolder = Util::Path::MakeFolder(Util::Path::MakeAbsolute(folder));
        if (!Util::Folder::Exists(absoluteFolder) && !Util::Folder::Create(absoluteFolder, true))
            return;
        // Written beside the old file and renamed over it, so a failed write leaves the last good cache.
        const String target = filePath();
        const String written = target + String(".new");
        try {
            {
                // The inner block ends the stream before the rename, so the file is no longer held
                // open by it.
                Util::FileStream out(written, Util::File::OpenWrite | Util::File::OpenTruncate);
                out.Insert(kFileMagic);
                out.Insert(kFileVersion);
                out.Insert(static_cast<std::uint32_t>(fontFiles.size()));
                for (const auto& [path, time] : fontFiles) {
                    out.InsertString(path);
                    out.Insert(time);
                }
                out.Insert(static_cast<std::uint32_t>(entries.size()));
                for (const auto& [key, value] : entries) {
                    out.InsertString(key.text);
                    out.Insert(key.scale);
                    out.Insert(key.spec.faceIndex.IsValid());
                    if (key.spec.faceIndex.IsValid())
                        out.Insert(static_cast<std::uint32_t>(key.spec.faceIndex.Value()));
                    out.InsertString(key.spec.family);
                    out.InsertString(key.spec.fallbackFamily);
                    out.Insert(key.spec.size);
                    out.Insert(static_cast<std::int32_t>(key.spec.useSystemRenderer));
                    out.Insert(static_cast<std::int32_t>(key.spec.antialiasMode));
                    out.Insert(static_cast<std::int32_t>(key.spec.rendererKind));
                    out.Insert(key.spec.forceAutohint);
                    out.Insert(key.spec.condensed);
                    out.Insert(key.spec.bold);
                    out.Insert(key.spec.italic);
                    out.Insert(key.spec.underline);
                    out.Insert(value.width);
                }
            }
            if (!Util::File::Rename(written, target))
                Util::File(written).Remove();
        } catch (const Util::Exception::DataStreamIO&) {
            Util::File(written).Remove();
        }
    }
};

StringWidthCache::StringWidthCache(FontHost* owner)
    : state_(std::make_unique<State>())
{
    state_->owner = owner;
}

StringWidthCache::StringWidthCache(FontHost* owner, const String& folder)
    : state_(std::make_unique<State>())
{
    state_->owner = owner;
    state_->folder = folder;
    // Must be set before load(), which otherwise returns at once.
    state_->hasFolder = true;
    state_->load();
}

StringWidthCache::~StringWidthCache() { state_->save(); }

checked_value<std::uint32_t> StringWidthCache::getWidth(const String& text, const FontSpec& spec, float scale)
{
    if (text.IsEmpty())
        return {};
    const auto found = state_->entries.find(WidthKey{text, spec, scale});
    if (found == state_->entries.end())
        return {};
    ++found->second.hits;
    return found->second.width;
}

void StringWidthCache::addWidth(const String& text, const FontSpec& spec, std::uint32_t width, float scale)
{
    if (text.IsEmpty())
        return;
    if (Util::Path::NormalizeFile(spec.filePath).IsEmpty() && spec.useSystemRenderer != 1)
        return;
    // Inserts only when no equal key exists. Otherwise the stored width stays, the new one is
    // dropped, and the attempt counts as a use.
    auto [entry, added] = state_->entries.try_emplace(WidthKey{text, spec, scale}, WidthValue{width, 0});
    if (!added) {
        ++entry->second.hits;
        return;
    }
    // Only new entries get here. The entry iterator must not be used after trim(): with 0 hits the
    // fresh entry ranks lowest and may be evicted at once.
    state_->registerFontFile(spec);
    state_->trim(state_->memoryBudgetKB * 1024u, state_->memoryBudgetKB * 512u);
}

std::size_t StringWidthCache::entryCount() const { return state_->entries.size(); }

std::size_t StringWidthCache::fontFileCount() const { return state_->fontFiles.size(); }

} // namespace UI
