#pragma once

#include <cstdlib>
#include <string>

namespace TestSupport {

/// `name` inside the temporary folder: $TMPDIR when it is set and not empty, else /tmp.
inline std::string tempPath(const std::string& name)
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = base && *base ? base : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder + name;
}

} // namespace TestSupport
