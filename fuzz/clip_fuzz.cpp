// Sound files opened as clips, as the impulse loader opens them: type detection, the clip with its
// scratch file, and a read of its frames through a play cursor.

#include "FuzzInput.h"
#include "audio/clip/Clip.h"
#include "audio/clip/EditList.h"
#include "audio/decode/FileType.h"
#include "base/OperationStatus.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr uint64_t kMaxFramesRead = 8192;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The name is the same for every input; the type comes from the detection below.
    const String path(FuzzInput::WriteFile("clip.wav", data, size));
    bool systemDecoded = false;
    int type = 0;
    if (!Audio::Decode::DetectFileType(path, systemDecoded, type, true, true))
        return 0;
    if (type != Audio::Decode::kFileTypeWAV && type != Audio::Decode::kFileTypeAIFF)
        return 0;
    Util::OperationStatus status(String("clip"));
    // The scratch folder passed here is the one that holds the input. The status is declared first
    // and so outlives the clip that points to it.
    Kestrel::Clip clip(&status, {}, path, String(FuzzInput::Folder().c_str()), type, 0, 0, {});
    if (status.HasFailed())
        return 0;
    const uint32_t channels = clip.GetChannelCount();
    if (channels == 0 || channels > 64 || clip.GetVersionCount() == 0)
        return 0;
    // Bounds the buffer, while the read below asks for one frame more: a 100-frame clip is asked
    // for 101, so the read runs past its end, and the buffer has room for that frame.
    const uint64_t frames = std::min(clip.GetFrameCount(), kMaxFramesRead);
    // Takes the highest version index; the zero check above keeps the subtraction from wrapping.
    // Declared after the clip, the cursor is destroyed before it.
    std::unique_ptr<Kestrel::PlayCursor> cursor(clip.CreatePlayCursor(clip.GetVersionCount() - 1));
    if (!cursor)
        return 0;
    cursor->setPosition(0);
    std::vector<float> floats(size_t(frames + 1) * channels);
    uint32_t framesRead = 0;
    int error = 0;
    (void)clip.ReadInterleaved(cursor.get(), uint32_t(frames + 1), floats.data(), &framesRead, &error);
    // The second read starts mid-clip and uses doubles, with its own fixed 64-frame buffer.
    cursor->setPosition(clip.GetFrameCount() / 2);
    std::vector<double> doubles(size_t(64) * channels);
    (void)clip.ReadInterleaved(cursor.get(), 64, doubles.data(), &framesRead, &error);
    return 0;
}
