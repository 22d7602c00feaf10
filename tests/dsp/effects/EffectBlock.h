#pragma once

#include <vector>

namespace EffectsTest {

/// Channel buffers for one block, with the pointer array elements take.
struct Block {
    Block(unsigned channels, unsigned frames, float value = 0.0f)
        : samples(channels, std::vector<float>(frames, value))
    {
        for (auto& channel : samples)
            pointers.push_back(channel.data());
    }
    float* const* data() { return pointers.data(); }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

} // namespace EffectsTest
