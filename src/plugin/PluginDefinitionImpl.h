/*
 * Supplies the product's identity, version, editor size and format codes, nearly all as literals,
 * through overrides of PluginDefinition. PluginCore::fillDescription reads them through a base
 * reference, one virtual call per value, and flattens them into the adapter's record. The class
 * adds no data of its own beyond the editor limits, which are compile-time constants. A question
 * not overridden here, such as getAdapterFlag2, gets the base class's answer.
 */
#pragma once

#include "plugin/PluginDefinition.h"

/// Tessaly's own answers to the definition's questions. Any thread.
class PluginDefinitionImpl : public PluginDefinition {
public:
    String getMakerName() const override { return "Halvorn"; }
    String getMakerFullName() const override { return "Halvorn, Inc."; }
    String getBundleIdPrefix() const override { return "com.halvorn.audioplugins"; }
    String getProductName() const override { return "Tessaly"; }
    String getProductDisplayName() const override { return "Tessaly"; }
    String getFullProductName() const override { return "Halvorn Tessaly"; }
    String getContentFolderName() const override { return "Tessaly"; }
    String getPresetFolderTemplate() const override { return "%USERDOCS%Halvorn/Tessaly/Global Presets"; }
    String getShortProductName() const override { return "Tessaly"; }

    // Text and number are separate literals and both reach the adapter's record, so a new version
    // means changing the two together.
    String getVersionText() const override { return "1.00"; }
    std::uint32_t getVersionNumber() const override { return 1000; }
    std::uint32_t getBuildNumber() const override { return 14; }
    std::uint32_t getNumericId() const override { return 5573899; }
    std::uint32_t getStateFormatVersion() const override { return 1; }

    bool getAdapterFlag1() const override { return true; }
    bool getAdapterFlag4() const override { return true; }
    std::uint32_t getAdapterValue1() const override { return 1; }
    std::uint32_t getMaxSubBlockSize() const override { return 8192; }
    bool getAdapterFlag18() const override { return true; }
    bool getHostFlag() const override;

    // The cast drops any fraction: 821.0f gives exactly 821, but a limit of 821.5f would also give
    // 821.
    checked_value<std::int32_t> getMaxEditorWidth() const override { return std::int32_t(kMaxEditorWidth); }
    checked_value<std::int32_t> getMaxEditorHeight() const override { return std::int32_t(kMaxEditorHeight); }
    checked_value<std::int32_t> getMinEditorWidth() const override { return std::int32_t(kMinEditorWidth); }
    checked_value<std::int32_t> getMinEditorHeight() const override { return std::int32_t(kMinEditorHeight); }
    std::uint32_t getTimerInterval() const override { return 100; }
    // Repeats the limits below as plain integers. A width other than 821 or a height other than
    // 641 would fall outside the minimum and maximum, so change them together.
    std::uint32_t getEditorWidth() const override { return 821; }
    std::uint32_t getEditorHeight() const override { return 641; }

    String getHelpFileName() const override { return "Tessaly/Tessaly Help.pdf"; }
    std::int32_t getAdapterValue4() const override { return 0; }

    bool getAnalyticsFlag() const override { return true; }
    String getAnalyticsPropertyId() const override;
    checked_value<String> getSharedSettingsDomain() const override
    {
        // Building the String here leaves one implicit conversion, to checked_value; C++ does not
        // chain two user-defined conversions in a return.
        return String("com.halvorn.audioplugins.Tessaly");
    }

    // This code is spelled out again for the Audio Unit and third product codes, as "Hlvn" is for
    // the three maker codes. Each goes to its own record field, so an edit to one does not reach
    // the others.
    std::uint32_t getProductCode() const override { return FourCharCode("TxY1"); }
    std::uint32_t getAdapterValue5() const override { return 16384; }
    // Five names in one text, separated by newlines with none at the end. putText cuts by length
    // alone, so a list too long for its field can end in the middle of a name.
    String getMakerAliases() const override { return "Halvorn, Inc.\nHalvorn Inc\nHalvorn\nHlvn\nHv"; }
    std::uint32_t getMakerCode() const override { return FourCharCode("Hlvn"); }
    String getProductAliases() const override { return "Halvorn Tessaly\nHvTessaly\nHvTesslite\nTY"; }
    std::uint32_t getSecondProductCode() const override { return FourCharCode("KDW0"); }

    std::uint32_t getAdapterValue6() const override { return 8192; }
    String getAdapterText3() const override { return "Tessaly"; }

    // An Audio Unit is identified by type, product code and maker code together. Changing one of
    // the three makes it a different plug-in to hosts and to the projects that saved it.
    std::uint32_t getAudioUnitType() const override { return FourCharCode("aumf"); }
    std::uint32_t getAudioUnitMakerCode() const override { return FourCharCode("Hlvn"); }
    std::uint32_t getAudioUnitProductCode() const override { return FourCharCode("TxY1"); }
    String getAdapterText4() const override { return "Tessaly"; }
    std::uint32_t getThirdMakerCode() const override { return FourCharCode("Hlvn"); }
    std::uint32_t getThirdProductCode() const override { return FourCharCode("TxY1"); }

    String getSymbolMapPath() const override { return "/Loomcraft/plugin/build/x64/Debug_HvTessaly/HvTessaly.map"; }
    std::uint32_t getReservedValue4() const override { return 2; }

private:
    // The editor's artwork is drawn for one size, so the limits pin it there.
    static constexpr float kMaxEditorWidth = 821.0f;
    static constexpr float kMaxEditorHeight = 641.0f;
    static constexpr float kMinEditorWidth = 821.0f;
    static constexpr float kMinEditorHeight = 641.0f;
};
