/*
 * Turns the module's parameter records into a searchable table and converts between the text a
 * user types and the plain float values. An assignment is split at its equals sign, its name is
 * looked up in ever looser passes, and its value is parsed by the parameter's kind; a failure at
 * any of these steps throws an error whose text says what would have been accepted. Lookups return
 * pointers into the table's own vector, so the table must outlive them. Apart from that vector
 * there is no state, and the text helpers fold ASCII case and trim only spaces and tabs.
 */
#include "ParamTable.h"

#include "AdapterError.h"
#include "Nearest.h"
#include "ui/editor/XYPadTargetNames.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace Adapter {

namespace {

std::string lower(std::string text)
{
    // The cast matters: std::tolower is undefined for a negative char other than EOF, which a
    // UTF-8 byte can be where char is signed.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Reads a fixed-size record field that may fill its array with no terminating zero; the scan stops
// at N, so it never runs past the field.
template <std::size_t N> std::string fieldText(const char (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length])
        ++length;
    return std::string(field, length);
}

// Keeps empty pieces, because a label's position is the choice's value: "A\t\tB" gives "A", "" and
// "B", and B stays at index 2. Only wholly empty text gives no labels.
std::vector<std::string> splitLabels(const std::string& joined)
{
    std::vector<std::string> labels;
    if (joined.empty())
        return labels;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = joined.find('\t', start);
        labels.push_back(joined.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return labels;
}

// Default stream formatting: up to six significant digits without trailing zeros, so 120.0f reads
// "120".
std::string number(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace

ParamTable::ParamTable(std::vector<ParamInfo> params)
    : params_(std::move(params))
{
}

std::vector<std::string> ParamTable::ShownLabels(const ParamInfo& param)
{
    // The editor's words stand in by position, so they are used only when the choice has exactly
    // as many labels as there are words; otherwise an index would point at the wrong one.
    for (const char* target : UI::kXYPadTargetParams)
        if (param.name == target && param.kind == TESSALY_PARAM_CHOICE
            && param.labels.size() == UI::kXYPadShownTargetCount)
            return {std::begin(UI::kXYPadShownTargets), std::end(UI::kXYPadShownTargets)};
    return {};
}

ParamTable ParamTable::FromRecords(const std::vector<TessalyElementParamInfo>& records)
{
    std::vector<ParamInfo> params;
    params.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TessalyElementParamInfo& record = records[i];
        ParamInfo param;
        // The parameter's index is its record's position, so the records must come in the module's
        // own order, with none left out.
        param.index = std::uint32_t(i);
        param.name = fieldText(record.name);
        param.units = fieldText(record.units);
        param.labels = splitLabels(fieldText(record.labels));
        param.kind = record.kind;
        param.storage = record.infoKind;
        param.minimum = record.minimum;
        param.maximum = record.maximum;
        param.defaultValue = record.defaultValue;
        params.push_back(std::move(param));
    }
    return ParamTable(std::move(params));
}

// Three passes, each looser than the last, and the first that finds something decides. With "Wet
// Gain (how much)" and "Wet Gain Range" in the table, "wet gain" means the first alone, through
// the second pass, while "wet" reaches the third pass and returns both.
std::vector<const ParamInfo*> ParamTable::matching(const std::string& name) const
{
    const std::string wanted = lower(trimmed(name));
    std::vector<const ParamInfo*> found;
    // Every name begins with empty text, so without this a blank name would match the whole table.
    if (wanted.empty())
        return found;
    // An exact name returns at once, so a name that is also the beginning of longer ones can still
    // be chosen.
    for (const ParamInfo& param : params_)
        if (lower(param.name) == wanted)
            return {&param};
    for (const ParamInfo& param : params_)
        if (lower(WithoutNote(param.name)) == wanted)
            found.push_back(&param);
    if (!found.empty())
        return found;
    for (const ParamInfo& param : params_)
        if (lower(param.name).compare(0, wanted.size(), wanted) == 0)
            found.push_back(&param);
    return found;
}

const ParamInfo* ParamTable::find(const std::string& name) const
{
    const std::vector<const ParamInfo*> found = matching(name);
    return found.size() == 1 ? found.front() : nullptr;
}

std::string ParamTable::WithoutNote(const std::string& name)
{
    // Searches from the end, so only the last note goes: "Gain (a) (b)" becomes "Gain (a)". A name
    // that does not end with a closing parenthesis is returned whole.
    const auto open = name.rfind(" (");
    if (open == std::string::npos || name.empty() || name.back() != ')')
        return name;
    return name.substr(0, open);
}

bool ParamTable::IsEverydaySetting(const ParamInfo& param)
{
    if (param.storage == ParamInfo::kSettingsFileStorage)
        return false;
    if (param.name.find(kDebuggingMark) != std::string::npos)
        return false;
    // The listed beginnings end with a space and so match whole words only; this and the checks
    // around it are case-sensitive.
    for (const char* element : kInspectionElements)
        if (param.name.compare(0, std::strlen(element), element) == 0)
            return false;
    for (const char* ending : kBookkeepingEndings) {
        const std::size_t length = std::strlen(ending);
        if (param.name.size() >= length && param.name.compare(param.name.size() - length, length, ending) == 0)
            return false;
    }
    return true;
}

// Works in two steps: the single closest name among all parameters decides which list is used,
// then up to count names are taken from that list. When nothing is close, the full list is used.
std::vector<std::string> ParamTable::nearest(const std::string& name, std::size_t count) const
{
    std::vector<std::string> all, everyday;
    all.reserve(params_.size());
    for (const ParamInfo& param : params_) {
        all.push_back(param.name);
        if (IsEverydaySetting(param))
            everyday.push_back(param.name);
    }
    // A meter's or a display's name that merely shares a word ("Leq" for "Freq") would crowd out the settings
    // a user shapes the sound with; it is offered only where it is what the user most likely meant.
    const std::string typed = trimmed(name);
    const std::vector<std::string> closest = Nearest::Names(typed, all, 1);
    const bool closestIsEveryday
        = !closest.empty() && std::find(everyday.begin(), everyday.end(), closest.front()) != everyday.end();
    return Nearest::Names(typed, closestIsEveryday ? everyday : all, count);
}

// Expects names as the table spells them, since the comparison is exact. A name the table lacks
// does not call for --all, and neither does an empty list.
std::string ParamTable::listingOf(const std::vector<std::string>& names) const
{
    const bool everyday = std::all_of(names.begin(), names.end(), [this](const std::string& name) {
        const auto param = std::find_if(
            params_.begin(), params_.end(), [&name](const ParamInfo& candidate) { return candidate.name == name; });
        return param == params_.end() || IsEverydaySetting(*param);
    });
    return everyday ? "tessaly params" : "tessaly params --all";
}

std::vector<const ParamInfo*> ParamTable::filter(const std::vector<std::string>& words, bool everything) const
{
    std::vector<const ParamInfo*> found;
    for (const ParamInfo& param : params_) {
        if (!everything && !IsEverydaySetting(param))
            continue;
        // Tabs between the parts keep a word from matching across the end of one and the start of
        // the next, such as the name's last letters with the unit's first.
        std::string text = lower(param.name) + "\t" + lower(param.units);
        for (const std::string& label : param.labels)
            text += "\t" + lower(label);
        // all_of is true for no words, which is how an empty search returns everything that passed
        // the first test.
        const bool all = std::all_of(words.begin(), words.end(),
            [&text](const std::string& word) { return text.find(lower(word)) != std::string::npos; });
        if (all)
            found.push_back(&param);
    }
    return found;
}

// The kind decides the grammar. Switches and choices return from their own blocks or throw, so the
// code after them handles plain numbers only.
float ParamTable::ParseValue(const ParamInfo& param, const std::string& text)
{
    const std::string value = trimmed(text);
    const std::string lowered = lower(value);

    if (param.kind == TESSALY_PARAM_SWITCH) {
        if (lowered == "on" || lowered == "true" || lowered == "yes" || lowered == "1")
            return 1.0f;
        if (lowered == "off" || lowered == "false" || lowered == "no" || lowered == "0")
            return 0.0f;
        throw AdapterError(quoted(param.name) + " is a switch: give on or off, not " + quoted(value));
    }

    if (param.kind == TESSALY_PARAM_CHOICE) {
        const std::string sharp = SharpForFlat(lowered);
        // Labels are tried before indexes, so a choice whose labels are themselves digits is
        // matched by its text. A flat is compared as its sharp in the same pass: "Bb" becomes "a#"
        // and finds "A#".
        for (std::size_t i = 0; i < param.labels.size(); ++i)
            if (lower(param.labels[i]) == lowered || (!sharp.empty() && lower(param.labels[i]) == sharp))
                return float(i);
        const std::vector<std::string> shown = ShownLabels(param);
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (lower(shown[i]) == lowered)
                return float(i);
        char* end = nullptr;
        // strtol reports overflow through errno but never clears it, so an old error must be reset
        // first. The whole text has to be digits: "2x" leaves an unread "x" and falls through to
        // the error.
        errno = 0;
        const long index = std::strtol(value.c_str(), &end, 10);
        if (!value.empty() && *end == '\0' && errno == 0 && index >= 0 && std::size_t(index) < param.labels.size())
            return float(index);
        std::string choices;
        for (std::size_t i = 0; i < param.labels.size(); ++i)
            choices += (i ? ", " : "") + param.labels[i];
        throw AdapterError(quoted(param.name) + " takes one of: " + choices + "; not " + quoted(value));
    }

    const std::string range = "a number from " + number(param.minimum) + " to " + number(param.maximum)
        + (param.units.empty() ? "" : " " + param.units);
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(value.c_str(), &end);
    // strtod also accepts "inf" and "nan", which isfinite refuses; neither could be held to a
    // range, as every comparison with NaN is false.
    if (value.empty() || end == value.c_str() || errno == ERANGE || !std::isfinite(parsed))
        throw AdapterError(quoted(param.name) + " takes " + range + "; " + quoted(value) + " is not a number");
    // Whatever follows the number is its unit. For a parameter in Hz, "2.25 kHz" stops after 2.25,
    // the factor is 1000, and the value becomes 2250 before the range is checked.
    const std::string unit = trimmed(end);
    double scale = 1.0;
    if (!unit.empty()) {
        const std::optional<double> factor = UnitFactor(unit, param.units);
        if (!factor)
            throw AdapterError(quoted(param.name) + " takes " + range + "; "
                + (param.units.empty()
                        ? "it has no unit, so give " + quoted(value.substr(0, std::size_t(end - value.c_str())))
                        : "give it in " + param.units + ", not " + quoted(unit)));
        scale = *factor;
    }
    // Narrowed to float before the comparison, so that a limit can be typed as shown: 0.7 as a
    // double is greater than 0.7f and would count as outside a maximum of 0.7.
    const float plain = float(parsed * scale);
    if (plain < param.minimum || plain > param.maximum)
        throw AdapterError(quoted(param.name) + " takes " + range + "; " + value + " is outside");
    return plain;
}

std::string ParamTable::SharpForFlat(const std::string& note)
{
    // The note choices are named with sharps; a flat is the sharp of the note below it.
    static constexpr const char* kFlats[][2]
        = {{"db", "c#"}, {"eb", "d#"}, {"gb", "f#"}, {"ab", "g#"}, {"bb", "a#"}, {"cb", "b"}, {"fb", "e"}};
    const std::string wanted = lower(note);
    for (const auto& [flat, sharp] : kFlats)
        if (wanted == flat)
            return sharp;
    return {};
}

std::optional<double> ParamTable::UnitFactor(const std::string& typed, const std::string& units)
{
    const std::string given = lower(typed);
    const std::string own = lower(units);
    // A parameter without a unit accepts none, so even a plausible one is an error instead of
    // being dropped.
    if (own.empty())
        return std::nullopt;
    if (given == own)
        return 1.0;
    // The few spellings a user types for the same quantity on another scale.
    struct Alias {
        const char* own;
        const char* typed;
        double factor;
    };
    // Each factor turns the typed unit into the parameter's own: "0.3 s" for a parameter in ms is
    // 300, and "300 ms" for one in seconds is 0.3. Entries are lower case because both sides were
    // folded.
    static constexpr Alias kAliases[] = {{"hz", "khz", 1000.0}, {"ms", "s", 1000.0}, {"ms", "sec", 1000.0},
        {"seconds", "s", 1.0}, {"seconds", "ms", 0.001}, {"seconds", "sec", 1.0}, {"semitones", "st", 1.0},
        {"cents", "ct", 1.0}, {"%", "percent", 1.0}};
    for (const Alias& alias : kAliases)
        if (own == alias.own && given == alias.typed)
            return alias.factor;
    return std::nullopt;
}

std::string ParamTable::FormatValue(const ParamInfo& param, float value)
{
    if (param.kind == TESSALY_PARAM_SWITCH)
        return value >= 0.5f ? "on" : "off";
    if (param.kind == TESSALY_PARAM_CHOICE) {
        // Rounds to the nearest index, so 1.6 shows label 2. A value outside the labels falls
        // through and is shown as a number.
        const long index = std::lround(value);
        if (index >= 0 && std::size_t(index) < param.labels.size())
            return param.labels[std::size_t(index)];
    }
    return number(value);
}

std::pair<std::string, std::string> ParamTable::SplitAssignment(const std::string& assignment)
{
    const auto equals = assignment.find('=');
    // The values of both sides are tested after trimming, so " = 3" is refused as well. Later
    // equals signs belong to the value: "A=b=c" gives "A" and "b=c".
    if (equals == std::string::npos || trimmed(assignment.substr(0, equals)).empty()
        || trimmed(assignment.substr(equals + 1)).empty())
        throw AdapterError("--set needs NAME=VALUE, not " + quoted(assignment) + " (see tessaly params)");
    return {trimmed(assignment.substr(0, equals)), trimmed(assignment.substr(equals + 1))};
}

// Nothing is applied here: the list is returned only when every assignment was good, and a throw
// discards it. A parameter given twice appears twice, in the order given.
std::vector<std::pair<const ParamInfo*, float>> ParamTable::resolveAssignments(
    const std::vector<std::string>& assignments) const
{
    std::vector<std::pair<const ParamInfo*, float>> settings;
    for (const std::string& assignment : assignments) {
        const auto [name, value] = SplitAssignment(assignment);
        const std::vector<const ParamInfo*> found = matching(name);
        // Several matches are an error, not a guess. The message counts them all but quotes at
        // most three, and the suggested listing is chosen from those quoted.
        if (found.size() > 1) {
            std::vector<std::string> names;
            for (std::size_t i = 0; i < found.size() && i < 3; ++i)
                names.push_back(found[i]->name);
            throw AdapterError("\"" + name + "\" begins " + std::to_string(found.size()) + " names, such as "
                + Nearest::QuotedList(names) + "; give more of the name (" + listingOf(names) + " lists them)");
        }
        if (found.empty()) {
            const std::vector<std::string> names = nearest(name);
            throw AdapterError("no parameter is named \"" + name + "\"; nearest: " + Nearest::QuotedList(names) + " ("
                + listingOf(names) + " lists them)");
        }
        const ParamInfo* param = found.front();
        settings.emplace_back(param, ParseValue(*param, value));
    }
    return settings;
}

} // namespace Adapter
