#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace UI {

/// The coverage a smooth rasterizer produced for one shape or one text, kept so that drawing the same
/// thing again composes the stored coverage instead of building, stroking and sorting the outline anew.
/// A repainted editor draws mostly what it drew last time, and the outlines, not the compositing, are
/// where its time goes. The coverage is stored before any clip, so a replay through the same renderer
/// and clip gives exactly the pixels that rasterizing would have given. Main thread only.
class CoverageCache {
public:
    /// One span as the rasterizer's scanline gave it: a positive length has that many coverage values,
    /// a negative one covers -length pixels with a single value.
    struct Span {
        int y = 0;
        int x = 0;
        int length = 0;
        std::uint32_t firstCover = 0;
    };

    /// The coverage of one drawing: its spans in the order they were composed.
    struct Entry {
        std::vector<Span> spans;
        std::vector<std::uint8_t> covers;

        std::size_t bytes() const { return spans.size() * sizeof(Span) + covers.size(); }

        /// Sweeps a rasterizer that holds an outline into this entry, as `render_scanlines` would
        /// hand its spans to a renderer.
        template <class Rasterizer, class Scanline> void record(Rasterizer& rasterizer, Scanline& scanline)
        {
            if (!rasterizer.rewind_scanlines())
                return;
            scanline.reset(rasterizer.min_x(), rasterizer.max_x());
            while (rasterizer.sweep_scanline(scanline)) {
                const int y = scanline.y();
                unsigned count = scanline.num_spans();
                auto span = scanline.begin();
                for (;;) {
                    const int length = span->len;
                    spans.push_back(Span{y, span->x, length, static_cast<std::uint32_t>(covers.size())});
                    const int values = length > 0 ? length : 1;
                    covers.insert(covers.end(), span->covers, span->covers + values);
                    if (--count == 0)
                        break;
                    ++span;
                }
            }
        }

        /// Composes the stored coverage in `colour` through a clipping base renderer.
        template <class BaseRenderer, class Colour> void replay(BaseRenderer& renderer, const Colour& colour) const
        {
            for (const Span& span : spans) {
                const std::uint8_t* values = covers.data() + span.firstCover;
                if (span.length > 0)
                    renderer.blend_solid_hspan(span.x, span.y, span.length, colour, values);
                else
                    renderer.blend_hline(span.x, span.y, span.x - span.length - 1, colour, *values);
            }
        }
    };

    /// The bytes that say what was drawn: every input of the rasterizer, in a fixed order.
    class Key {
    public:
        template <class T> Key& add(const T& value)
        {
            static_assert(std::is_trivially_copyable_v<T>);
            bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
            return *this;
        }
        template <class T> Key& addArray(const T* values, std::size_t count)
        {
            static_assert(std::is_trivially_copyable_v<T>);
            add(count);
            bytes_.append(reinterpret_cast<const char*>(values), count * sizeof(T));
            return *this;
        }
        void clear() { bytes_.clear(); }
        const std::string& bytes() const { return bytes_; }

    private:
        std::string bytes_;
    };

    /// At most `budgetBytes` of coverage are kept; the least recently drawn entries go first.
    explicit CoverageCache(std::size_t budgetBytes)
        : budgetBytes_(budgetBytes)
    {
    }

    /// The stored coverage of `key`, or null; a found entry becomes the most recent.
    const Entry* find(const Key& key)
    {
        const auto found = entries_.find(key.bytes());
        if (found == entries_.end())
            return nullptr;
        recency_.splice(recency_.end(), recency_, found->second.place);
        return &found->second.entry;
    }

    /// Keeps `entry` under `key` and returns the stored copy. An entry larger than the whole budget is
    /// not kept, and null is returned.
    const Entry* store(const Key& key, Entry&& entry)
    {
        const std::size_t size = entry.bytes() + key.bytes().size();
        if (size > budgetBytes_)
            return nullptr;
        erase(key.bytes());
        while (usedBytes_ + size > budgetBytes_ && !recency_.empty())
            erase(recency_.front());
        auto [slot, added] = entries_.try_emplace(key.bytes());
        (void)added;
        slot->second.entry = std::move(entry);
        slot->second.entry.spans.shrink_to_fit();
        slot->second.entry.covers.shrink_to_fit();
        slot->second.place = recency_.insert(recency_.end(), slot->first);
        usedBytes_ += size;
        return &slot->second.entry;
    }

    void clear()
    {
        entries_.clear();
        recency_.clear();
        usedBytes_ = 0;
    }

    std::size_t size() const { return entries_.size(); }
    std::size_t usedBytes() const { return usedBytes_; }

private:
    struct Slot {
        Entry entry;
        std::list<std::string>::iterator place;
    };

    void erase(const std::string& bytes)
    {
        const auto found = entries_.find(bytes);
        if (found == entries_.end())
            return;
        usedBytes_ -= found->second.entry.bytes() + found->first.size();
        const auto place = found->second.place;
        entries_.erase(found);
        recency_.erase(place);
    }

    std::size_t budgetBytes_;
    std::size_t usedBytes_ = 0;
    std::unordered_map<std::string, Slot> entries_;
    std::list<std::string> recency_;
};

} // namespace UI
