#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

class PluginDefinition;
namespace Util {
class ConfigFile;
}

/// What an instance needs to know about the machine rather than the audio: which host application loaded
/// the module, which language the editor speaks, where the product keeps its per-user data and where its
/// help file lies. Nothing is kept: every answer is computed when asked. Main thread, like its callers
/// (any thread for the host and language questions, which only read the process and its environment).
class HostEnvironment {
public:
    /// Rows of the known host table.
    static constexpr int kHostCount = 37;
    static constexpr int kUnknownHost = 36;

    /// The known host whose name `processName` matches (lower-cased first), or `kUnknownHost`. Names are
    /// matched by loose substrings, in a fixed order, so that older and newer spellings of a host all match.
    static int identifyHost(const String& processName);
    /// The same for this process.
    static int identifyHost();
    /// The display name of a known host; invalid for the unknown host.
    static checked_value<String> getHostName(int hostIndex);
    static checked_value<String> getHostName() { return getHostName(identifyHost()); }
    /// The host application's version; always valid, empty when the process does not say.
    static checked_value<String> getHostVersion();
    static bool hostHasFlag(int hostIndex);
    static bool hostHasFlag() { return hostHasFlag(identifyHost()); }

    /// The user's language from the locale variables: one of "en", "de", "es", "fr", "it", "ja"; "en" otherwise.
    static String getSystemLanguage();
    /// The bare language code of a locale name: "de_DE.UTF-8" gives "de".
    static String BareLanguageCode(const String& locale);
    /// The editor's language for a "Lang" setting: the setting as it stands when it names a language the
    /// editor speaks (case ignored), else "en".
    static String LanguageFromSetting(const String& setting);
    /// The editor's language from the product settings' "Lang", the system language when it is not set.
    static String getLanguage(const Util::ConfigFile& productSettings);

    /// The product's per-user data folder ("<user data>/Halvorn/Tessaly/"), created when missing. A folder
    /// that cannot be created is not reported: writers fail there later with a clear error.
    static String getProductDataFolder(const PluginDefinition& definition);
    /// The same folder's path, leaving the disk alone.
    static String productDataFolderPath(const PluginDefinition& definition);
    /// The help file's path for `language`, or empty when the definition names none.
    static String getHelpFilePath(const PluginDefinition& definition, const String& language);
};
