#pragma once

#include <cstdint>
#include <functional>

namespace TestSupport {

/// Runs `work` in a forked child in which no file may grow past `limitBytes`: a write beyond fails with
/// EFBIG, as it would on a full disk (SIGXFSZ is ignored there, so the write returns instead of killing).
/// The child's exit status is what `work` returns; -1 when the child did not exit normally.
int runWithFileSizeLimit(std::uint64_t limitBytes, const std::function<int()>& work);

/// Runs `save(round)` for rounds 0, 1, 2... in a forked child and kills it with SIGKILL as soon as it has
/// started round `killAt`, so that it dies inside a save (or right at its start). Returns once the child is
/// gone.
void killDuringSaves(int killAt, const std::function<void(int round)>& save);

} // namespace TestSupport
