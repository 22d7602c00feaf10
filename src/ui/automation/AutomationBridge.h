#pragma once

#include "base/String.h"

namespace UI {
class Window;
}

namespace TestAutomation {

class AutomationRequest;
class AutomationResponse;

/// The library that provides the automation server. Its path is fixed at build time and the library is
/// loaded only when root owns it and nobody else may write it: the server listens on local ports and runs
/// console commands, so nothing a user can change may choose what gets loaded.
inline constexpr const char* kAutomationLibraryPath = "/usr/lib/halvorn/TestAutomation/libHvTestAutomation.so";
/// The oldest server interface this editor speaks.
inline constexpr unsigned kMinimumServerVersion = 4;
/// The ports tried in turn; the first one the server starts on wins.
inline constexpr int kFirstServerPort = 54321;
inline constexpr int kServerPortCount = 5;

/// Loads the automation server the first time an editor opens, before its canvas is made. A missing library
/// leaves automation inactive without a word; a later call tries again. Later instances share a running
/// server. Editor (main) thread only.
void initialize(const String& clientName);

/// The same from a library path of the caller's choosing, without the ownership test. Only for tests, which
/// build a library of their own; the product always goes through `initialize`.
bool initializeFromLibrary(const String& libraryPath, const String& clientName);

/// Deletes the server, then unloads its library, and leaves automation inactive, as unloading the module does.
void shutdown();

/// Finds a widget of the registered canvas by a "|"-separated path of window names; names of intermediate
/// windows may be left out. Sets "hierarchy" for a found widget, or the error "Widget not found".
UI::Window* findWidget(const String& path, AutomationResponse& response);

} // namespace TestAutomation
