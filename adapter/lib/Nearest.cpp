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

// Candidates that contain the word rank first, then those with a word beginning with each of its words,
// then the rest by how far each of its words is from the nearest word of theirs.
constexpr std::size_t kWordsBeginRank = 1000;
constexpr std::size_t kMisspelledRank = 2000;
constexpr std::size_t kWholeNameWeight = 1000;

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> found;
    std::string word;
    for (const char c : text + ' ') {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '#') {
            word += c;
        } else if (!word.empty()) {
            found.push_back(word);
            word.clear();
        }
    }
    return found;
}

bool begins(const std::string& word, const std::string& start) { return word.compare(0, start.size(), start) == 0; }

/// Sum over `wanted`'s words of the edits to the nearest of `candidate`'s words, a word's start counting as
/// the word; `exact` is set when every wanted word begins one of the candidate's.
std::size_t wordEdits(const std::vector<std::string>& wanted, const std::vector<std::string>& candidate, bool& exact)
{
    std::size_t total = 0;
    exact = !wanted.empty();
    for (const std::string& word : wanted) {
        std::size_t best = word.size();
        for (const std::string& theirs : candidate)
            best = std::min(best, begins(theirs, word) ? 0 : EditDistance(word, theirs));
        exact = exact && best == 0;
        total += best;
    }
    return total;
}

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
    const std::vector<std::string> wantedWords = words(wanted);
    std::vector<std::pair<std::size_t, const std::string*>> ranked;
    for (const std::string& name : candidates) {
        const std::string candidate = lower(name);
        std::size_t rank = 0;
        bool exact = false;
        const std::size_t edits = wordEdits(wantedWords, words(candidate), exact);
        if (!wanted.empty() && candidate.find(wanted) != std::string::npos)
            rank = candidate.size() - wanted.size();
        else if (exact)
            rank = kWordsBeginRank
                + std::min(candidate.size() - std::min(candidate.size(), wanted.size()), kWordsBeginRank - 1);
        else
            rank = kMisspelledRank + edits * kWholeNameWeight + EditDistance(wanted, candidate);
        ranked.emplace_back(rank, &name);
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
