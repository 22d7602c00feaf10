#pragma once

#include <string>

namespace TestSupport {

/// Points HOME, the XDG folders and TMPDIR at a fresh temporary folder for as long as it lives, and
/// restores the previous values and removes the folder afterwards. Every test program starts inside
/// one, so no test can touch the real home folder; a test that needs a clean slate makes its own.
/// Main thread only: it changes the process environment.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    /// The root of the redirected tree, ending in '/'.
    const std::string& root() const noexcept { return root_; }
    std::string configFolder() const { return root_ + "config/"; }
    std::string dataFolder() const { return root_ + "data/"; }
    std::string documentsFolder() const { return root_ + "home/Documents/"; }
    std::string tempFolder() const { return root_ + "tmp/"; }

private:
    struct SavedVariable {
        std::string name;
        std::string value;
        bool wasSet = false;
    };
    static constexpr int kVariableCount = 7;
    SavedVariable saved_[kVariableCount];
    std::string root_;
};

/// Removes a folder tree; used by fixtures to clean up after themselves.
void removeTree(const std::string& path);

/// Writes bytes to a file, creating missing parent folders. Returns false on failure.
bool writeFile(const std::string& path, const std::string& bytes);

/// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace TestSupport
