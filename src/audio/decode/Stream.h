#pragma once

#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace Audio::Decode {

/// The sample format of a stream; all zero until a decoder has parsed one.
struct StreamFormat {
    uint32_t channels = 0;
    uint32_t bytesPerSample = 0; ///< the stored sample size rounded up to whole bytes
    uint32_t sampleRate = 0; ///< Hz
    bool isFloat = false;
    uint32_t channelMask = 0; ///< speaker mask of an extensible WAVE format; 0 otherwise

    friend bool operator==(const StreamFormat&, const StreamFormat&) = default;
};

/// A marker or region of a sound file.
struct MarkerRecord {
    uint32_t position = 0; ///< first frame
    uint32_t endPosition = 0; ///< last frame of a region
    bool isRegion = false;
    String name;
    String comment;
};

/// Content that a decoder cannot accept. It carries the path of the file, which its text leaves out.
class BadFormatError : public Util::BasicError<BadFormatError> {
public:
    static String Category() { return String("Audio::Decode::BadFormatError"); }

    /// Stores the path normalised.
    BadFormatError(const char* messageTemplate, const String& path, int code = 0);
    /// Takes the path over as it is.
    BadFormatError(const char* messageTemplate, String&& path, int code = 0);

    const String& GetPath() const noexcept { return path_; }

private:
    String path_;
};

/// Either kind of failure that a decoder reports.
using Error = Util::ErrorVariant<BadFormatError, Util::File::Error>;

struct Nothing { };

/// Success with a value (or nothing), or the error of a failed operation. Copied like a value.
template <typename T = Nothing> class Result {
public:
    Result() requires std::is_same_v<T, Nothing> : state_(std::in_place_index<0>) { }
    Result(const T& value)
        : state_(std::in_place_index<0>, value)
    {
    }
    Result(const Error& error)
        : state_(std::in_place_index<1>, error)
    {
    }
    Result(const BadFormatError& error)
        : state_(std::in_place_index<1>, Error(error))
    {
    }
    Result(const Util::File::Error& error)
        : state_(std::in_place_index<1>, Error(error))
    {
    }

    bool IsOk() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return IsOk(); }
    const T& Value() const { return std::get<0>(state_); }
    const Error& GetError() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

/// The decoder of one sound file: parses it on `Sync`, reports its format and length, keeps a frame position and
/// delivers frames in the type and layout asked for; it also gives the file's markers and the chunks its parser
/// did not consume. A decoder has no lock: one thread at a time.
class Stream {
public:
    Stream() = default;
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    /// The file type code: 2 WAVE, 3 AIFF, 9 decoded by the platform.
    virtual int GetFileType() = 0;
    /// Opens and parses the file unless that was done already; the format.
    virtual Result<StreamFormat> Sync() = 0;
    virtual Result<StreamFormat> GetFormat() = 0;
    /// The stored format, also when not synced.
    virtual StreamFormat Format() = 0;
    virtual uint32_t GetTotalFrames() = 0;
    virtual bool IsTruncated() = 0;
    virtual uint32_t GetPosition() = 0;
    virtual uint32_t GetRemainingFrames() = 0;
    virtual Result<> Seek(uint32_t frame) = 0;

    virtual Result<> ReadFloatInterleaved(uint32_t frames, double* out, uint32_t* framesRead) = 0;
    virtual Result<> ReadFloatDeinterleaved(uint32_t frames, float* const* out, uint32_t* framesRead) = 0;
    virtual Result<> ReadFloatInterleaved(uint32_t frames, float* out, uint32_t* framesRead) = 0;
    virtual Result<> ReadInt16Deinterleaved(uint32_t frames, int16_t* const* out, uint32_t* framesRead) = 0;
    virtual Result<> ReadInt16Interleaved(uint32_t frames, int16_t* out, uint32_t* framesRead) = 0;
    virtual Result<> ReadRawInterleaved(uint32_t frames, uint8_t* out, uint32_t* framesRead) = 0;

    /// Chunks that the parser did not consume, in file order.
    virtual uint32_t GetChunkCount() = 0;
    virtual void GetChunkInfo(uint32_t index, uint32_t* id, bool* afterData) = 0;
    virtual Result<> ReadChunk(uint32_t index, std::vector<uint8_t>& out) = 0;
    virtual bool HasChunk(uint32_t id) = 0;
    virtual Result<> ReadChunkById(uint32_t id, std::vector<uint8_t>& out) = 0;
    virtual bool HasAppChunk(uint32_t signature) = 0;
    virtual Result<> ReadAppChunk(uint32_t signature, std::vector<uint8_t>& out) = 0;
    /// The file's markers in ascending order of their identifiers.
    virtual Result<> GetMarkers(std::vector<MarkerRecord>& out) = 0;

    virtual Result<> Close() = 0;
};

} // namespace Audio::Decode
