#include "support/CommandOutput.h"

#include <cstdio>

namespace TestSupport {

std::string commandOutput(const std::string& commandLine)
{
    std::string output;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    ::pclose(pipe);
    return output;
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace TestSupport
