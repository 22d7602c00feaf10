/*
 * Shows an instance's editor in a window and turns the module's loop and the window's events on
 * the calling thread. A successful show must come before open or run, which use the pointers it
 * sets.
 */
#include "ShownEditor.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>

namespace Bench {

ShownEditor::~ShownEditor()
{
    // The editor was opened in this window, so it goes first.
    editor_.reset();
    window_.reset();
}

bool ShownEditor::show(Adapter::HostedInstance& hosted, std::string& whyNot)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        whyNot = "no X display: run the benchmarks under a private server (tests/support/with-xvfb)";
        return false;
    }
    hosted_ = &hosted;
    window_ = Adapter::EditorWindow::Open(
        "Tessaly", int(hosted.description().editorWidth), int(hosted.description().editorHeight), whyNot);
    if (!window_)
        return false;
    if (!open()) {
        whyNot = "the module opened no editor";
        return false;
    }
    return true;
}

bool ShownEditor::open()
{
    // Destroys an editor still open before building the next in the same window.
    editor_.emplace(*hosted_, *window_);
    return editor_->isOpen();
}

void ShownEditor::run(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (true) {
        // Truncates: with 0.7 ms left the count is 0 and the loop ends.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        window_->dispatch();
        pollfd watched[2] = {{hosted_->module().runLoopDescriptor(), POLLIN, 0}, {window_->descriptor(), POLLIN, 0}};
        ::poll(watched, 2, int(left.count()));
        // Runs after a timeout too, whichever descriptor woke the poll.
        hosted_->pump(0);
        window_->dispatch();
    }
}

} // namespace Bench
