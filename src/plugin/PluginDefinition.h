#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Language {
class Translator;
}

/// Builds a four-character code: the first character is the most significant byte.
constexpr std::uint32_t FourCharCode(const char (&code)[5])
{
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16)
        | (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

/// What a product says about itself: names, identifiers, versions, the editor's size, folders, the help file,
/// codes and the flags and numbers that an adapter passes on to its host. The interface's own bodies are the
/// defaults a product need not give; those without a body every product must give. One definition exists per
/// process, inside the factory, and lives until the module unloads. Every getter is constant and may be called
/// from any thread.
class PluginDefinition {
public:
    /// Points the resource registry at the module's folder, so that resources can be found before any
    /// instance exists.
    PluginDefinition();
    virtual ~PluginDefinition();
    PluginDefinition(const PluginDefinition&) = delete;
    PluginDefinition& operator=(const PluginDefinition&) = delete;

    /// Translates user texts: English with an empty table until the editor fills it and picks a language.
    const std::shared_ptr<Language::Translator>& getTranslator() const { return translator_; }
    void setTranslator(std::shared_ptr<Language::Translator> translator) { translator_ = std::move(translator); }

    // Names
    virtual String getMakerName() const = 0;
    virtual String getMakerFullName() const = 0;
    virtual String getBundleIdPrefix() const = 0;
    virtual String getProductName() const = 0;
    virtual String getProductDisplayName() const = 0;
    virtual String getFullProductName() const = 0;
    /// The folder of the product's shared content below the maker's data folder.
    virtual String getContentFolderName() const { return String(); }
    /// Where global presets live; the preset code expands the leading token.
    virtual String getPresetFolderTemplate() const { return String(); }
    virtual String getReservedText1() const { return String(); }
    virtual String getShortProductName() const { return String(); }

    // Versions
    virtual String getVersionText() const = 0;
    /// The version as a number; also the state version an instance restores its own state with.
    virtual std::uint32_t getVersionNumber() const = 0;
    virtual std::uint32_t getBuildNumber() const = 0;
    virtual std::uint32_t getNumericId() const = 0;
    /// State chunks of a lower version are read in the older format.
    virtual std::uint32_t getStateFormatVersion() const = 0;

    /// When not empty, the instance opens a second settings domain named after it.
    virtual String getMakerSettingsName() const { return String(); }
    virtual String getReservedText2() const { return String(); }

    virtual bool getAdapterFlag1() const { return true; }
    virtual bool getAdapterFlag2() const { return false; }
    virtual bool getAdapterFlag3() const { return false; }
    virtual bool getAdapterFlag4() const { return false; }
    virtual std::uint32_t getAdapterValue1() const { return 0; }
    virtual std::uint32_t getAdapterValue2() const { return 0; }
    virtual std::uint32_t getAdapterValue3() const { return 0; }

    /// The largest block an element processes at once.
    virtual std::uint32_t getMaxSubBlockSize() const { return 8192; }

    /// Flags 5 to 17: the first three are set by default.
    virtual bool getAdapterFlag5To17(unsigned index) const { return index < 3; }
    virtual bool getAdapterFlag18() const { return false; }

    /// The flag of the host application the module runs in.
    virtual bool getHostFlag() const { return false; }

    // The editor's size limits; the editor clamps requested sizes to them.
    virtual checked_value<std::int32_t> getMaxEditorWidth() const { return std::int32_t(getEditorWidth()); }
    virtual checked_value<std::int32_t> getMaxEditorHeight() const { return std::int32_t(getEditorHeight()); }
    virtual checked_value<std::int32_t> getMinEditorWidth() const { return std::int32_t(getEditorWidth()); }
    virtual checked_value<std::int32_t> getMinEditorHeight() const { return std::int32_t(getEditorHeight()); }

    virtual bool getAdapterFlag19() const { return true; }
    /// The period of the instance's deferred-work timer in milliseconds; 0 means none.
    virtual std::uint32_t getTimerInterval() const { return 100; }
    virtual std::uint32_t getEditorWidth() const { return 0; }
    virtual std::uint32_t getEditorHeight() const { return 0; }

    // Help
    virtual String getHelpFileOverride() const { return String(); }
    /// Relative to the help folder; may hold "%LANGUAGE" or begin with "%FULLPATH%".
    virtual String getHelpFileName() const { return String(); }
    virtual std::int32_t getAdapterValue4() const { return -1; }
    virtual String getReservedText3() const { return String(); }

    // Usage statistics
    virtual bool getAnalyticsFlag() const { return false; }
    virtual String getReservedText4() const { return String(); }
    virtual String getAnalyticsPropertyId() const { return String(); }
    virtual String getReservedText5() const { return String(); }
    /// The settings domain that holds the usage statistics settings.
    virtual checked_value<String> getSharedSettingsDomain() const { return {}; }

    // Definition queries (operation 33)
    virtual std::uint32_t getQueryCount() const { return 0; }
    virtual std::uint32_t getQueryValue1(std::uint32_t index) const { return 0; }
    virtual std::uint32_t getQueryValue2(std::uint32_t index) const { return 0; }
    /// Leaves both outputs as they are when the entry does not exist.
    virtual void getQueryEntry(std::uint32_t index, String& text, std::vector<std::uint8_t>& bytes) const { }
    virtual std::uint32_t getQueryValue3() const { return 0; }
    virtual String getQueryText() const { return String(); }

    // Codes
    virtual std::uint32_t getProductCode() const = 0;
    virtual std::uint32_t getAdapterValue5() const { return 0; }
    /// Other spellings of the maker's name, one a line.
    virtual String getMakerAliases() const = 0;
    virtual std::uint32_t getMakerCode() const = 0;
    /// Other names of the product, one a line.
    virtual String getProductAliases() const = 0;
    virtual String getAdapterText1() const { return String(); }
    virtual std::uint32_t getSecondProductCode() const = 0;

    virtual bool getAdapterFlag20() const { return false; }
    virtual std::uint32_t getAdapterValue6() const { return 0; }
    virtual bool getAdapterFlag21() const { return true; }
    virtual bool getAdapterFlag22() const { return false; }
    virtual bool getAdapterFlag23() const { return false; }
    virtual bool getAdapterFlag24() const { return false; }
    virtual String getAdapterText2() const { return String(); }
    virtual String getAdapterText3() const { return String(); }
    virtual bool getAdapterFlag25() const { return false; }
    virtual bool getAdapterFlag26() const { return false; }
    virtual bool getAdapterFlag27() const { return false; }
    /// Values 7 to 21, by `index` 0 to 14.
    virtual std::uint32_t getAdapterValue7To21(unsigned index) const { return 0; }
    virtual bool getAdapterFlag28() const { return true; }
    virtual bool getAdapterFlag29() const { return getAdapterFlag22(); }

    virtual std::uint32_t getAudioUnitType() const { return FourCharCode("aufx"); }
    virtual std::uint32_t getAudioUnitMakerCode() const = 0;
    virtual std::uint32_t getAudioUnitProductCode() const = 0;
    virtual String getAdapterText4() const { return String(); }
    virtual std::uint32_t getThirdMakerCode() const = 0;
    virtual std::uint32_t getThirdProductCode() const = 0;
    virtual std::uint32_t getAdapterValue22() const { return 0; }

    virtual String getSymbolMapPath() const { return String(); }

    // Kept for the record's sake; nothing reads them.
    virtual String getReservedText6() const { return String(); }
    virtual String getReservedText7() const { return String(); }
    virtual std::uint32_t getReservedValue1() const { return 0; }
    virtual String getReservedText8() const { return String(); }
    virtual std::uint32_t getReservedValue2() const { return 0; }
    virtual std::uint32_t getReservedValue3() const { return 0; }
    virtual std::uint32_t getReservedValue4() const { return 0; }

private:
    std::shared_ptr<Language::Translator> translator_;
};
