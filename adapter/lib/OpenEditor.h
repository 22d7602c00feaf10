#pragma once

#include "HostedInstance.h"

namespace Adapter {

class EditorWindow;

/// The module's editor opened inside one of the adapter's windows (operation 28), closed again (which saves
/// its settings) when this goes or on `close`, and always before the window goes. Main thread.
class OpenEditor {
public:
    OpenEditor(const HostedInstance& hosted, EditorWindow& window);
    ~OpenEditor() { close(); }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    bool isOpen() const { return open_; }
    void close();
    /// Asks the editor to repaint itself whole; the painting happens at the next pump of the run loop.
    void invalidate() const;

private:
    const HostedInstance& hosted_;
    bool open_ = false;
};

} // namespace Adapter
