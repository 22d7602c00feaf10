#pragma once

#include <string>

namespace TestSupport {

class TestHome;

/// Puts a stand-in for the desktop's link opener first on PATH for as long as it lives. It records the
/// arguments it was started with, one a line, and ends with `exitStatus` (xdg-open's 3 where no program takes
/// the target). Main thread only: it changes the process environment.
class FakeOpener {
public:
    explicit FakeOpener(const TestHome& home, int exitStatus = 0);
    ~FakeOpener();
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    /// The opener runs detached, so its record appears some time after the call that started it; this waits
    /// for it (a few seconds at most) and takes it away, ready for the next call. Empty when none came.
    std::string takeArguments();

private:
    std::string folder_;
    std::string log_;
    std::string savedPath_;
};

} // namespace TestSupport
