#pragma once

#include "base/String.h"

namespace Audio::Decode {

/// File type codes of the clip library.
inline constexpr int kFileTypeWAV = 2;
inline constexpr int kFileTypeAIFF = 3;

/// Recognises a WAV (RIFF or RF64) or AIFF (AIFF or AIFC) file by its header. `isAudio` tells whether
/// the file holds audio, `type` receives the clip library's code. False when the file cannot be read or is
/// neither. The two flags say which families to accept. Any thread.
bool DetectFileType(const String& path, bool& isAudio, int& type, bool acceptWAV, bool acceptAIFF);

} // namespace Audio::Decode
