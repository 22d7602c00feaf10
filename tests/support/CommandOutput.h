#pragma once

#include <string>

namespace TestSupport {

/// Runs a shell command line (tests only: the product never uses a shell) and gives what it wrote to standard
/// output; empty when it could not be started. For expected values that come from another tool.
std::string commandOutput(const std::string& commandLine);

/// Single quotes around `text` for a shell command line, with any single quote inside escaped.
std::string shellQuoted(const std::string& text);

/// Another tool's opinion that `bytes` are whole UTF-8: they are written to `scratchPath`, and iconv reads
/// them from there. False also when the file cannot be written.
bool iconvReadsUtf8(const std::string& bytes, const std::string& scratchPath);

} // namespace TestSupport
