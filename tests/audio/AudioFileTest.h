#pragma once

#include "audio/decode/Stream.h"
#include "base/String.h"
#include "support/TestHome.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace AudioFixtures {

/// A test that puts small sound files into its own temporary folder.
struct AudioFileTest : ::testing::Test {
    TestSupport::TestHome home;

    /// Writes `bytes` as the file `name` of the temporary folder; its path.
    String write(const std::string& bytes, const std::string& name = "fixture")
    {
        const std::string path = home.tempFolder() + name;
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return String(path.c_str());
    }

    /// The markers of `file` through a stream decoder, which must sync and read them.
    template <class StreamDecoder> std::vector<Audio::Decode::MarkerRecord> markersOf(const std::string& file)
    {
        StreamDecoder decoder(write(file));
        EXPECT_TRUE(decoder.Sync());
        std::vector<Audio::Decode::MarkerRecord> markers;
        auto got = decoder.GetMarkers(markers);
        EXPECT_TRUE(got) << got.GetError().GetText();
        return markers;
    }

    /// Every prefix of `file` either fails to sync or reads all of its frames, and its kept chunks, cleanly.
    template <class StreamDecoder> void expectEveryTruncationReadsCleanly(const std::string& file)
    {
        for (size_t length = 0; length <= file.size(); ++length) {
            StreamDecoder decoder(write(file.substr(0, length)));
            if (!decoder.Sync())
                continue;
            std::vector<float> out(2 * size_t(decoder.GetTotalFrames() + 1));
            uint32_t read = 0;
            EXPECT_TRUE(decoder.ReadFloatInterleaved(decoder.GetTotalFrames() + 1, out.data(), &read)) << length;
            EXPECT_EQ(read, decoder.GetTotalFrames()) << length;
            std::vector<uint8_t> body;
            for (uint32_t i = 0; i < decoder.GetChunkCount(); ++i)
                (void)decoder.ReadChunk(i, body);
        }
    }
};

} // namespace AudioFixtures
