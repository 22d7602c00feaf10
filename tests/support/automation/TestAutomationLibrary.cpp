// A stand-in for the automation library: a server that records what the editor tells it and runs posted
// requests in its idle turn, as the real one runs its clients' requests. Built as a loadable module so that
// the editor loads it exactly as it would the real library.

#include "base/AutomationServer.h"

#include <string>
#include <utility>
#include <vector>

using namespace TestAutomation;

namespace {

// The name is copied, but the request and response are only pointed to, so both must outlive the
// idle turn that runs them.
struct Posted {
    std::string name;
    AutomationRequest* request;
    AutomationResponse* response;
};

int gVersion = 4;
int gFailingPorts = 0;
int gServersMade = 0;
int gServersLive = 0;

class RecordingServer;
// The server made last, which the `TestLibrary_` functions read and post to; null when there is
// none.
RecordingServer* gServer = nullptr;

class RecordingServer final : public AutomationServer {
public:
    RecordingServer()
    {
        ++gServersMade;
        ++gServersLive;
        gServer = this;
    }
    ~RecordingServer() override
    {
        --gServersLive;
        // With two servers alive, destroying the older one must not hide the newer, which
        // `gServer` already names.
        if (gServer == this)
            gServer = nullptr;
    }

    int start(const char* clientName, int port) override
    {
        // Noted before the check, so refused ports count as tried too.
        triedPorts.push_back(port);
        // With 2 failing ports, 54321 and 54322 are refused and 54323 starts; with 0, 54321 starts
        // at once.
        if (port < 54321 + gFailingPorts)
            return -1;
        client = clientName;
        startedPort = port;
        return 0;
    }
    void onIdle() override
    {
        ++idleTurns;
        // Taken out first, so that a request posted by a running handler waits for the next idle
        // turn instead of growing the list under the loop.
        std::vector<Posted> due = std::move(posted);
        posted.clear();
        // Requests run in the order posted, each through every handler registered under its name.
        // One without a handler is dropped.
        for (const Posted& call : due)
            for (const auto& entry : handlers)
                if (entry.first == call.name)
                    entry.second(call.request, nullptr, call.response);
    }
    void registerHandler(const char* requestName, AutomationRequestHandler handler) override
    {
        handlers.emplace_back(requestName, handler);
    }
    void reportDialog(const char*, const char*, const char*) override { }
    void logMessage(const char*, const char*, int) override { }
    void logWindowEvent(const char*, const char*, const char*) override { }

    std::string client;
    int startedPort = 0;
    int idleTurns = 0;
    std::vector<int> triedPorts;
    std::vector<std::pair<std::string, AutomationRequestHandler>> handlers;
    std::vector<Posted> posted;
};

} // namespace

extern "C" {

// C linkage and default visibility keep the plain name findable for whoever loads the module.
__attribute__((visibility("default"))) int RPCServer_Version() { return gVersion; }
// The caller gets the only owning pointer: nothing in this module deletes a server, so the live
// count falls only when the caller does.
__attribute__((visibility("default"))) AutomationServer* RPCServer_Create() { return new RecordingServer; }

// What the tests set and read.
__attribute__((visibility("default"))) void TestLibrary_Configure(int version, int failingPorts)
{
    // Both settings are globals, read at the next version query or start, and they hold for later
    // servers too. The server counts are not reset.
    gVersion = version;
    gFailingPorts = failingPorts;
}
__attribute__((visibility("default"))) int TestLibrary_ServersMade() { return gServersMade; }
__attribute__((visibility("default"))) int TestLibrary_ServersLive() { return gServersLive; }
// Answers 0 both without a server and before one has started.
__attribute__((visibility("default"))) int TestLibrary_StartedPort() { return gServer ? gServer->startedPort : 0; }
__attribute__((visibility("default"))) int TestLibrary_TriedPortCount()
{
    return gServer ? static_cast<int>(gServer->triedPorts.size()) : 0;
}
__attribute__((visibility("default"))) const char* TestLibrary_Client()
{
    return gServer ? gServer->client.c_str() : "";
}
__attribute__((visibility("default"))) const char* TestLibrary_Handler(int index)
{
    if (!gServer || index < 0 || index >= static_cast<int>(gServer->handlers.size()))
        return nullptr;
    // The text belongs to the server's list, so copy it before another handler is registered or
    // the server goes.
    return gServer->handlers[index].first.c_str();
}
__attribute__((visibility("default"))) int TestLibrary_IdleTurns() { return gServer ? gServer->idleTurns : 0; }
__attribute__((visibility("default"))) void TestLibrary_Post(
    const char* name, AutomationRequest* request, AutomationResponse* response)
{
    if (gServer)
        gServer->posted.push_back({name, request, response});
}
}
