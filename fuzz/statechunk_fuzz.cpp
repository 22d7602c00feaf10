// Saved instance states: the chunk unpacked, then its text (and the raw bytes as text, which the
// compression would otherwise keep the fuzzer from reaching) read into a dictionary as a restore does.

#include "base/DictionaryIO.h"
#include "base/DictionaryReaderJSON.h"
#include "plugin/StateChunk.h"

#include <exception>
#include <span>
#include <string>

namespace {
void ReadText(const std::string& text)
{
    static Util::DictionaryReaderJSON reader;
    try {
        (void)Util::ReadDictionary(reader, text);
    } catch (const std::exception&) {
        // Refused: what a restore reports as a failure.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const auto text = StateChunk::Decode(std::span<const uint8_t>(data, size)))
        ReadText(*text);
    ReadText(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
