// The module's five exported functions. Everything else inside the module is hidden.

#include "TessalyPlugin.h"
#include "platform/RunLoop.h"
#include "plugin/PluginCore.h"
#include "services/ExceptionForwarder.h"
#include "ui/editor/ProductEditor.h"

#include <atomic>

#define TESSALY_EXPORT extern "C" __attribute__((visibility("default")))

TESSALY_EXPORT int32_t PluginCoreCallback(
    int32_t version, int32_t operation, uint32_t context, void* instance, void* argument)
{
    // An exception that left the module would end the host's process: none does, from any export.
    try {
        // The module is where the layers meet: the editor above the instance plugs itself in before the
        // first request, and later calls find it done. The flag spares each of the audio thread's calls the
        // once-only guard's thread-local set-up; a caller that reads it true sees the installation finished.
        static std::atomic<bool> editorInstalled{false};
        if (!editorInstalled.load(std::memory_order_acquire)) {
            UI::installProductEditor();
            editorInstalled.store(true, std::memory_order_release);
        }
        return PluginCore::dispatch(version, operation, context, static_cast<PluginCore*>(instance), argument);
    } catch (...) {
        return TESSALY_FAILED;
    }
}

TESSALY_EXPORT int TessalyRunLoopDescriptor(void) { return Platform::RunLoop::shared().descriptor(); }

TESSALY_EXPORT void TessalyRunLoopPump(uint32_t skipMilliseconds)
{
    // The loop has run everything that was due before it passes a callback's failure on; the host has no
    // use for it, and the next turn goes on as usual.
    try {
        Platform::RunLoop::shared().pump(skipMilliseconds);
    } catch (...) {
    }
}

TESSALY_EXPORT void TessalyRunLoopEndNestedLoops(void)
{
    // Nothing here may allocate, lock or throw: a host calls it from its signal handlers.
    Platform::RunLoop::shared().requestNestedLoopsEnd();
}

// Hosts that install exception ports look this handler up by name; it passes each exception on to the handler
// that was there before ours.
TESSALY_EXPORT int32_t catch_exception_raise(
    uint32_t exceptionPort, uint32_t thread, uint32_t task, int32_t exception, int32_t* code, uint32_t codeCount)
{
    return Exceptions::catchExceptionRaise(exceptionPort, thread, task, exception, code, codeCount);
}
