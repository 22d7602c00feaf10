#pragma once

#include "support/CommandOutput.h"

#include <cstdlib>
#include <string>

namespace TestSupport {

/// A window manager (openbox) of one test's own on the current display, gone again at its end, so
/// that other tests keep a bare server. Tests skip when `installed` is false.
class WindowManager {
public:
    static bool installed() { return !commandOutput("command -v openbox").empty(); }

    WindowManager()
    {
        // The test home hides the system's data folders, where the manager keeps its themes.
        const std::string pid = commandOutput("XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg "
                                              "openbox --sm-disable >/dev/null 2>&1 & echo $!");
        pid_ = std::atoi(pid.c_str());
    }
    ~WindowManager()
    {
        if (pid_ > 0)
            commandOutput("kill " + std::to_string(pid_) + "; while kill -0 " + std::to_string(pid_)
                + " 2>/dev/null; do sleep 0.05; done");
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    /// The manager publishes the work area once it has set itself up, after it claimed the screen.
    bool running() const { return commandOutput("xprop -root _NET_WORKAREA").find(" = ") != std::string::npos; }

private:
    int pid_ = 0;
};

} // namespace TestSupport
