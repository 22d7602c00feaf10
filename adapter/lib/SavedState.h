#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Adapter {

/// Reads what a render needs to know from a saved state: its length, then one zlib stream of JSON text, in
/// which each element keeps the choices it holds outside its parameters (patches, curves) as Base64 "Extra
/// Bytes". Plain functions; any thread.
namespace SavedState {

/// The bytes of standard Base64 text; what is no Base64 character is skipped.
std::string DecodeBase64(const std::string& text);

/// Each element's extra bytes, by the element's name; empty for a state that cannot be read.
std::map<std::string, std::string> ElementExtraBytes(const std::vector<std::uint8_t>& state);

/// Whether two elements' extra bytes choose the same: equal JSON documents, however they are laid out,
/// or equal bytes, trailing NULs and white space aside.
bool SameChoices(const std::string& first, const std::string& second);

} // namespace SavedState

} // namespace Adapter
