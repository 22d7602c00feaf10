// AIFF and AIFF-C files through the stream decoder and the clip decoder.

#include "FuzzInput.h"
#include "SoundFileReads.h"
#include "audio/AIFFHeader.h"
#include "audio/clip/AIFFDecoder.h"
#include "audio/decode/AIFFDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)Audio::AIFFHeader::CheckHeader(data, size, true);
    // The file is closed before its path is returned, so both decoders open complete contents.
    const String path(FuzzInput::WriteFile("input.aiff", data, size));
    {
        // The inner scope destroys the stream decoder before the clip decoder opens the same file.
        Audio::Decode::AIFF::Decoder stream(path);
        FuzzInput::ExerciseStream(stream);
    }
    Kestrel::Decode::Result result;
    Kestrel::Decode::AIFF::Decoder clipDecoder(path, result, {});
    // The constructor reports through the result it was given, so that is checked before any read.
    if (result.code == Kestrel::Decode::Result::kOk)
        FuzzInput::ExerciseClipDecoder(clipDecoder);
    return 0;
}
