#include "plugin/HostEnvironment.h"
#include "base/ConfigFile.h"
#include "plugin/PluginDefinitionImpl.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

/// Sets the locale variables for a scope and restores them.
class LocaleVariables {
public:
    LocaleVariables(const char* all, const char* messages, const char* lang)
    {
        set("LC_ALL", all, 0);
        set("LC_MESSAGES", messages, 1);
        set("LANG", lang, 2);
    }
    ~LocaleVariables()
    {
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        for (int i = 0; i < 3; ++i) {
            if (had_[i])
                ::setenv(names[i], saved_[i].c_str(), 1);
            else
                ::unsetenv(names[i]);
        }
    }

private:
    void set(const char* name, const char* value, int slot)
    {
        const char* old = std::getenv(name);
        had_[slot] = old != nullptr;
        saved_[slot] = old ? old : "";
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    bool had_[3] = {};
    std::string saved_[3];
};

struct HelpNamed final : PluginDefinitionImpl {
    explicit HelpNamed(const char* name)
        : name_(name)
    {
    }
    String getHelpFileName() const override { return name_; }
    const char* name_;
};

} // namespace

TEST(HostEnvironment, RecognisesHostsByLooseSubstringsInRuleOrder)
{
    const std::pair<const char*, int> cases[] = {
        {"premiere pro cc", 15},
        {"pro tools", 2},
        {"logic pro x", 17},
        {"reaper64", 24},
        {"live 9 suite", 20},
        {"audio dplayer", 0},
        {"samplitude pro x", 25},
        {"mystudio", 36},
        {"Cubase12", 5},
        {"sample editor", 8},
        {"premiere pro tools", 2},
        {"orvelle", 35},
        {"xctest", 34},
        {"", 36},
    };
    for (auto [name, host] : cases)
        EXPECT_EQ(HostEnvironment::identifyHost(name), host) << name;
}

TEST(HostEnvironment, GivesNamesAndFlagsOfKnownHostsOnly)
{
    EXPECT_EQ(HostEnvironment::getHostName(24), checked_value<String>("Reaper"));
    EXPECT_FALSE(HostEnvironment::getHostName(HostEnvironment::kUnknownHost).IsValid());
    EXPECT_TRUE(HostEnvironment::hostHasFlag(24));
    EXPECT_FALSE(HostEnvironment::hostHasFlag(14));
    EXPECT_FALSE(HostEnvironment::hostHasFlag(HostEnvironment::kUnknownHost));
    EXPECT_TRUE(HostEnvironment::getHostVersion().IsValid());
    // A test program is no host the product knows.
    EXPECT_EQ(HostEnvironment::identifyHost(), HostEnvironment::kUnknownHost);
}

TEST(HostEnvironment, TakesTheLanguageFromTheFirstLocaleVariableSet)
{
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"},
        {"fr_FR", nullptr, "de_DE.UTF-8", "fr"},
        {"", "ja_JP.UTF-8", "de", "ja"},
        {nullptr, nullptr, "ko_KR.UTF-8", "en"},
        {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, nullptr, "en"},
        {nullptr, "it@euro", "es", "it"},
        {nullptr, nullptr, "pt_BR", "en"},
    };
    for (const Case& c : cases) {
        LocaleVariables locale(c.all, c.messages, c.lang);
        EXPECT_EQ(HostEnvironment::getSystemLanguage(), c.language) << (c.lang ? c.lang : "(none)");
    }
}

TEST(HostEnvironment, KeepsALanguageSettingTheEditorSpeaks)
{
    for (auto [setting, language] : {std::pair{"JA", "JA"}, {"ko", "ko"}, {"pt", "en"}, {"", "en"}, {"en-US", "en"}})
        EXPECT_EQ(HostEnvironment::LanguageFromSetting(setting), language) << setting;
}

TEST(HostEnvironment, ReadsTheEditorLanguageFromTheSettingsElseFromTheSystem)
{
    TestSupport::TestHome home;
    LocaleVariables locale(nullptr, nullptr, "fr_CA.UTF-8");
    Util::ConfigFile settings("com.halvorn.audioplugins.Tessaly");
    EXPECT_EQ(HostEnvironment::getLanguage(settings), "fr");
    settings.SetString("Lang", "KO");
    EXPECT_EQ(HostEnvironment::getLanguage(settings), "KO");
    settings.SetString("Lang", "pt");
    EXPECT_EQ(HostEnvironment::getLanguage(settings), "en");
}

TEST(HostEnvironment, MakesTheProductDataFolderInTheUsersDataFolder)
{
    TestSupport::TestHome home;
    PluginDefinitionImpl definition;
    const String folder = HostEnvironment::getProductDataFolder(definition);
    EXPECT_EQ(folder, home.dataFolder() + "Halvorn/Tessaly/");
    struct stat info { };
    EXPECT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST(HostEnvironment, ResolvesTheHelpFile)
{
    TestSupport::TestHome home;
    const std::string helpFolder = home.dataFolder() + "Halvorn/";
    EXPECT_EQ(HostEnvironment::getHelpFilePath(PluginDefinitionImpl(), "en"), helpFolder + "Tessaly/Tessaly Help.pdf");
    EXPECT_EQ(HostEnvironment::getHelpFilePath(HelpNamed("Tessaly/%LANGUAGE/Help.pdf"), "ja"),
        helpFolder + "Tessaly/ja/Help.pdf");
    EXPECT_EQ(
        HostEnvironment::getHelpFilePath(HelpNamed("%FULLPATH%/opt/help/Tessaly.pdf"), "en"), "/opt/help/Tessaly.pdf");
    EXPECT_EQ(HostEnvironment::getHelpFilePath(HelpNamed(""), "en"), "");
}
