// Packs a folder tree into the module's resource archive.
//
//   tessaly-pack-resources ROOT OUTPUT [--exclude NAME]...
//
// Every regular file below ROOT becomes one entry, named by its path relative to ROOT with '/' between the
// parts. Hidden files and folders (a leading '.') and the top-level names given with --exclude are left out.
//
// The archive has no header. It starts with the index: per entry the UTF-8 name, one zero byte, then the
// offset from the first byte of the file and the size, both signed 32-bit little-endian. A zero byte in place
// of a name ends the index. The resources' bytes follow in index order, without padding.
//
// The output depends only on the names and the contents of the files: entries are sorted byte-wise and
// nothing else (times, owners, the order of the folder listing) enters it, so two builds of the same tree
// give the same bytes. The file is written beside its final name and renamed into place.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The loader refuses anything larger, so the packer refuses to produce it.
constexpr std::uint64_t kMaxArchiveBytes = 100000000;
constexpr std::size_t kOffsetAndSizeBytes = 8;

struct Entry {
    std::string name;
    fs::path file;
    std::uint64_t size = 0;
};

class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool isValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallestOfLength[length] || codePoint > 0x10FFFF
            || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool isHidden(const fs::path& part)
{
    const std::string text = part.string();
    return !text.empty() && text.front() == '.';
}

std::vector<Entry> collectEntries(const fs::path& root, const std::set<std::string>& excluded)
{
    std::vector<Entry> entries;
    fs::recursive_directory_iterator it(root, fs::directory_options::none);
    for (const auto end = fs::recursive_directory_iterator(); it != end; ++it) {
        const fs::path relative = it->path().lexically_relative(root);
        const bool topLevel = it.depth() == 0;
        if (isHidden(relative.filename()) || (topLevel && excluded.count(relative.filename().string()))) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file())
            continue;
        Entry entry;
        entry.name = relative.generic_string();
        entry.file = it->path();
        entry.size = it->file_size();
        if (!isValidUtf8(entry.name))
            throw PackError("the name of " + it->path().string() + " is not UTF-8");
        entries.push_back(std::move(entry));
    }
    // Byte-wise order, the same on every machine and in every locale.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

void appendLittleEndian32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string readWhole(const fs::path& file, std::uint64_t expectedSize)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        throw PackError("cannot read " + file.string());
    // A file that changes while we pack would make the index lie about it.
    if (bytes.size() != expectedSize)
        throw PackError(file.string() + " changed while it was packed");
    return bytes;
}

std::string buildArchive(const std::vector<Entry>& entries)
{
    std::uint64_t indexBytes = 1; // the terminating empty name
    std::uint64_t dataBytes = 0;
    for (const Entry& entry : entries) {
        indexBytes += entry.name.size() + 1 + kOffsetAndSizeBytes;
        dataBytes += entry.size;
    }
    if (indexBytes + dataBytes > kMaxArchiveBytes)
        throw PackError("the archive would hold " + std::to_string(indexBytes + dataBytes) + " bytes, more than "
            + std::to_string(kMaxArchiveBytes));

    std::string archive;
    archive.reserve(static_cast<std::size_t>(indexBytes + dataBytes));
    std::uint64_t offset = indexBytes;
    for (const Entry& entry : entries) {
        archive += entry.name;
        archive.push_back('\0');
        appendLittleEndian32(archive, static_cast<std::uint32_t>(offset));
        appendLittleEndian32(archive, static_cast<std::uint32_t>(entry.size));
        offset += entry.size;
    }
    archive.push_back('\0');
    for (const Entry& entry : entries)
        archive += readWhole(entry.file, entry.size);
    return archive;
}

void writeBeside(const fs::path& output, const std::string& bytes)
{
    if (output.has_parent_path())
        fs::create_directories(output.parent_path());
    fs::path temporary = output;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            throw PackError("cannot write " + temporary.string());
    }
    std::error_code error;
    fs::rename(temporary, output, error);
    if (error) {
        fs::remove(temporary, error);
        throw PackError("cannot replace " + output.string());
    }
}

int usage()
{
    std::cerr << "usage: tessaly-pack-resources ROOT OUTPUT [--exclude NAME]...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    std::set<std::string> excluded;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--exclude") {
            if (++i == argc)
                return usage();
            excluded.insert(argv[i]);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
        return usage();

    const fs::path root = positional[0];
    const fs::path output = positional[1];
    try {
        if (!fs::is_directory(root))
            throw PackError(root.string() + " is not a folder");
        const std::vector<Entry> entries = collectEntries(root, excluded);
        writeBeside(output, buildArchive(entries));
    } catch (const std::exception& error) {
        std::cerr << "tessaly-pack-resources: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
