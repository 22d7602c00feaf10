#include "FileBeside.h"

#include "AdapterError.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace Adapter {

namespace fs = std::filesystem;

FileBeside::FileBeside(const std::string& target)
    : target_(target)
{
    const fs::path path = fs::absolute(target);
    std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw AdapterError("cannot write beside " + target + "; check that its folder exists and is writable");
    ::close(fd);
    temporary_ = pattern;
}

FileBeside::~FileBeside()
{
    if (!kept_)
        std::remove(temporary_.c_str());
}

void FileBeside::keep()
{
    std::error_code error;
    fs::rename(temporary_, target_, error);
    if (error)
        throw AdapterError("cannot replace " + target_ + " (" + error.message() + "); nothing was changed");
    kept_ = true;
}

void FileBeside::write(const std::vector<std::uint8_t>& bytes) const
{
    std::ofstream file(temporary_, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file)
        throw AdapterError("cannot write " + target_ + "; check the free space and try again");
}

void FileBeside::CheckWritable(const std::string& target, const char* role)
{
    const fs::path folder = fs::absolute(target).parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error) || ::access(folder.c_str(), W_OK) != 0)
        throw AdapterError("cannot write the " + std::string(role) + " " + target + ": its folder " +
                           folder.string() + " is missing or not writable; give another place");
    if (fs::is_directory(target, error))
        throw AdapterError("the " + std::string(role) + " " + target + " is a folder; give a file name");
}

std::vector<std::uint8_t> FileBeside::ReadAll(const std::string& path, const char* role)
{
    std::error_code error;
    std::ifstream file(path, std::ios::binary);
    if (!file || fs::is_directory(path, error))
        throw AdapterError("cannot read the " + std::string(role) + " " + path + "; check the name");
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

} // namespace Adapter
