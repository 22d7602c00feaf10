#pragma once

#include "base/String.h"
#include "ui/meters/IOLevelMeter.h"

#include <array>
#include <vector>

namespace UI {

/// The names of the layout children that may give a display channel its bar rectangles, made once so that
/// painting looks them up without building texts.
struct IOLevelMeter::BarNames {
    /// Per display channel and bar number: the name by the channel layout (without and with " LUFS"), the
    /// numbered channel name (likewise), and the Mid/Side name.
    struct Channel {
        std::array<std::array<String, 2>, 2> layoutName;
        std::array<std::array<String, 2>, 2> channelName;
        std::array<String, 2> midSideName;
        bool hasLayoutName = false;
    };

    BarNames(unsigned displayChannels, unsigned channels, bool monoAsTwoChannels)
        : loudnessColumn("LUFS 0")
    {
        for (unsigned j = 0; j < displayChannels; ++j) {
            Channel names;
            const char* layout = channels == 1 && !monoAsTwoChannels   ? "Mono"
                : channels == 2 || (channels < 2 && monoAsTwoChannels) ? (j == 0 ? "Stereo Left" : "Stereo Right")
                                                                       : "";
            names.hasLayoutName = *layout != '\0';
            for (unsigned loudness = 0; loudness < 2; ++loudness) {
                const String suffix(loudness ? " LUFS" : "");
                for (unsigned k = 0; k < 2; ++k) {
                    names.layoutName[loudness][k] = String(layout) + suffix + String(" %1").Arg(k);
                    names.channelName[loudness][k] = String("Channel%1").Arg(j) + suffix + String(" %1").Arg(k);
                }
            }
            for (unsigned k = 0; k < 2; ++k)
                names.midSideName[k] = String(j == 0 ? "Mid" : "Side") + String(" %1").Arg(k);
            perChannel.push_back(names);
        }
    }

    std::vector<Channel> perChannel;
    String loudnessColumn;
};

} // namespace UI
