#pragma once

#include "ParamTable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Adapter {

/// How far a render went beyond full scale. Fed each block as it is written; any thread, one at a time.
struct ClipCount {
    std::uint64_t samples = 0; // samples beyond full scale, every channel counted
    float peak = 0.0f; // the largest magnitude written

    void add(const float* samples, std::size_t count);
};

/// The one-line notices a render gives about what it was asked to do: settings that cannot be heard,
/// and an output that went beyond full scale. They name the product's own parameters; a module without
/// them gets none. Plain functions; any thread.
namespace RenderAdvice {

/// The current plain value of a parameter.
using ValueOf = std::function<float(const ParamInfo&)>;

/// What was asked for and cannot be heard: a mode switched on (or its gain raised) by `given` whose
/// other half leaves it silent, an output that is silence throughout (all wet, and no wet voice sounds),
/// else an effect switched on while nothing reaches the effects (they take only the wet voices; the dry
/// voice joins after them), notes of a MIDI file while "MIDI Mode" is off, and a side chain while the
/// side chain is off. `given` holds the parameters the user set; `midiFile` is empty, or a file that holds
/// notes; `sidechainFile` is empty, or the side chain's file.
std::vector<std::string> Unheard(const ParamTable& params, const ValueOf& valueOf,
    const std::vector<const ParamInfo*>& given, const std::string& midiFile, const std::string& sidechainFile = {});

/// Empty when nothing went beyond full scale; else how many samples did, the peak, and the output gain
/// that would have kept `output` under full scale.
std::string ClipWarning(
    const std::string& output, const ClipCount& clips, const ParamTable& params, const ValueOf& valueOf);

} // namespace RenderAdvice

} // namespace Adapter
