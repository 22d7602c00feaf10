/*
 * Moves the process into a temporary folder tree by rewriting environment variables, and offers
 * the file helpers that fixtures share. The constructor saves each variable before changing it,
 * and the destructor puts them back before removing the tree. Homes may nest, but must end in
 * reverse order so that each restores what it found.
 */
#include "support/TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace TestSupport {

namespace {
// The constructor's values match these names by position, so a new name needs its value at the
// same place as well as a larger kVariableCount.
const char* const kRedirected[]
    = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "TMPDIR", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
}

TestHome::TestHome()
{
    static_assert(std::size(kRedirected) == kVariableCount);
    // TMPDIR is read before the loop below redirects it, so a home made inside another lands in
    // the outer one's tmp folder.
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessaly-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary home folder");
    root_ = pattern + "/";
    for (const char* sub : {"home/Documents", "config", "data", "tmp", "share", "etc"})
        std::filesystem::create_directories(root_ + sub);

    const std::string values[] = {root_ + "home", root_ + "config", root_ + "data", root_ + "home/Documents",
        root_ + "tmp", root_ + "share", root_ + "etc"};
    for (int i = 0; i < kVariableCount; ++i) {
        saved_[i].name = kRedirected[i];
        if (const char* old = std::getenv(kRedirected[i])) {
            saved_[i].wasSet = true;
            // The text is copied before setenv runs, which may invalidate the pointer from getenv.
            saved_[i].value = old;
        }
        setenv(kRedirected[i], values[i].c_str(), 1);
    }
}

TestHome::~TestHome()
{
    for (const auto& variable : saved_) {
        // A variable that was not set is removed again, as getenv tells unset from empty.
        if (variable.wasSet)
            setenv(variable.name.c_str(), variable.value.c_str(), 1);
        else
            unsetenv(variable.name.c_str());
    }
    removeTree(root_);
}

void removeTree(const std::string& path)
{
    // The error code overload reports file system errors without throwing, which matters because
    // the destructor calls this.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::error_code ignored;
    // A bare file name has an empty parent path; an error here is ignored, and opening the file
    // decides.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace TestSupport
