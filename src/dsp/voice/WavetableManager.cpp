/*
 * Loads wavetable files and shares the parsed sets by name. loadWavetables answers from the cache
 * first; otherwise it checks the name, reads the file from the folder, parses one of two layouts
 * and stores the result. loadFromSource picks from such a set the table with the largest harmonics
 * key. Each insertion is followed by a purge, which drops a set once nobody outside the cache
 * holds the map or one of its tables.
 */
#include "dsp/voice/WavetableManager.h"

#include "base/DictionaryJSON.h"
#include "base/File.h"
#include "base/Path.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

namespace Instrument {

namespace {

constexpr std::size_t kHeaderBytes = 6; // magic and version
constexpr std::size_t kOldHeaderBytes = 24;
constexpr std::size_t kOldStrideOffset = 8;

// Builds the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters: the bytes 1E AB F7 FF give 0xFFF7AB1E. The caller makes sure that four bytes are there.
std::uint32_t ReadUInt32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The caller guarantees that `frames` floats can be read at `floats`. They sit in a byte buffer
// that need not be aligned for float, hence the copy by memcpy. Samples past the last whole stride
// form no shape: 5000 frames at a stride of 2048 give 2 shapes.
std::shared_ptr<Wavetable> MakeTable(
    const std::uint8_t* floats, std::uint64_t frames, unsigned stride, int distinctShapes, float sampleRate)
{
    auto sample = std::make_shared<Sample>(frames, 1, sampleRate);
    std::vector<float> values(static_cast<std::size_t>(frames));
    if (frames != 0)
        std::memcpy(values.data(), floats, static_cast<std::size_t>(frames) * sizeof(float));
    const float* channel = values.data();
    sample->setChannelData(&channel);
    auto table = std::make_shared<Wavetable>(stride, sampleRate);
    table->setSample(std::move(sample), distinctShapes);
    return table;
}

// All or nothing: one entry that is malformed or lacks a field makes the whole result invalid,
// even when earlier entries were already built.
checked_value<WavetableManager::HarmonicsMap> ParseDescription(const std::uint8_t* text, std::size_t length, float rate)
{
    using Util::Dictionary;
    checked_value<Dictionary> root;
    try {
        root = Util::JSONToDictionary(reinterpret_cast<const char*>(text), length);
    } catch (const std::exception&) {
        // A parser exception ends here as an invalid result, which loadWavetables turns into null.
        return {};
    }
    if (!root.IsValid())
        return {};
    WavetableManager::HarmonicsMap tables;
    for (const auto& [key, value] : root.Value()) {
        checked_value<Dictionary> entry = Dictionary::GetDictionary(Util::DictionaryValue(value));
        if (!entry.IsValid())
            return {};
        const Dictionary& d = entry.Value();
        // A missing key gives an empty value, so a single test below covers all the fields.
        auto number = [&](const char* name) {
            const checked_value<Util::DictionaryValue> found = d.Lookup(String(name));
            return found.IsValid() ? Dictionary::GetUInt(found.Value()) : checked_value<std::uint32_t>();
        };
        const auto harmonics = number("Harmonics");
        const auto stride = number("Stride");
        const auto distinct = number("Distinct Shapes");
        const auto total = number("Total Shapes");
        const checked_value<Util::DictionaryValue> dataValue = d.Lookup(String("Wave Data"));
        if (!harmonics || !stride || !distinct || !total || !dataValue)
            return {};
        const checked_value<Util::DictionaryBytes> data
            = Dictionary::GetBytes(Util::DictionaryValue(dataValue.Value()));
        // A stride of 0 would make the frame count 0 as well, and an empty data block would then
        // pass the size test below.
        if (!data || stride.Value() == 0)
            return {};
        // Two 32-bit counts multiply safely in 64 bits; the byte count is compared by division so that
        // the further factor of 4 cannot wrap around.
        const std::uint64_t frames = std::uint64_t{total.Value()} * stride.Value();
        // The size must match exactly: 3 shapes of 2048 samples are 6144 frames, so 24576 bytes.
        // The remainder is tested too because 24577 / 4 also gives 6144.
        const std::size_t byteCount = data.Value().size();
        if (byteCount % sizeof(float) != 0 || byteCount / sizeof(float) != frames)
            return {};
        // Entries with the same harmonics count share a key, so the later one replaces the
        // earlier.
        tables[harmonics.Value()]
            = MakeTable(data.Value().data(), frames, stride.Value(), static_cast<int>(distinct.Value()), rate);
    }
    return checked_value<WavetableManager::HarmonicsMap>(std::move(tables));
}

} // namespace

WavetableManager::WavetableManager(FolderProvider folder, float sampleRate)
    : folder_(std::move(folder))
    , sampleRate_(sampleRate)
{
}

WavetableManager::~WavetableManager() = default;

// The dots are refused only as the whole name; "a..b" passes, because without a separator it is
// just one file name.
bool WavetableManager::IsSafeName(const String& name)
{
    const std::string text(name.c_str());
    return !text.empty() && text != ".." && text != "." && text.find('/') == std::string::npos
        && text.find('\\') == std::string::npos;
}

checked_value<WavetableManager::HarmonicsMap> WavetableManager::parseWavetables(
    const std::vector<std::uint8_t>& bytes, float sampleRate)
{
    const std::size_t size = bytes.size();
    // The size test comes first, as the magic takes four bytes and the version the next two.
    if (size < kHeaderBytes || ReadUInt32(bytes.data()) != kMagic)
        return {};
    const unsigned version = static_cast<unsigned>(bytes[4]) | static_cast<unsigned>(bytes[5]) << 8;
    // More than 7 bytes leaves at least two for the text, the length of the shortest JSON object.
    if (version == 2 && size > 7)
        return ParseDescription(bytes.data() + kHeaderBytes, size - kHeaderBytes, sampleRate);
    if ((version == 0 || version == 1) && size > kOldHeaderBytes) {
        const std::uint32_t stride = ReadUInt32(bytes.data() + kOldStrideOffset);
        if (stride == 0)
            return {};
        // The division drops one to three trailing bytes: a file of 8218 bytes has 8194 after the
        // header and gives 2048 frames.
        const std::uint64_t frames = (size - kOldHeaderBytes) / sizeof(float);
        HarmonicsMap tables;
        // This layout is read without a harmonics count, so the key is half the stride, the
        // highest harmonic a cycle of that many samples can hold: 2048 gives 1024.
        tables[stride / 2] = MakeTable(bytes.data() + kOldHeaderBytes, frames, stride, 1, sampleRate);
        return checked_value<HarmonicsMap>(std::move(tables));
    }
    return {};
}

std::shared_ptr<const WavetableManager::HarmonicsMap> WavetableManager::loadWavetables(const String& name)
{
    // A hit skips the name check, since a name is only stored after passing it. Failures are not
    // stored, so the next request for that name tries the file again.
    if (auto cached = cache_.find(name); cached != cache_.end())
        return cached->second;
    if (!IsSafeName(name))
        return nullptr;
    if (!folder_)
        throw std::bad_function_call();
    // The folder is asked for on each cache miss, so a change of folder affects only names not yet
    // cached.
    const auto bytes = Util::File::ReadFile(Util::Path::Join(folder_(), name));
    if (!bytes.IsOk())
        return nullptr;
    checked_value<HarmonicsMap> parsed = parseWavetables(bytes.Value(), sampleRate_);
    if (!parsed.IsValid())
        return nullptr;
    auto tables = std::make_shared<const HarmonicsMap>(std::move(parsed.m_val));
    cache_[name] = tables;
    // The local `tables` is a second reference beside the cache's, so the new set survives this
    // purge.
    purgeReleased();
    return tables;
}

std::shared_ptr<Wavetable> WavetableManager::loadFromSource(const String& name)
{
    const auto tables = loadWavetables(name);
    if (!tables || tables->empty())
        return nullptr;
    // The map is sorted by harmonics, so its last entry is the richest.
    return tables->rbegin()->second;
}

void WavetableManager::purgeReleased()
{
    // A synthesizer's set holds the family's tables, not the family: while any of them is held, the
    // family stays, so that the next mode asking for it reads those tables instead of a copy of them.
    const auto released = [](const std::shared_ptr<const HarmonicsMap>& family) {
        // A count of 1 is the cache's own reference. If a caller keeps just one table, the map's
        // count is 1 but that table's is 2, and the family stays.
        return family.use_count() == 1 && std::all_of(family->begin(), family->end(), [](const auto& entry) {
            return entry.second.use_count() == 1;
        });
    };
    for (auto it = cache_.begin(); it != cache_.end();) {
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        if (released(it->second))
            it = cache_.erase(it);
        else
            ++it;
    }
}

} // namespace Instrument
