#pragma once

#include <string>

namespace Adapter {

/// Mends the header of a WAV file of float samples as the sound library writes it. Its format chunk stops
/// after the sixteen bytes that integer samples need, while every other sample format must go on with the
/// size of an extension (zero here), and readers warn of a damaged header without it. Any thread.
namespace WavHeader {

/// Lengthens the format chunk of the float WAV at `path` by its extension size, in place: the optional peak
/// chunk that follows gives up the room (the bytes left over become a padding chunk), so the samples stay
/// where they are and the file keeps its length. A file that is no float WAV, or whose header has no room,
/// is left as it is. False when the file cannot be read or written.
bool AddFormatExtension(const std::string& path);

} // namespace WavHeader

} // namespace Adapter
