/*
 * Reads sound files through libsndfile. The handle lives as long as the object; a null file
 * pointer inside it means closed, and methods test for that before using the file. Opening
 * releases the earlier file first, so a failed open leaves the object closed.
 */
#include "platform/SoundFile.h"

#include <sndfile.h>

namespace Platform {

struct SoundFile::Handle {
    SNDFILE* file = nullptr;
    SF_INFO info{};
};

SoundFile::SoundFile()
    : handle_(std::make_unique<Handle>())
{
}

SoundFile::~SoundFile() { close(); }

bool SoundFile::canOpen(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    sf_close(file);
    return true;
}

bool SoundFile::open(const std::string& path)
{
    close();
    // libsndfile expects a zeroed format when reading, so nothing from an earlier file may remain.
    handle_->info = SF_INFO{};
    handle_->file = sf_open(path.c_str(), SFM_READ, &handle_->info);
    return handle_->file != nullptr;
}

void SoundFile::close()
{
    if (handle_->file)
        sf_close(handle_->file);
    // Null lets close run again, from open or the destructor, without releasing the file twice.
    handle_->file = nullptr;
}

bool SoundFile::isOpen() const noexcept { return handle_->file != nullptr; }

SoundFile::Info SoundFile::info() const
{
    if (!handle_->file)
        return {};
    return {handle_->info.channels, int64_t(handle_->info.frames), double(handle_->info.samplerate)};
}

bool SoundFile::seek(int64_t frame)
{
    return handle_->file && sf_seek(handle_->file, sf_count_t(frame), SEEK_SET) == sf_count_t(frame);
}

int64_t SoundFile::tell() const { return handle_->file ? int64_t(sf_seek(handle_->file, 0, SEEK_CUR)) : -1; }

int64_t SoundFile::readFloat(float* interleaved, int64_t frames)
{
    if (!handle_->file)
        return -1;
    const sf_count_t got = sf_readf_float(handle_->file, interleaved, sf_count_t(frames));
    // A short count means either the end or a failure; the library's error state tells them apart.
    if (got < frames && sf_error(handle_->file) != SF_ERR_NO_ERROR)
        return -1;
    return int64_t(got);
}

} // namespace Platform
