#pragma once

#include "Module.h"

#include <string>
#include <vector>

namespace Adapter {

/// What `tessaly edit` was asked to do.
struct EditOptions {
    std::string input; // a voice file to loop; empty: only the voice input
    std::vector<std::string> assignments; // "NAME=VALUE"
    std::string stateFile;
    std::string saveStateFile;
    /// Time every block against its period and say on closing how long the worst, the 99.9th percentile
    /// and the median took.
    bool blockTimes = false;
};

/// A live session: one instance played in real time, its editor in a window titled "Tessaly", until the
/// window is closed or SIGINT, SIGTERM or SIGHUP arrives. With a JACK server the instance is a client of it;
/// without one it says so on standard error, processes silently in real time, and joins a server of the
/// session's rate once one runs (again). Without a display, or a module without an editor, it says so and
/// goes on without a window. Everything the user gave is checked before anything runs; on closing the
/// state is saved (written beside the file and renamed), or, where it cannot go, kept under a name the
/// error gives. Failures are AdapterErrors with a one-line message, and leave every file as it was. Main
/// thread: the one that pumps the module's run loop.
class LiveEdit {
public:
    static void Run(const Module& module, const EditOptions& options);
};

} // namespace Adapter
