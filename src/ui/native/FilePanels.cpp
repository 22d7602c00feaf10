/*
 * Turns the option records of the save, open and folder panels into one browser setup, gets the
 * chosen paths and returns them as absolute paths. Each panel goes through `choosePaths`, which
 * asks the window system first and opens the in-process browser only if that gives no answer. An
 * empty result means cancelled all the way up. The small text helpers turn filters, extension
 * lists and format patterns into bare extensions, which `hasAllowedType` then matches against file
 * names.
 */
#include "ui/native/FilePanels.h"

#include "base/Path.h"
#include "base/TestAutomationEvents.h"
#include "platform/WindowSystem.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/modal/FileBrowserSession.h"

namespace UI::Native {

namespace {
// The dot is a separator too, so "*.a;*.b" gives "a" and "b", and "*.tar.gz" gives the two types
// "tar" and "gz".
constexpr const char* kFilterSeparators = "*.\n;";

std::string normalisedStart(const String& folder)
{
    return folder.IsEmpty() ? std::string() : Util::Path::Normalize(folder).ToStdString();
}

/// What the user chose: from the window system's own answer, else from our browser. Empty when cancelled.
std::vector<std::string> choosePaths(Platform::ModalRequest::Kind kind, FileBrowserSession::Setup setup)
{
    Platform::WindowSystem* system = Platform::WindowSystem::get();
    if (!system)
        return {};
    Platform::ModalRequest request;
    request.kind = kind;
    request.title = setup.title.ToStdString();
    request.message = setup.message.ToStdString();
    request.text = setup.folder + setup.fileName;
    for (const String& type : setup.types)
        request.choices.push_back(type.ToStdString());
    Platform::ModalAnswer answer;
    // True means that the window system has dealt with the question, even if the answer is a
    // cancel; only false leads on to our browser.
    if (system->answerModal(request, answer)) {
        if (answer.cancelled || answer.paths.empty())
            return {};
        // No browser runs on this path, so the selection callback is called here, once and with
        // the first path, even if several were chosen.
        if (setup.selectionCallback)
            setup.selectionCallback(setup.selectionInstance, String(answer.paths.front()));
        return answer.paths;
    }
    FileBrowserSession browser(*system, std::move(setup));
    return browser.run();
}

String absolute(const std::string& path) { return Util::Path::FromCString(path.c_str(), false); }
} // namespace

SavePanelOptions::SavePanelOptions() = default;
SavePanelOptions::~SavePanelOptions() = default;

std::vector<String> allowedTypesFromFilter(const String& filter)
{
    std::vector<String> types;
    std::string piece;
    // The added newline closes the last piece, which would otherwise be lost: in "*.png" the star
    // and the dot close empty pieces, and only the newline pushes "png".
    for (char c : filter.ToStdString() + "\n") {
        if (std::string_view(kFilterSeparators).find(c) != std::string_view::npos) {
            if (!piece.empty())
                types.push_back(String(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    return types;
}

std::vector<String> allowedTypesFromExtensions(const String& extensions)
{
    std::vector<String> types;
    // The usual ".layout\n" splits into ".layout" and an empty piece, giving "layout" and an empty
    // type. `hasAllowedType` passes over the empty one.
    for (const String& piece : Util::splitString('\n', extensions)) {
        std::string type;
        for (char c : piece.ToStdString())
            if (c != '.')
                type += c;
        types.push_back(String(type));
    }
    return types;
}

String extensionOfPattern(const String& pattern)
{
    const std::string text = pattern.ToStdString();
    const std::size_t dot = text.rfind('.');
    // "*.wav" gives "wav". A pattern without a dot gives an empty type, which restricts nothing.
    return dot == std::string::npos ? String() : String(text.substr(dot + 1));
}

bool hasAllowedType(const String& name, const std::vector<String>& types)
{
    bool anyType = false;
    const std::string file = name.ToStdString();
    for (const String& type : types) {
        if (type.IsEmpty())
            continue;
        anyType = true;
        const std::string suffix = "." + type.ToStdString();
        // The name must be longer than the suffix, so "a.wav" passes for "wav" but a bare ".wav"
        // does not. The comparison is by exact bytes, so "a.WAV" fails.
        if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    // A list that is empty or holds only empty entries allows every name.
    return !anyType;
}

String runSavePanel(const SavePanelOptions& options)
{
    FileBrowserSession::Setup setup;
    setup.mode = FileBrowserSession::Mode::Save;
    setup.title = options.title;
    if (options.hasMessage)
        setup.message = options.message;
    if (options.hasNameFieldLabel)
        setup.nameLabel = options.nameFieldLabel;
    setup.folder = normalisedStart(options.folder);
    setup.fileName = options.fileName.ToStdString();
    setup.checkboxes = options.checkboxes;
    setup.output = options.outputOptions;
    setup.parent = options.parent;
    setup.askBeforeReplacing = options.askBeforeReplacing;
    // With a format chooser the selected format alone decides the extension and `filter` is
    // ignored. An index past the choices leaves the types empty, so any name is allowed.
    if (options.outputOptions.choices.empty())
        setup.types = allowedTypesFromFilter(options.filter);
    else if (options.outputOptions.selectedIndex < options.outputOptions.choices.size())
        setup.types = {extensionOfPattern(options.outputOptions.choices[options.outputOptions.selectedIndex].pattern)};
    // Written before the panel opens, so the caller's variable holds the initial format even if
    // the user never touches the chooser or cancels.
    if (!options.outputOptions.choices.empty() && options.outputOptions.selectedIndexOut)
        *options.outputOptions.selectedIndexOut = options.outputOptions.selectedIndex;
    // A copy, because `setup` is moved into `choosePaths` and the types are needed again
    // afterwards.
    const std::vector<String> types = setup.types;
    const bool answeredElsewhere = Platform::WindowSystem::get() && Platform::WindowSystem::get()->isHeadless();

    TestAutomation::DialogScope scope(options.title, String());
    std::vector<std::string> paths = choosePaths(Platform::ModalRequest::Kind::SavePanel, std::move(setup));
    if (paths.empty())
        return String();
    std::string path = paths.front();
    if (answeredElsewhere) {
        // Our browser adds the extension and asks before replacing; an answer from elsewhere gets the same.
        const std::size_t slash = path.rfind('/');
        // The folder keeps its slash: "/a/b.wav" is cut into "/a/" and "b.wav". Without a slash
        // the folder is empty and the whole path is the name.
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        path = resolveSaveName(folder, path.substr(slash == std::string::npos ? 0 : slash + 1), types);
        if (options.askBeforeReplacing && !confirmReplace(path))
            return String();
    }
    return absolute(path);
}

String saveFileDialog(const String& folder, const String& fileName, const String& filterDescription,
    const String& filter, unsigned initialFormat, const String& title, void* parent, unsigned* selectedIndex,
    void (*optionsCallback)(void*, void*), void* optionsInstance)
{
    SavePanelOptions options;
    options.folder = folder;
    options.fileName = fileName;
    options.filterDescription = filterDescription;
    options.filter = filter;
    options.title = title;
    options.parent = parent;
    options.outputOptions.selectedIndexOut = selectedIndex;
    options.outputOptions.selectedIndex = initialFormat;
    // The formats come only with the callback: index 0 is WAVE and 1 is AIFF, so an
    // `initialFormat` of 1 leads to the extension "aif".
    if (optionsCallback) {
        options.outputOptions.optionsCallback = optionsCallback;
        options.outputOptions.instance = optionsInstance;
        options.outputOptions.choices = {{String("WAVE"), String("*.wav")}, {String("AIFF"), String("*.aif")}};
    }
    return runSavePanel(options);
}

String openFileDialog(const OpenPanelOptions& options)
{
    FileBrowserSession::Setup setup;
    setup.mode = FileBrowserSession::Mode::Open;
    setup.title = options.title;
    setup.folder = normalisedStart(options.folder);
    setup.fileName = options.fileName.ToStdString();
    setup.types = allowedTypesFromExtensions(options.extensions);
    setup.multiple = options.multipleResults != nullptr;
    setup.checkboxes = options.checkboxes;
    setup.parent = options.parent;
    setup.selectionInstance = options.selectionInstance;
    setup.selectionCallback = options.selectionCallback;

    TestAutomation::DialogScope scope(options.title, String());
    std::vector<std::string> paths = choosePaths(Platform::ModalRequest::Kind::OpenPanel, std::move(setup));
    if (paths.empty())
        return String();
    // Results are added to what the list already holds, and a cancel leaves it untouched. The
    // first path is also the return value.
    if (options.multipleResults)
        for (const std::string& path : paths)
            options.multipleResults->push_back(absolute(path));
    return absolute(paths.front());
}

String chooseFolderDialog(const String& startFolder, const String& prompt, void* parent)
{
    FileBrowserSession::Setup setup;
    setup.mode = FileBrowserSession::Mode::Folder;
    setup.title = prompt.IsEmpty() ? String("Select Folder") : prompt;
    setup.folder = normalisedStart(startFolder);
    setup.parent = parent;

    // The scope is named "Select Folder" even when a prompt replaces the title. It must stay open
    // until the panel returns.
    TestAutomation::DialogScope scope(String("Select Folder"), String());
    std::vector<std::string> paths = choosePaths(Platform::ModalRequest::Kind::OpenPanel, std::move(setup));
    if (paths.empty())
        return String();
    return Util::Path::MakeFolder(absolute(paths.front()));
}

bool runInlineEditorForWindow(Frame* frame, Point centre, String& text, checked_value<int> width,
    const std::vector<char>& rejectedCharacters, bool multiLine, int alignment)
{
    return runInlineEditor(frame, centre, text, width, rejectedCharacters, multiLine, alignment);
}

} // namespace UI::Native

namespace Util {

std::vector<String> splitString(char separator, const String& text)
{
    std::vector<String> pieces;
    if (text.IsEmpty())
        return pieces;
    const std::string all = text.ToStdString();
    std::size_t start = 0;
    for (std::size_t at = all.find(separator); at != std::string::npos; at = all.find(separator, start)) {
        pieces.push_back(String(all.substr(start, at - start)));
        start = at + 1;
    }
    // The rest after the last separator is a piece too, so "a,b," cut at commas gives "a", "b" and
    // an empty one.
    pieces.push_back(String(all.substr(start)));
    return pieces;
}

} // namespace Util

namespace Util::Path {

String FromCString(const char* path, bool) { return MakeAbsolute(String(path)); }

} // namespace Util::Path
