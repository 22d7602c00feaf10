#pragma once

// An instance's editor open in an adapter window, as the standalone host shows it, for the benchmarks that
// time the editor or play beside it. Main thread.

#include "EditorWindow.h"
#include "HostedInstance.h"
#include "OpenEditor.h"

#include <memory>
#include <optional>
#include <string>

namespace Bench {

class ShownEditor {
public:
    ShownEditor() = default;
    ShownEditor(const ShownEditor&) = delete;
    ShownEditor& operator=(const ShownEditor&) = delete;
    ~ShownEditor();

    /// False, with the reason in `whyNot`, when there is no display or no editor.
    bool show(Adapter::HostedInstance& hosted, std::string& whyNot);
    /// Opens the editor in the window (operation 28); the first paint waits for the next pump.
    bool open();
    void close() { editor_.reset(); }
    void invalidate() const { editor_->invalidate(); }
    /// Runs the module's loop and the window for `milliseconds` of wall time, as the standalone host does.
    void run(int milliseconds);

private:
    Adapter::HostedInstance* hosted_ = nullptr;
    std::unique_ptr<Adapter::EditorWindow> window_;
    std::optional<Adapter::OpenEditor> editor_;
};

} // namespace Bench
