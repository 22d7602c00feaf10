// WAVE files through the stream decoder and the clip decoder.

#include "FuzzInput.h"
#include "SoundFileReads.h"
#include "audio/WAVHeader.h"
#include "audio/clip/WAVDecoder.h"
#include "audio/decode/WAVDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)Audio::WAVHeader::CheckHeader(data, size);
    // The header check above works on the bytes in memory; from here on the decoders go through
    // the file.
    const String path(FuzzInput::WriteFile("input.wav", data, size));
    {
        Audio::Decode::WAV::Decoder stream(path);
        FuzzInput::ExerciseStream(stream);
        // Asked after the shared routine has closed the stream, so this call meets a decoder that
        // is no longer open.
        String reference;
        (void)stream.GetOriginatorReference(reference);
    }
    Kestrel::Decode::Result result;
    Kestrel::Decode::WAV::Decoder clipDecoder(path, result, {});
    // A decoder whose construction did not report success is never read.
    if (result.code == Kestrel::Decode::Result::kOk)
        FuzzInput::ExerciseClipDecoder(clipDecoder);
    return 0;
}
