/*
 * Turns the modes' patch titles into saved text and back, and finds the patch a title names. The
 * name, default and key tables share one index, mode minus 1, which also indexes ModeTitles.
 * Reading turns unusable entries into empty titles, and both comparison and lookup take an empty
 * title as the mode's default.
 */
#include "dsp/product/PatchTitles.h"

#include "base/Dictionary.h"
#include "base/DictionaryJSON.h"
#include "base/Exception.h"

#include <exception>

namespace SynthPatch {

namespace {

constexpr const char* kModeNames[kSynthModeCount] = {"Vocoder", "Talkbox", "CompuSpeak"};
constexpr const char* kDefaultTitles[kSynthModeCount] = {"classic bahns", "bass grater", "basic syntax"};
// These keys are part of the saved format: after a change to one, existing states would give an
// empty title for that mode.
constexpr const char* kStateKeys[kSynthModeCount] = {"Vocoder Patch", "Talkbox Patch", "CompuSpeak Patch"};
constexpr uint8_t kDefaultState[] = {'{', '}', 0};

ModeTitles readTitles(std::span<const uint8_t> bytes)
{
    ModeTitles titles;
    if (bytes.empty())
        return titles;
    auto parsed = Util::JSONToDictionary(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!parsed || parsed.Value().IsEmpty())
        return titles;
    // An absent key leaves just its own mode's title empty; the others are still read.
    for (unsigned m = 0; m < kSynthModeCount; ++m) {
        auto value = parsed.Value().Lookup(String(kStateKeys[m]));
        const String* title = value ? value.Value().AsString() : nullptr;
        if (title)
            titles[m] = *title;
    }
    return titles;
}

} // namespace

const char* const kMissingTitle = "Missing";

// Modes 0 and 7 both become 1, so the result minus 1 stays within the three-entry tables.
unsigned NormaliseMode(unsigned mode) noexcept { return mode == 2 || mode == 3 ? mode : 1; }

String ModeName(unsigned mode) { return String(kModeNames[NormaliseMode(mode) - 1]); }

String DefaultPatchTitle(unsigned mode) { return String(kDefaultTitles[NormaliseMode(mode) - 1]); }

std::string BuildExtraStateText(const ModeTitles& titles)
{
    Util::Dictionary state;
    for (unsigned m = 0; m < kSynthModeCount; ++m)
        state.SetString(String(kStateKeys[m]), titles[m]);
    return Util::DictionaryToJSON(std::move(state));
}

std::span<const uint8_t> DefaultExtraState() noexcept { return kDefaultState; }

ModeTitles ReadExtraStateTitles(std::span<const uint8_t> bytes) noexcept
{
    // The reader throws on a value of the wrong JSON kind; such a state reads as no titles at all.
    try {
        return readTitles(bytes);
    } catch (const Exception::Base&) {
    } catch (const std::exception&) {
    }
    return {};
}

bool SameExtraStateTitles(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    const ModeTitles first = ReadExtraStateTitles(a);
    const ModeTitles second = ReadExtraStateTitles(b);
    for (unsigned m = 0; m < kSynthModeCount; ++m) {
        // Either branch yields a temporary String, a copy where a title exists, and the reference
        // keeps it alive for the iteration. Modes count from 1, hence m + 1.
        const String& left = first[m].IsEmpty() ? DefaultPatchTitle(m + 1) : first[m];
        const String& right = second[m].IsEmpty() ? DefaultPatchTitle(m + 1) : second[m];
        if (!(left == right))
            return false;
    }
    return true;
}

TitledPatch FindTitledPatch(PatchFolder* folder, unsigned mode, const String& title)
{
    TitledPatch result;
    // Filled in before the search so that a hit and a miss both carry it; an empty title for mode
    // 2 searches for "bass grater".
    result.savedTitle = title.IsEmpty() ? DefaultPatchTitle(mode) : title;
    if (folder) {
        if (auto patch = folder->FindPatch(result.savedTitle)) {
            result.patch = std::move(*patch);
            result.found = true;
            return result;
        }
    }
    result.patch.title = String(kMissingTitle);
    return result;
}

} // namespace SynthPatch
