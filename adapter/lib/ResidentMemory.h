#pragma once

#include <string>

namespace Adapter {

/// Keeps a live session's memory in RAM while it lives: every page the process has mapped is brought in
/// and locked, and so is every page mapped later, as it is mapped (or, once asked, as it is first
/// touched). The audio thread then never takes a page fault: neither for a page the system moved out to
/// make room for others nor for the first touch of a buffer that was allocated but not yet written. Where
/// the system refuses (a limit of locked memory smaller than the process), nothing is locked and `locked`
/// says why. Main thread, before the instance is made; one at a time.
class ResidentMemory {
public:
    ResidentMemory();
    /// Unlocks again.
    ~ResidentMemory();
    ResidentMemory(const ResidentMemory&) = delete;
    ResidentMemory& operator=(const ResidentMemory&) = delete;

    /// Whether a mapping made from now on is brought in whole as it is made (true, as from the start) or
    /// locked page by page as each page is first touched (false). Main thread. What an editor maps as it
    /// opens is mostly never touched: the stacks of a software renderer's threads, whole graphics
    /// libraries. Bringing those in at once would write hundreds of megabytes while the blocks run, so a
    /// session opens its editor page by page, once the instance is made and its blocks run, and goes back
    /// to whole mappings when the editor is up: a buffer made later for the blocks (a preset's, an
    /// impulse's) may be left unwritten by the thread that makes it, and the blocks must not fault on it.
    /// A thread that will run blocks must be started while mappings are brought in whole, or its stack
    /// would fault as it grows.
    void bringInLaterMappingsWhole(bool whole);

    bool locked() const { return locked_; }
    /// Why nothing was locked; empty when it was.
    const std::string& whyNot() const { return whyNot_; }

private:
    bool locked_ = false;
    std::string whyNot_;
};

} // namespace Adapter
