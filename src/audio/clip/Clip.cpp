/*
 * Joins a decoded source, an optional data file and an optional scratch file into one clip that is
 * read through an edit list. Open sets up the files, the decoder and then the edit list; a play
 * cursor splits a version into spans, and readInterleaved fetches each span from the place its
 * kind names. RenderToScratch copies version 0 and the data file into the scratch file and then
 * points the edit list there. The getters and reads take lock_, while the methods that swap or
 * close files do not take it themselves.
 */
#include "audio/clip/Clip.h"

#include "audio/clip/AIFFDecoder.h"
#include "audio/clip/File.h"
#include "audio/clip/WAVDecoder.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/SystemInfo.h"
#include "base/Thread.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>

namespace Kestrel {

namespace {

constexpr int kFileTypeWAV = 2;
constexpr int kFileTypeAIFF = 3;
constexpr unsigned kScratchNameAttempts = 256;
constexpr uint32_t kRenderBlockFrames = 8192;
constexpr uint64_t kFloatBytes = 4;

bool sameFile(const String& a, const String& b)
{
    // Equal paths settle it without touching the disk. Otherwise device and inode numbers decide,
    // so two links to one file count as the same; if either path cannot be examined they count as
    // different.
    if (Util::Path::Equals(Util::Path::MakeAbsolute(a), Util::Path::MakeAbsolute(b)))
        return true;
    struct stat first { };
    struct stat second { };
    return ::stat(Util::Path::NormalizeFile(a).c_str(), &first) == 0
        && ::stat(Util::Path::NormalizeFile(b).c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

// Frames × channels × 4 bytes as a 32-bit count, or nothing when the span is too large for one transfer.
checked_value<uint32_t> floatSpanBytes(uint32_t frames, int32_t channels)
{
    // A negative channel count is taken as 0. For 8192 stereo frames the result is 65536 bytes;
    // 536870912 stereo frames would need 2^32 bytes, one more than fits, and give nothing.
    const uint64_t bytes = uint64_t(frames) * uint64_t(std::max(channels, 0)) * kFloatBytes;
    if (bytes > std::numeric_limits<uint32_t>::max())
        return {};
    return uint32_t(bytes);
}

} // namespace

// One block holds the samples of all channels and the entries of `channels` point into it, so a
// single free is enough.
RealtimeBufferSlot::~RealtimeBufferSlot() { IPP::Free32(samples); }

Clip::Clip(Util::OperationStatus* errors, checked_value<int> id, const String& sourcePath, const String& tempFolder,
    int fileType, uint64_t userData, int truncationSeed, const std::vector<int32_t>& extraDataChunkIds)
    : lock_(String("Kestrel Clip %1").Arg(Util::Path::NormalizeFile(sourcePath)))
    , id_(id)
    , userData_(userData)
{
    OpenSettings settings;
    settings.errors = errors;
    settings.sourcePath = sourcePath;
    settings.tempFolder = tempFolder;
    settings.fileType = fileType;
    settings.truncationValue = truncationSeed;
    settings.extraDataChunkIds = extraDataChunkIds;
    // A constructor has no result to return: failure goes to `errors` when it is given, and leaves
    // the clip without an edit list, so later reads return false.
    Open(settings);
}

Clip::Clip(const OpenSettings& settings, checked_value<int> id, uint64_t userData)
    : lock_(String("Kestrel Clip %1").Arg(Util::Path::NormalizeFile(settings.sourcePath)))
    , id_(id)
    , userData_(userData)
{
    OpenSettings copy = settings;
    // A copied record's own int lives in the copy: point at that unless the caller gave one of theirs.
    if (settings.truncated == &settings.truncationValue)
        copy.truncated = &copy.truncationValue;
    Open(copy);
}

Clip::~Clip()
{
    // Of the clip's files only the scratch file is deleted. Its path is copied first because the
    // file object is destroyed, and so closed, before the removal.
    if (!keepScratchFile_ && scratchFile_) {
        const String path = scratchFile_->GetPath();
        scratchFile_.reset();
        if (Util::File::Exists(path))
            (void)Util::File(path).Remove();
    }
}

void Clip::report(const OpenSettings& settings, const String& message, int code)
{
    if (settings.errors)
        settings.errors->SetFailure(message, code, 0);
}

bool Clip::openScratchFile(const String& tempFolder, int* error)
{
    // Builds a name such as HvKestrel.7.140.321.tmp for clip 7, thread 140 and process 321; a clip
    // without an id leaves out the first number.
    String name("HvKestrel");
    if (id_.IsValid())
        name = (name + ".%1").Arg(unsigned(id_.Value()));
    name = (name + ".%1.%2.%3")
               .Arg((unsigned long long)(Util::Thread::CurrentThread()))
               .Arg(Util::GetProcessId())
               .Arg("tmp");
    const String pattern = Util::Path::Join(tempFolder, name);

    // The folder is shared with every other user and program: the file is made fresh and private, and a name
    // that is taken, by a file or a link of anyone's, is left alone for another random one.
    int lastError = EEXIST;
    for (unsigned attempt = 0; attempt < kScratchNameAttempts; ++attempt) {
        const String candidate = Util::MakeUniqueFileName(pattern, false, kScratchNameAttempts, true);
        if (candidate.IsEmpty())
            break;
        // Only a name that is already taken leads to another try. Any other error, such as a
        // folder that cannot be written, would meet the next name as well, so the loop stops and
        // that error is reported.
        bool opened = false;
        lastError = 0;
        auto file = std::make_unique<File>(candidate, opened, File::ModeCreateNew, &lastError);
        if (opened) {
            scratchFile_ = std::move(file);
            return true;
        }
        if (lastError != EEXIST)
            break;
    }
    if (error)
        *error = lastError;
    return false;
}

std::unique_ptr<Decode::Decoder> Clip::makeFileDecoder(
    const String& path, int fileType, Decode::Result& result, const std::vector<int32_t>& extraIds)
{
    // The decoder is returned even when parsing failed, with the reason in `result`. An unknown
    // type gives null and leaves `result` alone, which is why callers fill it with "Unsupported
    // file format" beforehand.
    if (fileType == kFileTypeWAV)
        return std::make_unique<Decode::WAV::Decoder>(path, result, extraIds);
    if (fileType == kFileTypeAIFF)
        return std::make_unique<Decode::AIFF::Decoder>(path, result, extraIds);
    return nullptr;
}

// Works in the order scratch file, data file, decoder, edit list, and returns at the first failure
// with whatever was opened before still in place. The edit list comes last because it needs the
// decoder's format and length.
void Clip::Open(const OpenSettings& settings)
{
    startOffset_ = settings.startOffset.ValueOr(0);

    // A file brings its own format, so giving a channel count or rate with a path is refused;
    // silence needs both and no path.
    const bool fromFile
        = !settings.sourcePath.IsEmpty() && !settings.channels.IsValid() && !settings.sampleRate.IsValid();
    const bool silence = settings.sourcePath.IsEmpty() && settings.channels.IsValid() && settings.sampleRate.IsValid()
        && settings.channels.Value() >= 0;
    if (!fromFile && !silence) {
        report(settings, String("Invalid clip source: give a file, or a channel count and rate for silence"), 0);
        return;
    }

    if (settings.makeScratchFile) {
        int error = 0;
        if (!openScratchFile(settings.tempFolder, &error)) {
            report(settings, String("Opening temp file"), error);
            return;
        }
    }

    if (!settings.dataPath.IsEmpty()) {
        bool opened = false;
        int error = 0;
        dataFile_ = std::make_unique<File>(settings.dataPath, opened, File::ModeRead, &error);
        if (!opened) {
            report(settings, String("Opening data file"), error);
            return;
        }
    }

    Decode::Result result{Decode::Result::kUnacceptable, String("Unsupported file format")};
    std::unique_ptr<Decode::Decoder> decoder;
    if (silence)
        decoder = std::make_unique<Decode::NoFile::Decoder>(
            settings.channels.Value(), settings.frames.ValueOr(0), result, settings.sampleRate.Value());
    else
        decoder
            = makeFileDecoder(settings.sourcePath, settings.fileType.ValueOr(0), result, settings.extraDataChunkIds);
    // Kept even if parsing failed, so that ReopenSource with an empty path has a decoder to try
    // again.
    if (decoder)
        decoder_ = std::move(decoder);

    if (result.code != Decode::Result::kOk) {
        report(settings, String("Decode error: ") + result.message, 0);
        return;
    }

    if (settings.truncated)
        *settings.truncated = decoder_->IsTruncated() ? 1 : 0;
    int32_t bits = 0;
    bool isFloat = false;
    decoder_->GetSampleFormat(bits, isFloat);
    const uint64_t frames = decoder_->GetFrameCount();
    // An offset past the end falls back to the start, which also keeps the subtraction below from
    // wrapping. For a source of 1000 frames, offset 200 leaves 800 frames, 1000 leaves none and
    // 1200 leaves all 1000. The edit list counts from this offset, and readInterleaved adds it
    // back.
    if (startOffset_ > frames)
        startOffset_ = 0;
    editList_ = std::make_unique<EditList>(
        lock_, int32_t(decoder_->GetChannelCount()), frames - startOffset_, bits, isFloat, decoder_->GetSampleRate());
}

int Clip::GetSourceKind()
{
    Atomic::ScopedLock guard(lock_);
    if (!decoder_)
        return int(SourceKind::None);
    const int kind = decoder_->GetKind();
    // A clip of silence, or one switched by UseDataFileOnly, has no source file behind its
    // decoder; a data file then decides the kind.
    if (kind == int(SourceKind::None) && dataFile_)
        return int(SourceKind::DataFile);
    return kind;
}

// Without a decoder both outputs keep the caller's values, unlike GetVersionSampleFormat, which
// sets 0 and false when there is no edit list.
void Clip::GetSampleFormat(int& bits, bool& isFloat)
{
    Atomic::ScopedLock guard(lock_);
    if (decoder_) {
        int32_t sourceBits = 0;
        decoder_->GetSampleFormat(sourceBits, isFloat);
        bits = sourceBits;
    }
}

uint32_t Clip::GetChannelCount()
{
    Atomic::ScopedLock guard(lock_);
    return decoder_ ? decoder_->GetChannelCount() : 0;
}

// Counts the whole source, including frames before startOffset_: a 1000-frame file opened at 200
// gives 1000 here, though its edit list is built with 800.
uint64_t Clip::GetFrameCount()
{
    Atomic::ScopedLock guard(lock_);
    return decoder_ ? decoder_->GetFrameCount() : 0;
}

float Clip::GetSampleRate()
{
    Atomic::ScopedLock guard(lock_);
    return decoder_ ? decoder_->GetSampleRate() : 0.0f;
}

uint64_t Clip::GetSourceFileSize()
{
    Atomic::ScopedLock guard(lock_);
    return decoder_ ? decoder_->GetFileSize() : 0;
}

uint64_t Clip::GetVersionFrameCount(uint32_t index)
{
    Atomic::ScopedLock guard(lock_);
    return editList_ ? editList_->GetVersionFrameCount(index) : 0;
}

float Clip::GetVersionSampleRate(uint32_t index)
{
    Atomic::ScopedLock guard(lock_);
    return editList_ ? editList_->GetVersionSampleRate(index) : 0.0f;
}

void Clip::GetVersionSampleFormat(uint32_t index, int& bits, bool& isFloat)
{
    Atomic::ScopedLock guard(lock_);
    int32_t versionBits = 0;
    isFloat = false;
    if (editList_)
        editList_->GetVersionSampleFormat(index, versionBits, isFloat);
    bits = versionBits;
}

uint32_t Clip::GetVersionCount()
{
    Atomic::ScopedLock guard(lock_);
    return editList_ ? editList_->GetVersionCount() : 0;
}

// The caller owns the cursor, as RenderToScratch shows by putting it in a unique_ptr. Null when
// the clip has no edit list.
PlayCursor* Clip::CreatePlayCursor(uint32_t version)
{
    Atomic::ScopedLock guard(lock_);
    return editList_ ? editList_->CreatePlayCursor(version) : nullptr;
}

// The first successful call allocates the buffers and later ones return the same holder, so the
// channel count stays that of the first call. Null while realtime use is off or the clip has no
// id.
RealtimeBuffersHolder* Clip::GetRealtimeBuffers()
{
    if (!realtimeEnabled_ || !id_.IsValid())
        return nullptr;
    if (realtimeBuffers_)
        return realtimeBuffers_.get();

    const uint32_t channels = decoder_ ? decoder_->GetChannelCount() : 0;
    auto buffers = std::make_unique<RealtimeBuffers>();
    buffers->name = String("Clip %1 Realtime Process Buffers").Arg(id_.Value());
    for (int i = 0; i < RealtimeBuffers::kSlotCount; ++i) {
        auto slot = std::make_unique<RealtimeBufferSlot>();
        if (channels > 0) {
            // Each slot is one zeroed block with the channels one after another, not interleaved:
            // channel 1 starts kFramesPerChannel samples after channel 0. Without a decoder the
            // slots exist but have no channels.
            const uint32_t samples = channels * RealtimeBufferSlot::kFramesPerChannel;
            slot->samples = IPP::Alloc32(samples);
            IPP::Zero32(samples, slot->samples);
            for (uint32_t c = 0; c < channels; ++c)
                slot->channels.push_back(slot->samples + size_t(c) * RealtimeBufferSlot::kFramesPerChannel);
        }
        buffers->slots.push_back(std::move(slot));
    }
    realtimeBuffers_ = std::make_unique<RealtimeBuffersHolder>();
    realtimeBuffers_->buffers = std::move(buffers);
    return realtimeBuffers_.get();
}

namespace {

// These overloads let the readInterleaved template pick the float or double path by the type of
// its output.
bool readSource(Decode::Decoder& decoder, uint64_t frame, uint32_t frames, float* out, int* error)
{
    return decoder.ReadFloat(frame, frames, out, error);
}

bool readSource(Decode::Decoder& decoder, uint64_t frame, uint32_t frames, double* out, int* error)
{
    return decoder.ReadDouble(frame, frames, out, error);
}

bool readFloats(File& file, uint32_t bytes, uint64_t offset, float* out, int* error)
{
    return file.Read(bytes, out, offset, error);
}

bool readFloats(File& file, uint32_t bytes, uint64_t offset, double* out, int* error)
{
    // The files hold 32-bit floats, so doubles go through a temporary buffer: 64 bytes become 16
    // floats and then 16 doubles. `out` is written only if the read succeeds.
    const uint32_t count = bytes / uint32_t(kFloatBytes);
    float* floats = IPP::Alloc32(count);
    IPP::Zero32(count, floats);
    const bool ok = file.Read(bytes, floats, offset, error);
    if (ok)
        IPP::ConvertFloatToDouble(count, floats, out);
    IPP::Free32(floats);
    return ok;
}

} // namespace

template <typename Sample>
bool Clip::readInterleaved(PlayCursor* cursor, uint32_t frames, Sample* out, uint32_t* framesRead, int* error)
{
    // The lock is held for the whole read, hook included, so the files and the edit list cannot
    // change under it by way of methods that take the same lock.
    Atomic::ScopedLock guard(lock_);
    uint32_t done = 0;
    if (framesRead)
        *framesRead = 0;
    if (!cursor || !editList_)
        return false;
    // Taken before the loop because NextSpan moves the cursor on, and the hook wants the position
    // where this read began.
    const uint64_t startPosition = cursor->GetPosition();
    const int32_t channels = editList_->GetChannelCount();

    while (done < frames) {
        int32_t kind = -1;
        uint64_t sourceFrame = 0;
        uint64_t byteOffset = 0;
        // A span lies within one segment, so a read across an edit takes several rounds. No span
        // left means the end of the version: the read still succeeds, with fewer frames than
        // asked.
        const uint32_t n = cursor->NextSpan(frames - done, kind, sourceFrame, byteOffset);
        if (n == 0)
            break;
        // `done` counts frames and the buffer holds samples: after 8192 stereo frames the next
        // span goes to sample 16384.
        Sample* destination = out + uint64_t(done) * uint64_t(channels);
        bool ok = true;
        switch (SegmentKind(kind)) {
        case SegmentKind::Source:
            ok = decoder_ && readSource(*decoder_, startOffset_ + sourceFrame, n, destination, error);
            break;
        case SegmentKind::DataFile:
        case SegmentKind::ScratchFile: {
            File* file = SegmentKind(kind) == SegmentKind::DataFile ? dataFile_.get() : scratchFile_.get();
            const checked_value<uint32_t> bytes = floatSpanBytes(n, channels);
            // A missing file or a span of more than 32 bits of bytes fails the read rather than
            // being shortened.
            ok = file && bytes.IsValid() && readFloats(*file, bytes.Value(), byteOffset, destination, error);
            break;
        }
        case SegmentKind::Silence:
            std::fill_n(destination, uint64_t(n) * uint64_t(channels), Sample(0));
            break;
        default:
            break;
        }
        // On failure `framesRead` already tells how many frames of earlier spans are good, and the
        // hook below is not run.
        if (!ok)
            return false;
        done += n;
        if (framesRead)
            *framesRead = done;
    }
    OnReadInterleaved(cursor, startPosition, done, out);
    return true;
}

bool Clip::ReadInterleaved(PlayCursor* cursor, uint32_t frames, float* out, uint32_t* framesRead, int* error)
{
    return readInterleaved(cursor, frames, out, framesRead, error);
}

bool Clip::ReadInterleaved(PlayCursor* cursor, uint32_t frames, double* out, uint32_t* framesRead, int* error)
{
    return readInterleaved(cursor, frames, out, framesRead, error);
}

// Receives the frames of each successful read, while lock_ is held; the count may be 0 at the end
// of a version. Does nothing here.
void Clip::OnReadInterleaved(PlayCursor*, uint64_t, uint32_t, float*) { }

void Clip::OnReadInterleaved(PlayCursor*, uint64_t, uint32_t, double*) { }

bool Clip::RenderToScratch(ProgressSink* progress, bool* cancelled, int* error)
{
    // Set only at the very end, so a cancelled or failed render can be run again; it then appends
    // afresh and uses the new offsets.
    if (rendered_)
        return true;
    if (!scratchFile_ || !editList_)
        return false;

    std::unique_ptr<PlayCursor> cursor(CreatePlayCursor(0));
    const int32_t channels = editList_->GetChannelCount();
    const uint64_t frames = GetVersionFrameCount(0);
    const uint64_t dataBytes = dataFile_ ? dataFile_->GetSize() : 0;
    // Progress is measured in bytes of both parts: with 160000 bytes of audio and 40000 of data
    // file, copying the data starts at 0.8.
    const uint64_t audioBytes = frames * uint64_t(std::max(channels, 0)) * kFloatBytes;
    const double total = double(audioBytes + dataBytes);
    const checked_value<uint32_t> blockBytes = floatSpanBytes(kRenderBlockFrames, channels);
    if (!cursor || !blockBytes.IsValid())
        return false;
    // One buffer serves both loops. For stereo it is 65536 bytes, or 16384 floats.
    std::vector<float> buffer(blockBytes.Value() / kFloatBytes);

    // Called before each block. `cancelled` is set only when the sink asks to stop, so a caller
    // can tell that from a failure, which also returns false.
    auto keepGoing = [&](uint64_t bytesDone) {
        if (!progress)
            return true;
        progress->SetProgress(total > 0 ? float(double(bytesDone) / total) : 0.0f);
        if (!progress->IsCancelled())
            return true;
        if (cancelled)
            *cancelled = true;
        return false;
    };

    checked_value<uint64_t> audioBase;
    for (uint64_t done = 0; done < frames;) {
        if (!keepGoing(done * uint64_t(channels) * kFloatBytes))
            return false;
        // 20000 stereo frames go out as blocks of 8192, 8192 and 3616.
        const uint32_t n = uint32_t(std::min<uint64_t>(frames - done, kRenderBlockFrames));
        uint32_t got = 0;
        // The count came from the version itself, so a short read is a failure here, not an end.
        if (!ReadInterleaved(cursor.get(), n, buffer.data(), &got, error) || got != n)
            return false;
        uint64_t offset = 0;
        if (!scratchFile_->Append(floatSpanBytes(n, channels).Value(), buffer.data(), offset, error))
            return false;
        // The first block's offset is the base of the whole run, since the scratch file may
        // already hold other data and the run need not start at 0.
        if (!audioBase.IsValid())
            audioBase = offset;
        done += n;
    }

    checked_value<uint64_t> dataBase;
    // The data file is copied byte for byte, without conversion, so a position in it keeps its
    // distance from the new base.
    for (uint64_t copied = 0; copied < dataBytes;) {
        if (!keepGoing(audioBytes + copied))
            return false;
        const uint32_t n = uint32_t(std::min<uint64_t>(dataBytes - copied, blockBytes.Value()));
        uint64_t offset = 0;
        if (!dataFile_->Read(n, buffer.data(), copied, nullptr)
            || !scratchFile_->Append(n, buffer.data(), offset, error))
            return false;
        if (!dataBase.IsValid())
            dataBase = offset;
        copied += n;
    }

    // The edit list is changed only after both copies are complete; until then its segments still
    // refer to the old places. A part with nothing to copy passes an invalid base.
    editList_->RebaseToScratch(audioBase, dataBase);
    rendered_ = true;
    return true;
}

bool Clip::SwitchScratchFile(const String& path)
{
    bool opened = false;
    auto file = std::make_unique<File>(path, opened, File::ModeReadWrite, nullptr);
    // Segments keep their offsets into the scratch file, so the new file has to be a copy laid out
    // the same way. Only its size is compared, not its contents. The old file is closed but stays
    // on disk.
    if (!opened || !scratchFile_ || file->GetSize() != scratchFile_->GetSize())
        return false;
    scratchFile_ = std::move(file);
    return true;
}

bool Clip::AdoptScratchFile(
    const String& path, const std::vector<EditList::Version>& versions, checked_value<int> version)
{
    if (!editList_)
        return false;
    bool opened = false;
    auto file = std::make_unique<File>(path, opened, File::ModeReadWrite, nullptr);
    if (!opened)
        return false;

    // Scratch frames are always interleaved 32-bit floats of the clip's channels, whatever the source was.
    const uint64_t size = file->GetSize();
    const uint64_t frameBytes = uint64_t(std::max(editList_->GetChannelCount(), 0)) * kFloatBytes;
    // Every scratch segment is checked before anything is changed, so a refusal leaves the clip as
    // it was.
    for (const EditList::Version& v : versions) {
        for (const EditList::Segment& s : v.segments) {
            if (s.kind != SegmentKind::ScratchFile)
                continue;
            // Dividing the remaining bytes avoids a product that could wrap. In an 800-byte stereo
            // file, offset 400 leaves room for 50 frames of 8 bytes; a length of 51 is refused.
            const bool fits = s.offset <= size && (frameBytes == 0 || s.length <= (size - s.offset) / frameBytes);
            if (!fits)
                return false;
        }
    }

    const String oldPath = scratchFile_ ? scratchFile_->GetPath() : String();
    // Without this test, adopting the present scratch file under another spelling or link would
    // delete the file just adopted.
    const bool oldIsAdopted = !oldPath.IsEmpty() && sameFile(oldPath, path);
    // The old file stays open until the new versions are in place, and is closed before it is
    // removed.
    std::unique_ptr<File> old = std::move(scratchFile_);
    scratchFile_ = std::move(file);
    editList_->ReplaceVersions(versions, version);
    old.reset();
    if (!oldPath.IsEmpty() && !oldIsAdopted)
        (void)Util::File(oldPath).Remove();
    return true;
}

void Clip::CloseFiles()
{
    if (!decoder_)
        return;
    // Decoder and data file objects are kept, so ReopenSource and UseDataFileOnly can open them
    // again with an empty path. The scratch file is not closed.
    decoder_->Close();
    if (dataFile_)
        dataFile_->Close();
}

bool Clip::IsSourceOpen() { return decoder_ && decoder_->IsOpen(); }

Decode::Result Clip::ReopenSource(const String& path, int fileType)
{
    // Readers size their buffers by the edit list's channel count, so a source with more channels
    // must be refused. Without an edit list there is no such limit.
    const uint32_t allowedChannels
        = editList_ ? uint32_t(std::max(editList_->GetChannelCount(), 0)) : std::numeric_limits<uint32_t>::max();
    const auto tooManyChannels = [](uint32_t channels) {
        return Decode::Result{Decode::Result::kUnacceptable,
            String("The source now has %1 channels, more than the clip holds").Arg(channels)};
    };

    if (path.IsEmpty()) {
        if (!decoder_)
            return {Decode::Result::kUnreadable, String("")};
        Decode::Result result = decoder_->Reopen(String());
        if (result.code == Decode::Result::kOk && decoder_->GetChannelCount() > allowedChannels) {
            // The decoder parsed the changed file in place; closing it makes every later read fail cleanly
            // instead of writing more samples per frame than the reader's buffer holds.
            decoder_->Close();
            return tooManyChannels(decoder_->GetChannelCount());
        }
        return result;
    }

    Decode::Result result{Decode::Result::kUnacceptable, String("Unsupported file format")};
    // The new decoder takes over only if it parsed and its channels fit; otherwise the present one
    // stays in use and `result` says why.
    if (auto decoder = makeFileDecoder(path, fileType, result, {})) {
        if (result.code == Decode::Result::kOk && decoder->GetChannelCount() > allowedChannels)
            result = tooManyChannels(decoder->GetChannelCount());
        if (result.code == Decode::Result::kOk)
            decoder_ = std::move(decoder);
    }
    if (!decoder_)
        return {Decode::Result::kUnreadable, String("")};
    return result;
}

bool Clip::UseDataFileOnly(const String& path, int* error)
{
    if (!decoder_)
        return false;
    Decode::Result result;
    // The old decoder's channel count and rate are read before the assignment replaces it, so the
    // format outlives the source. The new one has 0 frames.
    decoder_ = std::make_unique<Decode::NoFile::Decoder>(
        int32_t(decoder_->GetChannelCount()), 0, result, decoder_->GetSampleRate());
    // An empty path reopens the data file already at hand, for instance after CloseFiles. The
    // source decoder has been replaced by now, even if this fails.
    if (path.IsEmpty())
        return dataFile_ ? dataFile_->Open(File::ModeRead, error) : false;
    bool opened = false;
    dataFile_ = std::make_unique<File>(path, opened, File::ModeRead, error);
    return opened;
}

} // namespace Kestrel
