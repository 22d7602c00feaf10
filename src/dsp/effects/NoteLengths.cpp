/*
 * Builds the note length table at compile time and looks up entries in it.
 */
#include "dsp/effects/NoteLengths.h"

#include <array>

namespace DSP {

namespace {

constexpr unsigned kThirtySecondIndex = 22;
constexpr double kThirtySecondBeats = 0.125;

constexpr std::array<double, NoteLengths::kCount> MakeTable()
{
    std::array<double, NoteLengths::kCount> table{};
    // Group g starts at entry 22 + 3g with a plain note of 0.125 * 2^g beats (g may be negative).
    for (int i = 0; i < static_cast<int>(NoteLengths::kCount); ++i) {
        const int offset = i - static_cast<int>(kThirtySecondIndex);
        // Rounds down for negative offsets too, so `member` stays within 0 to 2. Entry 21 has
        // offset -1, group -1 and member 2, so 0.0625 * 4 / 3 = 0.0833 beats; entry 31 has offset
        // 9, group 3 and member 0, so 1 beat.
        const int group = offset >= 0 ? offset / 3 : -((-offset + 2) / 3);
        const int member = offset - 3 * group;
        double plain = kThirtySecondBeats;
        for (int g = 0; g < group; ++g)
            plain *= 2.0;
        for (int g = 0; g > group; --g)
            plain *= 0.5;
        table[i] = member == 0 ? plain : member == 1 ? plain * 1.5 : plain * 4.0 / 3.0;
    }
    return table;
}

constexpr std::array<double, NoteLengths::kCount> kTable = MakeTable();

} // namespace

double NoteLengths::Beats(unsigned index) { return index < kCount ? kTable[index] : 1.0; }

} // namespace DSP
