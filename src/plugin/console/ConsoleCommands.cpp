// The console's remaining commands: versions, the parameter panel, hot drawing, presets, the layout designer's
// gates and Design Aid, the resource override folder, bug reports and the deliberate failures.

#include "base/Clipboard.h"
#include "base/ConfigFile.h"
#include "base/Exception.h"
#include "base/File.h"
#include "base/Folder.h"
#include "base/Path.h"
#include "base/Resources.h"
#include "base/SystemInfo.h"
#include "plugin/PluginFactoryImpl.h"
#include "plugin/console/ConsoleCommandManager.h"
#include "services/Http.h"

#include <cstdlib>
#include <mutex>

#ifndef TESSALY_BUG_REPORT_PAGE
#define TESSALY_BUG_REPORT_PAGE ""
#endif

namespace ConsoleCommand {

namespace {

const char* const kDesignSettingsDomain = "com.halvorn";
// argumentAfter cuts by the length of this word, so it must be as long as the name the user types
// for the command.
const char* const kResourceDirCommand = "resourcedir";
const char* const kBugCommand = "bug";
constexpr char kHexDigits[] = "0123456789ABCDEF";

constexpr int kPanelMinimumWidth = 680;
constexpr int kPanelMinimumHeight = 400;
// The panel's first placement: 850 x 600 pixels at (100, 100), inclusive bounds.
constexpr int kPanelLeft = 100;
constexpr int kPanelRight = 949;
constexpr int kPanelTop = 100;
constexpr int kPanelBottom = 699;

std::mutex& OpenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to shared state, so callers hold OpenerMutex while they touch it.
std::function<bool(const String&)>& UrlOpener()
{
    static std::function<bool(const String&)> opener;
    return opener;
}

bool openUrl(const String& address)
{
    // The opener is copied under the lock and called after its release, so it may itself call
    // setUrlOpener without deadlock, and a slow one blocks nobody.
    std::function<bool(const String&)> opener;
    {
        std::lock_guard lock(OpenerMutex());
        opener = UrlOpener();
    }
    return opener ? opener(address) : Util::OpenURL(address, false);
}

/// The rest of the line after the command word and one blank; empty when there is none.
String argumentAfter(const String& line, const char* command)
{
    // Cuts by position without checking the word itself. "bug Crash on load" starts at 3 + 1 = 4
    // and gives "Crash on load"; "bug " has length 4, not more, and gives an empty string. A
    // second blank stays in the result.
    const unsigned start = String(command).Length() + 1;
    return line.Length() > start ? line.Mid(start) : String();
}

// A blank becomes "+"; other white space keeps its byte value, so a line break survives as "%0A".
String encodeField(const String& text)
{
    // Splits the text at tabs and line breaks, encodes the runs between them with UrlEncode and
    // writes the separators by hand. "a b", a line break and "c" become "a+b%0Ac".
    String encoded;
    const std::string_view bytes = text.View();
    std::size_t runStart = 0;
    // Does nothing for an empty run, as between two adjacent line breaks.
    auto flushRun = [&](std::size_t end) {
        if (end > runStart)
            encoded += Network::UrlEncode(String(std::string(bytes.substr(runStart, end - runStart))), "+");
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            continue;
        flushRun(i);
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        // The five bytes handled here are 9 to 13, so the first digit is 0; a line break is 10,
        // giving 0 and A.
        encoded += kHexDigits[byte >> 4];
        encoded += kHexDigits[byte & 0xF];
        runStart = i + 1;
    }
    // Encodes what follows the last separator, which is the whole text when there is none.
    flushRun(bytes.size());
    return encoded;
}

} // namespace

void Manager::setUrlOpener(std::function<bool(const String&)> opener)
{
    // A call to openUrl that has already taken its copy still uses the previous opener.
    std::lock_guard lock(OpenerMutex());
    UrlOpener() = std::move(opener);
}

void Manager::consoleCommandCopyVersion() { Util::Clipboard::SetData({}, {}, delegate_->getVersionInfo()); }

void Manager::consoleCommandParamPanel()
{
    // The panel is made once and kept, so later commands only open or close it. If the surface
    // returns none, the pointer stays null and the next command tries again.
    if (!paramPanel_) {
        paramPanelStyle_ = ParamPanelStyle{};
        for (int flag : {1, 2, 4, 5})
            paramPanelStyle_.flags[flag] = true;
        paramPanelStyle_.minimumWidth = kPanelMinimumWidth;
        paramPanelStyle_.minimumHeight = kPanelMinimumHeight;
        paramPanel_ = delegate_->getSurface().createParamPanel(
            paramPanelStyle_, delegate_->getDSPSet(), delegate_->getParamSet(), delegate_->getConfigFile());
        if (!paramPanel_)
            return;
    }
    // The command is a toggle: typed while the panel is open, it closes it and keeps the object
    // for the next opening.
    if (paramPanel_->isOpen()) {
        paramPanel_->close();
        return;
    }
    ParamPanelWindow::OpenRequest request;
    request.title = "Param Panel";
    request.left = kPanelLeft;
    request.right = kPanelRight;
    request.top = kPanelTop;
    request.bottom = kPanelBottom;
    request.maximised = false;
    request.showNow = true;
    request.restoreGeometry = true;
    paramPanel_->open(request);
}

void Manager::consoleCommandHotDraw(const String& line)
{
    PluginFactoryImpl& factory = PluginFactoryImpl::getInstance();
    const std::vector<String> words = line.Simplified().Split(' ');
    // The three-word form ends here even with a bad value, so "hotdraw textonly 2" changes
    // nothing. "hotdraw textonly" alone falls through to the modes below and matches none.
    if (words.size() == 3 && words[0].ToLower() == "hotdraw" && words[1].ToLower() == "textonly") {
        // The digit is compared as typed.
        if (words[2] == "0")
            factory.setHotDrawTextOnly(false);
        else if (words[2] == "1")
            factory.setHotDrawTextOnly(true);
        return;
    }
    if (words.size() != 2 || words[0].ToLower() != "hotdraw")
        return;
    // The modes as the host's drawing request numbers them (PluginEditorParts::setHotDrawMode).
    const String mode = words[1].ToLower();
    // A word outside these four leaves the current mode as it is.
    if (mode == "off")
        factory.setHotDrawMode(0);
    else if (mode == "caps")
        factory.setHotDrawMode(1);
    else if (mode == "cursor")
        factory.setHotDrawMode(2);
    else if (mode == "on")
        factory.setHotDrawMode(3);
}

void Manager::consoleCommandPreset(const String& line)
{
    // All words are lowered, so "PRESET Verbose ON" sends command 2 with true.
    std::vector<String> words = line.Simplified().Split(' ');
    for (String& word : words)
        word = word.ToLower();
    if (words.size() == 3 && words[0] == "preset" && words[1] == "verbose") {
        if (words[2] == "on")
            delegate_->onPresetCommand(2, true);
        else if (words[2] == "off")
            delegate_->onPresetCommand(2, false);
        return;
    }
    if (words.size() != 2 || words[0] != "preset")
        return;
    // These two commands pass a fixed true; the flag carries a choice only for verbose saving.
    if (words[1] == "status")
        delegate_->onPresetCommand(0, true);
    else if (words[1] == "saveall")
        delegate_->onPresetCommand(1, true);
}

// Serves the four design commands, which differ only in key and value.
void Manager::storeDesignGate(const char* key, bool value)
{
    {
        // Closing the domain writes it, so the canvas reads the new gate below.
        Util::ConfigFile settings(kDesignSettingsDomain);
        settings.SetBool(key, value);
    }
    delegate_->getSurface().applyRuntimeDesignSetting();
}

void Manager::consoleCommandDesignAid() { delegate_->getSurface().showDesignAid(); }

bool Manager::dumpResources(Util::Resources& resources, const String& folder, String& failure)
{
    // A failure at any step returns at once and leaves the files already written in place.
    if (const auto created = Util::Folder::Create(folder, true); !created) {
        failure = created.GetError().GetText();
        return false;
    }
    for (const String& name : resources.GetNames()) {
        // Resource names may contain folders: "DSP/AutomatableParamList.txt" lands in a "DSP"
        // subfolder, which has to exist before the file can be opened.
        const String target = Util::Path::Join(folder, name);
        const String targetFolder = Util::Path::ParentFolder(target);
        if (!Util::Folder::Exists(targetFolder)) {
            if (const auto made = Util::Folder::Create(targetFolder, true); !made) {
                failure = made.GetError().GetText();
                return false;
            }
        }
        const std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        resources.Lookup(name, data, size);
        Util::File file(target);
        // Truncation drops the old content of a file that is already there.
        if (const auto opened = file.Open(Util::File::OpenRead | Util::File::OpenWrite | Util::File::OpenTruncate);
            !opened) {
            failure = opened.GetError().GetText();
            return false;
        }
        // An empty resource skips the write but still leaves an empty file.
        if (size != 0) {
            if (const auto written = file.Write(data, size); !written) {
                failure = written.GetError().GetText();
                return false;
            }
        }
        // Closing is checked too, so an error reported only at that point still fails the dump.
        if (const auto closed = file.Close(); !closed) {
            failure = closed.GetError().GetText();
            return false;
        }
    }
    return true;
}

void Manager::consoleCommandResourceDir(const String& line)
{
    const String argument = argumentAfter(line, kResourceDirCommand);
    // A blank argument clears the override like none: it must not make the working folder the override.
    if (argument.Trimmed().IsEmpty()) {
        delegate_->setResourceOverridePath(String());
        return;
    }
    const String folder = Util::Path::MakeFolder(argument);
    // Used only in the messages; the file calls and the override take the folder itself.
    const String shown = Util::Path::Normalize(folder);
    EditorSurface& surface = delegate_->getSurface();
    // A folder that already exists is taken as it is, with no question and nothing dumped into it.
    if (!Util::Folder::Exists(folder)) {
        const bool create = surface.askYesNo("Resource Directory",
            String("The resource directory \"%1\" does not exist. Create it and dump all resource files to it?")
                .Arg(shown));
        if (!create) {
            surface.showMessageBox(MessageKind::Note, "Resource Directory",
                String("Because the directory \"%1\" was not created, the resources will not be overridden.")
                    .Arg(shown));
        } else {
            String failure;
            if (!dumpResources(Util::Resources::Instance(), folder, failure)) {
                // A partly written folder must not become the override.
                surface.showMessageBox(MessageKind::Critical, "Error!",
                    String("Could not create resource directory \"%1\". As a result, the resources "
                           "will not be overridden. Exception: \"%2\"")
                        .Arg(shown)
                        .Arg(failure));
                return;
            }
        }
    }
    // Tested again because a declined question also arrives here; the folder is then still absent
    // and the delegate is not called.
    if (Util::Folder::Exists(folder))
        delegate_->setResourceOverridePath(folder);
}

String Manager::bugReportPage() { return TESSALY_BUG_REPORT_PAGE; }

String Manager::bugReportAddress(const String& page, const std::map<String, String>& fields)
{
    String address = page;
    if (!address.FindChar('?').IsValid())
        address += "?";
    bool first = true;
    // The separator goes between fields only. With page "page", os "linux" and summary "a b" the
    // result is "page?os=linux&summary=a+b".
    for (const auto& [key, value] : fields) {
        if (!first)
            address += "&";
        first = false;
        address += encodeField(key) + "=" + encodeField(value);
    }
    return address;
}

void Manager::consoleCommandBug(const String& line)
{
    std::map<String, String> fields;
    fields["os"] = "linux";
    fields["environment"] = delegate_->getVersionInfo();
    fields["summary"] = argumentAfter(line, kBugCommand);
    // Called last with the map itself, so the editor can add fields and also replace the three set
    // above.
    delegate_->addBugReportFields(fields);
    const String page = bugReportPage();
    // Without a configured page there is nowhere to report to.
    if (page.IsEmpty())
        return;
    openUrl(bugReportAddress(page, fields));
}

// The exception leaves through execute, so the stack unwinds and destructors run on the way to
// whoever catches it.
void Manager::consoleCommandCrash()
{
    // A failure the caller can see and catch: the host's crash handling is not ours to exercise.
    throw Exception::Base("Crash requested from the console", __FILE__, __LINE__);
}

// Ends the whole process, host included. Nothing can catch it and no destructors run, so settings
// that are written when their object closes are lost.
void Manager::consoleCommandAbort()
{
    // Only ever typed on purpose, to see how the host survives a plug-in that dies.
    std::abort();
}

} // namespace ConsoleCommand
