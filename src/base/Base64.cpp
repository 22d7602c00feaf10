#include "base/Base64.h"

#include <array>
#include <string>

namespace Util::Base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kNotInAlphabet = -1;
constexpr unsigned kGroupChars = 4;
constexpr unsigned kGroupBytes = 3;

constexpr std::array<std::int8_t, 256> makeDecodeTable()
{
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = kNotInAlphabet;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kDecodeTable = makeDecodeTable();

} // namespace

String Encode(const void* bytes, unsigned count)
{
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    std::string text;
    text.resize((std::size_t(count) + 2) / kGroupBytes * kGroupChars);
    std::size_t at = 0;
    unsigned i = 0;
    for (; i + kGroupBytes <= count; i += kGroupBytes) {
        const std::uint32_t group = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        text[at++] = kAlphabet[(group >> 18) & 0x3F];
        text[at++] = kAlphabet[(group >> 12) & 0x3F];
        text[at++] = kAlphabet[(group >> 6) & 0x3F];
        text[at++] = kAlphabet[group & 0x3F];
    }
    const unsigned left = count - i;
    if (left > 0) {
        std::uint32_t group = std::uint32_t(in[i]) << 16;
        if (left == 2)
            group |= std::uint32_t(in[i + 1]) << 8;
        text[at++] = kAlphabet[(group >> 18) & 0x3F];
        text[at++] = kAlphabet[(group >> 12) & 0x3F];
        text[at++] = left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        text[at++] = '=';
    }
    return String(std::move(text));
}

String EncodeBytes(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return String();
    return Encode(bytes.data(), unsigned(bytes.size()));
}

void Decode(const String& text, std::vector<std::uint8_t>& out)
{
    const std::string_view chars = text.View();
    out.clear();
    out.reserve(chars.size() / kGroupChars * kGroupBytes + kGroupBytes);

    std::uint32_t group = 0;
    unsigned groupChars = 0;
    unsigned padding = 0;
    for (const char c : chars) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const std::int8_t value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet)
            continue;
        group = (group << 6) | std::uint32_t(value);
        if (++groupChars == kGroupChars) {
            out.push_back(std::uint8_t(group >> 16));
            out.push_back(std::uint8_t(group >> 8));
            out.push_back(std::uint8_t(group));
            group = 0;
            groupChars = 0;
        }
    }
    if (groupChars > 0 && (padding == 1 || padding == 2)) {
        group <<= 6 * (kGroupChars - groupChars);
        const std::uint8_t last[kGroupBytes]
            = {std::uint8_t(group >> 16), std::uint8_t(group >> 8), std::uint8_t(group)};
        out.insert(out.end(), last, last + (kGroupBytes - padding));
    }
}

} // namespace Util::Base64
