/*
 * Answers the adapter's describe request, which PluginCore::dispatch routes here without looking
 * at the instance pointer, so the product can be described before an instance exists.
 * describePlugin turns the request's location and format into a LocationRecord, gets the matching
 * definition from the factory and hands it to fillDescription, which flattens it into the caller's
 * fixed-size record. No section is taken on this path. An exception on the way ends in dispatch as
 * TESSALY_FAILED and may leave the record partly written.
 */
#include "plugin/PluginCore.h"

#include "plugin/PluginDefinition.h"
#include "plugin/PluginFactoryImpl.h"

#include <algorithm>
#include <cstring>

namespace {

/// Copies a text into a fixed field: cut to the field less one byte, then a NUL. Bytes after the NUL stay
/// as the caller had them.
template <std::size_t N> void putText(char (&field)[N], const String& text)
{
    // Keeps one byte for the NUL. In an 8-byte field "Tessaly" (7) fits whole with its NUL at
    // index 7, while "Halvorn Tessaly" (15) is cut to "Halvorn". An empty text copies nothing and
    // leaves just the NUL.
    const std::size_t length = std::min<std::size_t>(text.Length(), N - 1);
    std::memcpy(field, text.c_str(), length);
    field[length] = '\0';
}

std::uint32_t word(bool flag) { return flag ? 1u : 0u; }

} // namespace

// Nothing clears the record first, so a field without a line here keeps whatever the caller had in
// it. Assignments go by member name and need not follow the record's layout.
void PluginCore::fillDescription(TessalyDescription& record, const PluginDefinition& definition)
{
    putText(record.makerName, definition.getMakerName());
    putText(record.makerFullName, definition.getMakerFullName());
    putText(record.bundleIdPrefix, definition.getBundleIdPrefix());
    putText(record.productName, definition.getProductName());
    putText(record.productDisplayName, definition.getProductDisplayName());
    putText(record.fullProductName, definition.getFullProductName());
    putText(record.versionText, definition.getVersionText());
    record.versionNumber = definition.getVersionNumber();
    record.buildNumber = definition.getBuildNumber();
    record.numericId = definition.getNumericId();
    record.stateFormatVersion = definition.getStateFormatVersion();
    record.adapterFlag1 = word(definition.getAdapterFlag1());
    record.adapterFlag2 = word(definition.getAdapterFlag2());
    record.adapterFlag3 = word(definition.getAdapterFlag3());
    record.adapterFlag4 = word(definition.getAdapterFlag4());
    record.adapterValue1 = definition.getAdapterValue1();
    record.adapterValue3 = definition.getAdapterValue3();
    record.adapterValue2 = definition.getAdapterValue2();
    // The record's array sets the bound, so enlarging it makes the definition answer for more
    // indices. The index passed is zero-based, not the number in the getter's name.
    for (unsigned i = 0; i < std::size(record.adapterFlags5To17); ++i)
        record.adapterFlags5To17[i] = word(definition.getAdapterFlag5To17(i));
    record.adapterFlag18 = word(definition.getAdapterFlag18());
    record.hostFlag = word(definition.getHostFlag());
    record.adapterFlag28 = word(definition.getAdapterFlag28());
    record.editorWidth = definition.getEditorWidth();
    record.editorHeight = definition.getEditorHeight();
    // Reads the override, not getHelpFileName: the help file named in PluginDefinitionImpl does
    // not travel in this record.
    putText(record.helpFileOverride, definition.getHelpFileOverride());
    record.adapterValue4 = definition.getAdapterValue4();
    putText(record.shortProductName, definition.getShortProductName());
    record.productCode = definition.getProductCode();
    record.adapterValue5 = definition.getAdapterValue5();
    putText(record.makerAliases, definition.getMakerAliases());
    record.makerCode = definition.getMakerCode();
    putText(record.productAliases, definition.getProductAliases());
    putText(record.adapterText1, definition.getAdapterText1());
    record.secondProductCode = definition.getSecondProductCode();
    record.adapterValue6 = definition.getAdapterValue6();
    record.adapterFlag22 = word(definition.getAdapterFlag22());
    record.adapterFlag29 = word(definition.getAdapterFlag29());
    record.adapterFlag21 = word(definition.getAdapterFlag21());
    record.adapterFlag23 = word(definition.getAdapterFlag23());
    record.adapterFlag24 = word(definition.getAdapterFlag24());
    record.adapterFlag20 = word(definition.getAdapterFlag20());
    record.adapterFlag25 = word(definition.getAdapterFlag25());
    record.adapterFlag26 = word(definition.getAdapterFlag26());
    record.adapterFlag27 = word(definition.getAdapterFlag27());
    // Bounded by the record's array and zero-based, like the flag loop above.
    for (unsigned i = 0; i < std::size(record.adapterValues7To21); ++i)
        record.adapterValues7To21[i] = definition.getAdapterValue7To21(i);
    record.adapterFlag19 = word(definition.getAdapterFlag19());
    putText(record.adapterText2, definition.getAdapterText2());
    putText(record.adapterText3, definition.getAdapterText3());
    record.audioUnitType = definition.getAudioUnitType();
    record.audioUnitMakerCode = definition.getAudioUnitMakerCode();
    record.audioUnitProductCode = definition.getAudioUnitProductCode();
    putText(record.adapterText4, definition.getAdapterText4());
    record.thirdMakerCode = definition.getThirdMakerCode();
    record.thirdProductCode = definition.getThirdProductCode();
    record.adapterValue22 = definition.getAdapterValue22();
    putText(record.symbolMapPath, definition.getSymbolMapPath());
}

std::int32_t PluginCore::describePlugin(TessalyDescribeBlock* block)
{
    if (!block)
        return TESSALY_NO_ARGUMENT;
    // Writes into the caller's block, which must therefore be writable. It comes before the copy
    // so that the copy carries the NUL along, which relies on both arrays having the same length;
    // a location that fills its field loses its last byte.
    block->location[sizeof(block->location) - 1] = '\0';
    LocationRecord location;
    std::memcpy(location.text, block->location, sizeof(location.text));
    location.formatKind = block->formatKind;
    // Held by reference and read through virtual calls, so the definition has to stay alive until
    // fillDescription returns.
    const PluginDefinition& definition = PluginFactoryImpl::GetDefinition(&location);
    // Tested after the lookup: a request without a record still runs GetDefinition before it is
    // refused.
    if (!block->description)
        return TESSALY_NO_ARGUMENT;
    fillDescription(*block->description, definition);
    return TESSALY_OK;
}
