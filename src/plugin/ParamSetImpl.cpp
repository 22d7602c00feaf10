/*
 * Turns a tab-separated resource into the ordered list of parameters that the host automates, and
 * writes such a list back out as text. Loading has two stages: rows are first read into plain name
 * records, then each record is looked up in the DSP set and becomes an entry holding the
 * parameter's handle. Reading the seven-column layout already changes the set's serialization
 * kinds and preset metadata, before any entry exists. The elements must therefore be in the set
 * before a load starts.
 */
#include "plugin/ParamSetImpl.h"

#include "base/TabDelimitedValues.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "dsp/framework/ElementDispatcher.h"
#include "dsp/framework/ElementParamHandleInfo.h"
#include "preset/PresetMetadataBase.h"

#include <map>
#include <new>

namespace DSP {

namespace {

constexpr std::uint32_t kShortLayoutFields = 3;
constexpr std::uint32_t kFullLayoutFields = 7;

} // namespace

ParamSetImpl::~ParamSetImpl() { clear(); }

// A linear scan that needs both the owning element and the name to match, since different elements
// may use the same parameter name. If a parameter is listed twice, the lower index is returned.
checked_value<unsigned int> ParamSetImpl::findParam(const Element* element, const String& paramName) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const ElementParamHandle& handle = entries_[i].handle;
        const auto* owner = OwnerOf(handle);
        if (owner != nullptr && static_cast<const Element*>(owner) == element && NameOf(handle) == paramName)
            return checked_value<unsigned int>(static_cast<unsigned int>(i));
    }
    return checked_value<unsigned int>(0, false);
}

// Entries go from last to first, so their handles let go of the elements in reverse order of
// listing.
void ParamSetImpl::clear()
{
    while (!entries_.empty())
        entries_.pop_back();
}

// Nothing is cleared here: loading the same resource twice lists its parameters twice.
void ParamSetImpl::loadParamList(DSPSetImpl& set, std::span<const std::uint8_t> bytes)
{
    build(set, readParamList(set, bytes));
}

void ParamSetImpl::loadFullParamInfo(DSPSetImpl& set, std::span<const std::uint8_t> bytes)
{
    // Read before the old list is cleared, so that running out of memory while reading leaves the
    // old entries in place. A malformed resource does not throw and ends in an empty list.
    std::vector<Record> records = readParamList(set, bytes);
    clear();
    build(set, records);
}

std::vector<ParamSetImpl::Record> ParamSetImpl::readParamList(DSPSetImpl& set, std::span<const std::uint8_t> bytes)
{
    std::vector<Record> records;
    std::unique_ptr<Util::TabDelimitedValues> table;
    try {
        table = std::make_unique<Util::TabDelimitedValues>(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        // Memory that ran short is no malformed resource: the rebuild must fail rather than lose the list.
        throw;
    } catch (...) {
        // The parser's own exceptions: a malformed resource contributes nothing.
        return records;
    }

    // The column count alone selects the layout; any other count gives no records.
    const std::uint32_t fields = table->GetFieldCount();
    if (fields == kShortLayoutFields) {
        for (std::uint32_t r = 0; r < table->GetRecordCount(); ++r) {
            auto row = table->GetRecord(r);
            records.push_back({row[0], row[1], row[2]});
        }
        return records;
    }
    if (fields != kFullLayoutFields)
        return records;

    // Sorts by the order column and keeps one record per number, the later row winning. Rows
    // numbered 7, 2 and 2 give two records: the second row numbered 2, then 7. Gaps close up, so
    // the numbers themselves are not automation indices.
    std::map<unsigned, Record> byOrder;
    for (std::uint32_t r = 0; r < table->GetRecordCount(); ++r) {
        auto row = table->GetRecord(r);
        const bool extraBytes = row[2] == "ExtraBytes";
        if (!extraBytes && !row[5].IsEmpty() && !row[4].IsEmpty()) {
            const checked_value<unsigned> order = row[4].ToUInt(10);
            // An unreadable order drops the whole row, including its kind and category.
            if (!order.IsValid())
                continue;
            // Stored before the element is looked up, so a row naming an unknown element still
            // reaches `build` and is reported there.
            byOrder[order.Value()] = {row[5], row[0], row[1]};
        }
        std::shared_ptr<Element> element = set.GetElement(row[0]);
        if (!element)
            continue;
        // An empty category column files the entry under no category.
        Preset::PresetMetadataBase* metadata = set.GetPresetMetadata();
        const checked_value<String> category(row[6], !row[6].IsEmpty());
        if (extraBytes) {
            if (metadata)
                metadata->setElementEntry(row[0], category);
            continue;
        }
        const ElementParamMap& params = element->GetParamMap();
        if (params.find(row[1]) == params.end())
            continue;
        const checked_value<unsigned> kind = row[3].ToUInt(10);
        // The info lives with the registered parameter; the element exposes it read-only, but the
        // resource is the authority on how each parameter is saved.
        const_cast<ElementParamInfo&>(element->GetParamInfo(row[1])).SetKind(static_cast<std::int32_t>(kind.Value()));
        if (metadata)
            metadata->setParamEntry(row[0], row[1], category);
    }
    for (auto& [order, record] : byOrder)
        records.push_back(std::move(record));
    return records;
}

void ParamSetImpl::build(DSPSetImpl& set, const std::vector<Record>& records)
{
    diagnostics_.clear();
    for (const Record& record : records) {
        // Blank records are passed over without a diagnostic. A record lacking just one of the two
        // names goes on to the lookups below.
        if ((record.elementName.IsEmpty() && record.paramName.IsEmpty()) || record.hostName.IsEmpty())
            continue;
        std::shared_ptr<Element> element = set.GetElement(record.elementName);
        if (!element) {
            const char* hint
                = record.elementName.EndsWith(String(" ")) ? " (Hint - trailing space after element name)" : "";
            diagnostics_.push_back(
                String("Could not find element \"%1\" while building param set, skipping this entry. %2")
                    .Arg(record.elementName)
                    .Arg(String(hint)));
            continue;
        }
        const ElementParamMap& params = element->GetParamMap();
        auto found = params.find(record.paramName);
        if (found == params.end()) {
            const char* hint
                = record.paramName.EndsWith(String(" ")) ? " (Hint - trailing space after param name)" : "";
            diagnostics_.push_back(String(
                "Could not find parameter \"%1\" for element \"%2\" while building param set, skipping this entry. %3")
                                       .Arg(record.paramName)
                                       .Arg(record.elementName)
                                       .Arg(String(hint)));
            continue;
        }
        // Skipped records leave no hole: if the second of three is unknown, the third gets index
        // 1.
        entries_.push_back({record.hostName, static_cast<std::uint32_t>(found->second.index()), found->second});
    }
}

// Writes rows that `loadParamList` can read back, in the set's own iteration order. Parameter
// "Level" of element "Gain" gives the host name "Gain: Level", then "Gain", then "Level".
std::vector<std::uint8_t> DumpParamList(DSPSetImpl& set)
{
    std::string text;
    for (const auto& [key, element] : set.GetElements()) {
        for (const auto& [name, handle] : element->GetParamMap()) {
            if (InfoOf(handle).GetKind() != ElementParamInfo::kKindState)
                continue;
            text += String("%1: %2").Arg(key).Arg(name).ToStdString();
            text += '\t';
            text += key.ToStdString();
            text += '\t';
            text += name.ToStdString();
            text += '\n';
        }
    }
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace DSP
