/*
 * Unpacks a saved plugin state far enough to read each element's extra bytes, and compares two
 * such byte strings by meaning. A state is a 4-byte length followed by a zlib stream of JSON, in
 * which the extra bytes are Base64 text. Input that does not fit this form gives an empty result
 * rather than an exception from the JSON library, because every step down the tree goes through
 * `member`.
 */
#include "SavedState.h"

#include <json/json.h>
#include <zlib.h>

#include <cctype>
#include <memory>
#include <optional>

namespace Adapter::SavedState {

namespace {

// A state's JSON is tens of kilobytes; anything claiming more than this is no state of ours.
constexpr std::uint32_t kMaxTextBytes = 64u << 20;
constexpr std::size_t kLengthBytes = 4;

std::string trimmed(std::string bytes)
{
    // The cast matters: `isspace` is undefined for negative values, which a plain char above 127
    // may have.
    while (!bytes.empty() && (bytes.back() == '\0' || std::isspace(static_cast<unsigned char>(bytes.back()))))
        bytes.pop_back();
    return bytes;
}

std::optional<Json::Value> parsed(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        return std::nullopt;
    return value;
}

/// A member of an object; null for anything else, where the library would throw.
const Json::Value& member(const Json::Value& value, const char* key)
{
    // Static because a reference to it is returned; being null, it lets lookups be nested without
    // a check at each level.
    static const Json::Value kNone;
    return value.isObject() && value.isMember(key) ? value[key] : kNone;
}

} // namespace

std::string DecodeBase64(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto index = kAlphabet.find(c);
        // Skips line breaks and "=" padding alike. Bits short of a full byte at the end are
        // dropped: "TWE=" gives 18 bits, two bytes "Ma" and 2 bits left over.
        if (index == std::string::npos)
            continue;
        bits = (bits << 6) | unsigned(index);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(char((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

std::map<std::string, std::string> ElementExtraBytes(const std::vector<std::uint8_t>& state)
{
    std::map<std::string, std::string> found;
    if (state.size() <= kLengthBytes)
        return found;
    // Little-endian: 10 27 00 00 in hex is 10000. The last byte is widened first so that its shift
    // cannot reach a sign bit.
    const std::uint32_t length = state[0] | state[1] << 8 | state[2] << 16 | std::uint32_t(state[3]) << 24;
    // Checked before the buffer is allocated, as the length is only what the data claims.
    if (length == 0 || length > kMaxTextBytes)
        return found;
    std::string text(length, '\0');
    uLongf unpacked = length;
    if (uncompress(reinterpret_cast<Bytef*>(text.data()), &unpacked, state.data() + kLengthBytes,
            uLong(state.size() - kLengthBytes))
        != Z_OK)
        return found;
    // `uncompress` has put the real size in `unpacked`. Text longer than claimed fails above;
    // shorter text is accepted and cut to fit here.
    text.resize(unpacked);
    const std::optional<Json::Value> root = parsed(text);
    if (!root)
        return found;
    const Json::Value& elements = member(member(member(member(*root, "DSP State"), "Value"), "DSP Elements"), "Value");
    if (!elements.isObject())
        return found;
    for (const std::string& name : elements.getMemberNames()) {
        const Json::Value& extra = member(member(member(elements[name], "Value"), "Extra Bytes"), "Value");
        if (extra.isString())
            found[name] = DecodeBase64(extra.asString());
    }
    return found;
}

bool SameChoices(const std::string& first, const std::string& second)
{
    const std::string a = trimmed(first);
    const std::string b = trimmed(second);
    if (a == b)
        return true;
    const std::optional<Json::Value> left = parsed(a);
    const std::optional<Json::Value> right = parsed(b);
    // Compares parsed values, so spacing and the order of keys do not matter: {"a":1,"b":2} equals
    // { "b":2, "a":1 }. Bytes that differ and are not both JSON count as different.
    return left && right && *left == *right;
}

} // namespace Adapter::SavedState
