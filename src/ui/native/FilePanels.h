#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <string>
#include <vector>

// File panels: choosing a file to save, files to open and a folder, in an in-process browser of our own
// (no program outside the host's process is involved). The caller passes a plain option record and gets an
// absolute path back, empty when the user cancels. Accessory rows (check boxes, an output-format chooser)
// report through plain function pointers with the caller's data pointer. A save panel appends the
// format's extension and asks before it replaces a file: callers write the chosen path without asking.
// A window system that answers modal questions itself (the headless one) is asked instead. Main thread;
// the records, callbacks and variables must live until the panel returns.
namespace UI {
class Frame;
}

namespace UI::Native {

namespace FileDialog {

struct CheckboxWidget {
    String label;
    void* userData = nullptr;
    void (*callback)(void* userData, bool checked) = nullptr; ///< on every toggle
    bool checked = false;
    bool enabled = true;
};

struct OutputFileTypeChoice {
    String name; ///< as the chooser shows it, such as "WAVE"
    String pattern; ///< such as "*.wav"; the text after its last '.' is the extension enforced
};

} // namespace FileDialog

struct OutputOptionsWidget {
    void* instance = nullptr;
    /// Called by the "Set Output Options…" button; null: no such button.
    void (*optionsCallback)(void* instance, void* parent) = nullptr;
    /// Called after the user picked another format; may be null.
    void (*typeChangedCallback)(void* instance, unsigned index) = nullptr;
    std::vector<FileDialog::OutputFileTypeChoice> choices; ///< empty: no format row
    unsigned* selectedIndexOut = nullptr; ///< the caller's; receives the chosen index
    unsigned selectedIndex = 0;
};

struct SavePanelOptions {
    SavePanelOptions();
    ~SavePanelOptions();

    String folder; ///< where to start (normalised first)
    String fileName; ///< the suggested name
    String filterDescription; ///< kept for the caller; not shown
    String filter; ///< accepted patterns without a format chooser: "*.png", "*.a;*.b"
    String nameFieldLabel;
    bool hasNameFieldLabel = false;
    String message;
    bool hasMessage = false;
    String title;
    void* parent = nullptr; ///< handed to `optionsCallback`
    OutputOptionsWidget outputOptions;
    std::vector<FileDialog::CheckboxWidget> checkboxes;
    /// Cleared only by callers that ask about an existing file themselves.
    bool askBeforeReplacing = true;
};

struct OpenPanelOptions {
    String folder;
    String fileName; ///< preselected
    String filterDescription;
    String filter;
    String extensions; ///< each with its dot and a newline after it: ".layout\n"
    String title;
    void* parent = nullptr;
    std::vector<FileDialog::CheckboxWidget> checkboxes;
    /// When set, several files may be chosen, and every one is appended here.
    std::vector<String>* multipleResults = nullptr;
    void* selectionInstance = nullptr;
    void (*selectionCallback)(void* instance, const String& path) = nullptr; ///< on every selection change
    bool treatPackagesAsFolders = false;
};

String runSavePanel(const SavePanelOptions& options);
/// A save panel from loose arguments; with `optionsCallback` it offers the formats WAVE (*.wav) and AIFF
/// (*.aif), otherwise `filter` applies. `selectedIndex` receives the chosen format.
String saveFileDialog(const String& folder, const String& fileName, const String& filterDescription,
    const String& filter, unsigned initialFormat, const String& title, void* parent, unsigned* selectedIndex,
    void (*optionsCallback)(void*, void*), void* optionsInstance);
String openFileDialog(const OpenPanelOptions& options);
/// A folder path ending in "/"; the prompt and parent are optional.
String chooseFolderDialog(const String& startFolder, const String& prompt = String(), void* parent = nullptr);

/// The extensions a save panel allows: the filter cut at '*', '.', newlines and ';', empty pieces dropped.
std::vector<String> allowedTypesFromFilter(const String& filter);
/// The extensions an open panel allows: the list cut at newlines, dots removed (empty entries stay).
std::vector<String> allowedTypesFromExtensions(const String& extensions);
/// The extension of a format pattern: the text after its last '.'.
String extensionOfPattern(const String& pattern);
/// Whether a file name is one of the types; no types allows everything.
bool hasAllowedType(const String& name, const std::vector<String>& types);

bool runInlineEditorForWindow(Frame* frame, Point centre, String& text, checked_value<int> width,
    const std::vector<char>& rejectedCharacters, bool multiLine, int alignment);

} // namespace UI::Native

namespace Util {
/// The pieces between separators, empty ones kept; an empty text gives none.
std::vector<String> splitString(char separator, const String& text);
} // namespace Util

namespace Util::Path {
/// `MakeAbsolute` of a NUL-terminated UTF-8 path; the flag is not used here.
String FromCString(const char* path, bool flag);
} // namespace Util::Path
