#include "platform/TextEncoding.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace Platform {
namespace {

const char* iconvName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::UTF8:
        return "UTF-8";
    case TextEncoding::UTF16:
        return "UTF-16LE";
    case TextEncoding::UTF32:
        return "UTF-32LE";
    case TextEncoding::MacRoman:
        return "MACINTOSH";
    }
    return "UTF-8";
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the wide encodings are named little-endian");

class Converter {
public:
    Converter(const char* to, const char* from)
        : handle_(iconv_open(to, from))
    {
    }
    ~Converter()
    {
        if (valid())
            iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

} // namespace

std::optional<std::string> ConvertText(std::string_view bytes, TextEncoding from, TextEncoding to)
{
    if (bytes.empty())
        return std::string();
    // The editor turns every label into UTF-16 each time it draws it, and labels are nearly all ASCII,
    // which both sets spell alike: such text is widened here, without opening a converter.
    if (from == TextEncoding::UTF8 && to == TextEncoding::UTF16) {
        bool ascii = true;
        for (const char byte : bytes)
            ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
        if (ascii) {
            std::string out(bytes.size() * 2, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i)
                out[2 * i] = bytes[i];
            return out;
        }
    }
    // A descriptor per call keeps this free of shared state; other conversions are not on any hot path.
    Converter converter(iconvName(to), iconvName(from));
    if (!converter.valid())
        return std::nullopt;

    std::string out;
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t produced = 0;
    while (true) {
        char* outPtr = out.data() + produced;
        size_t outLeft = out.size() - produced;
        size_t rc = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        produced = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        return std::nullopt; // EILSEQ or EINVAL: not valid in the source set, or no form in the target
    }
    // Flush any shift state (none of our sets has one, but iconv asks for it).
    char* outPtr = out.data() + produced;
    size_t outLeft = out.size() - produced;
    if (iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
        return std::nullopt;
    produced = out.size() - outLeft;
    out.resize(produced);
    return out;
}

bool IsValidUTF8(std::string_view bytes)
{
    // Most text is plain ASCII; only the rest needs the converter's opinion.
    const bool ascii
        = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii || ConvertText(bytes, TextEncoding::UTF8, TextEncoding::UTF8).has_value();
}

} // namespace Platform
