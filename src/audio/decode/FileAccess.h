#pragma once

#include "audio/decode/Stream.h"
#include "base/File.h"

#include <map>
#include <vector>

/// File work that the stream decoders of our own formats share. One thread at a time, as the decoders.
namespace Audio::Decode::FileAccess {

/// `size` bytes of the open file at `offset`. The size comes from the file, so it is refused when the file holds
/// fewer bytes from the offset on, before anything is allocated.
Result<> ReadBytes(Util::File& file, const String& path, uint64_t offset, uint32_t size, std::vector<uint8_t>& out);

/// Closes the file; on success the decoder is no longer synced.
Result<> Close(Util::File& file, bool& synced);

/// The markers of a map keyed by their identifiers, in its order.
template <typename Key> void CopyMarkers(const std::map<Key, MarkerRecord>& markers, std::vector<MarkerRecord>& out)
{
    out.clear();
    for (const auto& entry : markers)
        out.push_back(entry.second);
}

} // namespace Audio::Decode::FileAccess
