#pragma once

namespace DSP {

/// Musical note lengths in beats of the host tempo, shared by the tempo-synced effects. The table
/// rises in groups of three (plain, dotted, then the triplet of the next longer note); entry 22 is a
/// thirty-second note (0.125 beat), entry 31 a quarter note and entry 47 a dotted eight-bar note.
struct NoteLengths {
    static constexpr unsigned kCount = 48;
    /// The beats of entry `index`; past the end, one beat.
    static double Beats(unsigned index);
};

} // namespace DSP
