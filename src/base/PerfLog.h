#pragma once

#include <optional>

namespace Util::PerfLog {

/// The level of the scoped timers: empty when they are off. Levels run from 0 (the fewest lines) to 2.
using Level = std::optional<int>;

/// The process's level, read once from the maker-wide setting "PerfLogLevel" (0 off, 1 gives level 0, 2 level 1,
/// anything else level 2) and kept until the program unloads. Any thread.
const Level* GetLevel();

/// The level that a value of "PerfLogLevel" stands for.
Level LevelFromSetting(int setting);

/// Times the block it lives in and, when `level` holds a level of at least `minimumLevel`, writes
/// "[PerfLog] <label>: <milliseconds> ms" to the standard error stream when the block ends, however it ends.
/// Without a level it reads no clock. The label must outlive the scope. Belongs to the thread that made it.
class Scope {
public:
    Scope(const Level* level, int minimumLevel, const char* label);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    void Finish();

    const Level* level_ = nullptr;
    int minimumLevel_ = 0;
    const char* label_ = nullptr;
    double startSeconds_ = 0.0;
};

} // namespace Util::PerfLog
