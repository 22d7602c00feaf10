#include "plugin/PluginCore.h"
#include "plugin/PluginDefinitionImpl.h"
#include "plugin/PluginFactoryImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

/// A description record the caller filled with a pattern, so that untouched bytes can be recognised.
struct PatternedRecord {
    static constexpr std::uint8_t kPattern = 0xA5;
    std::unique_ptr<TessalyDescription> record = std::make_unique<TessalyDescription>();
    PatternedRecord() { std::memset(record.get(), kPattern, sizeof(TessalyDescription)); }

    bool untouched(const void* field, std::size_t size) const
    {
        const auto* bytes = static_cast<const std::uint8_t*>(field);
        for (std::size_t i = 0; i < size; ++i)
            if (bytes[i] != kPattern)
                return false;
        return true;
    }
};

} // namespace

TEST(Description, FillsTheProductsFieldsAndLeavesTheRestAsTheCallerHadIt)
{
    PatternedRecord patterned;
    TessalyDescription& record = *patterned.record;
    TessalyDescribeBlock block{};
    block.description = &record;
    std::memset(block.location, 'L', sizeof block.location);
    ASSERT_EQ(PluginCore::dispatch(TESSALY_INTERFACE_VERSION, TESSALY_OP_DESCRIBE, 0, nullptr, &block), TESSALY_OK);

    EXPECT_EQ(block.location[1023], '\0');
    EXPECT_STREQ(record.makerName, "Halvorn");
    EXPECT_TRUE(patterned.untouched(record.makerName + 8, 56));
    EXPECT_STREQ(record.fullProductName, "Halvorn Tessaly");
    EXPECT_STREQ(record.versionText, "1.00");
    EXPECT_EQ(record.versionNumber, 1000u);
    EXPECT_EQ(record.numericId, 0x550D0Bu);
    EXPECT_EQ(record.adapterFlag4, 1u);
    EXPECT_EQ(record.adapterValue1, 1u);
    EXPECT_EQ(record.adapterFlags5To17[2], 1u);
    EXPECT_EQ(record.adapterFlags5To17[3], 0u);
    EXPECT_EQ(record.editorWidth, 821u);
    EXPECT_EQ(record.editorHeight, 641u);
    EXPECT_EQ(record.helpFileOverride[0], '\0');
    EXPECT_STREQ(record.makerAliases, "Halvorn, Inc.\nHalvorn Inc\nHalvorn\nHlvn\nHv");
    EXPECT_EQ(record.adapterValue6, 8192u);
    EXPECT_EQ(record.adapterFlag21, 1u);
    EXPECT_EQ(record.adapterFlag29, 0u);
    EXPECT_EQ(record.audioUnitType, 0x61756D66u); // "aumf"
    EXPECT_STREQ(record.symbolMapPath, "/Loomcraft/plugin/build/x64/Debug_HvTessaly/HvTessaly.map");
    EXPECT_TRUE(patterned.untouched(record.untouched2236, sizeof record.untouched2236));
    EXPECT_TRUE(patterned.untouched(record.untouched5372, sizeof record.untouched5372));
    EXPECT_TRUE(patterned.untouched(&record.reserved1128, 4));

    // Four-character codes are numbers whose first character is the most significant byte.
    const auto* code = reinterpret_cast<const char*>(&record.productCode);
    EXPECT_EQ(std::string(code, 4), "1YxT");
}

TEST(Description, CutsTextsToTheirFieldsInBytes)
{
    struct LongNames final : PluginDefinitionImpl {
        String getMakerName() const override { return String(std::string(70, 'm').c_str()); }
        String getVersionText() const override { return String(std::string(63, 'v').c_str()); }
    };
    LongNames definition;
    PatternedRecord patterned;
    PluginCore::fillDescription(*patterned.record, definition);
    EXPECT_EQ(std::string(patterned.record->makerName), std::string(63, 'm'));
    EXPECT_EQ(std::string(patterned.record->versionText), std::string(63, 'v'));
}

TEST(Description, HasOneDefinitionPerProcess)
{
    TessalyDescription record{};
    TessalyDescribeBlock block{};
    block.description = &record;
    PluginCore::dispatch(TESSALY_INTERFACE_VERSION, TESSALY_OP_DESCRIBE, 0, nullptr, &block);
    EXPECT_EQ(&PluginFactoryImpl::GetDefinition(), &PluginFactoryImpl::getInstance().getDefinition());
    EXPECT_EQ(UI::GetDefaultColour(3), 0xFF00FFFFu);
    EXPECT_EQ(UI::GetDefaultColour(7), 0xFFFFFFFFu);

    const PluginDefinition& definition = PluginFactoryImpl::GetDefinition();
    EXPECT_EQ(definition.getMaxEditorWidth(), checked_value<std::int32_t>(821));
    EXPECT_EQ(definition.getMinEditorHeight(), checked_value<std::int32_t>(641));
    EXPECT_EQ(definition.getAnalyticsPropertyId(), "");
    // Without editor parts the factory makes no editor, and a null canvas is simply ignored.
    PluginFactoryImpl::getInstance().SetCanvasTheme(nullptr);
}
