#pragma once

#include "base/String.h"
#include "dsp/product/SynthPatch.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace SynthPatch {

/// The synthesizer modes are numbered 1 vocoder, 2 talkbox, 3 computer voice.
constexpr unsigned kSynthModeCount = 3;
/// Any value other than 2 or 3 means the vocoder.
unsigned NormaliseMode(unsigned mode) noexcept;
/// "Vocoder", "Talkbox" or "CompuSpeak".
String ModeName(unsigned mode);
/// The patch a mode plays when no title is saved.
String DefaultPatchTitle(unsigned mode);
/// The title shown for a mode whose patch is not in its folder.
extern const char* const kMissingTitle;

using ModeTitles = std::array<String, kSynthModeCount>;

/// The element's saved state: only the three patch titles, as typed-dictionary text ending in a line
/// feed. The patches themselves are looked up again when the state is read.
std::string BuildExtraStateText(const ModeTitles& titles);
/// "{}" and its terminating zero: what a new element saves before it has any titles.
std::span<const uint8_t> DefaultExtraState() noexcept;
/// The titles in saved state; missing, mistyped or unreadable entries give empty titles. Never throws,
/// so a damaged state cannot stop an element from being built.
ModeTitles ReadExtraStateTitles(std::span<const uint8_t> bytes) noexcept;
/// Whether two saved states name the same patches. A title left out (as in the default state) is the
/// mode's default patch, so "{}" and a state spelling out the three default titles agree.
bool SameExtraStateTitles(std::span<const uint8_t> a, std::span<const uint8_t> b);

/// What a mode loads for a saved title. When the folder lacks it, the patch is the empty "Missing"
/// patch (every mapped value back to its default) while `savedTitle` keeps the title asked for, so the
/// next save still names it and the patch returns once the file is back.
struct TitledPatch {
    Patch patch;
    String savedTitle;
    bool found = false;
};
/// An empty title means the mode's default patch. UI thread; reads the folder (may be null).
TitledPatch FindTitledPatch(PatchFolder* folder, unsigned mode, const String& title);

} // namespace SynthPatch
