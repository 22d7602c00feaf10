#pragma once

// The one place that knows which library decodes the audio formats we do not read ourselves (FLAC, Ogg,
// MP3, CAF and the like). Everything above reaches it through this class.

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

/// A sound file opened for reading through the platform's decoders, delivering interleaved 32-bit floats.
/// One thread at a time.
class SoundFile {
public:
    struct Info {
        int channels = 0;
        int64_t frames = 0;
        double sampleRate = 0.0;
    };

    SoundFile();
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    /// Whether the platform decodes the file at `path`.
    static bool canOpen(const std::string& path);

    /// Closes any open file first.
    bool open(const std::string& path);
    void close();
    bool isOpen() const noexcept;
    /// All zero while closed.
    Info info() const;
    /// Moves to a frame; false when closed or the frame cannot be reached.
    bool seek(int64_t frame);
    /// The next frame to read; -1 while closed or when it cannot be had.
    int64_t tell() const;
    /// Reads up to `frames` frames into `interleaved`; the frames delivered, 0 at the end, -1 on failure.
    int64_t readFloat(float* interleaved, int64_t frames);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace Platform
