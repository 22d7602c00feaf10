/*
 * Loads the automation library, creates and starts its server, and publishes the active flag and
 * server pointer to the rest of the program. The normal entry point vets the fixed path first,
 * while the one taking a path goes straight to loading. Loading checks the interface version,
 * creates the server, finds it a port and registers the handlers. All of this works on one shared
 * state without a lock, so the calls must stay on one thread.
 */
#include "ui/automation/AutomationBridge.h"

#include "base/AutomationServer.h"
#include "base/DynamicLibrary.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/TestAutomationEvents.h"
#include "ui/automation/AutomationHandlers.h"
#include "ui/native/Alerts.h"

#include <sys/stat.h>

#include <memory>

namespace TestAutomation {

namespace {

using VersionFunction = int (*)();
using CreateFunction = AutomationServer* (*)();

/// One set per loaded module, shared by every instance. The server goes before the library that holds its code.
struct BridgeState {
    bool active = false;
    std::unique_ptr<Util::DynamicLibrary> library;
    std::unique_ptr<AutomationServer> server;

    ~BridgeState() { unload(); }

    // The published pointer is withdrawn before the server is deleted, so nobody can fetch a dying
    // server. A second run, such as the destructor's after an explicit shutdown, finds only null
    // pointers.
    void unload()
    {
        setServer(nullptr);
        server.reset();
        library.reset();
    }
};

BridgeState& State()
{
    static BridgeState state;
    return state;
}

// Hands out the server pointer only while automation is active, so the flag and the pointer agree.
// It has to follow each change of the flag.
void publish()
{
    BridgeState& state = State();
    TestAutomation::setActive(state.active);
    setServer(state.active ? state.server.get() : nullptr);
}

// Anyone who may write the library, or the folder that holds it, could make the editor run their code.
bool ownedByRootAlone(const String& path)
{
    struct stat info { };
    // A path that cannot be examined counts as not owned. Mode 0755 passes, while 0775 fails on
    // the group write bit.
    if (::stat(path.c_str(), &info) != 0 || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    const String folder = Util::Path::Directory(path);
    struct stat folderInfo { };
    return ::stat(folder.c_str(), &folderInfo) == 0 && folderInfo.st_uid == 0
        && (folderInfo.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void startAndRegister(const String& clientName)
{
    BridgeState& state = State();
    bool started = false;
    // Tries ports 54321 to 54325 in order and stops at the first start that returns 0.
    for (int port = kFirstServerPort; port < kFirstServerPort + kServerPortCount && !started; ++port)
        started = state.server->start(clientName.c_str(), port) == 0;
    if (!started) {
        UI::Native::showMessageBox(
            nullptr, String("HvTestAutomation Message"), String("Failed to start server!"), 0, 0);
        return;
    }
    for (const HandlerEntry& entry : handlerTable())
        state.server->registerHandler(entry.name, entry.handler);
}

bool loadServer(const String& libraryPath, const String& clientName)
{
    BridgeState& state = State();
    if (!Util::File::Exists(Util::Path::MakeAbsolute(libraryPath)))
        return false;
    // A server that exists already is shared, so the path and client name of a later call change
    // nothing.
    if (state.server)
        return true;
    if (!state.library || state.library->GetPath() != libraryPath)
        state.library = std::make_unique<Util::DynamicLibrary>(libraryPath);
    if (!state.library->IsLoaded() && !state.library->Load())
        return false;

    auto version = reinterpret_cast<VersionFunction>(state.library->GetSymbol(String("RPCServer_Version")));
    // A library without the version symbol counts as version 0, which is below the minimum and is
    // refused with the same message.
    const unsigned versionNumber = version ? static_cast<unsigned>(version()) : 0u;
    if (versionNumber < kMinimumServerVersion) {
        const String text = String("Unsupported HvTestAutomation DLL version: %1.  Requires %2 or higher\n")
                                .Arg(versionNumber)
                                .Arg(kMinimumServerVersion);
        UI::Native::showMessageBox(nullptr, String("HvTestAutomation Error"), text, 0, 0);
    } else if (auto create = reinterpret_cast<CreateFunction>(state.library->GetSymbol(String("RPCServer_Create")))) {
        state.server.reset(create());
        if (state.server)
            startAndRegister(clientName);
    }

    // Dropping the library after a refused version or a failed creation lets a later call start
    // from scratch.
    if (!state.server) {
        state.library.reset();
        return false;
    }
    return true;
}

bool initializeWith(const String& libraryPath, const String& clientName)
{
    BridgeState& state = State();
    state.active = true;
    if (!loadServer(libraryPath, clientName))
        state.active = false;
    publish();
    return state.active;
}

} // namespace

void initialize(const String& clientName)
{
    const String path(kAutomationLibraryPath);
    // Without the library this is the whole cost of automation: one look at the file system.
    if (!State().server && (!Util::File::Exists(path) || !ownedByRootAlone(path))) {
        State().active = false;
        publish();
        return;
    }
    initializeWith(path, clientName);
}

bool initializeFromLibrary(const String& libraryPath, const String& clientName)
{
    return initializeWith(libraryPath, clientName);
}

void shutdown()
{
    BridgeState& state = State();
    // Clearing the flag and publishing it withdraws the server before it is deleted.
    state.active = false;
    publish();
    state.unload();
}

} // namespace TestAutomation
