#pragma once

#include "audio/decode/Stream.h"

#include <memory>

/// Which decoder family a sound file belongs to, and the stream decoders of each family. Any thread; nothing is
/// shared between calls.
namespace Audio::Decode {

/// File type codes.
constexpr int kFileTypeWAV = 2;
constexpr int kFileTypeAIFF = 3;
constexpr int kFileTypeSystem = 9; ///< decoded by the platform
constexpr int kLargestFileType = 11;

/// Finds the type of the file at `path`: by its first bytes, by whether the platform decodes it, by its
/// extension when `useExtension` is set, and last by trying each decoder. False (and code 0) when none fits.
bool DetectFileType(const String& path, bool& systemDecoded, int& typeCode, bool useExtension, bool acceptAIFC);

/// A new decoder of the type for `path`, not yet synced; empty for a code without a decoder. Touches no file.
std::shared_ptr<Stream> CreateDecoder(const String& path, int typeCode);

} // namespace Audio::Decode
