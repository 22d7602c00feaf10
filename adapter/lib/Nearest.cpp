#include "Nearest.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace Adapter::Nearest {

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Candidates that contain the word rank below every misspelling.
constexpr std::size_t kMisspelledRank = 1000;

} // namespace

std::size_t EditDistance(const std::string& a, const std::string& b)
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

std::vector<std::string> Names(const std::string& word, const std::vector<std::string>& candidates, std::size_t count)
{
    const std::string wanted = lower(word);
    std::vector<std::pair<std::size_t, const std::string*>> ranked;
    for (const std::string& name : candidates) {
        const std::string candidate = lower(name);
        const bool contains = !wanted.empty() && candidate.find(wanted) != std::string::npos;
        ranked.emplace_back(
            contains ? candidate.size() - wanted.size() : kMisspelledRank + EditDistance(wanted, candidate), &name);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < ranked.size() && names.size() < count; ++i)
        names.push_back(*ranked[i].second);
    return names;
}

std::string QuotedList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    return list;
}

} // namespace Adapter::Nearest
