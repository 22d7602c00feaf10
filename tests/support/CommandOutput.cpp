/*
 * Runs shell commands through popen and hands back their standard output as text. The exit status
 * is not passed on, so iconvReadsUtf8 turns success into output by echoing a word after iconv.
 */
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
        // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
        // added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool iconvReadsUtf8(const std::string& bytes, const std::string& scratchPath)
{
    FILE* out = std::fopen(scratchPath.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose is tested first so that the file is closed even after a short write.
    if (std::fclose(out) != 0 || !written)
        return false;
    return commandOutput("iconv -f UTF-8 -t UTF-8 " + shellQuoted(scratchPath) + " >/dev/null 2>&1 && echo valid")
        == "valid\n";
}

} // namespace TestSupport
