#pragma once

#include <cstddef>

// Standard C++ only: the standalone command reads these too, so that a target is set by the name the editor shows.
namespace UI {

/// The voice element's parameters that choose what the XY pad's axes move.
inline constexpr const char* kXYPadTargetParams[] = {"Loomcraft XY Pad Target X", "Loomcraft XY Pad Target Y"};

// What the boxes offer, in the order of the target parameters' choices: each target under the name of its panel
// and knob in the editor, so that a musician finds the control the pad moves (the computer voice's panel
// shortened to fit the boxes; the formant scaling, which no panel shows, under its parameter's name). The vocal
// element's own choice names use words the editor shows nowhere; the stored choice is the index, so only the
// text differs.
inline constexpr const char* kXYPadShownTargets[] = {
    "harmonizer gain",
    "computer gain",
    "vocoder gain",
    "talkbox gain",
    "dry voice gain",
    "harmonizer timbre",
    "formant scaling",
    "harmonizer human",
    "vocoder shift",
    "vocoder bands",
    "vocoder speed",
    "computer bits",
    "computer bytes",
    "computer bats",
    "talkbox drive",
    "talkbox box",
    "talkbox shift",
    "output mix",
    "filter cutoff",
    "filter resonance",
    "filter mix",
    "distortion drive",
    "distortion tone",
    "distortion mix",
    "shred tempo",
    "shred length",
    "shred mix",
    "space spread",
    "space mix",
    "delay time",
    "delay spread",
    "delay repeat",
    "delay mix",
};
inline constexpr std::size_t kXYPadShownTargetCount = sizeof kXYPadShownTargets / sizeof kXYPadShownTargets[0];

} // namespace UI
