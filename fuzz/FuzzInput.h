#pragma once

// Hands a fuzzer's bytes to readers that only take paths: each input is written to one file in a
// folder private to this process (mode 0700), which is removed when the process ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace FuzzInput {

/// The process's own scratch folder, made on first use; ends without a separator.
inline const std::string& Folder()
{
    struct Scratch {
        Scratch()
        {
            path = (std::filesystem::temp_directory_path() / "tessaly-fuzz-XXXXXX").string();
            if (!::mkdtemp(path.data()))
                std::abort();
        }
        ~Scratch()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };
    static const Scratch scratch;
    return scratch.path;
}

/// Writes the bytes to `name` inside the private folder, replacing an earlier input; the file's path.
inline std::string WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
    return path;
}

} // namespace FuzzInput
