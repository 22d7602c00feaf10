#include "ParamTable.h"

#include "AdapterError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace Adapter {

namespace {

std::string lower(std::string text)
{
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

std::size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

template <std::size_t N>
std::string fieldText(const char (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length])
        ++length;
    return std::string(field, length);
}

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

std::string number(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

ParamTable::ParamTable(std::vector<ParamInfo> params)
    : params_(std::move(params))
{
}

ParamTable ParamTable::FromRecords(const std::vector<TessalyElementParamInfo>& records)
{
    std::vector<ParamInfo> params;
    params.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TessalyElementParamInfo& record = records[i];
        ParamInfo param;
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

const ParamInfo* ParamTable::find(const std::string& name) const
{
    const std::string wanted = lower(trimmed(name));
    for (const ParamInfo& param : params_)
        if (lower(param.name) == wanted)
            return &param;
    return nullptr;
}

std::vector<std::string> ParamTable::nearest(const std::string& name, std::size_t count) const
{
    const std::string wanted = lower(trimmed(name));
    std::vector<std::pair<std::size_t, const ParamInfo*>> ranked;
    for (const ParamInfo& param : params_) {
        const std::string candidate = lower(param.name);
        // A name that contains what was typed is nearer than any misspelling.
        const bool contains = !wanted.empty() && candidate.find(wanted) != std::string::npos;
        ranked.emplace_back(contains ? candidate.size() - wanted.size() : 1000 + editDistance(wanted, candidate), &param);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < ranked.size() && names.size() < count; ++i)
        names.push_back(ranked[i].second->name);
    return names;
}

std::vector<const ParamInfo*> ParamTable::filter(const std::string& text) const
{
    const std::string wanted = lower(text);
    std::vector<const ParamInfo*> found;
    for (const ParamInfo& param : params_) {
        bool match = wanted.empty() || lower(param.name).find(wanted) != std::string::npos ||
                     lower(param.units).find(wanted) != std::string::npos;
        for (const std::string& label : param.labels)
            match = match || lower(label).find(wanted) != std::string::npos;
        if (match)
            found.push_back(&param);
    }
    return found;
}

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
        for (std::size_t i = 0; i < param.labels.size(); ++i)
            if (lower(param.labels[i]) == lowered)
                return float(i);
        char* end = nullptr;
        errno = 0;
        const long index = std::strtol(value.c_str(), &end, 10);
        if (!value.empty() && *end == '\0' && errno == 0 && index >= 0 && std::size_t(index) < param.labels.size())
            return float(index);
        std::string choices;
        for (std::size_t i = 0; i < param.labels.size(); ++i)
            choices += (i ? ", " : "") + param.labels[i];
        throw AdapterError(quoted(param.name) + " takes one of: " + choices + "; not " + quoted(value));
    }

    const std::string range = "a number from " + number(param.minimum) + " to " + number(param.maximum) +
                              (param.units.empty() ? "" : " " + param.units);
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(parsed))
        throw AdapterError(quoted(param.name) + " takes " + range + "; " + quoted(value) + " is not a number");
    const float plain = float(parsed);
    if (plain < param.minimum || plain > param.maximum)
        throw AdapterError(quoted(param.name) + " takes " + range + "; " + value + " is outside");
    return plain;
}

std::string ParamTable::FormatValue(const ParamInfo& param, float value)
{
    if (param.kind == TESSALY_PARAM_SWITCH)
        return value >= 0.5f ? "on" : "off";
    if (param.kind == TESSALY_PARAM_CHOICE) {
        const long index = std::lround(value);
        if (index >= 0 && std::size_t(index) < param.labels.size())
            return param.labels[std::size_t(index)];
    }
    return number(value);
}

std::pair<std::string, std::string> ParamTable::SplitAssignment(const std::string& assignment)
{
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || trimmed(assignment.substr(0, equals)).empty() ||
        trimmed(assignment.substr(equals + 1)).empty())
        throw AdapterError("--set needs NAME=VALUE, not " + quoted(assignment) + " (see tessaly params)");
    return {trimmed(assignment.substr(0, equals)), trimmed(assignment.substr(equals + 1))};
}

std::vector<std::pair<const ParamInfo*, float>> ParamTable::resolveAssignments(
    const std::vector<std::string>& assignments) const
{
    std::vector<std::pair<const ParamInfo*, float>> settings;
    for (const std::string& assignment : assignments) {
        const auto [name, value] = SplitAssignment(assignment);
        const ParamInfo* param = find(name);
        if (!param) {
            std::string hint;
            for (const std::string& near : nearest(name))
                hint += (hint.empty() ? "" : ", ") + ("\"" + near + "\"");
            throw AdapterError("no parameter is named \"" + name + "\"" + (hint.empty() ? "" : "; nearest: " + hint) +
                               " (tessaly params lists them)");
        }
        settings.emplace_back(param, ParseValue(*param, value));
    }
    return settings;
}

} // namespace Adapter
