/*
 * Matches a process name against an ordered rule table to get a host index, which then selects the
 * host's display name and flag. It also settles the editor's language, from the "Lang" setting or
 * else the locale variables, and builds the paths of the product's data folder and help file. The
 * functions share constant tables and keep no changing state.
 */
#include "plugin/HostEnvironment.h"

#include "base/ConfigFile.h"
#include "base/Folder.h"
#include "base/Path.h"
#include "base/SystemFolders.h"
#include "base/SystemInfo.h"
#include "platform/Desktop.h"
#include "plugin/PluginDefinition.h"

#include <array>
#include <string>

namespace {

struct KnownHost {
    const char* name;
    bool flag;
};

// Indexed by host number, so the row order must agree with the numbers in kHostRules, and the
// unknown host must stay at kUnknownHost. Too many rows fail to compile, but too few would leave
// rows with a null name. No rule yields rows 1 and 3.
const std::array<KnownHost, HostEnvironment::kHostCount> kKnownHosts = {{
    {"Digital Performer", true},
    {"Pro Tools", true},
    {"Pro Tools", true},
    {"Media Composer 7", false},
    {"Media Composer 8", false},
    {"Cubase", true},
    {"Nuendo", true},
    {"Peak", true},
    {"Sample Editor", true},
    {"Wave Editor", true},
    {"SONAR", true},
    {"Wavelab", true},
    {"Sound Forge", true},
    {"Vegas", true},
    {"Audition", false},
    {"Premiere Pro", false},
    {"Soundtrack Pro", true},
    {"Logic Pro", true},
    {"Logic Express", true},
    {"Final Cut Pro", false},
    {"Live", true},
    {"Tracktion", true},
    {"Garageband", true},
    {"DSP Quattro", true},
    {"Reaper", true},
    {"Samplitude", true},
    {"Sequoia", true},
    {"Pyramix", true},
    {"Renoise", true},
    {"DaVinci Resolve", false},
    {"auval", true},
    {"SA Hook", true},
    {"VST Bridge 32", true},
    {"VST Bridge 64", true},
    {"gtest (unit tests)", true},
    {"Orvelle", true},
    {"Unknown", false},
}};

// A rule holds when the name contains every one of its words (the second may be absent). The first rule
// that holds decides, so the order settles names that several rules match.
struct HostRule {
    // Both words must be lower-case, because identifyHost lower-cases the name before it searches.
    const char* word;
    const char* alsoWord;
    int host;
};

// Narrow rules must stand before loose ones: "sample editor" stops at host 8, though "sam" further
// down would make it 25. "dp" comes first, so it wins in any name that contains it.
const HostRule kHostRules[] = {
    {"dp", nullptr, 0},
    {"digital performer", nullptr, 0},
    {"pro", "tools", 2},
    {"dsm_server", nullptr, 4},
    {"mediacomposer", nullptr, 4},
    {"cubase", nullptr, 5},
    {"nuendo", nullptr, 6},
    {"peak", nullptr, 7},
    {"sample", "editor", 8},
    {"wave", "editor", 9},
    {"sonar", nullptr, 10},
    {"wavelab", nullptr, 11},
    {"forge", nullptr, 12},
    {"vegas", nullptr, 13},
    {"audition", nullptr, 14},
    {"premiere", "pro", 15},
    {"soundtrack", "pro", 16},
    {"logic", "pro", 17},
    {"logic", "express", 18},
    {"final", "cut", 19},
    {"live", nullptr, 20},
    {"tracktion", nullptr, 21},
    {"garageband", nullptr, 22},
    {"quattro", nullptr, 23},
    {"reaper", nullptr, 24},
    {"sam", nullptr, 25},
    {"sequoia", nullptr, 26},
    {"pyramix", nullptr, 27},
    {"renoise", nullptr, 28},
    {"resolve", nullptr, 29},
    {"auval", nullptr, 30},
    {"pluginhookssa", nullptr, 31},
    {"sahook", nullptr, 31},
    {"vstbridge32", nullptr, 32},
    {"vstbridge64", nullptr, 33},
    {"otest", nullptr, 34},
    {"unit tests", nullptr, 34},
    {"xctest", nullptr, 34},
    {"orvelle", nullptr, 35},
};

// The languages the editor speaks, and the subset a fresh user gets from the system.
const char* const kEditorLanguages[] = {"en", "ja", "de", "fr", "it", "es", "ko"};
const char* const kSystemLanguages[] = {"en", "de", "es", "fr", "it", "ja"};
const char* const kDefaultLanguage = "en";

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

} // namespace

int HostEnvironment::identifyHost(const String& processName)
{
    const std::string name = processName.ToLower().c_str();
    for (const HostRule& rule : kHostRules) {
        if (contains(name, rule.word) && (!rule.alsoWord || contains(name, rule.alsoWord)))
            return rule.host;
    }
    return kUnknownHost;
}

int HostEnvironment::identifyHost() { return identifyHost(Util::GetHostProcessName()); }

checked_value<String> HostEnvironment::getHostName(int hostIndex)
{
    // Stops one short of the table, so the unknown host gives an invalid value and not its row's
    // name.
    if (hostIndex < 0 || hostIndex >= kUnknownHost)
        return {};
    return String(kKnownHosts[hostIndex].name);
}

checked_value<String> HostEnvironment::getHostVersion()
{
    return checked_value<String>(Util::GetBundleVersion(), true);
}

bool HostEnvironment::hostHasFlag(int hostIndex)
{
    // The range test must come first, as it guards the array access. Unlike getHostName it admits
    // kUnknownHost, whose row answers false.
    return hostIndex >= 0 && hostIndex < kHostCount && kKnownHosts[hostIndex].flag;
}

String HostEnvironment::BareLanguageCode(const String& locale)
{
    // "de_DE.UTF-8@euro" -> "de": the language is everything before the territory, encoding or modifier.
    std::string code = locale.c_str();
    const auto end = code.find_first_of("_.@-");
    // A bare "de" has no separator, and resizing to npos would throw.
    if (end != std::string::npos)
        code.resize(end);
    return String(code.c_str()).ToLower();
}

String HostEnvironment::getSystemLanguage()
{
    // The first of these that is set names the language of messages, as the C library decides it.
    std::string locale;
    // An empty variable counts as unset and the next one is tried. A value such as "C" does end
    // the search, so LC_ALL=C gives "en" even when LANG is de_DE.UTF-8.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Platform::Desktop::environment(variable);
        if (!locale.empty())
            break;
    }
    if (locale.empty())
        return kDefaultLanguage;
    const String code = BareLanguageCode(String(locale.c_str()));
    // A Korean locale gives "en" here, since "ko" is accepted from the setting but absent from
    // this list.
    for (const char* language : kSystemLanguages) {
        if (code == language)
            return language;
    }
    return kDefaultLanguage;
}

String HostEnvironment::LanguageFromSetting(const String& setting)
{
    const String lower = setting.ToLower();
    for (const char* language : kEditorLanguages) {
        // The whole text must match, so "DE" is returned as "DE" while "de_DE" gives "en".
        if (lower == language)
            return setting;
    }
    return kDefaultLanguage;
}

String HostEnvironment::getLanguage(const Util::ConfigFile& productSettings)
{
    static const String kLanguageKey = "Lang";
    // The system language is worked out on every call, even when the setting is present, because
    // it is passed as the fallback argument.
    return LanguageFromSetting(productSettings.GetString(kLanguageKey, getSystemLanguage()));
}

String HostEnvironment::productDataFolderPath(const PluginDefinition& definition)
{
    const String base = Util::Path::Normalize(Util::GetApplicationSupportFolder());
    // No separator stands between %1 and %2, so the base has to end with one.
    return Util::Path::MakeFolder(
        String("%1%2/%3").Arg(base).Arg(definition.getMakerName()).Arg(definition.getProductName()));
}

String HostEnvironment::getProductDataFolder(const PluginDefinition& definition)
{
    const String folder = productDataFolderPath(definition);
    if (!Util::Folder::Exists(folder))
        (void)Util::Folder::Create(folder, true);
    return folder;
}

String HostEnvironment::getHelpFilePath(const PluginDefinition& definition, const String& language)
{
    const String override = definition.getHelpFileOverride();
    // An override wins outright: neither %LANGUAGE nor %FULLPATH% is replaced in it.
    if (!override.IsEmpty())
        return Util::Path::MakeAbsolute(override);

    String name = definition.getHelpFileName();
    // The token becomes %1 so that Arg can fill it: "help_%LANGUAGE.pdf" turns into "help_%1.pdf",
    // then "help_de.pdf" for "de". This runs before the %FULLPATH% test, so a full path may carry
    // the language too.
    if (name.FindString("%LANGUAGE").IsValid())
        name = name.ReplaceString("%LANGUAGE", "%1").Arg(language);
    if (name.IsEmpty())
        return String();

    static const String kFullPathToken = "%FULLPATH%";
    if (name.StartsWith(kFullPathToken))
        return Util::Path::MakeAbsolute(name.ReplaceString(kFullPathToken, ""));

    // Help is content like the rest, so it lies in the user's data folder, where the content is installed.
    const String base = Util::Path::Normalize(Util::GetApplicationSupportFolder());
    const String helpFolder
        = Util::Path::Normalize(Util::Path::MakeFolder(String("%1/%2").Arg(base).Arg(definition.getMakerName())));
    return Util::Path::Join(helpFolder, name);
}
