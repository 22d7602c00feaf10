#pragma once

#include "base/Clipboard.h"

#include <string>

namespace UI::Native {

/// Carries the controls' clipboard to the window system's: what they copy is offered there (the text as
/// UTF-8, each private form under its decimal type name), and a text that another program copied since
/// replaces ours when it is read. Private forms from other programs are not read back: only text is
/// understood across programs. Works through whichever window system is installed at the time, and
/// changes nothing without one. Main thread.
class SystemClipboard final : public Util::ClipboardBackend {
public:
    static constexpr const char* kTextType = "UTF8_STRING";

    void Publish(const Util::ClipboardContents& contents) override;
    bool Fetch(Util::ClipboardContents& contents) override;

    /// Connects the controls' clipboard to it; done once at start-up.
    static void install();

private:
    // The text we last offered: the window system hands it back while we still own the clipboard.
    std::string publishedText_;
    bool published_ = false;
};

} // namespace UI::Native
