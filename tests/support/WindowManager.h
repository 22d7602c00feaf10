#pragma once

#include "platform/WindowSystem.h"
#include "support/CommandOutput.h"

#include <chrono>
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

    /// Serves `system` until the manager runs and has framed a window of ours: one still starting may drop
    /// what it is asked meanwhile. False when it does not come to that in time.
    bool waitUntilManaging(Platform::WindowSystem& system) const
    {
        const auto runningBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
        while (!running()) {
            if (std::chrono::steady_clock::now() > runningBy)
                return false;
            system.processEvents(kTurnMs);
        }
        for (int attempt = 0; attempt < kProbes; ++attempt) {
            Platform::NativeWindow::Options probeOptions;
            probeOptions.rect = {0, 0, 10, 10};
            auto probe = system.createWindow(probeOptions);
            probe->setVisible(true, false);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProbeMs);
            for (;;) {
                if (probe->getFrameExtents().top > 0)
                    return true;
                if (std::chrono::steady_clock::now() >= until)
                    break;
                system.processEvents(kTurnMs);
            }
        }
        return false;
    }

private:
    static constexpr int kStartMs = 5000;
    static constexpr int kTurnMs = 20;
    static constexpr int kProbes = 20;
    static constexpr int kProbeMs = 500;

    int pid_ = 0;
};

} // namespace TestSupport
