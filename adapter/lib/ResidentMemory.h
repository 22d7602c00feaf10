#pragma once

#include <string>

namespace Adapter {

/// Keeps a live session's memory in RAM while it lives: every page the process has mapped is brought in
/// and locked, and so is every page mapped later, as it is mapped. The audio thread then never takes a page
/// fault: neither for a page the system moved out to make room for others nor for the first touch of a
/// buffer that was allocated but not yet written. Where the system refuses (a limit of locked memory
/// smaller than the process), nothing is locked and `locked` says why. Main thread, before the instance
/// is made; one at a time.
class ResidentMemory {
public:
    ResidentMemory();
    /// Unlocks again.
    ~ResidentMemory();
    ResidentMemory(const ResidentMemory&) = delete;
    ResidentMemory& operator=(const ResidentMemory&) = delete;

    bool locked() const { return locked_; }
    /// Why nothing was locked; empty when it was.
    const std::string& whyNot() const { return whyNot_; }

private:
    bool locked_ = false;
    std::string whyNot_;
};

} // namespace Adapter
