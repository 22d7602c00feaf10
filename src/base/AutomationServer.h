#pragma once

namespace TestAutomation {

/// One request from the outside test client, made by the automation library for each call. Named parameters
/// are read by name; a missing one reads as false, 0 or an empty text, as the library decides.
class AutomationRequest {
public:
    virtual bool getBool(const char* name) = 0;
    virtual float getFloat(const char* name) = 0;
    virtual const char* getString(const char* name) = 0;

protected:
    ~AutomationRequest() = default;
};

/// The answer to one request, made by the automation library. Each setter takes the value, then the result's
/// name.
class AutomationResponse {
public:
    virtual void setBool(bool value, const char* name) = 0;
    virtual void setInt(int value, const char* name) = 0;
    virtual void setUInt(unsigned value, const char* name) = 0;
    virtual void setFloat(float value, const char* name) = 0;
    virtual void setString(const char* value, const char* name) = 0;
    virtual void setError(const char* message) = 0;
    virtual bool hasError() = 0;

protected:
    ~AutomationResponse() = default;
};

/// A request handler: the request, a pointer the handlers ignore, and the response to fill.
using AutomationRequestHandler = void (*)(AutomationRequest* request, void* unused, AutomationResponse* response);

/// The remote-procedure server that the optional automation library makes. The order of the operations is the
/// library's binary interface and must not change, including the entries we never call; plain C types only,
/// since the library is built apart from us. Called on the editor's (main) thread.
class AutomationServer {
public:
    virtual ~AutomationServer() = default;
    /// 0 when the server now listens on `port`.
    virtual int start(const char* clientName, int port) = 0;
    virtual void reserved1() { }
    /// The server's periodic turn, in which it runs the handlers of pending requests.
    virtual void onIdle() = 0;
    virtual void reserved2() { }
    virtual void registerHandler(const char* requestName, AutomationRequestHandler handler) = 0;
    virtual void reserved3() { }
    virtual void reportDialog(const char* title, const char* text, const char* buttons) = 0;
    virtual void logMessage(const char* category, const char* text, int code) = 0;
    virtual void reserved4() { }
    virtual void logWindowEvent(const char* firstText, const char* secondText, const char* eventName) = 0;
};

} // namespace TestAutomation
