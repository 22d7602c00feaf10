#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Adapter {

/// The names a user most likely meant by a word that matched none, for "did you mean" hints. Plain
/// functions; any thread.
namespace Nearest {

/// Edits (insertions, deletions, substitutions) that turn `a` into `b`.
std::size_t EditDistance(const std::string& a, const std::string& b);

/// Up to `count` of `candidates` closest to `word`, ASCII case ignored: those that contain it first (the
/// shortest first), then those with a word beginning with each of its words ("Filter Freq" finds "Filter
/// Cutoff Frequency"), then by the edits that turn its words into their nearest words, then by the edits of
/// the whole; ties keep the candidates' order.
std::vector<std::string> Names(
    const std::string& word, const std::vector<std::string>& candidates, std::size_t count = 3);

/// `names` quoted and joined with commas: "\"a\", \"b\"".
std::string QuotedList(const std::vector<std::string>& names);

} // namespace Nearest

} // namespace Adapter
